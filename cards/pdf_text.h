// Texts for the card sheets. The PDF's standard Helvetica-Bold speaks Windows-1252 only: a text
// it covers is converted to it and wrapped by that font's standard widths, as cards always were.
// A text with other letters is routed to embedded TrueType faces that have them, or, in a script
// that needs shaping, to Qt's text layout; what nothing can draw keeps a visible "?".
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace tunelot {

class CardFaces;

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

// How a card text is drawn.
enum class CardTextRoute
{
    standard, // in the standard font: every letter in Windows-1252, or nothing better to draw it
    embedded, // in embedded TrueType faces, each character in the first face that has it
    shaped, // shaped by Qt's text layout and drawn as outlines
};

// A character of an embedded face, with its advance in 1/1000 em.
struct FaceChar
{
    char16_t code = 0;
    std::int16_t face = 0;
    std::uint16_t width = 0;
    bool operator==(const FaceChar&) const = default;
};
using FaceText = std::vector<FaceChar>;

// Width in pt of face text at size pt.
double face_text_width(const FaceText& text, double size);
// The characters of face text.
QString face_text_string(const FaceText& text);

// Whether the shaper draws a character; empty when no shaper runs.
using ShapeCheck = std::function<bool(char32_t)>;

struct CardText
{
    CardTextRoute route = CardTextRoute::standard;
    // The text as the standard font draws it: the route standard, and the stand-in for the others
    // should their fonts fail.
    QByteArray standard;
    FaceText embedded; // line breaks kept as "\n" characters
    FaceChar space; // joins the words of embedded lines
    QString shaped;
};

// Whether a text (upper-cased when `upper`) holds a character the standard font lacks, beyond
// the stand-ins it always uses for control characters and the marks it drops.
bool beyond_code_page(const QString& text, bool upper);

// Routes a text (upper-cased when `upper`; line breaks kept when keep_line_breaks, else spaces)
// by the characters the standard font lacks: shaped when some need shaping and the shaper draws
// them; embedded when a face draws some of the rest; standard otherwise. A character that the
// chosen route cannot draw becomes "?", as it does in the standard font.
CardText route_card_text(const QString& text, bool upper, bool keep_line_breaks,
    const CardFaces& faces, const ShapeCheck& can_shape);

// Cell lines of face text, by the rules of wrap_cell_title with the faces' own widths.
std::vector<FaceText> wrap_face_text(
    const FaceText& text, FaceChar space, double size, double wrap_width);

// How shaped text measures at the cell's size: the width in pt of a text, and a word wider than
// the cell cut between whole characters (grapheme clusters) into pieces that fit, each at least
// one character.
struct ShapedMeasure
{
    std::function<double(const QString&)> width;
    std::function<std::vector<QString>(const QString&, double wrap_width)> cut;
};
// Cell lines of a text to be shaped, by the rules of wrap_cell_title with shaped widths.
std::vector<QString> wrap_shaped_text(
    const QString& text, const ShapedMeasure& measure, double wrap_width);

// The ToUnicode map of an embedded face whose two-byte codes are the characters themselves: each
// code of `codes` (in any order, repeats allowed) maps to its own character, so that readers
// extract and search the text. Consecutive codes share one range.
QByteArray unicode_cmap(std::vector<char16_t> codes);

} // namespace tunelot
