/*
 * Maps patterns to texts and back, reading by comparison with the written texts so both directions
 * agree.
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
    // Reached by Single, and by a value outside the enum.
    return QString::fromLatin1(MODE_SINGLE);
}

std::optional<GameMode> game_mode_from_text(const QString& text)
{
    // A new pattern must join this list, or its text yields nothing.
    for (const GameMode mode : { GameMode::Single, GameMode::Double, GameMode::Blackout })
        if (text == game_mode_text(mode))
            return mode;
    return std::nullopt;
}

} // namespace tunelot
