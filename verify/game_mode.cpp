/*
 * Turns a GameMode into its text and its built-in pattern, and back. Each reverse lookup runs
 * every mode through the forward function and compares, so a text or a pattern is settled in one
 * switch and both directions agree.
 */
#include "verify/game_mode.h"

#include "common/brand.h"

namespace tunelot {

QString game_mode_text(GameMode mode)
{
    switch (mode) {
    case GameMode::Double:
        return QString::fromLatin1(MODE_DOUBLE);
    case GameMode::Blackout:
        return QString::fromLatin1(MODE_BLACKOUT);
    case GameMode::Single:
        break;
    }
    return QString::fromLatin1(MODE_SINGLE);
}

std::optional<GameMode> game_mode_from_text(const QString& text)
{
    for (const GameMode mode : { GameMode::Single, GameMode::Double, GameMode::Blackout })
        if (text == game_mode_text(mode))
            return mode;
    return std::nullopt;
}

const Pattern& pattern_of(GameMode mode)
{
    switch (mode) {
    case GameMode::Double:
        return double_bingo();
    case GameMode::Blackout:
        return blackout_bingo();
    case GameMode::Single:
        break;
    }
    return single_bingo();
}

std::optional<GameMode> game_mode_of(const Pattern& pattern)
{
    // Equality covers every field, the name included: a drawn pattern of all 25 cells under
    // another name is no mode.
    for (const GameMode mode : { GameMode::Single, GameMode::Double, GameMode::Blackout })
        if (pattern == pattern_of(mode))
            return mode;
    return std::nullopt;
}

} // namespace tunelot
