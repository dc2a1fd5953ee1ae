// Game modes and the winner verification dialog: choosing the pattern, judging a claimed card
// and the dialog from which the host verifies, clears the guest screen's grid and continues.
#include "verify/ui/verify_controller.h"

#include "cards/card_store.h"
#include "common/brand.h"
#include "common/ui/host_dialogs.h"
#include "common/ui/widgets.h"
#include "playback/audio.h"
#include "round/round.h"
#include "verify/card_number.h"
#include "verify/ui/host_board.h"
#include "verify/ui/host_forecast.h"
#include "verify/ui/patterns_controller.h"
#include "verify/ui/verification_dialog.h"
#include "verify/win_board.h"
#include "verify/win_patterns.h"

#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QVBoxLayout>

namespace tunelot {

namespace {

constexpr std::array<GameMode, 3> MODES { GameMode::Single, GameMode::Double, GameMode::Blackout };

} // namespace

VerifyController::VerifyController(Round& round, const CardStore& cards, HostDialogs& dialogs,
    SoundEffect* win_sound, WorkerThreads& workers, QWidget* window, QObject* parent)
    : QObject(parent)
    , round_(round)
    , cards_(cards)
    , dialogs_(dialogs)
    , win_sound_(win_sound)
    , window_(window)
    , board_(std::make_unique<HostBoard>(round, cards, workers))
    , forecast_(std::make_unique<HostForecast>(round, *board_, workers))
{
    connect(&round_, &Round::game_mode_changed, this, &VerifyController::mark_mode_buttons);
    // A resumed round brings its own pattern.
    connect(&round_, &Round::game_selected, this, &VerifyController::mark_mode_buttons);
    connect(&cards_, &CardStore::cards_issued, this, &VerifyController::follow_cards_issued);
}

VerifyController::~VerifyController() = default;

// "GAME MODE TRIGGERS": the three pattern buttons, the active one marked as soon as they exist.
void VerifyController::build_section(const Column& right)
{
    QWidget* parent = right.widget;
    place(right.layout,
        make_label(parent, QStringLiteral("heading_modes"), QStringLiteral("GAME MODE TRIGGERS"),
            heading_font(), QStringLiteral("white"), from_palette(PANEL_BG)),
        pad_y(5), Qt::AlignHCenter);
    const std::array<std::pair<const char*, const char*>, 3> buttons { {
        { "btn_single", "SINGLE" },
        { "btn_double", "DOUBLE" },
        { "btn_blackout", "BLACKOUT" },
    } };
    for (size_t i = 0; i < MODES.size(); ++i)
        mode_buttons_[i] = named_button(
            parent, buttons[i].first, QLatin1String(buttons[i].second),
            [this, mode = MODES[i]] { set_game_mode(mode); }, from_palette(MODE_IDLE_BG));
    place(right.layout,
        button_row(parent, QStringLiteral("mode_buttons"),
            { mode_buttons_[0], mode_buttons_[1], mode_buttons_[2] }, 2),
        pad_y(5));
    mark_mode_buttons();
    // Beside the described row, under it: the other patterns and the stages.
    if (patterns_)
        patterns_->build_row(right);
}

QPushButton* VerifyController::make_bingo_button(QWidget* parent)
{
    return named_button(
        parent, "btn_bingo", QStringLiteral("BINGO / PAUSE"), [this] { show_bingo_popup(); },
        from_palette(TAVIX_PINK));
}

QLabel* VerifyController::make_board_label(QWidget* parent)
{
    QLabel* label = make_label(parent, QStringLiteral("lbl_win_board"), QString(), arial(14, true),
        from_palette(TAVIX_GREEN), from_palette(TAVIX_NAVY));
    board_->set_label(label);
    return label;
}

QLabel* VerifyController::make_forecast_label(QWidget* parent)
{
    QLabel* label = make_label(parent, QStringLiteral("lbl_forecast"), QString(), arial(12, true),
        QStringLiteral("#94a3b8"), from_palette(TAVIX_NAVY));
    label->setToolTip(QStringLiteral("When the first card is expected to win the pattern in play "
                                     "(the middle of 8 likely songs out of 10), and the chance "
                                     "that two or more cards win on that same song"));
    forecast_->set_label(label);
    return label;
}

// The active pattern's button pink, the other two "#475569"; all three "#475569" while a
// pattern offered beside them is played.
void VerifyController::mark_mode_buttons()
{
    const std::optional<GameMode> mode = round_.game_mode();
    for (size_t i = 0; i < MODES.size(); ++i)
        if (mode_buttons_[i])
            set_button_background(
                mode_buttons_[i], from_palette(mode == MODES[i] ? TAVIX_PINK : MODE_IDLE_BG));
}

void VerifyController::set_game_mode(GameMode mode)
{
    round_.set_game_mode(mode);
}

bool VerifyController::check_pattern_win(const QStringList& card_songs) const
{
    return pattern_wins(card_songs, round_.played_song_titles(), round_.pattern());
}

void VerifyController::show_bingo_popup()
{
    Q_EMIT pause_wanted();

    // A dialog still open from an earlier press (only a program can press twice: the dialog
    // holds the input) gives way to the new one, so `pop` always names the one on screen.
    if (pop_)
        pop_->close();

    auto* dialog = new VerificationDialog(window_, round_.stages(),
        {
            [this] { process_popup_verify(); },
            [this] { clear_tv_verification(); },
            [this](std::optional<GameMode> next) { close_dialog_and_continue(next); },
            [this] { continue_to_next_stage(); },
        });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Blocks the control window until it closes, while the event loop, the countdown and the
    // guest screen go on: shown, not run in a nested exec().
    dialog->setWindowModality(Qt::ApplicationModal);

    pop_ = dialog;
    card_entry_ = dialog->card_entry();
    claim_.reset();
    // The host's own number in the entry: no longer the claim it was opened for.
    connect(card_entry_, &QLineEdit::textEdited, this, [this] { claim_.reset(); });
    dialog->show();
    dialog->activateWindow();
    card_entry_->setFocus(Qt::OtherFocusReason);
}

void VerifyController::process_popup_verify()
{
    if (!card_entry_)
        return;
    auto* open = dynamic_cast<VerificationDialog*>(pop_.data());
    if (claim_) {
        if (open)
            open->show_hint(QString());
        const Claim claim = *claim_;
        verify_claim(claim.game, claim.number);
        return;
    }
    const std::optional<QString> key = typed_card_key(card_entry_->text());
    if (!key) {
        // Said in the dialog, where the host looks, rather than in a box of its own; an empty
        // entry (a stray Return) says nothing.
        if (open && !card_entry_->text().trimmed().isEmpty())
            open->show_hint(QStringLiteral("Type the number printed on the card, e.g. 12"));
        return;
    }
    if (open)
        open->show_hint(QString());
    bool number_fits = false;
    const long long number = key->toLongLong(&number_fits);
    // A number too long for any card the console can issue is no card to check.
    if (!number_fits)
        tell_card_not_found();
    else
        verify_claim(round_.game(), number);
}

void VerifyController::tell_card_not_found()
{
    QPointer<QDialog> parent = pop_;
    if (auto* dialog = dynamic_cast<VerificationDialog*>(parent.data()))
        dialog->show_also_at_bingo(QString());
    dialogs_.error(
        parent, QStringLiteral("Error"), QStringLiteral("Card ID not found in library."));
}

void VerifyController::verify_claim(const QString& game, long long number)
{
    // A number kept from the file without titles to judge is not a card that can be checked.
    const CardRecord* record = cards_.find_card(game, number);
    if (!record) {
        tell_card_not_found();
        return;
    }
    QPointer<QDialog> parent = pop_;
    auto* dialog = dynamic_cast<VerificationDialog*>(parent.data());

    const QString key = QString::number(number);
    const QStringList titles = *record;
    round_.show_winner_check(number, titles);
    const bool won = check_pattern_win(titles);
    const QString verdict = won
        ? QStringLiteral("CARD #%1 IS A %2 WINNER!").arg(key, round_.pattern().name)
        : QStringLiteral("Card found, but does not match current pattern.");
    Q_EMIT verdict_given(game, number, won, verdict);
    // The board names the other cards that satisfy the pattern now: a tie the host can settle
    // before the room learns of it.
    if (dialog)
        dialog->show_also_at_bingo(
            won ? also_at_bingo_text(board_->also_at_bingo(key)) : QString());
    if (won) {
        if (win_sound_)
            win_sound_->play_once(); // over the paused music; a busy mixer only loses the sound
        dialogs_.info(parent, QStringLiteral("BINGO!"), verdict);
    } else {
        dialogs_.warning(parent, QStringLiteral("No Win"), verdict);
    }
    // Only once the host has closed the verdict, so the room sees the grid from its first frame.
    Q_EMIT guest_screen_wanted();
}

void VerifyController::clear_tv_verification()
{
    round_.clear_winner_check();
}

void VerifyController::close_dialog_and_continue(std::optional<GameMode> next_mode)
{
    if (next_mode)
        set_game_mode(*next_mode);
    clear_tv_verification();
    if (pop_)
        pop_->close();
    Q_EMIT play_pause_wanted();
}

void VerifyController::continue_to_next_stage()
{
    round_.advance_stage();
    close_dialog_and_continue(std::nullopt);
}

QStringList VerifyController::cards_also_at_bingo(const QString& key)
{
    return board_->also_at_bingo(key);
}

bool VerifyController::board_building() const
{
    return board_->building();
}

void VerifyController::follow_cards_issued(const QString&)
{
    if (reindex_due_)
        return;
    reindex_due_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            reindex_due_ = false;
            board_->refresh(true);
        },
        Qt::QueuedConnection);
}

void VerifyController::open_claim(const QString& game, long long number)
{
    show_bingo_popup();
    if (!card_entry_)
        return;
    card_entry_->setText(QString::number(number));
    claim_ = Claim { game, number };
}

} // namespace tunelot
