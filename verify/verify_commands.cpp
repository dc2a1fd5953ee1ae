// Game modes and the winner verification dialog: choosing the pattern, judging a claimed card
// and the dialog from which the host verifies, clears the guest screen's grid and continues.
#include "app/host_dialogs.h"
#include "app/tavix_bingo_app.h"
#include "cards/card_store.h"
#include "playback/audio.h"
#include "verify/verification_dialog.h"
#include "verify/win_board.h"
#include "verify/win_patterns.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>

using namespace tunelot;

void TavixBingoApp::set_game_mode(const GameMode& mode)
{
    current_game_mode = mode;
    mark_mode_buttons();
    if (second_window)
        draw_tv_static_elements();
    round_changed(RoundEvent::GameModeChanged);
}

bool TavixBingoApp::check_pattern_win(const QStringList& card_songs) const
{
    return card_wins(card_songs, played_song_titles, current_game_mode);
}

void TavixBingoApp::show_bingo_popup()
{
    toggle_play_pause(true);

    // A dialog still open from an earlier press (only a program can press twice: the dialog
    // holds the input) gives way to the new one, so `pop` always names the one on screen.
    if (pop)
        pop->close();

    auto* dialog = new VerificationDialog(root, current_game_mode,
        [this](QWidget* parent, const QString& text, std::function<void()> command,
            const QString& bg) { return create_mac_button(parent, text, std::move(command), bg); },
        {
            [this] { process_popup_verify(); },
            [this] { clear_tv_verification(); },
            [this](std::optional<GameMode> next) { close_pop_and_continue(std::move(next)); },
        });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Blocks the control window until it closes, while the event loop, the countdown and the
    // guest screen go on: shown, not run in a nested exec().
    dialog->setWindowModality(Qt::ApplicationModal);

    pop = dialog;
    pop_cid_ent = dialog->card_entry();
    dialog->show();
    dialog->activateWindow();
    pop_cid_ent->setFocus(Qt::OtherFocusReason);
}

void TavixBingoApp::process_popup_verify()
{
    if (!pop_cid_ent)
        return;
    const std::optional<QString> key = card_key_from_typed(pop_cid_ent->text());
    if (!key)
        return; // not a number: ignored without a message

    const QString game = game_selector ? game_selector->currentText() : QString();
    // A number kept from the file without titles to judge is not a card that can be checked.
    const CardRecord* record = find_card(card_database, game, *key);
    bool number_fits = false;
    const long long number = key->toLongLong(&number_fits);
    QPointer<QDialog> parent = pop;
    if (!record || !number_fits) {
        if (auto* dialog = dynamic_cast<VerificationDialog*>(parent.data()))
            dialog->show_also_at_bingo(QString());
        dialogs().error(
            parent, QStringLiteral("Error"), QStringLiteral("Card ID not found in library."));
        return;
    }

    verification_active = true;
    verification_cid = number;
    verification_songs = *record;

    const bool won = check_pattern_win(verification_songs);
    // The board names the other cards that satisfy the pattern now: a tie the host can settle
    // before the room learns of it.
    if (auto* dialog = dynamic_cast<VerificationDialog*>(parent.data()))
        dialog->show_also_at_bingo(won ? also_at_bingo_text(cards_also_at_bingo(*key)) : QString());
    if (won) {
        if (win_sound)
            win_sound->play_once(); // over the paused music; a busy mixer only loses the sound
        dialogs().info(parent, QStringLiteral("BINGO!"),
            QStringLiteral("CARD #%1 IS A %2 WINNER!").arg(*key, current_game_mode));
    } else {
        dialogs().warning(parent, QStringLiteral("No Win"),
            QStringLiteral("Card found, but does not match current pattern."));
    }

    // Only once the host has closed the verdict, so the room sees the grid from its first frame.
    if (!second_window)
        open_second_screen();
}

void TavixBingoApp::clear_tv_verification()
{
    verification_active = false;
    if (second_window)
        draw_tv_static_elements();
}

void TavixBingoApp::close_pop_and_continue(std::optional<GameMode> next_mode)
{
    if (next_mode)
        set_game_mode(*next_mode);
    clear_tv_verification();
    if (pop)
        pop->close();
    toggle_play_pause(false);
}
