// The patterns beside the three pattern buttons, the host's own patterns and their file, and
// the round's stages.
#include "verify/ui/patterns_controller.h"

#include "common/brand.h"
#include "common/store_writer.h"
#include "common/stored_damage.h"
#include "common/ui/control_widgets.h"
#include "common/ui/host_dialogs.h"
#include "common/ui/widgets.h"
#include "round/round.h"
#include "verify/drawn_pattern.h"
#include "verify/game_mode.h"
#include "verify/patterns_file.h"
#include "verify/ui/pattern_dialogs.h"
#include "verify/ui/pattern_grid.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tunelot {

namespace {

// The drop-down's first entry, shown while one of the three buttons' patterns is played.
const QString MORE_PATTERNS = QStringLiteral("MORE PATTERNS");

// Only the closed box takes the colour passed in. The opened list keeps its dark background and
// pink selection whatever that colour is, so its entries stay readable when the box itself is
// marked.
QString chooser_style(const char* bg)
{
    return QStringLiteral("QComboBox { color: black; background-color: %1; border: none; "
                          "padding: 4px 8px; }"
                          "QComboBox QAbstractItemView { color: white; background-color: "
                          "#0f172a; selection-background-color: %2; }")
        .arg(QLatin1String(bg), QLatin1String(TAVIX_PINK));
}

} // namespace

// The round, the writer and the dialogs are held by reference, so they must outlive this object.
// The row's widgets do not exist until build_row, and a signal from the round before then is
// harmless because show_round checks each of them.
PatternsController::PatternsController(Round& round, StoreWriter& writer, HostDialogs& dialogs,
    QString file, QWidget* window, QObject* parent)
    : QObject(parent)
    , round_(round)
    , writer_(writer)
    , dialogs_(dialogs)
    , file_(std::move(file))
    , window_(window)
{
    connect(&round_, &Round::game_mode_changed, this, &PatternsController::show_round);
    // A resumed round brings its own patterns.
    connect(&round_, &Round::game_selected, this, &PatternsController::show_round);
}

// Both dialogs hold lambdas that capture this controller, so one still open must not outlive it.
// They are deleted outright because closing would delete them only later, from the event loop. The
// QPointers are null for a dialog already gone, so nothing is deleted twice.
PatternsController::~PatternsController()
{
    if (patterns_dialog_)
        delete patterns_dialog_.data();
    if (stages_dialog_)
        delete stages_dialog_.data();
}

void PatternsController::load_at_start(std::vector<StoreDamage>& damaged, const QDateTime& when)
{
    PatternsDamage damage;
    own_ = load_patterns_file(file_, &damage);
    // The file is set aside before save() below writes to the same path, or the damaged original
    // would be overwritten. The count is of the patterns that could be read: with three read, it
    // is the count of three.
    if (damage.any())
        damaged.push_back(
            set_damaged_file_aside(QString::fromLatin1(PATTERNS_FILE_WHAT), file_, when,
                count_of(static_cast<long long>(own_.size()), PATTERN_UNIT_ONE, PATTERN_UNIT_MANY),
                damage, PATTERN_UNIT_ONE, PATTERN_UNIT_MANY));
    // What the damaged file gave is written at once where it stood, its original being aside: what
    // the host is told is kept stays kept at the next start. A file that gave nothing is left
    // missing, as a missing file is.
    if (damage.any() && !own_.empty())
        save();
    show_round();
    Q_EMIT own_patterns_changed();
}

// A fresh copy on each call. The built-in patterns must stay in front, because fill_chooser leaves
// out the three buttons' patterns by position.
std::vector<Pattern> PatternsController::offered() const
{
    std::vector<Pattern> all = builtin_patterns();
    all.insert(all.end(), own_.begin(), own_.end());
    return all;
}

// A built-in pattern wins over one of the host's with the same name. A pointer to one of the
// host's points into own_, so it holds only until that list next changes; use it at once and do
// not store it.
const Pattern* PatternsController::find(const QString& name) const
{
    if (const Pattern* builtin = builtin_pattern(name))
        return builtin;
    for (const Pattern& p : own_)
        if (p.name == name)
            return &p;
    return nullptr;
}

void PatternsController::build_row(const Column& column)
{
    QWidget* parent = column.widget;
    auto* row = make_panel(parent, QStringLiteral("more_patterns_row"));
    auto* line = bare_row(row);
    line->setSpacing(4);
    picture_ = new PatternGrid(7, false, row);
    picture_->setObjectName(QStringLiteral("pattern_picture"));
    picture_->setToolTip(QStringLiteral("The pattern in play"));
    line->addWidget(picture_, 0, Qt::AlignVCenter);
    line->addSpacing(4);
    // A drop-down rather than more buttons: one click shows every other pattern by its name,
    // however many the host has drawn, and the described row of three stays as it is. Closed,
    // it ignores the wheel, like the game drop-down: only a deliberate choice changes the
    // pattern mid-round.
    chooser_ = new GameSelector(row);
    chooser_->setObjectName(QStringLiteral("pattern_chooser"));
    chooser_->setAccessibleName(QStringLiteral("More patterns"));
    chooser_->setFont(arial(12, true));
    chooser_->setToolTip(QStringLiteral("Play another pattern"));
    // activated comes only from the user's own choice, not from setCurrentIndex, so refilling the
    // list cannot set a pattern by itself.
    connect(chooser_, &QComboBox::activated, this, [this](int index) {
        // Entry 0 is the heading and no pattern. Picking it leaves the round alone, and show_round
        // moves the box back to what is being played.
        if (index > 0)
            choose(chooser_->itemText(index));
        else
            show_round();
    });
    line->addWidget(chooser_, 1);
    line->addWidget(named_button(
        row, "btn_own_patterns", QStringLiteral("YOUR PATTERNS"),
        [this] { show_patterns_dialog(); }, from_palette(MODE_IDLE_BG)));
    line->addWidget(named_button(
        row, "btn_stages", QStringLiteral("STAGES"), [this] { show_stages_dialog(); },
        from_palette(MODE_IDLE_BG)));
    place(column.layout, row, { 2, 0, 2, 5 });

    stages_line_ = make_label(parent, QStringLiteral("lbl_stages"), QString(), arial(11, true),
        from_palette(TAVIX_YELLOW), from_palette(PANEL_BG));
    stages_line_->setWordWrap(true);
    stages_line_->setAlignment(Qt::AlignCenter);
    stages_line_->hide();
    place(column.layout, stages_line_, { 2, 0, 2, 5 });
    // The patterns may have been loaded before these widgets existed, so they are filled here from
    // the present state.
    show_round();
}

// Rebuilds the whole list rather than patching it, so it needs no record of what was added,
// renamed or deleted.
void PatternsController::fill_chooser()
{
    // Clearing and refilling move the current entry several times; the blocker keeps those passing
    // values from listeners.
    const QSignalBlocker quiet(chooser_);
    chooser_->clear();
    chooser_->addItem(MORE_PATTERNS);
    const std::vector<Pattern> all = offered();
    // The three of the buttons are not repeated here.
    for (size_t i = 3; i < all.size(); ++i)
        chooser_->addItem(all[i].name);
    const Pattern& playing = round_.pattern();
    if (!game_mode_of(playing)) {
        // A pattern no longer offered (deleted, or a resumed round's) still shows while played.
        if (chooser_->findText(playing.name) < 0)
            chooser_->addItem(playing.name);
        // Looked up by name alone, after the entry may have been added above, so the search finds
        // one. A pattern redrawn since under the same name is shown at that entry too.
        chooser_->setCurrentIndex(chooser_->findText(playing.name));
    } else {
        chooser_->setCurrentIndex(0);
    }
}

// The one place that brings the widgets in line with the round. It may run before build_row, when
// all three are still null and nothing happens.
void PatternsController::show_round()
{
    if (chooser_) {
        fill_chooser();
        // Marked as the buttons are: pink while one of its patterns is played.
        const bool other = !game_mode_of(round_.pattern()).has_value();
        chooser_->setStyleSheet(chooser_style(other ? TAVIX_PINK : MODE_IDLE_BG));
    }
    if (picture_)
        picture_->show_picture(pattern_picture(round_.pattern()));
    // A round of several stages shows its progress and current stage. A single stage shows only
    // its prize, so a prize of "Mug" gives "PRIZE: Mug". With neither there are no parts, and the
    // line is hidden.
    if (stages_line_) {
        const RoundStages& stages = round_.stages();
        QStringList parts;
        if (stages.count() > 1)
            parts.append(
                stage_progress_text(stages) + QStringLiteral(": ") + stage_text(stages.current()));
        else if (!stages.current().prize.isEmpty())
            parts.append(QStringLiteral("PRIZE: ") + stages.current().prize);
        if (stages.has_next())
            parts.append(next_stage_text(stages));
        stages_line_->setText(parts.join(QStringLiteral("   \u00B7   ")));
        stages_line_->setVisible(!parts.isEmpty());
    }
}

// By now the drop-down already stands on the clicked entry, so an unknown name needs show_round to
// move it back. That includes a deleted pattern still being played: it is listed, but find no
// longer knows it.
void PatternsController::choose(const QString& name)
{
    if (const Pattern* pattern = find(name))
        round_.set_pattern(*pattern);
    else
        show_round();
}

QString PatternsController::keep_pattern(
    const QString& name, CellMask drawing, const QString& replacing)
{
    // Checked before anything changes, so a refused drawing leaves the list, the file and the
    // round as they were. An empty result means the pattern was kept.
    const QString problem = drawn_pattern_problem(name, drawing, own_, replacing);
    if (!problem.isEmpty())
        return problem;
    Pattern kept = drawn_pattern(name, drawing);
    const auto at = std::find_if(own_.begin(), own_.end(),
        [&](const Pattern& p) { return !replacing.isEmpty() && p.name == replacing; });
    // A stage playing the pattern as it was goes on with the new drawing and name.
    const bool playing = at != own_.end() && round_.pattern() == *at;
    // Replacing in place keeps the pattern's position in the list. With no name to replace, or one
    // not found, the drawing is added at the end. The comparison with the round had to come first,
    // since this overwrites the old drawing.
    if (at != own_.end())
        *at = kept;
    else
        own_.push_back(kept);
    save();
    Q_EMIT own_patterns_changed();
    if (playing)
        round_.set_pattern(kept);
    else
        show_round();
    return QString();
}

// Looks only among the host's own patterns and returns without asking when the name is not there.
// A round playing the deleted pattern goes on with it, and fill_chooser still lists its name.
void PatternsController::delete_pattern(const QString& name)
{
    const auto at
        = std::find_if(own_.begin(), own_.end(), [&](const Pattern& p) { return p.name == name; });
    if (at == own_.end())
        return;
    if (!dialogs_.ask_yes_no(window_, QStringLiteral("Delete Pattern"),
            QStringLiteral("Delete the pattern '%1'?").arg(name)))
        return;
    own_.erase(
        std::find_if(own_.begin(), own_.end(), [&](const Pattern& p) { return p.name == name; }));
    save();
    Q_EMIT own_patterns_changed();
    show_round();
}

void PatternsController::save()
{
    // The text is made now and shared with the write, so later changes to own_ cannot alter what
    // this save writes.
    auto text = std::make_shared<const std::string>(patterns_file_text(own_));
    // The result may arrive after this controller is gone; the QPointer is then null and the
    // answer is dropped.
    const QPointer<PatternsController> self(this);
    writer_.replace_and_tell(
        file_, [text](const PieceWriter& write) { return write(*text); },
        [self](bool ok, const QString& reason) {
            if (!self)
                return;
            if (ok) {
                self->save_failure_told_ = false;
                return;
            }
            if (self->save_failure_told_)
                return;
            // Set before the message is shown, so another failure arriving while it is open stays
            // silent. After fail, fail, success, fail, the host is told of the first and the last.
            self->save_failure_told_ = true;
            self->dialogs_.error(self->window_, QStringLiteral("Error"),
                QStringLiteral("Your patterns could not be saved: their file could not be "
                               "written, because %1:\n%2\n\nThey stay for now and are written "
                               "with the next change that can be saved; if Tunelot closed "
                               "before that, the change would be lost.")
                    .arg(reason, QDir::toNativeSeparators(self->file_)));
        });
}

void PatternsController::set_stages(const std::vector<Stage>& stages)
{
    round_.set_stages(RoundStages(stages), true);
}

void PatternsController::forget(std::function<void(bool gone)> done)
{
    own_.clear();
    // An open dialog could otherwise keep a pattern again after the reset, and so write the file
    // anew.
    if (patterns_dialog_)
        patterns_dialog_->close();
    Q_EMIT own_patterns_changed();
    show_round();
    writer_.remove(file_, std::move(done));
}

void PatternsController::show_patterns_dialog()
{
    // At most one such dialog exists: a second request brings the open one forward, with whatever
    // is being drawn in it.
    if (patterns_dialog_) {
        patterns_dialog_->raise();
        patterns_dialog_->activateWindow();
        return;
    }
    // The first lambda returns a copy of the list as it is when called, so the dialog can ask
    // again after a change.
    auto* dialog = new OwnPatternsDialog(window_,
        {
            [this] { return own_; },
            [this](const QString& name, CellMask drawing, const QString& replacing) {
                return keep_pattern(name, drawing, replacing);
            },
            [this](const QString& name) { delete_pattern(name); },
            [this](const QString& name) { choose(name); },
        });
    // Closing deletes the dialog, which empties the QPointer, so the next request builds a new
    // one.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    patterns_dialog_ = dialog;
    dialog->show();
    dialog->activateWindow();
}

void PatternsController::show_stages_dialog()
{
    if (stages_dialog_) {
        stages_dialog_->raise();
        stages_dialog_->activateWindow();
        return;
    }
    // The offered patterns and the stages are taken once, at opening; raising an open dialog does
    // not renew them.
    auto* dialog = new StagesDialog(window_, offered(), round_.stages(),
        [this](std::vector<Stage> stages) { set_stages(stages); });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    stages_dialog_ = dialog;
    dialog->show();
    dialog->activateWindow();
}

} // namespace tunelot
