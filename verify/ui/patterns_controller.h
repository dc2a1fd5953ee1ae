// The patterns beside the three pattern buttons: the built-in ones and the host's own, offered
// in one drop-down under the buttons; the host's own patterns drawn on a grid and kept in their
// file in the data folder; and the round's stages with their prizes. It sets the round's pattern
// and stages, and follows them (the drop-down, the picture of the pattern in play, the line of
// the stages).
#pragma once

#include "verify/pattern.h"
#include "verify/round_stages.h"

#include <QDateTime>
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace tunelot {

class HostDialogs;
class PatternGrid;
class Round;
class StoreWriter;
struct Column;
struct StoreDamage;

class PatternsController final : public QObject
{
    Q_OBJECT

public:
    // `file`: the patterns file in the data folder.
    PatternsController(Round& round, StoreWriter& writer, HostDialogs& dialogs, QString file,
        QWidget* window, QObject* parent = nullptr);
    ~PatternsController() override;

    // The host's patterns from their file, once at start; a damaged file is set aside and told
    // with the other stored files of this start.
    void load_at_start(std::vector<StoreDamage>& damaged, const QDateTime& when);
    const QString& file() const { return file_; }

    // The host's own patterns, in the order they were first kept.
    const std::vector<Pattern>& own() const { return own_; }
    // Every pattern a round can be played for: the built-in ones, then the host's own.
    std::vector<Pattern> offered() const;
    // The offered pattern of exactly this name; null for any other.
    const Pattern* find(const QString& name) const;

    // Under the three pattern buttons: the picture of the pattern in play, "MORE PATTERNS" (the
    // other patterns), "YOUR PATTERNS" and "STAGES"; under them, the stages of the round.
    void build_row(const Column& column);
    QComboBox* chooser() const { return chooser_; }
    PatternGrid* picture() const { return picture_; }
    QLabel* stages_line() const { return stages_line_; }

    // ---- Commands ----
    // The round's stage is played for the offered pattern of this name.
    void choose(const QString& name);
    // Keeps the drawing under the name (replacing the pattern called `replacing`, or a new
    // one) and saves the file; the reason it cannot, in the host's words, otherwise.
    QString keep_pattern(const QString& name, CellMask drawing, const QString& replacing = {});
    void delete_pattern(const QString& name);
    // The round's stages become these (the stage played now keeps its place).
    void set_stages(const std::vector<Stage>& stages);
    // The master reset: the patterns leave memory and their file is deleted (and `done` told
    // whether it is gone). A round playing one of them plays on with it.
    void forget(std::function<void(bool gone)> done);

    // "YOUR PATTERNS" and "STAGES": the dialog on screen, none while closed.
    void show_patterns_dialog();
    void show_stages_dialog();
    QDialog* patterns_dialog() const { return patterns_dialog_; }
    QDialog* stages_dialog() const { return stages_dialog_; }

Q_SIGNALS:
    void own_patterns_changed();

private:
    void save();
    // The drop-down's entries, its colour, the picture and the stages' line after any change.
    void show_round();
    void fill_chooser();

    Round& round_;
    StoreWriter& writer_;
    HostDialogs& dialogs_;
    QString file_;
    QWidget* window_;
    std::vector<Pattern> own_;
    QComboBox* chooser_ = nullptr;
    PatternGrid* picture_ = nullptr;
    QLabel* stages_line_ = nullptr;
    QPointer<QDialog> patterns_dialog_;
    QPointer<QDialog> stages_dialog_;
    // A failed save is told once, until a save goes through again.
    bool save_failure_told_ = false;
};

} // namespace tunelot
