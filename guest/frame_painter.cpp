// Paints the guest screen's drawing items.
#include "guest/frame_painter.h"

#include "guest/guest_fonts.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>

namespace tunelot {

namespace {

// A line wider than this is drawn directly rather than kept as a picture.
constexpr int SPRITE_MAX_WIDTH = 8192;

// Only a rectangle filled with alpha 255 counts. A picture never does, even an opaque one, and
// neither does a fill at alpha 240, since what lies below still shows through. The rectangle must
// contain the whole area, not just overlap it.
bool hides_area(const FrameItem& item, const QRectF& area)
{
    return item.kind == GuestItemKind::rectangle && item.fill.isValid() && item.fill.alpha() == 255
        && item.rect.contains(area);
}

// The first item worth painting: the topmost one that hides the whole area, else the first.
size_t first_visible(const FrameItems& items, const QRectF& area)
{
    // Testing before decrementing lets the unsigned index reach 0 without wrapping, and an empty
    // list simply falls through.
    for (size_t i = items.size(); i-- > 0;) {
        if (hides_area(items[i], area))
            return i;
    }
    return 0;
}

void paint_rectangle(QPainter& painter, const FrameItem& item)
{
    if (item.fill.isValid())
        painter.fillRect(item.rect, item.fill);
    if (item.outline.isValid() && item.outline_width > 0) {
        QPen pen(item.outline, item.outline_width);
        // Mitred joins keep the outline's corners square; a pen's default join would bevel them.
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        // Without this, drawRect would also fill the inside with whatever brush the painter still
        // holds, over the fill just painted.
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(item.rect);
    }
}

} // namespace

// Returns null when the line is too wide, its image cannot be made or it would cost too much to
// keep; paint_text then draws the text directly. The cache owns the returned sprite and a later
// insertion may evict it, so use it before asking for another.
const FramePainter::Sprite* FramePainter::sprite(
    const QString& text, int font_px, const QColor& colour, qreal dpr, bool script_font)
{
    const SpriteKey key { text, font_px, colour.rgba(), dpr, script_font };
    if (const Sprite* cached = sprites_.object(key))
        return cached;

    const QFont font = script_font ? guest_text_font(font_px, text) : guest_font(font_px);
    const QFontMetrics metrics(font);
    // The ink may reach past the advance and the line's height (bearings, accents).
    const int margin = font_px / 8 + 2;
    // Measured from the baseline at y = 0, as boundingRect is, so the two rectangles can be
    // united.
    const QRect line(0, -metrics.ascent(), metrics.horizontalAdvance(text), metrics.height());
    const QRect area
        = metrics.boundingRect(text).united(line).adjusted(-margin, -margin, margin, margin);
    if (area.width() > SPRITE_MAX_WIDTH)
        return nullptr;

    auto made = std::make_unique<Sprite>();
    made->image = QImage((QSizeF(area.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (made->image.isNull())
        return nullptr;
    // Set before the painter opens, so the text is drawn in logical pixels while the image holds
    // dpr times as many.
    made->image.setDevicePixelRatio(dpr);
    made->image.fill(Qt::transparent);
    QPainter painter(&made->image);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QPointF(-area.left(), -area.top()), text);
    painter.end();
    // Turns the baseline origin into the line's top-left corner. With font_px 40 the margin is 7;
    // at an ascent of 38 and no ink above it, area.top() is -45 and the offset -7, so the picture
    // starts 7 px above the line's box.
    made->offset = QPoint(area.left(), area.top() + metrics.ascent());

    const auto cost = std::max<qsizetype>(1, made->image.sizeInBytes() / 1024);
    // A quarter of the 49152 KiB limit is 12288 KiB; one larger line would push out too many
    // others.
    if (cost > sprites_.maxCost() / 4)
        return nullptr;
    // The cache takes ownership here, hence the release and the fresh lookup below.
    sprites_.insert(key, made.release(), cost);
    return sprites_.object(key);
}

void FramePainter::paint_text(QPainter& painter, const FrameItem& item, const QRectF& visible)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    bool font_set = false;
    for (const TextLine& line : item.lines) {
        // Accents and overhangs may reach a little outside a line's box.
        const double margin = item.font_px / 2.0;
        if (line.text.isEmpty()
            || !line.box.adjusted(-margin, -margin, margin, margin).intersects(visible))
            continue;
        if (const Sprite* made
            = sprite(line.text, item.font_px, item.fill, dpr, item.script_font)) {
            painter.drawImage(line.box.topLeft() + QPointF(made->offset), made->image);
            continue;
        }
        // The script font is chosen from each line's own text, so it is set for every line; the
        // plain font depends on the size alone and is set once per item.
        if (item.script_font) {
            painter.setFont(guest_text_font(item.font_px, line.text));
            painter.setPen(item.fill);
        } else if (!font_set) {
            painter.setFont(guest_font(item.font_px));
            painter.setPen(item.fill);
            font_set = true;
        }
        // drawText places the baseline, while the box gives the line's top, so the ascent is
        // added.
        const int ascent = QFontMetrics(painter.font()).ascent();
        painter.drawText(QPointF(line.box.left(), line.box.top() + ascent), line.text);
    }
}

void FramePainter::paint_items(QPainter& painter, const FrameItems& items, const QRect& area)
{
    const QRectF visible(area);
    for (size_t i = first_visible(items, visible); i < items.size(); ++i) {
        const FrameItem& item = items[i];
        // An outline reaches half its width beyond the rectangle; glyphs may overhang a little.
        const double reach
            = item.kind == GuestItemKind::text ? item.font_px / 2.0 : item.outline_width / 2.0 + 1;
        // With an outline of 3 the reach is 2.5, so a rectangle ending 2 px short of the area is
        // still painted.
        if (!item.rect.adjusted(-reach, -reach, reach, reach).intersects(visible))
            continue;
        switch (item.kind) {
        case GuestItemKind::rectangle:
            paint_rectangle(painter, item);
            break;
        case GuestItemKind::picture:
            // A picture is copied as it is where its place has its size; a code enlarged for
            // the columns layout keeps its hard edges.
            if (item.rect.size() == QSizeF(item.picture.size()))
                painter.drawImage(item.rect.topLeft(), item.picture);
            else
                painter.drawImage(item.rect, item.picture);
            break;
        case GuestItemKind::text:
            paint_text(painter, item, visible);
            break;
        }
    }
}

void FramePainter::paint_frame(
    QPainter& painter, const FrameItems& content, const FrameItems& static_ui, const QRect& area)
{
    const QRectF visible(area);
    // Only the content layer is asked: it is painted first, and any part it leaves uncovered would
    // otherwise keep the target's earlier pixels.
    const bool hidden = std::any_of(content.begin(), content.end(),
        [&](const FrameItem& item) { return hides_area(item, visible); });
    if (!hidden)
        painter.fillRect(area, Qt::black);
    paint_items(painter, content, area);
    paint_items(painter, static_ui, area);
}

} // namespace tunelot
