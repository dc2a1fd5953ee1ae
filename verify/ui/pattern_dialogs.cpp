// "YOUR PATTERNS" and "STAGES": the host's own patterns drawn on a grid, and the round's stages.
#include "verify/ui/pattern_dialogs.h"

#include "common/brand.h"
#include "common/ui/control_widgets.h"
#include "common/ui/widgets.h"
#include "verify/drawn_pattern.h"
#include "verify/ui/pattern_grid.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tunelot {

namespace {

const QString NAVY = QString::fromLatin1(TAVIX_NAVY);
const QString WHITE = QStringLiteral("white");
const QString SLATE = QString::fromLatin1(MODE_IDLE_BG);
const QString ENTRY_STYLE = QStringLiteral(
    "QLineEdit { color: white; background-color: #1e293b; border: 1px solid #475569; "
    "padding: 3px; }");

void navy_window(QDialog* dialog, const QString& name, const QString& title)
{
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    // The #name selector keeps the navy background to the dialog itself; without it the rule would
    // also reach the child widgets. It matches by object name, so it must use the same name as the
    // one set above.
    dialog->setStyleSheet(QStringLiteral("#%1 { background-color: %2; }").arg(name, NAVY));
}

QLabel* white_label(QWidget* parent, const QString& text, int points, bool bold)
{
    return make_label(parent, QString(), text, arial(points, bold), WHITE, NAVY);
}

QPushButton* flat(QWidget* parent, const QString& text, const char* name, const QString& bg,
    std::function<void()> command)
{
    QPushButton* made = named_button(parent, name, text, std::move(command), bg);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a line edit would
    // then press one of them. In the pattern window Enter already runs keep(), so a second action
    // would follow it.
    made->setAutoDefault(false);
    made->setDefault(false);
    return made;
}

} // namespace

// ---- YOUR PATTERNS ----

OwnPatternsDialog::OwnPatternsDialog(QWidget* parent, Commands commands)
    : QDialog(parent)
    , commands_(std::move(commands))
{
    navy_window(this, QStringLiteral("own_patterns_dialog"), QStringLiteral("YOUR PATTERNS"));
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(20, 20, 20, 20);
    columns->setSpacing(20);

    auto* left = new QVBoxLayout;
    left->addWidget(white_label(this, QStringLiteral("Kept patterns:"), 12, true));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("own_patterns_list"));
    list_->setFont(arial(12, false));
    list_->setStyleSheet(
        QStringLiteral("QListWidget { background-color: #0f172a; color: white; }"));
    list_->setMinimumWidth(220);
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] { take_chosen(); });
    left->addWidget(list_, 1);
    left->addWidget(button(
        QStringLiteral("NEW PATTERN"), "btn_new_pattern", TAVIX_BLUE, [this] { start_new(); }));
    columns->addLayout(left);

    auto* right = new QVBoxLayout;
    right->addWidget(
        white_label(this, QStringLiteral("Click the cells of the pattern:"), 12, true));
    grid_ = new PatternGrid(44, true, this);
    grid_->setObjectName(QStringLiteral("pattern_drawing"));
    // problem_ is made further down, but the lambda reads it only when a click on the grid emits
    // the signal; set_drawing() emits nothing.
    connect(grid_, &PatternGrid::drawing_changed, this, [this] { problem_->clear(); });
    right->addWidget(grid_, 0, Qt::AlignHCenter);
    right->addWidget(white_label(this, QStringLiteral("Name:"), 12, true));
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("pattern_name"));
    name_->setAccessibleName(QStringLiteral("Pattern name"));
    name_->setMaxLength(MAX_PATTERN_NAME);
    name_->setFont(arial(14, false));
    name_->setStyleSheet(ENTRY_STYLE);
    // textEdited comes from typing only, so the setText() calls in start_new() and take_chosen()
    // do not pass through here.
    connect(name_, &QLineEdit::textEdited, this, [this] { problem_->clear(); });
    connect(name_, &QLineEdit::returnPressed, this, [this] { keep(); });
    right->addWidget(name_);
    problem_ = make_label(this, QStringLiteral("lbl_pattern_problem"), QString(), arial(12, true),
        from_palette(TAVIX_ORANGE), NAVY);
    problem_->setWordWrap(true);
    right->addWidget(problem_);
    auto* keep_row = new QHBoxLayout;
    keep_row->addWidget(button(
        QStringLiteral("SAVE PATTERN"), "btn_save_pattern", TAVIX_GREEN, [this] { keep(); }));
    keep_row->addWidget(button(
        QStringLiteral("DELETE PATTERN"), "btn_delete_pattern", TAVIX_RED, [this] { remove(); }));
    right->addLayout(keep_row);
    right->addWidget(
        button(QStringLiteral("PLAY THIS PATTERN"), "btn_play_pattern", TAVIX_PINK, [this] {
            // Only the name of the kept pattern is handed over, not the drawing in the grid. A new
            // drawing has no such name until it is kept, so the button does nothing for it.
            if (!editing_.isEmpty() && commands_.play)
                commands_.play(editing_);
        }));
    right->addStretch(1);
    right->addWidget(
        button(QStringLiteral("CLOSE"), "btn_close_patterns", "#64748b", [this] { close(); }));
    columns->addLayout(right);
    // Comes last because it fills the list and then resets the grid, the name and the problem
    // line, which must all exist.
    show_list();
}

QPushButton* OwnPatternsDialog::button(
    const QString& text, const char* name, const char* bg, std::function<void()> command)
{
    return flat(this, text, name, from_palette(bg), std::move(command));
}

void OwnPatternsDialog::show_list(const QString& chosen)
{
    {
        // Clearing the list and choosing an item would each signal take_chosen() while the list is
        // half built. The block ends with this scope, and the fields are then loaded once, below.
        const QSignalBlocker quiet(list_);
        list_->clear();
        for (const Pattern& p : commands_.own())
            list_->addItem(p.name);
        // A name that is not in the list finds nothing, so no item becomes current and
        // take_chosen() then leaves the fields as they are.
        const QList<QListWidgetItem*> found = chosen.isEmpty()
            ? QList<QListWidgetItem*>()
            : list_->findItems(chosen, Qt::MatchExactly);
        if (!found.isEmpty())
            list_->setCurrentItem(found.front());
    }
    if (chosen.isEmpty())
        start_new();
    else
        take_chosen();
}

void OwnPatternsDialog::start_new()
{
    // Clearing the selection would otherwise call back into take_chosen() in the middle of the
    // reset.
    const QSignalBlocker quiet(list_);
    list_->clearSelection();
    list_->setCurrentItem(nullptr);
    // An empty editing_ marks a new drawing: keep() then names no pattern to replace, and DELETE
    // and PLAY do nothing.
    editing_.clear();
    grid_->set_drawing(0);
    name_->clear();
    problem_->clear();
}

void OwnPatternsDialog::take_chosen()
{
    // An item can stay current after it has been deselected, so being current is not enough to
    // load it.
    const QListWidgetItem* item = list_->currentItem();
    if (!item || !item->isSelected())
        return;
    for (const Pattern& p : commands_.own()) {
        if (p.name != item->text())
            continue;
        editing_ = p.name;
        // The grid holds one drawing, so of a pattern with several masks only the first is shown;
        // one without masks gives an empty grid.
        grid_->set_drawing(p.masks.empty() ? 0 : p.masks.front());
        name_->setText(p.name);
        problem_->clear();
        return;
    }
}

void OwnPatternsDialog::keep()
{
    // editing_ tells the command which kept pattern this drawing came from. If "Cross" is opened
    // and renamed "Big cross", the call carries "Big cross" as the name and "Cross" as the one to
    // replace. An empty answer means it was kept; otherwise the text is shown and the fields stay
    // for another try.
    const QString problem = commands_.keep(name_->text(), grid_->drawing(), editing_);
    if (!problem.isEmpty()) {
        problem_->setText(problem);
        return;
    }
    // The new entry is looked up by its cleaned name, not by the text as typed. Loading it clears
    // the problem line, so "Kept." has to be written after this call.
    show_list(cleaned_pattern_name(name_->text()));
    problem_->setText(QStringLiteral("Kept."));
}

void OwnPatternsDialog::remove()
{
    if (editing_.isEmpty())
        return;
    commands_.remove(editing_);
    // With no name given, the list is rebuilt and start_new() empties editing_, so a second press
    // of DELETE does nothing.
    show_list();
}

// ---- STAGES ----

StagesDialog::StagesDialog(QWidget* parent, std::vector<Pattern> offered, const RoundStages& now,
    std::function<void(std::vector<Stage>)> apply)
    : QDialog(parent)
    , offered_(std::move(offered))
    , apply_(std::move(apply))
{
    navy_window(this, QStringLiteral("stages_dialog"), QStringLiteral("STAGES"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);
    column->addWidget(make_label(this, QString(), QStringLiteral("THE ROUND'S STAGES"),
                          arial(18, true), from_palette(TAVIX_PINK), NAVY),
        0, Qt::AlignHCenter);
    auto* hint = white_label(this,
        QStringLiteral("Each stage is played until a card wins it; \"NEXT STAGE\" in the "
                       "verification window then moves on. One stage plays the round as "
                       "always."),
        11, false);
    hint->setWordWrap(true);
    column->addWidget(hint);
    list_ = new QVBoxLayout;
    list_->setSpacing(6);
    column->addLayout(list_);
    add_ = flat(
        this, QStringLiteral("+ ADD STAGE"), "btn_add_stage", from_palette(TAVIX_BLUE), [this] {
            add_stage(Stage { single_bingo(), QString() });
        });
    column->addWidget(add_);
    column->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(flat(this, QStringLiteral("PLAY THESE STAGES"), "btn_play_stages",
        from_palette(TAVIX_GREEN), [this] {
            // The rows are read at this moment, before the window closes; CANCEL closes without
            // calling apply_, so edits made here go nowhere.
            apply_(stages());
            close();
        }));
    bottom->addWidget(
        flat(this, QStringLiteral("CANCEL"), "btn_cancel_stages", SLATE, [this] { close(); }));
    column->addLayout(bottom);
    // Needs list_ and add_ in place, since add_stage() puts its row into the one and renumber()
    // enables or disables the other.
    for (const Stage& stage : now.stages())
        add_stage(stage);
    // The height allows 44 pixels a row and room for at least three: one stage gives 332, five
    // give 420.
    resize(640, 200 + 44 * std::max(3, rows()));
}

void StagesDialog::add_stage(const Stage& stage)
{
    // The button is disabled at the limit, but the constructor and outside callers come through
    // here too; a stage past the tenth is dropped.
    if (rows() >= MOST_STAGES)
        return;
    Row row;
    row.widget = make_panel(this, QStringLiteral("stage_row"));
    auto* line = bare_row(row.widget);
    line->setSpacing(6);
    row.number = white_label(row.widget, QString(), 12, true);
    row.number->setMinimumWidth(24);
    line->addWidget(row.number);
    row.pattern = new GameSelector(row.widget);
    row.pattern->setObjectName(QStringLiteral("stage_pattern"));
    row.pattern->setFont(arial(12, false));
    for (const Pattern& p : offered_)
        row.pattern->addItem(p.name);
    // A stage whose pattern is no longer offered (a pattern of the host's deleted since) keeps it.
    if (row.pattern->findText(stage.pattern.name) < 0) {
        // Adding it to the box alone would not do: stages() looks the chosen name up in offered_
        // and would leave the row out. Rows added later offer this pattern as well.
        offered_.push_back(stage.pattern);
        row.pattern->addItem(stage.pattern.name);
    }
    row.pattern->setCurrentIndex(row.pattern->findText(stage.pattern.name));
    line->addWidget(row.pattern, 2);
    row.prize = new QLineEdit(row.widget);
    row.prize->setObjectName(QStringLiteral("stage_prize"));
    row.prize->setAccessibleName(QStringLiteral("Prize"));
    row.prize->setPlaceholderText(QStringLiteral("prize (optional)"));
    row.prize->setMaxLength(MAX_PRIZE_TEXT);
    row.prize->setStyleSheet(ENTRY_STYLE);
    row.prize->setText(stage.prize);
    line->addWidget(row.prize, 3);
    // The buttons capture the row's widget, not its index, because moves and removals change the
    // index. A row added third and moved up once is found at index 1 on the next click.
    QWidget* widget = row.widget;
    line->addWidget(flat(widget, QStringLiteral("\u25B2"), "btn_stage_up", SLATE,
        [this, widget] { move_stage(row_of(widget), -1); }));
    line->addWidget(flat(widget, QStringLiteral("\u25BC"), "btn_stage_down", SLATE,
        [this, widget] { move_stage(row_of(widget), 1); }));
    line->addWidget(flat(widget, QStringLiteral("\u2715"), "btn_stage_remove",
        from_palette(TAVIX_RED), [this, widget] { remove_stage(row_of(widget)); }));
    list_->addWidget(widget);
    rows_.push_back(row);
    renumber();
}

int StagesDialog::row_of(const QWidget* widget) const
{
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].widget == widget)
            return static_cast<int>(i);
    // remove_stage() and move_stage() both refuse a negative row, so a widget that is no longer
    // listed does nothing.
    return -1;
}

void StagesDialog::remove_stage(int row)
{
    // A round has one stage at least.
    if (row < 0 || row >= rows() || rows() <= 1)
        return;
    // The click that leads here comes from a button inside this widget, so deleting it at once
    // would destroy the sender during its own signal. Deletion waits for the event loop, which
    // also keeps the pointer valid for the next line.
    rows_[static_cast<size_t>(row)].widget->deleteLater();
    list_->removeWidget(rows_[static_cast<size_t>(row)].widget);
    rows_.erase(rows_.begin() + row);
    renumber();
}

void StagesDialog::move_stage(int row, int by)
{
    // Up on the first row gives -1 and down on the last gives rows(); both are refused, so the
    // order does not wrap around.
    const int to = row + by;
    if (row < 0 || row >= rows() || to < 0 || to >= rows())
        return;
    std::swap(rows_[static_cast<size_t>(row)], rows_[static_cast<size_t>(to)]);
    // The layout keeps its own order, so all rows are taken out and put back in the order of
    // rows_. removeWidget() does not delete them, and the chosen patterns and prizes survive.
    for (const Row& r : rows_)
        list_->removeWidget(r.widget);
    for (const Row& r : rows_)
        list_->addWidget(r.widget);
    renumber();
}

void StagesDialog::renumber()
{
    // Each change to rows_ must end here, or the numbers shown and the state of the add button no
    // longer fit the rows.
    for (size_t i = 0; i < rows_.size(); ++i)
        rows_[i].number->setText(QStringLiteral("%1.").arg(i + 1));
    add_->setEnabled(rows() < MOST_STAGES);
}

std::vector<Stage> StagesDialog::stages() const
{
    std::vector<Stage> stages;
    for (const Row& row : rows_) {
        const QString name = row.pattern->currentText();
        // The box holds only names, so the pattern itself comes from offered_. If two share a name
        // the first is taken, and the break keeps a row from yielding two stages.
        for (const Pattern& p : offered_)
            if (p.name == name) {
                stages.push_back(Stage { p, cleaned_prize_text(row.prize->text()) });
                break;
            }
    }
    return stages;
}

} // namespace tunelot
