// The two windows of the patterns: "YOUR PATTERNS", where the host draws a pattern by clicking
// the cells of a 5 × 5 grid, names it and keeps it (or changes or deletes one kept before), and
// "STAGES", where the host lists the round's patterns in order, each with an optional prize.
#pragma once

#include "verify/pattern.h"
#include "verify/round_stages.h"

#include <QDialog>
#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QVBoxLayout;

namespace tunelot {

class PatternGrid;

class OwnPatternsDialog final : public QDialog
{
public:
    struct Commands
    {
        std::function<std::vector<Pattern>()> own; // the patterns kept, in order
        // Keeps the drawing (replacing the pattern of that name, or a new one); the reason it
        // cannot otherwise.
        std::function<QString(const QString& name, CellMask drawing, const QString& replacing)>
            keep;
        std::function<void(const QString& name)> remove;
        std::function<void(const QString& name)> play; // the round's stage plays it
    };
    OwnPatternsDialog(QWidget* parent, Commands commands);

    // The list of kept patterns again, the one of this name chosen (none: a new drawing).
    void show_list(const QString& chosen = {});
    QListWidget* list() const { return list_; }
    PatternGrid* grid() const { return grid_; }
    QLineEdit* name_entry() const { return name_; }
    QLabel* problem() const { return problem_; }

private:
    void start_new();
    void take_chosen();
    void keep();
    void remove();
    QPushButton* button(
        const QString& text, const char* name, const char* bg, std::function<void()> command);

    Commands commands_;
    QListWidget* list_ = nullptr;
    PatternGrid* grid_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLabel* problem_ = nullptr;
    QString editing_; // the kept pattern shown, or empty for a new one
};

class StagesDialog final : public QDialog
{
public:
    // The most stages of a round: more than any night plays, few enough to read on the TV.
    static constexpr int MOST_STAGES = 10;

    // `offered`: the patterns a stage can be; `now`: the stages shown at first; `apply`: what
    // "PLAY THESE STAGES" does with the list.
    StagesDialog(QWidget* parent, std::vector<Pattern> offered, const RoundStages& now,
        std::function<void(std::vector<Stage>)> apply);

    int rows() const { return static_cast<int>(rows_.size()); }
    QComboBox* pattern_at(int row) const { return rows_[static_cast<size_t>(row)].pattern; }
    QLineEdit* prize_at(int row) const { return rows_[static_cast<size_t>(row)].prize; }
    void add_stage(const Stage& stage);
    void remove_stage(int row);
    void move_stage(int row, int by);
    // The stages as the rows read now.
    std::vector<Stage> stages() const;

private:
    struct Row
    {
        QWidget* widget = nullptr;
        QLabel* number = nullptr;
        QComboBox* pattern = nullptr;
        QLineEdit* prize = nullptr;
    };
    void renumber();
    int row_of(const QWidget* widget) const;

    std::vector<Pattern> offered_;
    std::function<void(std::vector<Stage>)> apply_;
    QVBoxLayout* list_ = nullptr;
    QPushButton* add_ = nullptr;
    std::vector<Row> rows_;
};

} // namespace tunelot
