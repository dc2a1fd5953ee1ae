// A round played in stages: the patterns of the round in order, each with an optional prize
// ("FIVE ANYWHERE — a drink", "LINE — pizza", "BLACKOUT — £50"), and the stage now played. A
// round of one stage is the round as it always was: its pattern, no prize, nothing next.
#pragma once

#include "verify/pattern.h"

#include <QString>
#include <optional>
#include <vector>

namespace tunelot {

// The most characters of a prize's text: it stands on one line of the TV and of a phone.
inline constexpr int MAX_PRIZE_TEXT = 40;

struct Stage
{
    Pattern pattern;
    QString prize; // empty: none
    bool operator==(const Stage&) const = default;
};

// The prize as it is kept: one line, runs of blanks made one, at most MAX_PRIZE_TEXT characters.
QString cleaned_prize_text(const QString& typed);

class RoundStages
{
public:
    // One stage of SINGLE BINGO, no prize: the round at every start.
    RoundStages();
    // One stage of the pattern.
    explicit RoundStages(Pattern pattern);
    // The stages in order, starting at the first; an empty list is one stage of SINGLE BINGO.
    explicit RoundStages(std::vector<Stage> stages);

    const std::vector<Stage>& stages() const { return stages_; }
    int count() const { return static_cast<int>(stages_.size()); }
    int current_index() const { return current_; }
    const Stage& current() const { return stages_[static_cast<size_t>(current_)]; }
    const Pattern& pattern() const { return current().pattern; }
    // The stage after the current one; nothing at the last.
    const Stage* next() const;
    bool has_next() const { return next() != nullptr; }

    // The verification dialog's continue after a win: the next stage becomes current. False
    // (and nothing changes) at the last stage.
    bool advance();
    // The current stage played for another pattern, its prize kept: what the continue buttons
    // that switch the pattern do, and the pattern buttons.
    void set_pattern(const Pattern& pattern);
    // Back to the first stage (a new game, a Stop).
    void restart() { current_ = 0; }

    bool operator==(const RoundStages&) const = default;

private:
    std::vector<Stage> stages_;
    int current_ = 0;
};

// "LINE — pizza": the stage's pattern (its short form) and its prize; the pattern alone when
// there is no prize.
QString stage_text(const Stage& stage);
// "STAGE 2 OF 4"; empty for a round of one stage.
QString stage_progress_text(const RoundStages& stages);
// "NEXT: BLACKOUT — £50"; empty at the last stage.
QString next_stage_text(const RoundStages& stages);

// Whether the round is as it always was: one stage of one of the three described patterns,
// without a prize. Everything the round shows (the TV, the journal) is then as described.
bool is_described_round(const RoundStages& stages);

// The patterns a print's preview forecasts: the stages' patterns in order (each once), then
// BLACKOUT BINGO when it is not among them, for the length of the whole game.
std::vector<Pattern> previewed_patterns(const RoundStages& stages);

} // namespace tunelot
