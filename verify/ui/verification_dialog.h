// The winner verification window: its items top to bottom, each centred with its margins.
// Return in the card entry verifies, as "VERIFY CARD" does; no other key is bound, so Return
// never presses another button and Escape does not close it.
#pragma once

#include "verify/game_mode.h"
#include "verify/round_stages.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tunelot {

class VerificationDialog final : public QDialog
{
public:
    struct Commands
    {
        std::function<void()> verify; // "VERIFY CARD"
        std::function<void()> clear_grid; // "CLEAR TV GRID"
        // The continue buttons: a pattern, or nothing for "CONTINUE CURRENT ROUND".
        std::function<void(std::optional<GameMode>)> continue_with;
        // "NEXT STAGE: …", shown while the round has a stage after the current one.
        std::function<void()> next_stage;
    };

    // `stages`: the round's stages, the current one's pattern shown as the current pattern,
    // fixed at opening.
    VerificationDialog(QWidget* parent, const RoundStages& stages, Commands commands);

    QLineEdit* card_entry() const { return entry_; }
    // The line under the entry naming the other cards at bingo; hidden while empty.
    void show_also_at_bingo(const QString& text);
    QLabel* also_at_bingo() const { return also_; }
    // The line under the entry that says what to type when the entry holds no card number;
    // hidden while empty, and gone again once the host types.
    void show_hint(const QString& text);
    QLabel* hint() const { return hint_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // A flat button of this dialog, named `name`, that no key presses.
    QPushButton* button(
        const QString& text, std::function<void()> command, const QString& bg, const char* name);
    void add_card_entry(QVBoxLayout* column);
    void add_verdict_buttons(QVBoxLayout* column, const Commands& commands);
    void add_continue_buttons(
        QVBoxLayout* column, const Commands& commands, const RoundStages& stages);

    QLineEdit* entry_ = nullptr;
    QLabel* also_ = nullptr;
    QLabel* hint_ = nullptr;
};

} // namespace tunelot
