// The guest screen's columns layout, checked from its drawing items: at 1280 × 720, 1920 × 1080
// and 3840 × 2160, with 80 titles in a dozen scripts, no text lies over another text or a
// picture (neither their boxes nor the ink of their letters), titles stay in their columns away
// from the header, the reveal and the code, and every text is large enough for a room.
#include "guest/columns_geometry.h"
#include "guest/frame_composer.h"
#include "guest/guest_fonts.h"
#include "round/history_entry.h"
#include "tests/support/world_titles.h"
#include "verify/game_mode.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

using namespace tunelot;
using tunelot::testing::world_titles;

namespace {

History history_of(int count)
{
    const QStringList titles = world_titles();
    History history;
    for (int n = count; n >= 1; --n)
        history.append({ n, titles[(n - 1) % titles.size()] });
    return history;
}

GuestState columns_state(int width, int height, int titles)
{
    GuestState state;
    state.width = width;
    state.height = height;
    state.layout = TvLayout::columns;
    state.played_history = history_of(titles);
    state.song_revealed = true;
    state.current_song = world_titles()[16]; // a long Devanagari title
    state.current_game_mode = game_mode_text(GameMode::Double);
    state.pattern = pattern_picture(pattern_of(GameMode::Double));
    state.game_name
        = QString::fromUtf8("Friday Night Classics — Ποτέ την Κυριακή — 月亮代表我的心 Special");
    state.caption = QString::fromUtf8("THE CROWN & ANCHOR — زاوية الموسيقى");
    state.logo = QImage(100, 100, QImage::Format_RGB32);
    state.join_qr = QImage(150, 150, QImage::Format_RGB32);
    state.join_text = QStringLiteral("192.168.100.200:8765");
    return state;
}

struct Box
{
    QRectF rect;
    QString what;
};

// Every line of every text, as its box and as the ink of its letters.
void text_boxes(const FrameItems& items, std::vector<Box>& boxes, std::vector<Box>& ink)
{
    for (const FrameItem& item : items) {
        if (item.kind != GuestItemKind::text)
            continue;
        for (const TextLine& line : item.lines) {
            if (line.text.isEmpty())
                continue;
            const QFontMetrics metrics(guest_text_font(item.font_px, line.text));
            boxes.push_back({ line.box, line.text });
            const QRectF letters
                = QRectF(metrics.boundingRect(line.text))
                      .translated(line.box.left(), line.box.top() + metrics.ascent());
            ink.push_back({ letters, line.text });
        }
    }
}

std::string overlap(const std::vector<Box>& boxes)
{
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j)
            if (boxes[i].rect.intersects(boxes[j].rect))
                return QString(boxes[i].what + QStringLiteral("  over  ") + boxes[j].what)
                    .toStdString();
    return {};
}

std::vector<const FrameItem*> texts_in(const FrameItems& items, const QRectF& area)
{
    std::vector<const FrameItem*> found;
    for (const FrameItem& item : items)
        if (item.kind == GuestItemKind::text && area.contains(item.rect.center()))
            found.push_back(&item);
    return found;
}

} // namespace

TEST(ColumnsLayout, NoTextLiesOverAnotherAtAnyTvSize)
{
    // The three TV sizes, the 800 x 600 window a single display opens, a 4:3 and an
    // ultra-wide screen.
    const QSize sizes[] = { { 1280, 720 }, { 1920, 1080 }, { 3840, 2160 }, { 800, 600 },
        { 1024, 768 }, { 2560, 1080 } };
    FrameComposer composer;
    for (const QSize& size : sizes) {
        const bool tv = size.height() >= 720;
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        const GuestState state = columns_state(size.width(), size.height(), 80);
        const FrameItems content = composer.compose_content(state);
        const FrameItems fixed = composer.compose_static(state);
        std::vector<Box> boxes, ink;
        text_boxes(content, boxes, ink);
        text_boxes(fixed, boxes, ink);
        EXPECT_EQ(overlap(boxes), "");
        EXPECT_EQ(overlap(ink), "");

        // No text over a picture (the logo, the join code and its margin).
        for (const FrameItem& item : fixed) {
            if (item.kind != GuestItemKind::picture)
                continue;
            for (const Box& b : boxes)
                EXPECT_FALSE(b.rect.intersects(item.rect)) << b.what.toStdString();
        }
        const QRectF canvas(0, 0, size.width(), size.height());
        for (const Box& b : boxes)
            EXPECT_TRUE(canvas.contains(b.rect)) << b.what.toStdString();

        // Every title has its place in the columns, none under the header, the reveal or the
        // panel with the code; numbers and titles alike, all of one legible size.
        const ColumnsGeometry g = columns_geometry(size.width(), size.height());
        int titles = 0;
        int font = 0;
        for (const FrameItem* item : texts_in(content, g.titles)) {
            EXPECT_TRUE(g.titles.contains(item->rect)) << item->text.toStdString();
            EXPECT_FALSE(item->rect.intersects(g.reveal) || item->rect.intersects(g.header)
                || item->rect.intersects(g.panel))
                << item->text.toStdString();
            if (font == 0)
                font = item->font_px;
            EXPECT_EQ(item->font_px, font);
            ++titles;
        }
        EXPECT_EQ(titles, 2 * 80); // a number and a title each
        const std::vector<const FrameItem*> revealed = texts_in(content, g.reveal);
        ASSERT_EQ(revealed.size(), 1u);
        EXPECT_TRUE(g.reveal.contains(revealed[0]->rect));
        // Legible across a room: titles at least a 45th of the height, the reveal a 27th.
        if (tv) {
            EXPECT_GE(font * 45, size.height());
            EXPECT_GE(revealed[0]->font_px * 27, size.height());
        }
    }
}

TEST(ColumnsLayout, TitlesRunOldestFirstDownEachColumn)
{
    FrameComposer composer;
    GuestState state = columns_state(1920, 1080, 30);
    state.song_revealed = false;
    const FrameItems content = composer.compose_content(state);
    const ColumnsGeometry g = columns_geometry(1920, 1080);
    std::vector<const FrameItem*> texts = texts_in(content, g.titles);
    ASSERT_EQ(texts.size(), 60u);
    const QStringList all = world_titles();
    for (int n = 1; n <= 30; ++n) {
        const FrameItem& number = *texts[2 * (n - 1)];
        const FrameItem& title = *texts[2 * (n - 1) + 1];
        EXPECT_EQ(number.text, QString::number(n));
        EXPECT_EQ(title.text, all[(n - 1) % all.size()]);
        // The number stands just left of its title, on the same line.
        EXPECT_LT(number.rect.right(), title.rect.left());
        EXPECT_NEAR(number.rect.center().y(), title.rect.center().y(), 2);
        if (n > 1) {
            const FrameItem& before = *texts[2 * (n - 2) + 1];
            const bool below
                = title.rect.top() > before.rect.top() && title.rect.left() == before.rect.left();
            const bool next_column = title.rect.left() > before.rect.left();
            EXPECT_TRUE(below || next_column) << n;
        }
    }
    // The newest in the accent colour, the others white; nothing revealed, no reveal box.
    EXPECT_EQ(texts.back()->fill, state.accent);
    EXPECT_EQ(texts[1]->fill, QColor(Qt::white));
    EXPECT_TRUE(texts_in(content, g.reveal).empty());
}

TEST(ColumnsLayout, MoreTitlesThanPlacesShowTheNewestAndCountTheOthers)
{
    FrameComposer composer;
    const GuestState state = columns_state(1280, 720, 400);
    const FrameItems content = composer.compose_content(state);
    const ColumnsGeometry g = columns_geometry(1280, 720);
    const std::vector<const FrameItem*> texts = texts_in(content, g.titles);
    ASSERT_GT(texts.size(), 50u);
    // The first place: "+n" for the n oldest not shown; then the newest, up to number 400.
    const qsizetype shown = static_cast<qsizetype>(texts.size() - 1) / 2;
    EXPECT_EQ(texts[0]->text, QStringLiteral("+%1").arg(400 - shown));
    EXPECT_EQ(texts[1]->text, QString::number(400 - shown + 1));
    EXPECT_EQ(texts[texts.size() - 2]->text, QStringLiteral("400"));
    std::vector<Box> boxes, ink;
    text_boxes(content, boxes, ink);
    EXPECT_EQ(overlap(boxes), "");
    EXPECT_EQ(overlap(ink), "");
}

TEST(ColumnsLayout, ThePatternShowsItsFramesInTurn)
{
    FrameComposer composer;
    GuestState state = columns_state(1920, 1080, 3);
    const ColumnsGeometry g = columns_geometry(1920, 1080);
    const auto filled = [&](const GuestState& s) {
        CellMask mask = 0;
        int cells = 0;
        for (const FrameItem& item : composer.compose_static(s)) {
            if (item.kind != GuestItemKind::rectangle || !g.pattern_grid.contains(item.rect))
                continue;
            if (item.fill == s.accent)
                mask |= cell_bit(cells);
            ++cells;
        }
        EXPECT_EQ(cells, 25);
        return mask;
    };
    state.current_game_mode = game_mode_text(GameMode::Single);
    state.pattern = pattern_picture(pattern_of(GameMode::Single));
    ASSERT_EQ(state.pattern.frames.size(), 12u);
    for (int step : { 0, 1, 11, 12, 25 }) {
        state.pattern_step = step;
        EXPECT_EQ(filled(state), state.pattern.frames[step % 12]) << step;
    }
    state.pattern = pattern_picture(blackout_bingo());
    EXPECT_EQ(filled(state), ALL_CELLS);
    // A count of cells anywhere: an example, and the count over it.
    const Pattern* five = builtin_pattern(QStringLiteral("FIVE ANYWHERE"));
    ASSERT_NE(five, nullptr);
    state.pattern = pattern_picture(*five);
    EXPECT_EQ(std::popcount(filled(state)), 5);
    const FrameItems drawn = composer.compose_static(state);
    const std::vector<const FrameItem*> count = texts_in(drawn, g.pattern_grid);
    ASSERT_EQ(count.size(), 1u);
    EXPECT_EQ(count[0]->text, QStringLiteral("5"));
    // No pattern picture at all: an empty grid, still 25 cells.
    state.pattern = {};
    EXPECT_EQ(filled(state), 0u);
}

// A round of stages: the picture is smaller and the stage, its prize and what comes next stand
// under it, each a line of its own, clear of every other text at every size.
TEST(ColumnsLayout, TheStageLinesStandUnderTheSmallerPicture)
{
    FrameComposer composer;
    for (const QSize size :
        { QSize(1280, 720), QSize(1920, 1080), QSize(3840, 2160), QSize(800, 600) }) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        GuestState state = columns_state(size.width(), size.height(), 80);
        state.current_game_mode = QStringLiteral("FIVE ANYWHERE");
        state.pattern = pattern_picture(*builtin_pattern(QStringLiteral("FIVE ANYWHERE")));
        state.stage_text = QStringLiteral("STAGE 1 OF 3");
        state.prize_text = QString::fromUtf8("PRIZE: a round of drinks for the table");
        state.next_text = QString::fromUtf8("NEXT: LINE — pizza");
        const FrameItems fixed = composer.compose_static(state);
        std::vector<Box> boxes, ink;
        text_boxes(composer.compose_content(state), boxes, ink);
        text_boxes(fixed, boxes, ink);
        EXPECT_EQ(overlap(boxes), "");
        EXPECT_EQ(overlap(ink), "");
        const ColumnsGeometry g = columns_geometry(size.width(), size.height(), true);
        EXPECT_LT(g.pattern_grid.width(),
            columns_geometry(size.width(), size.height()).pattern_grid.width());
        EXPECT_GE(g.stage_lines.top(), g.pattern_grid.bottom());
        EXPECT_LE(g.stage_lines.bottom(), g.scan_text.top());
        QStringList lines;
        for (const FrameItem* item : texts_in(fixed, g.stage_lines)) {
            EXPECT_TRUE(g.stage_lines.contains(item->rect)) << item->text.toStdString();
            lines << item->text;
        }
        EXPECT_EQ(lines.size(), 3);
        EXPECT_EQ(lines.front(), QStringLiteral("STAGE 1 OF 3"));
        int cells = 0;
        for (const FrameItem& item : fixed)
            cells += item.kind == GuestItemKind::rectangle
                && g.pattern_grid.adjusted(-0.5, -0.5, 0.5, 0.5).contains(item.rect);
        EXPECT_EQ(cells, 25);
    }
}

TEST(ColumnsLayout, TheWinnerCheckTakesTheTitlesPlace)
{
    FrameComposer composer;
    for (const QSize size : { QSize(1280, 720), QSize(3840, 2160) }) {
        GuestState state = columns_state(size.width(), size.height(), 80);
        state.verification_active = true;
        state.verification_cid = 1234;
        const QStringList titles = world_titles();
        for (int i = 0; i < 25; ++i)
            state.verification_songs
                << (i == 12 ? QStringLiteral("FREE SPACE") : titles[i % titles.size()]);
        state.played_song_titles = { titles[0], titles[3] };
        const FrameItems content = composer.compose_content(state);
        const ColumnsGeometry g = columns_geometry(size.width(), size.height());
        std::vector<Box> boxes, ink;
        text_boxes(content, boxes, ink);
        text_boxes(composer.compose_static(state), boxes, ink);
        EXPECT_EQ(overlap(boxes), "");
        EXPECT_EQ(overlap(ink), "");
        const std::vector<const FrameItem*> texts = texts_in(content, g.main);
        ASSERT_EQ(texts.size(), 26u); // the heading and 25 cells, no list
        EXPECT_EQ(texts[0]->text, QStringLiteral("WINNER CHECK: CARD #1234"));
        EXPECT_EQ(texts[0]->fill, state.accent);
        int marked = 0;
        for (const FrameItem& item : content)
            marked += item.kind == GuestItemKind::rectangle && item.fill == QColor("#15803d");
        EXPECT_EQ(marked, 5); // the two played titles, each twice on this card, and the free space
        for (const FrameItem* text : texts)
            EXPECT_TRUE(g.main.contains(text->rect)) << text->text.toStdString();
    }
}

TEST(ColumnsLayout, TheVenueQrStandsWhereTheJoinCodeGoesWhilePhonesAreOff)
{
    FrameComposer composer;
    GuestState state = columns_state(1920, 1080, 5);
    state.join_qr = QImage();
    state.join_text.clear();
    state.qr = QImage(320, 320, QImage::Format_RGB32);
    const ColumnsGeometry g = columns_geometry(1920, 1080);
    const FrameItems fixed = composer.compose_static(state);
    int pictures = 0;
    for (const FrameItem& item : fixed) {
        EXPECT_NE(item.text, QStringLiteral("SCAN TO PLAY"));
        if (item.kind == GuestItemKind::picture && item.rect == g.qr)
            ++pictures;
    }
    EXPECT_EQ(pictures, 1);
    // Phones on: the join code there instead, "SCAN TO PLAY" above it, the address below.
    state.join_qr = QImage(150, 150, QImage::Format_RGB32);
    state.join_text = QStringLiteral("10.0.0.2:8765");
    const FrameItems with_phones = composer.compose_static(state);
    const FrameItem* scan = nullptr;
    const FrameItem* address = nullptr;
    for (const FrameItem& item : with_phones) {
        if (item.text == QStringLiteral("SCAN TO PLAY"))
            scan = &item;
        if (item.text == state.join_text)
            address = &item;
    }
    ASSERT_TRUE(scan && address);
    EXPECT_LT(scan->rect.bottom(), g.qr.top());
    EXPECT_GT(address->rect.top(), g.qr.bottom());
}
