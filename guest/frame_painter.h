// Paints the guest screen's drawing items onto any QPainter: the window's canvas, an image for
// tests, the screenshot and the benchmark.
#pragma once

#include "guest/frame_composer.h"

#include <QCache>
#include <QColor>
#include <QImage>
#include <QRect>

class QPainter;

namespace tunelot {

class FramePainter
{
public:
    // Paints items in order over area (the target's visible part; items wholly outside it are
    // skipped). Whatever lies under an opaque rectangle covering the whole area is skipped too:
    // the title band usually hides the background completely.
    void paint_items(QPainter& painter, const FrameItems& items, const QRect& area);

    // Black, then the content layer, then the static layer over it.
    void paint_frame(QPainter& painter, const FrameItems& content, const FrameItems& static_ui,
        const QRect& area);

private:
    // Large glyphs are no longer cached by the raster engine and would be filled as outlines at
    // every frame; each line of text is rendered once into a picture and copied from then on.
    struct Sprite
    {
        QImage image;
        QPoint offset; // from the line's top-left corner, in logical px
    };
    struct SpriteKey
    {
        QString text;
        int font_px;
        QRgb colour;
        qreal dpr;
        bool script_font;
        bool operator==(const SpriteKey&) const = default;
    };
    friend size_t qHash(const SpriteKey& key, size_t seed)
    {
        return qHashMulti(seed, key.text, key.font_px, key.colour, key.dpr, key.script_font);
    }

    const Sprite* sprite(
        const QString& text, int font_px, const QColor& colour, qreal dpr, bool script_font);
    void paint_text(QPainter& painter, const FrameItem& item, const QRectF& visible);

    // Cost in KiB: many screens of titles; an evicted line is simply rendered again.
    QCache<SpriteKey, Sprite> sprites_ { 48 * 1024 };
};

} // namespace tunelot
