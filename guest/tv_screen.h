// Which display the guest screen opens on. With a second display the TV opens full screen
// there: the one the host chose, when it is connected and is not the console's own; otherwise
// the first display that is not the console's. With one display it opens as a window, as it
// always did.
#pragma once

#include <QRect>
#include <QString>
#include <optional>
#include <vector>

namespace tunelot {

struct ScreenInfo
{
    QString name;
    QRect geometry;
};

// The index in `screens` of the display to fill, or none for a window. `console` is the index of
// the display the console's window is on.
std::optional<std::size_t> tv_screen(
    const std::vector<ScreenInfo>& screens, std::size_t console, const QString& chosen);

} // namespace tunelot
