// The display the TV opens on.
#include "guest/tv_screen.h"

namespace tunelot {

std::optional<std::size_t> tv_screen(
    const std::vector<ScreenInfo>& screens, std::size_t console, const QString& chosen)
{
    if (screens.size() < 2)
        return std::nullopt;
    // The console's own display is never filled: the host would lose the console behind it.
    // Two displays that mirror each other (the same place) count as one.
    const auto other = [&](std::size_t i) {
        return i != console
            && (console >= screens.size() || screens[i].geometry != screens[console].geometry);
    };
    if (!chosen.isEmpty()) {
        for (std::size_t i = 0; i < screens.size(); ++i)
            if (screens[i].name == chosen && other(i))
                return i;
    }
    for (std::size_t i = 0; i < screens.size(); ++i)
        if (other(i))
            return i;
    return std::nullopt;
}

} // namespace tunelot
