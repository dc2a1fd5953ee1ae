// The winner verification window: its items top to bottom, each centred with its margins.
// Return in the card entry verifies, as "VERIFY CARD" does; no other key is bound.
#include "verify/ui/verification_dialog.h"

#include "common/brand.h"
#include "common/ui/widgets.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tunelot {

namespace {

const QString NAVY = QString::fromLatin1(TAVIX_NAVY);
const QString SLATE = QStringLiteral("#475569");

QLabel* centred_label(
    QWidget* parent, const QString& text, int point_size, bool bold, const QString& colour)
{
    QLabel* label = make_label(parent, QString(), text, arial(point_size, bold), colour, NAVY);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// An item centred in the column with its own space above and below; the spaces of neighbours
// add up rather than overlap.
void add_centred(QVBoxLayout* column, QWidget* item, int above, int below)
{
    place(column, item, { 0, above, 0, below }, Qt::AlignHCenter);
}

} // namespace

VerificationDialog::VerificationDialog(
    QWidget* parent, const RoundStages& stages, Commands commands)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("WINNER VERIFICATION"));
    resize(600, 550);
    setObjectName(QStringLiteral("verification_dialog"));
    setStyleSheet(QStringLiteral("#verification_dialog { background-color: %1; }").arg(NAVY));

    QVBoxLayout* column = bare_column(this);
    add_card_entry(column);
    // The host's Return in the entry is a verification, as it is in every other form.
    connect(entry_, &QLineEdit::returnPressed, this, [verify = commands.verify] {
        if (verify)
            verify();
    });
    connect(entry_, &QLineEdit::textEdited, this, [this] { show_hint(QString()); });
    add_verdict_buttons(column, commands);
    add_centred(column,
        centred_label(this, QStringLiteral("CURRENT PATTERN: ") + stages.pattern().name, 12, true,
            QString::fromLatin1(TAVIX_YELLOW)),
        10, 10);
    // Beside the described line, in a round of stages or with a prize: which stage, for what.
    QString stage_line = stage_progress_text(stages);
    if (!stages.current().prize.isEmpty())
        stage_line += (stage_line.isEmpty() ? QString() : QStringLiteral("  \u00B7  "))
            + QStringLiteral("PRIZE: ") + stages.current().prize;
    if (!stage_line.isEmpty()) {
        QLabel* line = centred_label(this, stage_line, 12, true, QStringLiteral("white"));
        line->setObjectName(QStringLiteral("lbl_stage"));
        add_centred(column, line, 0, 5);
    }
    add_continue_buttons(column, commands, stages);
    column->addStretch(1);
}

QPushButton* VerificationDialog::button(
    const QString& text, std::function<void()> command, const QString& bg, const char* name)
{
    QPushButton* made = create_mac_button(this, text, std::move(command), bg);
    made->setObjectName(QLatin1String(name));
    // No key is bound: Return in the entry must not press a default button.
    made->setAutoDefault(false);
    made->setDefault(false);
    return made;
}

// The heading, "Enter Card ID:" and the entry under it.
void VerificationDialog::add_card_entry(QVBoxLayout* column)
{
    add_centred(column,
        centred_label(
            this, QStringLiteral("CARD VERIFICATION"), 24, true, QString::fromLatin1(TAVIX_PINK)),
        20, 20);
    QLabel* entry_label
        = centred_label(this, QStringLiteral("Enter Card ID:"), 14, false, QStringLiteral("white"));
    add_centred(column, entry_label, 0, 0);

    entry_ = new QLineEdit(this);
    entry_->setObjectName(QStringLiteral("pop_cid_ent"));
    // Named for screen readers and automation after its label.
    entry_label->setBuddy(entry_);
    entry_->setAccessibleName(QStringLiteral("Enter Card ID"));
    entry_->setFont(QFont(QStringLiteral("Arial"), 20));
    entry_->setAlignment(Qt::AlignCenter);
    // The insertion cursor is drawn in the text colour, so it is white too.
    entry_->setStyleSheet(QStringLiteral("QLineEdit { color: white; background-color: #1e293b; "
                                         "border: 1px solid %1; padding: 2px; }")
                              .arg(SLATE));
    // Ten characters wide, a character being the width of the digit 0.
    entry_->setFixedWidth(
        QFontMetrics(entry_->font()).horizontalAdvance(QLatin1Char('0')) * 10 + 10);
    add_centred(column, entry_, 10, 10);

    // Beside the described items: which other cards are at bingo when a winner is found. It
    // takes no room while it says nothing, so the dialog looks as it always did until then.
    also_ = centred_label(this, QString(), 12, true, QString::fromLatin1(TAVIX_ORANGE));
    also_->setObjectName(QStringLiteral("lbl_also_at_bingo"));
    also_->setWordWrap(true);
    also_->setMaximumWidth(560);
    also_->hide();
    add_centred(column, also_, 0, 0);

    hint_ = centred_label(this, QString(), 12, false, QStringLiteral("white"));
    hint_->setObjectName(QStringLiteral("lbl_card_hint"));
    hint_->hide();
    add_centred(column, hint_, 0, 0);
}

void VerificationDialog::show_hint(const QString& text)
{
    hint_->setText(text);
    hint_->setVisible(!text.isEmpty());
}

void VerificationDialog::show_also_at_bingo(const QString& text)
{
    also_->setText(text);
    also_->setVisible(!text.isEmpty());
}

// "VERIFY CARD" and "CLEAR TV GRID" side by side.
void VerificationDialog::add_verdict_buttons(QVBoxLayout* column, const Commands& commands)
{
    QPushButton* verify = button(QStringLiteral("VERIFY CARD"), commands.verify,
        QString::fromLatin1(TAVIX_GREEN), "btn_verify_card");
    QPushButton* clear = button(QStringLiteral("CLEAR TV GRID"), commands.clear_grid,
        QString::fromLatin1(TAVIX_ORANGE), "btn_clear_tv_grid");
    add_centred(column, button_row(this, QString(), { verify, clear }, 10), 20, 20);
}

// "ADVANCE TO NEXT PATTERN:" over the three continue buttons, then "CONTINUE CURRENT ROUND"
// stretched across the dialog less 100 at each side.
void VerificationDialog::add_continue_buttons(
    QVBoxLayout* column, const Commands& commands, const RoundStages& stages)
{
    add_centred(column,
        centred_label(
            this, QStringLiteral("ADVANCE TO NEXT PATTERN:"), 12, true, QStringLiteral("#94a3b8")),
        10, 5);
    const struct
    {
        const char* text;
        GameMode mode;
        const char* name;
    } continues[] = {
        { "Continue to SINGLE", GameMode::Single, "btn_continue_single" },
        { "Continue to DOUBLE", GameMode::Double, "btn_continue_double" },
        { "Continue to BLACKOUT", GameMode::Blackout, "btn_continue_blackout" },
    };
    QList<QPushButton*> continue_buttons;
    for (const auto& item : continues) {
        const GameMode next = item.mode;
        continue_buttons.append(button(
            QString::fromLatin1(item.text), [go = commands.continue_with, next] { go(next); },
            SLATE, item.name));
    }
    add_centred(column, button_row(this, QString(), continue_buttons, 5), 0, 0);

    // The round's next stage, after a win: only while there is one, so a round of one stage
    // shows the dialog as it always was.
    if (const Stage* next = stages.next()) {
        QPushButton* stage = button(QStringLiteral("NEXT STAGE: ") + stage_text(*next),
            commands.next_stage, QString::fromLatin1(TAVIX_PINK), "btn_next_stage");
        stage->setSizePolicy(QSizePolicy::Expanding, stage->sizePolicy().verticalPolicy());
        place(column, stage, { 100, 15, 100, 0 });
    }

    QPushButton* round = button(
        QStringLiteral("CONTINUE CURRENT ROUND"),
        [go = commands.continue_with] { go(std::nullopt); }, QString::fromLatin1(TAVIX_BLUE),
        "btn_continue_current");
    round->setSizePolicy(QSizePolicy::Expanding, round->sizePolicy().verticalPolicy());
    place(column, round, { 100, 30, 100, 30 });
}

void VerificationDialog::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // QDialog would press a default button or reject; the host closes with the close box.
        // Return in the card entry has verified already.
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

} // namespace tunelot
