// Texts for the card sheets: the PDF's standard Helvetica-Bold speaks Windows-1252 only, so
// titles are converted to it (with a visible "?" for what it lacks) and wrapped into cell lines
// by that font's standard character widths.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace tunelot {

// Advance widths of the 256 Windows-1252 bytes in 1/1000 em.
struct FontWidths
{
    std::array<std::uint16_t, 256> per_byte {};

    // Width in pt of encoded text at size pt.
    double width(const char* text, qsizetype length, double size) const;
    double width(const QByteArray& text, double size) const
    {
        return width(text.constData(), text.size(), size);
    }
};

// text in Windows-1252, upper-cased when `upper`. A character the code page lacks becomes "?"
// (a letter whose capital the code page lacks keeps its own form when that one is there);
// combining marks that do not compose and invisible format characters are dropped; tabs become
// spaces; line breaks (LF, CR LF, CR) become "\n" when keep_line_breaks, else spaces; any other
// control character becomes "?". The result never holds a zero byte.
QByteArray to_pdf_text(const QString& text, bool upper, bool keep_line_breaks);

// The lines of an encoded title in a cell wrap_width pt wide at size pt: words (split at
// spaces, runs of spaces counting as one) fill each line in reading order; a line feed starts a
// new line; a word wider than the cell is broken inside the word. Blank text gives no line.
std::vector<QByteArray> wrap_cell_title(
    const QByteArray& text, const FontWidths& widths, double size, double wrap_width);

} // namespace tunelot
