// Finding titles drawn as empty boxes: Qt draws a character that no installed font has as a
// hollow box. Each character is drawn alone in the font in question and its ink compared with
// the ink of a character no font has.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTextBoundaryFinder>

namespace tunelot::testing {

// The ink of text drawn black on white in font, cropped to where it lies; null when none.
inline QImage ink_of(const QFont& font, const QString& text)
{
    const QFontMetrics metrics(font);
    const int pad = metrics.height();
    QImage image(metrics.horizontalAdvance(text) + 2 * pad, 3 * pad, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPoint(pad, pad + metrics.ascent()), text);
    }
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 200)
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink.isEmpty() ? QImage() : image.copy(ink);
}

// The characters (grapheme clusters) of text that font draws as the box of a missing glyph, or
// not at all.
inline QString boxed_characters(const QFont& font, const QString& text)
{
    const char32_t nowhere = 0x10FFFD; // a private character: in no installed font
    const QImage box = ink_of(font, QString::fromUcs4(&nowhere, 1));
    QString boxed;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) {
        const QString one = text.mid(start, end - start);
        start = end;
        if (one.trimmed().isEmpty())
            continue;
        const QImage ink = ink_of(font, one);
        if (ink.isNull() || ink == box)
            boxed += one;
    }
    return boxed;
}

} // namespace tunelot::testing
