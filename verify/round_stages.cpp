// A round's stages and prizes, as values the round and its followers read.
#include "verify/round_stages.h"

#include "verify/game_mode.h"

#include <algorithm>

namespace tunelot {

QString cleaned_prize_text(const QString& typed)
{
    QString kept;
    kept.reserve(typed.size());
    // Blanks are tested first because a tab or a line break is also a control character: "a", tab,
    // "b" becomes "a b", where dropping the tab would join the words.
    for (const QChar c : typed) {
        if (c.isSpace())
            kept += u' ';
        else if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            kept += c;
    }
    // Runs of blanks shrink before the length is measured, so they use up none of the limit.
    kept = kept.simplified();
    if (kept.size() > MAX_PRIZE_TEXT) {
        // The limit counts UTF-16 units. If the unit at index 39 opens a pair, the cut moves to 39
        // and the whole pair goes.
        qsizetype cut = MAX_PRIZE_TEXT;
        // Never half of a surrogate pair.
        if (kept.at(cut - 1).isHighSurrogate())
            --cut;
        // The cut may fall just after a blank, which is trimmed off again.
        kept = kept.left(cut).trimmed();
    }
    return kept;
}

RoundStages::RoundStages()
    : RoundStages(single_bingo())
{ }

RoundStages::RoundStages(Pattern pattern)
    : stages_ { Stage { std::move(pattern), QString() } }
{ }

RoundStages::RoundStages(std::vector<Stage> stages)
    : stages_(std::move(stages))
{
    // The list is never empty after this, which current() and pattern() rely on, as they index
    // without a check.
    if (stages_.empty())
        stages_.push_back(Stage { single_bingo(), QString() });
    for (Stage& stage : stages_)
        stage.prize = cleaned_prize_text(stage.prize);
}

const Stage* RoundStages::next() const
{
    // With one stage and current_ at 0, after is 1, not below the size, so the result is null.
    const auto after = static_cast<size_t>(current_) + 1;
    return after < stages_.size() ? &stages_[after] : nullptr;
}

bool RoundStages::advance()
{
    if (!has_next())
        return false;
    ++current_;
    return true;
}

void RoundStages::set_pattern(const Pattern& pattern)
{
    // The change is made in the stage list itself, so it outlasts restart(), which only resets the
    // index.
    stages_[static_cast<size_t>(current_)].pattern = pattern;
}

QString stage_text(const Stage& stage)
{
    if (stage.prize.isEmpty())
        return stage.pattern.label();
    return stage.pattern.label() + QStringLiteral(" \u2014 ") + stage.prize;
}

QString stage_progress_text(const RoundStages& stages)
{
    if (stages.count() <= 1)
        return QString();
    return QStringLiteral("STAGE %1 OF %2").arg(stages.current_index() + 1).arg(stages.count());
}

QString next_stage_text(const RoundStages& stages)
{
    const Stage* next = stages.next();
    return next ? QStringLiteral("NEXT: ") + stage_text(*next) : QString();
}

bool is_described_round(const RoundStages& stages)
{
    return stages.count() == 1 && stages.current().prize.isEmpty()
        && game_mode_of(stages.pattern()).has_value();
}

std::vector<Pattern> previewed_patterns(const RoundStages& stages)
{
    std::vector<Pattern> patterns;
    const auto listed = [&](const Pattern& p) {
        // Patterns are matched by name alone: stages of LINE, LINE and BLACKOUT give two entries,
        // and the blackout check below then adds nothing.
        return std::any_of(
            patterns.begin(), patterns.end(), [&](const Pattern& q) { return q.name == p.name; });
    };
    for (const Stage& stage : stages.stages())
        if (!listed(stage.pattern))
            patterns.push_back(stage.pattern);
    if (!listed(blackout_bingo()))
        patterns.push_back(blackout_bingo());
    return patterns;
}

} // namespace tunelot
