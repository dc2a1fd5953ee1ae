// Titles in other scripts on the TV: every character of every title in the scrolling list, the
// reveal box and the winner grid is drawn with a real glyph, not the box of a missing one.
#include "common/brand.h"
#include "guest/frame_composer.h"
#include "guest/frame_painter.h"
#include "tests/support/glyph_check.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

const QStringList WORLD_TITLES
    = { QString::fromUtf8("Łódź"), QString::fromUtf8("Ağrı Dağı"), QString::fromUtf8("Ελλάδα"),
          QString::fromUtf8("Кино"), QString::fromUtf8("東京タワー"), QString::fromUtf8("사랑해"),
          QString::fromUtf8("月亮代表我的心"), QString::fromUtf8("Żółć: gęślą jaźń"),
          QString::fromUtf8("Группа крови"), QString::fromUtf8("夜に駆ける (Yoru ni Kakeru)") };

// How many pixels inside rect are close to colour.
int count_near(const QImage& image, const QRectF& rect, const QColor& colour)
{
    int found = 0;
    const QRect area = rect.toAlignedRect().intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - colour.red()) < 40 && std::abs(p.green() - colour.green()) < 40
                && std::abs(p.blue() - colour.blue()) < 40)
                ++found;
        }
    }
    return found;
}

} // namespace

TEST(ReadableTitles, TheCheckFindsTheBoxesOfMissingGlyphs)
{
    // Without this the check below could pass on anything.
    const char32_t nowhere[] = { 0xF0000, 0x10FFFD };
    const QString missing = QString::fromUcs4(nowhere, 2);
    EXPECT_EQ(boxed_characters(guest_font(40), QStringLiteral("ab") + missing), missing);
    EXPECT_EQ(boxed_characters(guest_font(40), QStringLiteral("Waterloo")), QString());
}

TEST(ReadableTitles, TheTvDrawsEveryTitleWithRealGlyphs)
{
    GuestState state;
    state.width = 1280;
    state.height = 720;
    state.dpi = 96;
    state.tv_font_size = 30;
    state.scroll_y = 160;
    for (int i = 0; i < WORLD_TITLES.size(); ++i) {
        state.played_history.prepend({ i + 1, WORLD_TITLES[i] });
        state.played_song_titles.insert(WORLD_TITLES[i]);
    }
    state.song_revealed = true;
    state.current_song = QString::fromUtf8("東京タワー");
    for (int i = 0; i < 25; ++i)
        state.verification_songs.append(WORLD_TITLES[i % WORLD_TITLES.size()]);
    state.verification_cid = 7;
    state.current_game_mode = QString::fromLatin1(MODE_SINGLE);

    // The list and the reveal; then the winner grid, which covers the reveal.
    int checked = 0;
    for (const bool grid : { false, true }) {
        state.verification_active = grid;
        FrameComposer composer;
        const FrameItems content = composer.compose_content(state);
        const FrameItems fixed = composer.compose_static(state);
        QImage frame(state.width, state.height, QImage::Format_RGB32);
        {
            QPainter painter(&frame);
            FramePainter().paint_frame(painter, content, fixed, frame.rect());
        }
        for (size_t i = 0; i < content.size(); ++i) {
            const FrameItem& item = content[i];
            // A text under the grid's backdrop is not in sight.
            const bool covered = std::any_of(content.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                content.end(), [&](const FrameItem& above) {
                    return above.kind == GuestItemKind::rectangle && above.fill.isValid()
                        && above.rect.contains(item.rect);
                });
            if (item.kind != GuestItemKind::text || covered)
                continue;
            for (const TextLine& line : item.lines) {
                if (!QRectF(frame.rect()).contains(line.box))
                    continue;
                SCOPED_TRACE(line.text.toStdString());
                EXPECT_EQ(boxed_characters(guest_font(item.font_px), line.text), QString());
                // And the frame shows it: ink of the title's colour where the line lies.
                EXPECT_GT(count_near(frame, line.box, item.fill), 10);
                ++checked;
            }
        }
    }
    // The list's titles on screen, the revealed title, and the 25 cells of the grid.
    EXPECT_GE(checked, 25 + 1 + 5);
}
