// The three patterns a round is played for. The round and every judgement speak of them by this
// type; the texts ("SINGLE BINGO", …) appear only where the host or a file reads them.
#pragma once

#include "verify/pattern.h"

#include <QString>
#include <optional>

namespace tunelot {

enum class GameMode
{
    Single, // one complete line
    Double, // two complete lines
    Blackout, // all 25 cells
};

// "SINGLE BINGO", "DOUBLE BINGO" or "BLACKOUT BINGO".
QString game_mode_text(GameMode mode);

// The pattern a text names exactly; nothing for any other text.
std::optional<GameMode> game_mode_from_text(const QString& text);

// The pattern that judges the mode: single_bingo(), double_bingo() or blackout_bingo().
const Pattern& pattern_of(GameMode mode);

// The mode a pattern is, when it is one of the three; nothing for any other pattern.
std::optional<GameMode> game_mode_of(const Pattern& pattern);

} // namespace tunelot
