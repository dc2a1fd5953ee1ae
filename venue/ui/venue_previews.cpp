// The previews of the VENUE dialog: a card's header and grid, and the TV's frame.
#include "venue/ui/venue_previews.h"

#include "cards/card_layout.h"
#include "common/brand.h"
#include "common/lanczos.h"
#include "guest/columns_geometry.h"
#include "guest/frame_composer.h"
#include "guest/frame_painter.h"
#include "round/history_entry.h"
#include "verify/game_mode.h"

#include <QImageReader>
#include <QPainter>
#include <QStringList>
#include <algorithm>

namespace tunelot {

namespace {

// Builds two still pictures from a fixed made-up round, so a venue's look can be judged with no
// game running. load_preview_pictures does the slow reading and scaling; card_preview and
// tv_preview then draw from its result, so a changed name or accent needs no second read of the
// files. The card is painted here step by step from card_geometry, while the TV goes through
// FrameComposer and FramePainter. The layout given when loading must match venue.tv_layout when
// drawing, since the sizes of the TV's pictures depend on it.
const QStringList SAMPLE_TITLES = {
    QStringLiteral("Dancing Queen"),
    QStringLiteral("Mr. Brightside"),
    QStringLiteral("September"),
    QStringLiteral("Sweet Caroline"),
    QStringLiteral("Take On Me"),
    QStringLiteral("Valerie"),
    QStringLiteral("Africa"),
    QStringLiteral("Wonderwall"),
    QStringLiteral("Waterloo"),
    QStringLiteral("Toxic"),
    QStringLiteral("Titanium"),
    QStringLiteral("Hey Ya!"),
    QStringLiteral("Zombie"),
    QStringLiteral("Shake It Off"),
    QStringLiteral("Uptown Funk"),
    QStringLiteral("Despacito"),
    QStringLiteral("Livin' on a Prayer"),
    QStringLiteral("Bohemian Rhapsody"),
    QStringLiteral("Don't Stop Me Now"),
    QStringLiteral("Rolling in the Deep"),
    QStringLiteral("Gangnam Style"),
    QStringLiteral("Mamma Mia"),
    QStringLiteral("Respect"),
    QStringLiteral("Jolene"),
    QStringLiteral("Hallelujah"),
};

const QString SAMPLE_GAME = QStringLiteral("Pub Night");

QImage read_picture(const QString& path)
{
    QImageReader reader(path);
    // Applies the orientation stored in a photo, which would otherwise appear on its side. A file
    // that can't be read gives a null image.
    reader.setAutoTransform(true);
    return reader.read();
}

// Scaled down with its aspect kept, at most `side` px a side.
QImage thumbnail(const QImage& source, int side)
{
    if (source.isNull())
        return {};
    const QSize size = source.size().scaled(side, side, Qt::KeepAspectRatio);
    // With `side` 200, a 1000 × 400 picture becomes 200 × 80. A 1000 × 1 strip would come to 200 ×
    // 0, so each side is held to at least 1.
    return lanczos_scaled(source, std::max(1, size.width()), std::max(1, size.height()));
}

QFont card_font(double points, double scale)
{
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    // Set in pixels, so the text follows the preview's scale and not the screen's DPI: 9 points at
    // scale 0.5 gives 4.5, rounded to 5. Qt needs a pixel size above 0.
    font.setPixelSize(std::max(1, static_cast<int>(points * scale + 0.5)));
    return font;
}

} // namespace

PreviewPictures load_preview_pictures(const ResourceFiles& files, TvLayout layout)
{
    PreviewPictures out;
    QSize logo(100, 100), qr(150, 150);
    if (layout == TvLayout::columns) {
        const ColumnsGeometry g = columns_geometry(1920, 1080);
        // Taken from the geometry at the same 1920 × 1080 that tv_preview draws at, so the
        // pictures arrive at the size of their places.
        logo = g.logo.size().toSize();
        qr = g.qr.size().toSize();
    }
    if (files.has_logo) {
        const QImage source = read_picture(files.logo_path);
        out.logo = lanczos_scaled(source, logo.width(), logo.height());
        out.card_logo = thumbnail(source, 200);
    }
    if (files.has_qr) {
        const QImage source = read_picture(files.qr_path);
        out.qr = lanczos_scaled(source, qr.width(), qr.height());
        out.card_qr = thumbnail(source, 200);
    }
    if (files.has_tv_bg)
        out.background = load_lanczos_scaled(files.tv_bg_path, 1920, 1080);
    return out;
}

QImage card_preview(const Venue& venue, const PreviewPictures& pictures, int width)
{
    // The upper card of a Letter sheet of two, in points from the card's own corner.
    const CardGeometry g = card_geometry(CardBox { 0, 0, 552, 340 });
    // Pixels per point, used for every length below: a width of 1104 gives 2, and so a height of
    // 680.
    const double s = width / g.box.w;
    const int height = static_cast<int>(g.box.h * s + 0.5);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // PDF points rise from the bottom; the picture's pixels run down from the top.
    const auto rect = [&](double x, double y, double w, double h) {
        // A rectangle's upper edge lies at y + h in points, so its distance down from g.top is the
        // pixel y.
        return QRectF(x * s, (g.top - y - h) * s, w * s, h * s);
    };
    p.setPen(QPen(Qt::black, std::max(1.0, 3 * s)));
    p.setBrush(QColor(LIGHT_HEADER));
    p.drawRect(rect(0, g.header_bottom, g.box.w, g.header_h));
    const auto draw_square = [&](const QImage& picture, const PictureSquare& square) {
        if (picture.isNull())
            return;
        // Fits the picture inside the square and centres it: 200 × 80 in a square of side 50
        // becomes 50 × 20, moved 15 points in from the bottom.
        const QSizeF fitted
            = QSizeF(picture.size()).scaled(square.side, square.side, Qt::KeepAspectRatio);
        p.drawImage(
            rect(square.x + (square.side - fitted.width()) / 2,
                square.y + (square.side - fitted.height()) / 2, fitted.width(), fitted.height()),
            picture);
    };
    draw_square(pictures.card_logo, g.logo);
    draw_square(pictures.card_qr, g.qr);
    p.setPen(Qt::black);
    const auto centred = [&](const QString& text, double baseline, double points) {
        p.setFont(card_font(points, s));
        // Measured after the font is set, since the width that centres the text depends on it.
        const QFontMetricsF metrics(p.font());
        p.drawText(
            QPointF(g.centre_x * s - metrics.horizontalAdvance(text) / 2, (g.top - baseline) * s),
            text);
    };
    centred(SAMPLE_GAME.toUpper(), g.name_baseline, 14);
    centred(venue_caption(venue), g.caption_baseline, 12);
    centred(QStringLiteral("CARD # 1"), g.number_baseline, 16);
    // The header's brush is still set; without this each cell would be filled with the header's
    // colour.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, std::max(1.0, 3 * s)));
    p.setFont(card_font(9, s));
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 5; ++c) {
            const QRectF cell = rect(g.cell_left(c), g.cell_bottom(r), g.cell_w, g.cell_h);
            p.drawRect(cell);
            p.drawText(cell.adjusted(3 * s, 0, -3 * s, 0), Qt::AlignCenter | Qt::TextWordWrap,
                SAMPLE_TITLES[5 * r + c].toUpper());
        }
    }
    p.setPen(QPen(Qt::black, std::max(1.0, 3 * s)));
    p.drawRect(rect(0, 0, g.box.w, g.box.h));
    return image;
}

QImage tv_preview(const Venue& venue, const PreviewPictures& pictures, QSize size)
{
    GuestState state;
    state.width = 1920;
    state.height = 1080;
    state.dpi = 96;
    for (int i = 0; i < 12; ++i)
        state.played_history.insert(
            state.played_history.begin(), HistoryEntry { i + 1, SAMPLE_TITLES[i] });
    state.scroll_y = 300;
    state.tv_font_size = 60;
    state.song_revealed = true;
    state.current_song = SAMPLE_TITLES[11];
    state.current_game_mode = game_mode_text(GameMode::Single);
    state.background = pictures.background;
    state.logo = pictures.logo;
    state.qr = pictures.qr;
    state.layout = venue.tv_layout;
    state.caption = venue_caption(venue);
    state.accent = venue_accent(venue);
    state.game_name = SAMPLE_GAME;
    state.pattern = pattern_picture(pattern_of(GameMode::Single));
    FrameComposer composer;
    const FrameItems content = composer.compose_content(state);
    const FrameItems fixed = composer.compose_static(state);
    QImage frame(1920, 1080, QImage::Format_RGB32);
    frame.fill(Qt::black);
    {
        // The inner block ends the painter before the frame is read for scaling.
        QPainter p(&frame);
        FramePainter painter;
        painter.paint_frame(p, content, fixed, QRect(0, 0, 1920, 1080));
    }
    // The result may be smaller than `size` on one side: 640 × 400 gives 640 × 360.
    return frame.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace tunelot
