// Patterns and claims at the console: the pattern buttons of "GAME MODE TRIGGERS", "BINGO /
// PAUSE" and the winner verification dialog, and the host's win board in the stats bar, which
// follows the round and the cards issued.
#pragma once

#include "verify/game_mode.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tunelot {

class CardStore;
class HostDialogs;
class HostBoard;
class HostForecast;
class PatternsController;
class Round;
class SoundEffect;
class WorkerThreads;
struct Column;

class VerifyController final : public QObject
{
    Q_OBJECT

public:
    // `win_sound` is none without sound.
    VerifyController(Round& round, const CardStore& cards, HostDialogs& dialogs,
        SoundEffect* win_sound, WorkerThreads& workers, QWidget* window, QObject* parent = nullptr);
    ~VerifyController() override;

    // "GAME MODE TRIGGERS" with its three buttons, the active pattern marked.
    void build_section(const Column& column);
    QPushButton* make_bingo_button(QWidget* parent);
    // The stats bar's win board: "AT BINGO: {a}   ONE AWAY: {b}"; never on the guest screen.
    QLabel* make_board_label(QWidget* parent);
    // Beside it, the forecast of the first win: "FIRST WIN ≈ SONG 14 (11–18) · TIE 12 %".
    QLabel* make_forecast_label(QWidget* parent);

    // The patterns offered beside the three buttons (their row is built under them); none in a
    // console of the three patterns alone.
    void set_patterns(PatternsController* patterns) { patterns_ = patterns; }

    // ---- Patterns and the verification ----
    void set_game_mode(GameMode mode);
    bool check_pattern_win(const QStringList& card_songs) const;
    void show_bingo_popup();
    void process_popup_verify();
    void clear_tv_verification();
    // A continue button: the dialog closes (the next pattern chosen, if any), the guest screen's
    // check goes, and the song plays on.
    void close_dialog_and_continue(std::optional<GameMode> next_mode);
    // "NEXT STAGE": as "CONTINUE CURRENT ROUND", the round moved on to its next stage first.
    void continue_to_next_stage();
    // The one check of a claimed card: card `number` of `game` looked up in the card store and
    // judged against the titles played for the active pattern, the verdict told in a box over
    // the dialog and sent on (verdict_given), the card's grid on the guest screen. "VERIFY
    // CARD" asks it for the number typed, of the selected game; for a phone's claim, for that
    // claim's card.
    void verify_claim(const QString& game, long long number);
    // A guest's claim of card `number` of `game`: the dialog opens with the number entered, for
    // the host to verify. Until the host edits the entry, "VERIFY CARD" checks that claim.
    void open_claim(const QString& game, long long number);
    // The dialog on screen, and its card entry; none while it is closed.
    QDialog* pop() const { return pop_; }
    QLineEdit* card_entry() const { return card_entry_; }

    // ---- The win board ----
    // The other cards of the selected game that satisfy the active pattern now, ascending by
    // number, leaving out `key`: the dialog's "Also at bingo:" line.
    QStringList cards_also_at_bingo(const QString& key);
    // The board's cards still being indexed off the UI thread (a game of many cards).
    bool board_building() const;
    // The board has yet to follow cards issued (its update waits for the next turn, so that a
    // burst of cards costs one), or is still being indexed.
    bool board_pending() const { return reindex_due_ || board_building(); }
    // The forecast beside the board.
    HostForecast& forecast() const { return *forecast_; }
    // The cards of `game` changed (a batch issued): the board indexes them again.
    void follow_cards_issued(const QString& game);

Q_SIGNALS:
    // "BINGO / PAUSE" pauses the song for the claim; a continue button plays or pauses it.
    void pause_wanted();
    void play_pause_wanted();
    // A verdict was given: the guest screen shows the card's grid from now.
    void guest_screen_wanted();
    // The verdict on card `number` of `game`: a win or not, and the dialog's own message.
    void verdict_given(const QString& game, long long number, bool won, const QString& text);

private:
    void mark_mode_buttons();
    // "Card ID not found in library.", over the dialog.
    void tell_card_not_found();

    // A phone's claim the open dialog was opened for, while its entry shows that claim's number.
    struct Claim
    {
        QString game;
        long long number = 0;
    };

    Round& round_;
    const CardStore& cards_;
    HostDialogs& dialogs_;
    SoundEffect* win_sound_;
    QWidget* window_;
    std::array<QPushButton*, 3> mode_buttons_ {};
    QPointer<QDialog> pop_;
    QPointer<QLineEdit> card_entry_;
    std::optional<Claim> claim_;
    std::unique_ptr<HostBoard> board_;
    std::unique_ptr<HostForecast> forecast_;
    PatternsController* patterns_ = nullptr;
    // The board's cards are indexed again once per turn of the event loop, however many were
    // issued in it (a room of phones joining).
    bool reindex_due_ = false;
};

} // namespace tunelot
