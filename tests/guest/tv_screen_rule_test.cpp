// The display the TV opens on, as a rule over the displays connected.
#include "guest/tv_screen.h"

#include <gtest/gtest.h>

using namespace tunelot;

TEST(TvScreenRule, ASecondDisplayIsFilledTheConsolesNever)
{
    const ScreenInfo laptop { QStringLiteral("eDP-1"), QRect(0, 0, 1366, 768) };
    const ScreenInfo tv { QStringLiteral("HDMI-1"), QRect(1366, 0, 1920, 1080) };
    // Starts where the TV ends, 1366 + 1920 = 3286, so the three displays lie side by side without
    // overlapping.
    const ScreenInfo projector { QStringLiteral("DP-2"), QRect(3286, 0, 1280, 720) };
    // The laptop's rectangle under another name: filling it would cover the console, so a rule
    // that compared only names or indexes fails the mirror case.
    const ScreenInfo mirror { QStringLiteral("HDMI-2"), QRect(0, 0, 1366, 768) };
    struct Case
    {
        std::vector<ScreenInfo> screens;
        // Index into screens; 5 in a list of two stands for a console display that is not known.
        std::size_t console;
        const char* chosen;
        // Also an index into screens, so 0 when the TV is listed first; empty means no display is
        // filled.
        std::optional<std::size_t> fills;
        const char* why;
    };
    const Case cases[] = {
        { {}, 0, "", std::nullopt, "no display reported" },
        { { laptop }, 0, "", std::nullopt, "one display: a window, as always" },
        { { laptop }, 0, "eDP-1", std::nullopt, "one display, chosen: still a window" },
        { { laptop, tv }, 0, "", 1, "the other display" },
        { { tv, laptop }, 1, "", 0, "the other display, listed first" },
        { { laptop, tv, projector }, 0, "DP-2", 2, "the chosen display" },
        { { laptop, tv, projector }, 0, "eDP-1", 1, "the console's own is never filled" },
        { { laptop, tv, projector }, 0, "Gone", 1, "a chosen display not connected" },
        { { laptop, mirror }, 0, "HDMI-2", std::nullopt, "a mirror of the console's display" },
        { { laptop, tv }, 5, "", 0, "the console's display unknown: the first" },
    };
    // EXPECT rather than ASSERT, so a failing row does not hide the later ones.
    for (const Case& c : cases)
        EXPECT_EQ(tv_screen(c.screens, c.console, QLatin1String(c.chosen)), c.fills) << c.why;
}
