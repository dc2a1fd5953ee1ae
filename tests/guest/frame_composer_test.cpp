// The frame composer against the guest screen's numbers: the band and its scrolling, the title
// list, the reveal box, the winner-check grid and the fixed elements.
#include "common/brand.h"
#include "guest/frame_composer.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

using namespace tunelot;

namespace {

// Builds the smallest state the tests start from. The dpi is fixed at 96, so every font size in
// points has one known pixel size: 40 points become 40 * 96 / 72 = 53.3, kept as 53, and 100
// points become 133. What a test does not set stays at the defaults of GuestState.
GuestState state_of(int width, int height)
{
    GuestState state;
    state.width = width;
    state.height = height;
    state.dpi = 96;
    state.current_game_mode = QString::fromLatin1(MODE_SINGLE);
    return state;
}

// The result holds pointers into items, in drawing order, so the list must outlive it and must not
// be changed while they are in use.
std::vector<const FrameItem*> of_kind(const FrameItems& items, GuestItemKind kind)
{
    std::vector<const FrameItem*> found;
    for (const FrameItem& item : items) {
        if (item.kind == kind)
            found.push_back(&item);
    }
    return found;
}

// Returns the first text item in drawing order. When a played title is also revealed or stands in
// a cell, that is the one in the title list, since the list is composed before the box and the
// grid. The pointer lives only as long as items, and null means that no such text was drawn.
const FrameItem* text_item(const FrameItems& items, const QString& text)
{
    for (const FrameItem& item : items) {
        if (item.kind == GuestItemKind::text && item.text == text)
            return &item;
    }
    return nullptr;
}

// Measures with the font the composer's text uses, so the widths hold for whatever font the test
// machine supplies and no pixel width has to be written down.
int advance(const QString& text, int font_px)
{
    return QFontMetrics(guest_font(font_px)).horizontalAdvance(text);
}

// Exactly one title per cell, row by row: "Song 7" belongs to row 1, column 2. None equals the
// free space text, so all cells stay unmarked unless a test plays or replaces one.
QStringList twenty_five_titles()
{
    QStringList titles;
    for (int i = 0; i < 25; ++i)
        titles << QStringLiteral("Song %1").arg(i);
    return titles;
}

} // namespace

TEST(FrameComposer, EmptyHistoryLeavesAHundredAndFiftyPixelBand)
{
    GuestState state = state_of(800, 600);
    state.scroll_y = 600;
    FrameComposer composer;
    const FrameItems items = composer.compose_content(state);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, GuestItemKind::rectangle);
    EXPECT_EQ(items[0].layer, GuestLayer::content);
    // The band starts 50 above scroll_y and ends shade_height below it: 600 - 50 = 550 and 600 +
    // 100 = 700. The two points are the top left and bottom right corners, not a position and a
    // size.
    EXPECT_EQ(items[0].rect, QRectF(QPointF(0, 550), QPointF(800, 700)));
    EXPECT_EQ(items[0].fill, QColor("#000000"));
    // An invalid colour is how an item says that it has no outline.
    EXPECT_FALSE(items[0].outline.isValid());
    EXPECT_EQ(shade_height(0, 60), 100);
}

TEST(FrameComposer, ScrollStepsTwoPixelsAndWrapsBelowTheBand)
{
    struct Case
    {
        int y, shade, height, next;
    };
    // The step is taken first and its result is compared with -shade. From -98 it gives -100,
    // which is not below -100 and stays. From -100 it gives -102 and from -459 with shade 460 it
    // gives -461, so both go back to the window height.
    const Case cases[] = {
        { 600, 100, 600, 598 }, { -98, 100, 600, -100 }, // exactly -S is still inside
        { -100, 100, 600, 600 }, // below -S: back to the bottom edge
        { -459, 460, 720, 720 }, { 0, 100, 0, -2 }, // a window of no height still steps
    };
    for (const Case& c : cases)
        EXPECT_EQ(next_scroll_y(c.y, c.shade, c.height), c.next) << c.y << " S=" << c.shade;
}

TEST(FrameComposer, WrapExampleDrawsTheOldestTitleFrom600DownToMinus460)
{
    GuestState state = state_of(800, 600);
    state.tv_font_size = 60;
    state.played_history = { HistoryEntry { 3, QStringLiteral("Third") },
        HistoryEntry { 2, QStringLiteral("Second") }, HistoryEntry { 1, QStringLiteral("First") } };
    state.scroll_y = 600;
    // Each title takes twice the font size in points and 100 is added at the end: 3 * 2 * 60 + 100
    // = 460.
    const int shade = shade_height(3, 60);
    ASSERT_EQ(shade, 460);

    FrameComposer composer;
    std::vector<int> drawn_at;
    // From 600 down to -460 is 1060 pixels, or 530 steps of two. Frame 0 is at 600, frame 530 at
    // -460 and frame 531 is the first after the wrap, which makes 532 frames.
    for (int frame = 0; frame < 532; ++frame) {
        const FrameItems items = composer.compose_content(state);
        const FrameItem* oldest = text_item(items, QStringLiteral("First"));
        ASSERT_NE(oldest, nullptr);
        // scroll_y is the vertical centre of the oldest title, not its top edge. The tolerance of
        // one pixel leaves room for rounding the text's position.
        EXPECT_NEAR(oldest->rect.center().y(), state.scroll_y, 1.0);
        drawn_at.push_back(state.scroll_y);
        // Composing only reads the state, so the position moves here, after the frame has been
        // noted. Stepping before the push would shift every index checked below by one.
        state.scroll_y = next_scroll_y(state.scroll_y, shade, state.height);
    }
    EXPECT_EQ(drawn_at[0], 600);
    EXPECT_EQ(drawn_at[1], 598);
    EXPECT_EQ(drawn_at[530], -460);
    EXPECT_EQ(drawn_at[531], 600);
}

TEST(FrameComposer, TitlesRunOldestFirstWithoutTheirNumbers)
{
    GuestState state = state_of(1000, 700);
    state.tv_font_size = 40;
    state.scroll_y = 300;
    // Newest first, as the history keeps them; the odd ones as a hand-edited journal brings them.
    const QStringList lines = { QStringLiteral("#5: "), QStringLiteral("#4:NoSpace"),
        QStringLiteral("No number at all"), QStringLiteral("#2: Artist: Song: Remix"),
        QStringLiteral("#1: Plain") };
    // The second argument runs from 5 down to 1, in step with the numbers in the lines, so the
    // line without a number comes with 3.
    for (qsizetype i = 0; i < lines.size(); ++i)
        state.played_history.append(history_entry_from_text(lines[i], lines.size() - i));
    // Only a leading number with its colon and a space is dropped. Later colons belong to the
    // title, "#4:NoSpace" stays whole because the space is absent, and "#5: " leaves an empty
    // title.
    const QStringList shown = { QStringLiteral("Plain"), QStringLiteral("Artist: Song: Remix"),
        QStringLiteral("No number at all"), QStringLiteral("#4:NoSpace"), QString() };

    FrameComposer composer;
    const FrameItems items = composer.compose_content(state);
    // The empty title still gets an item of its own. The count stays at one band and five titles,
    // and index 1 + i below always means the i-th oldest entry.
    ASSERT_EQ(items.size(), 1u + 5u);
    EXPECT_EQ(items[0].rect, QRectF(QPointF(0, 250), QPointF(1000, 300 + 5 * 80 + 100)));
    const int px = points_to_pixels(40, 96);
    EXPECT_EQ(px, 53);
    for (int i = 0; i < 5; ++i) {
        const FrameItem& title = items[static_cast<size_t>(1 + i)];
        EXPECT_EQ(title.kind, GuestItemKind::text);
        EXPECT_EQ(title.text, shown[i]);
        EXPECT_EQ(title.font_px, px);
        EXPECT_EQ(title.fill, QColor(Qt::white));
        ASSERT_EQ(title.lines.size(), 1u) << "list titles are never wrapped";
        EXPECT_NEAR(title.rect.center().x(), 500, 1.0);
        // The distance between titles comes from the size in points, 2 * 40 = 80 pixels, and not
        // from the 53 pixels of the font. Centres therefore lie at 300, 380, 460, 540 and 620.
        EXPECT_NEAR(title.rect.center().y(), 300 + 2 * 40 * i, 1.0);
        // An exact comparison: the item is as wide as its text and has no padding. For the empty
        // title that means a width of 0.
        EXPECT_EQ(title.rect.width(), advance(shown[i], px));
    }
}

TEST(FrameComposer, RevealBoxFramesTheTitleWithThirtyAndTwentyPixels)
{
    struct Case
    {
        int width;
        QString title;
        bool wraps;
    };
    const Case cases[] = {
        { 1280, QStringLiteral("Dancing Queen"), false },
        { 800, QStringLiteral("The Quick Brown Fox Jumps Over The Lazy Dog Again And Again"),
            true },
        // One word wider than the wrap width is cut between characters.
        { 400, QStringLiteral("Supercalifragilisticexpialidocious"), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        GuestState state = state_of(c.width, 720);
        state.song_revealed = true;
        state.current_song = c.title;
        FrameComposer composer;
        const FrameItems items = composer.compose_content(state);
        ASSERT_EQ(items.size(), 3u); // band, box, title
        const FrameItem& box = items[1];
        const FrameItem& title = items[2];
        const int px = points_to_pixels(100, 96);
        // The title may use the window's width less 100, so the three cases wrap at 1180, 700 and
        // 300 pixels.
        const int wrap = c.width - 100;

        EXPECT_EQ(title.text, c.title);
        EXPECT_EQ(title.font_px, px);
        EXPECT_EQ(title.fill, QColor(TAVIX_PINK));
        EXPECT_EQ(c.wraps, title.lines.size() > 1);
        QStringList texts;
        double lines_height = 0;
        for (const TextLine& line : title.lines) {
            EXPECT_LE(advance(line.text, px), wrap) << line.text.toStdString();
            EXPECT_NEAR(line.box.center().x(), c.width / 2.0, 1.0);
            lines_height += line.box.height();
            texts << line.text;
        }
        // Broken at spaces, or between the characters of a word too long for a line.
        EXPECT_EQ(texts.join(c.title.contains(QLatin1Char(' ')) ? QStringLiteral(" ") : QString()),
            c.title);
        EXPECT_NEAR(title.rect.center().x(), c.width / 2.0, 1.0);
        EXPECT_NEAR(title.rect.center().y(), 360, 1.0);
        // Lines are stacked without extra space, so the item's height is the plain sum of its line
        // heights and the box grows with each further line.
        EXPECT_EQ(title.rect.height(), lines_height);

        EXPECT_EQ(box.kind, GuestItemKind::rectangle);
        // The negative offsets move the left and top edges outwards, the positive ones the right
        // and bottom edges. The box follows the wrapped text and not the wrap width.
        EXPECT_EQ(box.rect, title.rect.adjusted(-30, -20, 30, 20));
        EXPECT_EQ(box.fill, QColor(Qt::black));
        EXPECT_EQ(box.outline, QColor(Qt::white));
        EXPECT_EQ(box.outline_width, 3);
    }
}

TEST(FrameComposer, RevealNeedsBothTheFlagAndACurrentSong)
{
    FrameComposer composer;
    GuestState state = state_of(800, 600);
    state.song_revealed = true; // no current song
    // A size of 1 means that only the band was composed, so neither the box nor the title appears
    // alone.
    EXPECT_EQ(composer.compose_content(state).size(), 1u);
    state.song_revealed = false;
    state.current_song = QStringLiteral("Hidden");
    EXPECT_EQ(composer.compose_content(state).size(), 1u);
}

TEST(FrameComposer, GridKeepsItsPlaceWhateverTheWindowSize)
{
    struct Case
    {
        int width, height;
    };
    // Covers windows wider than the backdrop, exactly as wide (820), narrower, and lower than the
    // bottom of the grid.
    const Case cases[]
        = { { 1280, 720 }, { 1920, 1080 }, { 820, 600 }, { 800, 300 }, { 700, 900 }, { 300, 200 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        GuestState state = state_of(c.width, c.height);
        state.verification_active = true;
        state.verification_cid = 17;
        state.verification_songs = twenty_five_titles();
        FrameComposer composer;
        const FrameItems items = composer.compose_content(state);
        // The band, then backdrop and heading, then a rectangle and a text for each of the 25
        // cells.
        ASSERT_EQ(items.size(), 1u + 2u + 50u);

        // The division must stay in floating point, and the result goes negative in a window
        // narrower than the grid: 300 gives -250, with the backdrop reaching from -260 to 560.
        const double ox = (c.width - 800) / 2.0;
        const FrameItem& backdrop = items[1];
        EXPECT_EQ(backdrop.rect, QRectF(QPointF(ox - 10, 80), QPointF(ox + 810, 670)));
        EXPECT_EQ(backdrop.fill, QColor("#0f172a"));
        EXPECT_EQ(backdrop.outline, QColor(Qt::white));
        EXPECT_EQ(backdrop.outline_width, 2);
        // Equal overhang at both sides when the window is narrower than the backdrop.
        EXPECT_DOUBLE_EQ(-backdrop.rect.left(), backdrop.rect.right() - c.width);

        const FrameItem& heading = items[2];
        EXPECT_EQ(heading.text, QStringLiteral("WINNER CHECK: CARD #17"));
        EXPECT_EQ(heading.font_px, points_to_pixels(32, 96));
        EXPECT_EQ(heading.fill, QColor(TAVIX_PINK));
        EXPECT_NEAR(heading.rect.center().x(), c.width / 2.0, 1.0);
        EXPECT_NEAR(heading.rect.center().y(), 110, 1.0);

        for (int r = 0; r < 5; ++r) {
            for (int col = 0; col < 5; ++col) {
                // Cells start after band, backdrop and heading, and each takes two places. Row 2,
                // column 2 is cell 12, so its rectangle is at 3 + 24 = 27 and its title at 28.
                const size_t at = 3 + 2 * static_cast<size_t>(5 * r + col);
                const FrameItem& cell = items[at];
                const FrameItem& text = items[at + 1];
                EXPECT_EQ(cell.rect, QRectF(ox + 160 * col, 140 + 104 * r, 160, 104));
                EXPECT_EQ(cell.outline, QColor(Qt::white));
                EXPECT_EQ(cell.outline_width, 1);
                EXPECT_EQ(text.text, QStringLiteral("Song %1").arg(5 * r + col));
                EXPECT_NEAR(text.rect.center().x(), ox + 160 * col + 80, 1.0);
                EXPECT_NEAR(text.rect.center().y(), 192 + 104 * r, 1.0);
            }
        }
        // The grid ends at y = 660 whatever the height; a lower window cuts it off.
        EXPECT_EQ(items[items.size() - 2].rect.bottom(), 660);
    }
}

TEST(FrameComposer, CellsAreGreenWhenPlayedOrExactlyFreeSpace)
{
    GuestState state = state_of(1280, 720);
    state.verification_active = true;
    state.verification_cid = 3;
    QStringList songs = twenty_five_titles();
    songs[0] = QStringLiteral("Played Song");
    songs[12] = QString::fromLatin1(FREE_SPACE); // not played, still marked
    songs[13] = QStringLiteral("free space"); // only the exact text counts
    // The trailing space keeps this from matching the played title, as titles are compared without
    // trimming.
    songs[14] = QStringLiteral("Played Song ");
    state.verification_songs = songs;
    // The second title stands in no cell and must not mark anything.
    state.played_song_titles = { QStringLiteral("Played Song"), QStringLiteral("Somewhere Else") };

    FrameComposer composer;
    const FrameItems items = composer.compose_content(state);
    const QColor green("#15803d");
    const QColor plain("#1e293b");
    for (int i = 0; i < 25; ++i) {
        // Cell rectangles sit at every other index from 3 on, with their titles between them. The
        // test relies on all 25 cells having a title, as a cell without one has no text item.
        const FrameItem& cell = items[3 + 2 * static_cast<size_t>(i)];
        const bool marked = i == 0 || i == 12;
        EXPECT_EQ(cell.fill, marked ? green : plain) << "cell " << i;
    }
}

TEST(FrameComposer, CellTitlesWrapInsideTheirCell)
{
    GuestState state = state_of(1280, 720);
    state.verification_active = true;
    QStringList songs = twenty_five_titles();
    // Index 6 is row 1, column 1. In this window the grid starts at x = 240, so the cell's centre
    // is at 240 + 160 + 80 = 480 and 192 + 104 = 296.
    songs[6] = QStringLiteral("A Rather Long Title That Needs Several Lines In Its Cell");
    state.verification_songs = songs;
    FrameComposer composer;
    const FrameItems items = composer.compose_content(state);
    const FrameItem* text = text_item(items, songs[6]);
    ASSERT_NE(text, nullptr);
    EXPECT_GT(text->lines.size(), 1u);
    for (const TextLine& line : text->lines) {
        // Cell titles wrap at 150 pixels, ten less than the cell's width, which leaves five free
        // on each side of a full line.
        EXPECT_LE(advance(line.text, text->font_px), 150);
        EXPECT_NEAR(line.box.center().x(), 240 + 160 + 80, 1.0);
    }
    EXPECT_NEAR(text->rect.center().y(), 192 + 104, 1.0);
    // No card number was set, so the heading ends after the "#". The grid is drawn all the same.
    EXPECT_FALSE(state.verification_cid.has_value());
    EXPECT_NE(text_item(items, QStringLiteral("WINNER CHECK: CARD #")), nullptr);
}

TEST(FrameComposer, HandEditedCardsOfOtherLengthsDrawWhatExists)
{
    struct Case
    {
        qsizetype count;
        size_t texts;
    };
    // Zero titles still draw the whole grid, and of forty only the first 25 are shown.
    const Case cases[] = { { 0, 0 }, { 3, 3 }, { 24, 24 }, { 25, 25 }, { 40, 25 } };
    for (const Case& c : cases) {
        GuestState state = state_of(1280, 720);
        state.verification_active = true;
        QStringList songs;
        for (qsizetype i = 0; i < c.count; ++i)
            songs << QStringLiteral("T%1").arg(i);
        state.verification_songs = songs;
        FrameComposer composer;
        const FrameItems items = composer.compose_content(state);
        // Band, backdrop, heading, then always 25 cells.
        const auto rects = of_kind(items, GuestItemKind::rectangle);
        EXPECT_EQ(rects.size(), 2u + 25u) << c.count;
        // The added 1 is the heading. A cell beyond the end of the list gets no text item at all,
        // unlike an empty history title, which keeps its item.
        EXPECT_EQ(of_kind(items, GuestItemKind::text).size(), 1u + c.texts) << c.count;
        // A missing title leaves its cell empty and unmarked.
        EXPECT_EQ(rects.back()->fill, QColor("#1e293b"));
    }
}

TEST(FrameComposer, FixedElementsSitAtTheCornersAndPicturesNeverMoveTheRest)
{
    GuestState bare = state_of(1280, 720);
    bare.current_game_mode = QString::fromLatin1(MODE_DOUBLE);
    GuestState pictured = bare;
    pictured.logo = QImage(100, 100, QImage::Format_RGB32);
    pictured.qr = QImage(150, 150, QImage::Format_RGB32);
    pictured.background = QImage(1920, 1080, QImage::Format_RGB32);

    FrameComposer composer;
    const FrameItems without = composer.compose_static(bare);
    const FrameItems with = composer.compose_static(pictured);
    ASSERT_EQ(without.size(), 2u);
    ASSERT_EQ(with.size(), 4u);
    for (const FrameItem& item : with)
        EXPECT_EQ(item.layer, GuestLayer::static_ui);

    // The caption and the game mode both end 30 pixels from the right edge, 1280 - 30 = 1250.
    // Their left edges depend on the font, so only the top right corners are compared with fixed
    // numbers.
    const int caption_px = points_to_pixels(28, 96);
    const FrameItem& caption = with[0];
    EXPECT_EQ(caption.text, QString::fromLatin1(BRAND_CAPTION));
    EXPECT_EQ(caption.font_px, caption_px);
    EXPECT_EQ(caption.fill, QColor(Qt::white));
    EXPECT_EQ(caption.rect.topRight(), QPointF(1250, 40));
    const FrameItem& mode = with[1];
    EXPECT_EQ(mode.text, QString::fromLatin1(MODE_DOUBLE));
    EXPECT_EQ(mode.fill, QColor(TAVIX_PINK));
    EXPECT_EQ(mode.rect.topRight(), QPointF(1250, 78));
    EXPECT_EQ(with[2].kind, GuestItemKind::picture);
    EXPECT_EQ(with[2].rect, QRectF(20, 20, 100, 100));
    EXPECT_EQ(with[3].kind, GuestItemKind::picture);
    // The picture's 150 pixels plus a margin of 20 give 170, counted back from the right and
    // bottom edges. The logo keeps the same margin at the top left.
    EXPECT_EQ(with[3].rect, QRectF(1280 - 170, 720 - 170, 150, 150));

    EXPECT_EQ(without[0].rect, caption.rect);
    EXPECT_EQ(without[1].rect, mode.rect);
    // The background only adds itself at the bottom of the content layer.
    const FrameItems content_with = composer.compose_content(pictured);
    const FrameItems content_without = composer.compose_content(bare);
    ASSERT_EQ(content_with.size(), content_without.size() + 1);
    EXPECT_EQ(content_with[0].kind, GuestItemKind::picture);
    // The background keeps its own size from the top left corner and is not scaled to the 1280 by
    // 720 window.
    EXPECT_EQ(content_with[0].rect, QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(content_with[1].rect, content_without[0].rect);
}

// A round not as described (another pattern, stages, a prize): under the pattern's name at the
// top right its picture (the frames in turn) and the stage's lines, right-aligned with it; the
// rest of the fixed elements where they were. The described round has none of it (above).
TEST(FrameComposer, AnotherPatternShowsItsPictureAndTheStageUnderItsName)
{
    GuestState state = state_of(1280, 720);
    state.current_game_mode = QStringLiteral("FOUR CORNERS");
    state.pattern = pattern_picture(*builtin_pattern(QStringLiteral("FOUR CORNERS")));
    state.pattern_pictured = true;
    state.stage_text = QStringLiteral("STAGE 1 OF 3");
    state.prize_text = QStringLiteral("PRIZE: a drink");
    state.next_text = QString::fromUtf8("NEXT: LINE — pizza");
    state.qr = QImage(150, 150, QImage::Format_RGB32);
    FrameComposer composer;
    const FrameItems items = composer.compose_static(state);
    // Caption and mode, 25 cells, three lines, then the QR picture. The logo is null here and gets
    // no item.
    ASSERT_EQ(items.size(), 2u + 25u + 3u + 1u);
    const FrameItem& mode = items[1];
    EXPECT_EQ(mode.text, QStringLiteral("FOUR CORNERS"));
    EXPECT_EQ(mode.rect.topRight(), QPointF(1250, 78));
    const double top = mode.rect.bottom() + 12;
    CellMask filled = 0;
    for (int i = 0; i < 25; ++i) {
        const FrameItem& cell = items[size_t(2 + i)];
        ASSERT_EQ(cell.kind, GuestItemKind::rectangle);
        // Cells are 22 wide and repeat every 26, so five take 5 * 26 - 4 = 126 pixels. Starting at
        // 1250 - 126, the last column ends exactly at 1250, under the right end of the name.
        EXPECT_EQ(cell.rect, QRectF(1250 - 126 + (i % 5) * 26, top + (i / 5) * 26, 22, 22)) << i;
        if (cell.fill == QColor(TAVIX_PINK))
            filled |= cell_bit(i);
    }
    EXPECT_EQ(mask_rows(filled), QStringLiteral("#...#/...../...../...../#...#"));
    const QColor colours[] = { QColor(Qt::white), QColor(TAVIX_YELLOW), QColor("#cbd5e1") };
    // Starts at the bottom of the pattern picture. Each line must begin strictly below the one
    // before it, so the order of stage, prize and next round is checked without fixing any font
    // height.
    double below = top + 126;
    for (int i = 0; i < 3; ++i) {
        const FrameItem& line = items[size_t(27 + i)];
        EXPECT_EQ(line.kind, GuestItemKind::text);
        EXPECT_EQ(line.rect.right(), 1250);
        EXPECT_GT(line.rect.top(), below);
        EXPECT_EQ(line.fill, colours[i]);
        below = line.rect.bottom();
    }
    EXPECT_EQ(items[27].text, QStringLiteral("STAGE 1 OF 3"));
    EXPECT_EQ(items.back().rect, QRectF(1280 - 170, 720 - 170, 150, 150));

    // SINGLE BINGO in a round of stages: its 12 lines one after another.
    state.current_game_mode = QString::fromLatin1(MODE_SINGLE);
    state.pattern = pattern_picture(single_bingo());
    // Step 13 lies past the last frame and must show frame 13 % 12 = 1, so the caller may keep
    // counting up without resetting the step.
    for (int step : { 0, 5, 13 }) {
        state.pattern_step = step;
        const FrameItems stepped = composer.compose_static(state);
        CellMask shown = 0;
        for (int i = 0; i < 25; ++i)
            if (stepped[size_t(2 + i)].fill == QColor(TAVIX_PINK))
                shown |= cell_bit(i);
        EXPECT_EQ(shown, state.pattern.frames[size_t(step % 12)]) << step;
    }
}

TEST(FrameComposer, StackingOrderFromBackgroundToTheGrid)
{
    GuestState state = state_of(1280, 720);
    state.background = QImage(64, 64, QImage::Format_RGB32);
    state.played_history
        = { HistoryEntry { 2, QStringLiteral("B") }, HistoryEntry { 1, QStringLiteral("A") } };
    state.song_revealed = true;
    state.current_song = QStringLiteral("B");
    state.verification_active = true;
    state.verification_cid = 9;
    state.verification_songs = twenty_five_titles();
    FrameComposer composer;
    const FrameItems items = composer.compose_content(state);

    using K = GuestItemKind;
    // The background picture, the band, two history titles, the reveal box and its title, then the
    // grid's backdrop and heading. Later items cover earlier ones.
    std::vector<K> expected = { K::picture, K::rectangle, K::text, K::text, K::rectangle, K::text,
        K::rectangle, K::text };
    for (int i = 0; i < 25; ++i) {
        expected.push_back(K::rectangle);
        expected.push_back(K::text);
    }
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].kind, expected[i]) << i;
        EXPECT_EQ(items[i].layer, GuestLayer::content) << i;
    }
    // The history holds B first, but the oldest entry is composed first, so A comes before B.
    EXPECT_EQ(items[2].text, QStringLiteral("A"));
    EXPECT_EQ(items[3].text, QStringLiteral("B"));
    EXPECT_EQ(items[5].fill, QColor(TAVIX_PINK)); // the revealed title, under the grid
    EXPECT_EQ(items[7].text, QStringLiteral("WINNER CHECK: CARD #9"));
}

TEST(FrameComposer, TinyWindowsAndOddTitlesNeverBreakTheLayout)
{
    const QString endless(3000, QLatin1Char('W'));
    const QString spaced = QString(QStringLiteral("la ")).repeated(800);
    const QString titles[]
        = { QString(), QStringLiteral("   "), endless, spaced, QStringLiteral("Line one\nLine two"),
              QString::fromUtf8("\xF0\x9F\x8E\xB5 Emoji \xF0\x9F\x8E\xB6") };
    // The wrap width is the window's width less 100: negative up to 99, zero at 100 and 60 at 160,
    // the one size here at which titles are wrapped.
    const QSize sizes[] = { { 0, 0 }, { 1, 1 }, { 40, 30 }, { 99, 50 }, { 100, 100 }, { 160, 90 } };
    FrameComposer composer;
    for (const QSize& size : sizes) {
        for (const QString& title : titles) {
            GuestState state = state_of(size.width(), size.height());
            state.played_history = { HistoryEntry { 1, title } };
            state.song_revealed = true;
            state.current_song = title;
            state.verification_active = true;
            state.verification_songs = { title };
            const FrameItems items = composer.compose_content(state);
            const FrameItem* reveal = nullptr;
            for (const FrameItem& item : items) {
                // The same title may appear in the list, the box and a cell, so its text cannot
                // tell them apart. The reveal is picked by its size, 100 points or 133 pixels.
                if (item.kind == GuestItemKind::text && item.font_px == points_to_pixels(100, 96))
                    reveal = &item;
            }
            ASSERT_NE(reveal, nullptr);
            // Even an empty title yields one line, so a reader of the item may use the first line
            // without a check.
            EXPECT_FALSE(reveal->lines.empty());
            // No wrap width left: the title stays on its own lines.
            if (size.width() <= 100) {
                // Only line breaks in the title count here: "Line one\nLine two" gives two lines,
                // and the 3000 letters stay on one.
                EXPECT_EQ(reveal->lines.size(), title.count(QLatin1Char('\n')) + 1u);
            }
        }
    }
    // A word wider than the wrap width is cut into pieces that each fit.
    const TextBlock& block = composer.layout(endless, 133, 700);
    EXPECT_GT(block.lines.size(), 1);
    EXPECT_EQ(block.lines.join(QString()), endless);
    for (int width : block.widths)
        EXPECT_LE(width, 700);
}
