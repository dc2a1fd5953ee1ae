// Frames painted into an image: what the guest sees where, and the painter's shortcuts change
// nothing on screen.
#include "common/brand.h"
#include "guest/frame_composer.h"
#include "guest/frame_painter.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace tunelot;

namespace {

// Three colours far apart from each other and from black and white, so a single pixel tells which
// picture was painted there.
const QColor BACKGROUND(0x20, 0x40, 0xc0);
const QColor LOGO(0xd0, 0x10, 0x10);
const QColor QR(0x10, 0xd0, 0x10);

QImage solid(int w, int h, const QColor& colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Each call uses a new FramePainter, so nothing kept from an earlier frame can influence the
// result.
QImage render(const FrameItems& content, const FrameItems& fixed, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::magenta); // anything the frame leaves unpainted shows up
    QPainter painter(&image);
    FramePainter().paint_frame(painter, content, fixed, image.rect());
    return image;
}

QColor at(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

// How many pixels inside rect are close to colour.
int count_near(const QImage& image, const QRectF& rect, const QColor& colour)
{
    int found = 0;
    // Widens the rectangle to whole pixels and cuts it to the image, since text may reach past a
    // small target. QRect's right() and bottom() are the last pixels inside, hence the <= below;
    // an empty intersection runs no loop and gives 0.
    const QRect area = rect.toAlignedRect().intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - colour.red()) < 24 && std::abs(p.green() - colour.green()) < 24
                && std::abs(p.blue() - colour.blue()) < 24)
                ++found;
        }
    }
    return found;
}

// A state in which everything but the winner-check grid is visible. The single title at 30 points
// gives a shade height of 2 * 30 + 100 = 160, so the band covers 450 to 660, and the background is
// larger than the window.
GuestState full_state()
{
    GuestState state;
    state.width = 1280;
    state.height = 720;
    state.dpi = 96;
    state.background = solid(1920, 1080, BACKGROUND);
    state.logo = solid(100, 100, LOGO);
    state.qr = solid(150, 150, QR);
    state.tv_font_size = 30;
    state.scroll_y = 500;
    state.played_history = { HistoryEntry { 1, QStringLiteral("Waterloo") } };
    state.song_revealed = true;
    state.current_song = QStringLiteral("Waterloo");
    state.current_game_mode = QString::fromLatin1(MODE_BLACKOUT);
    return state;
}

} // namespace

TEST(FramePainter, PaintsEveryLayerWhereTheComposerPutIt)
{
    const GuestState state = full_state();
    FrameComposer composer;
    const FrameItems content = composer.compose_content(state);
    const FrameItems fixed = composer.compose_static(state);
    const QImage image = render(content, fixed, QSize(1280, 720));

    EXPECT_EQ(at(image, 640, 5), BACKGROUND); // above the band
    EXPECT_EQ(at(image, 5, 640), QColor(Qt::black)); // the band: 450 to 500 + 160
    EXPECT_EQ(at(image, 5, 700), BACKGROUND); // below it
    EXPECT_EQ(at(image, 70, 70), LOGO);
    // The middle of the QR picture, at y = 625, lies within the band's height, so this also shows
    // that the fixed elements are painted over the content.
    EXPECT_EQ(at(image, 1280 - 95, 720 - 95), QR);
    // The picture covers x 1110 to 1259 and y 550 to 699. This is its last pixel, and the next
    // check lies just outside the corner.
    EXPECT_EQ(at(image, 1280 - 21, 720 - 21), QR);
    EXPECT_EQ(at(image, 1280 - 19, 720 - 19), BACKGROUND);

    // Item 0 is the background and item 1 the band, so the history title is item 2, followed by
    // the reveal box and its title.
    const FrameItem& title = content[2];
    ASSERT_EQ(title.text, QStringLiteral("Waterloo"));
    // Only a lower bound, as the number of fully coloured pixels depends on the font and on
    // smoothed edges.
    EXPECT_GT(count_near(image, title.rect, Qt::white), 50);

    const FrameItem& box = content[3];
    const FrameItem& revealed = content[4];
    EXPECT_EQ(at(image, int(box.rect.left()), int(box.rect.center().y())), QColor(Qt::white));
    // Ten pixels in is past the 3 pixel outline and before the title, which starts 30 from the
    // side and 20 from the top.
    EXPECT_EQ(at(image, int(box.rect.left()) + 10, int(box.rect.top()) + 10), QColor(Qt::black));
    EXPECT_GT(count_near(image, revealed.rect, QColor(TAVIX_PINK)), 500);

    EXPECT_GT(count_near(image, fixed[0].rect, Qt::white), 100); // brand caption
    EXPECT_GT(count_near(image, fixed[1].rect, QColor(TAVIX_PINK)), 100); // game mode
}

TEST(FramePainter, TheGridCoversTheRevealBox)
{
    GuestState state = full_state();
    state.verification_active = true;
    state.verification_cid = 42;
    QStringList songs;
    for (int i = 0; i < 25; ++i)
        songs << QStringLiteral("Cell %1").arg(i);
    songs[12] = QString::fromLatin1(FREE_SPACE);
    state.verification_songs = songs;
    state.played_song_titles = { QStringLiteral("Cell 11") };
    FrameComposer composer;
    const QImage image
        = render(composer.compose_content(state), composer.compose_static(state), QSize(1280, 720));

    // The centre cell (row 2, column 2) sits where the reveal box is; its corner shows the
    // cell's own colour, not the box's black.
    const int ox = (1280 - 800) / 2;
    // Four pixels inside the corner is clear of the outline and of the title, which keeps five
    // pixels from the sides. For this cell the point is 240 + 320 + 4 = 564 and 140 + 208 + 4 =
    // 352.
    EXPECT_EQ(at(image, ox + 2 * 160 + 4, 140 + 2 * 104 + 4), QColor("#15803d")); // FREE SPACE
    EXPECT_EQ(at(image, ox + 1 * 160 + 4, 140 + 2 * 104 + 4), QColor("#15803d")); // played
    EXPECT_EQ(at(image, ox + 3 * 160 + 4, 140 + 2 * 104 + 4), QColor("#1e293b"));
    EXPECT_EQ(at(image, ox - 5, 300), QColor("#0f172a")); // backdrop margin
    EXPECT_EQ(at(image, ox - 10, 300), QColor(Qt::white)); // backdrop outline
    // The border between columns 1 and 2, at x = 560. The height of 300 lies within row 1, which
    // runs from 244 to 348.
    EXPECT_EQ(at(image, ox + 2 * 160, 300), QColor(Qt::white)); // cell outline
}

TEST(FramePainter, SkippingHiddenItemsChangesNoPixel)
{
    // Two frames: the band hiding the whole window (many titles), and a band leaving the
    // background visible. Either way the painter's result equals painting every item in turn.
    for (int titles : { 40, 1 }) {
        GuestState state = full_state();
        // Forty titles give a shade height of 40 * 60 + 100 = 2500, so the band reaches from -10
        // to 2540 and hides the background entirely. One title at 300 gives a band from 250 to
        // 460.
        state.scroll_y = titles > 1 ? 40 : 300;
        state.played_history.clear();
        for (int i = titles; i >= 1; --i)
            state.played_history.append({ i, QStringLiteral("Title number %1").arg(i) });
        FrameComposer composer;
        const FrameItems content = composer.compose_content(state);
        const FrameItems fixed = composer.compose_static(state);
        const QImage fast = render(content, fixed, QSize(1280, 720));

        QImage slow(1280, 720, QImage::Format_RGB32);
        // Differs from the magenta that render starts with, so the images can only be equal if the
        // frame paints every pixel.
        slow.fill(Qt::black);
        QPainter painter(&slow);
        FramePainter item_by_item;
        for (const FrameItems* layer : { &content, &fixed }) {
            for (const FrameItem& item : *layer)
                item_by_item.paint_items(painter, FrameItems { item }, slow.rect());
        }
        painter.end();
        EXPECT_EQ(fast, slow) << titles << " titles";
    }
}

TEST(FramePainter, TinyTargetsAndMissingPicturesPaintSafely)
{
    GuestState state = full_state();
    // With no background picture and the band starting at 450, below all of these targets, what
    // the other items leave free has to be filled by the painter itself.
    state.background = QImage();
    state.logo = QImage();
    state.qr = QImage();
    state.verification_active = true;
    state.verification_songs = { QStringLiteral("Only one") };
    for (const QSize size : { QSize(1, 1), QSize(30, 20), QSize(120, 90) }) {
        state.width = size.width();
        state.height = size.height();
        FrameComposer composer;
        const QImage image
            = render(composer.compose_content(state), composer.compose_static(state), size);
        // Nothing left unpainted: black at least, never the magenta underneath.
        EXPECT_EQ(count_near(image, image.rect(), Qt::magenta), 0);
    }
}

TEST(FramePainter, TextLooksAsIfDrawnDirectly)
{
    // Lines are kept as pictures; they must land exactly where the font would draw them.
    const QString texts[] = { QStringLiteral("Jumping Jack Flash"), QStringLiteral("Été à Québec"),
        QStringLiteral("gjpqy |/\\ WAVE") };
    // At 96 dpi these are 13, 37, 80 and 133 pixels.
    for (int points : { 10, 28, 60, 100 }) {
        for (const QString& text : texts) {
            SCOPED_TRACE(testing::Message() << points << " pt: " << text.toStdString());
            FrameComposer composer;
            // Lets the composer place the line, so both images use the same position. There is no
            // background here, so item 0 is the band and item 1 the title; it is returned as a
            // copy because the list ends with the lambda.
            const FrameItem item = [&] {
                GuestState state;
                state.width = 1600;
                state.height = 300;
                state.played_history = { HistoryEntry { 1, text } };
                state.tv_font_size = points;
                state.scroll_y = 150;
                return composer.compose_content(state).at(1);
            }();
            ASSERT_EQ(item.lines.size(), 1u);

            QImage painted(1600, 300, QImage::Format_RGB32);
            painted.fill(BACKGROUND);
            QPainter painter(&painted);
            FramePainter().paint_items(painter, FrameItems { item }, painted.rect());
            // Must end here: the same QPainter is started again on the second image below.
            painter.end();

            QImage direct(1600, 300, QImage::Format_RGB32);
            direct.fill(BACKGROUND);
            painter.begin(&direct);
            const QFont font = guest_font(item.font_px);
            painter.setFont(font);
            painter.setPen(item.fill);
            const TextLine& line = item.lines[0];
            painter.drawText(
                QPointF(line.box.left(), line.box.top() + QFontMetrics(font).ascent()), line.text);
            painter.end();

            // The largest difference in any colour channel of any pixel. Up to 3 is allowed for
            // rounding when a line's picture is blended in. A misplaced line exceeds that at once:
            // white text over the background differs by 255 - 32 = 223 in red.
            int worst = 0;
            for (int y = 0; y < 300; ++y) {
                for (int x = 0; x < 1600; ++x) {
                    const QRgb a = painted.pixel(x, y);
                    const QRgb b = direct.pixel(x, y);
                    worst = std::max({ worst, std::abs(qRed(a) - qRed(b)),
                        std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)) });
                }
            }
            EXPECT_LE(worst, 3);
        }
    }
}
