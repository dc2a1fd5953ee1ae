// Card texts in scripts whose letters join, reorder or stack (Arabic, Hebrew, the Indic scripts,
// Thai, …). The PDF writer can only set glyphs side by side, which would print such a title as
// wrong letters; Qt's text layout shapes it instead, and the card draws the shaped glyphs as
// filled outlines.
#pragma once

#include <QFont>
#include <QHash>
#include <QPainterPath>
#include <QString>
#include <memory>
#include <vector>

namespace tunelot {

// Whether a character belongs to a script that has to be shaped to be read.
bool needs_shaping(char32_t code);

// Shapes with the installed fonts and Qt's font fallback. One per document, used by one thread at
// a time; it needs a running QGuiApplication.
class TextShaper
{
public:
    // Nothing when no QGuiApplication runs.
    static std::unique_ptr<TextShaper> create();

    // Whether some installed font draws the character as an outline.
    bool can_draw(char32_t code);
    // The advance of the shaped text in pt at size pt.
    double width(const QString& text, double size);
    // A word too wide for wrap_width pt cut between grapheme clusters into pieces that fit,
    // each at least one cluster.
    std::vector<QString> cut(const QString& word, double size, double wrap_width);
    // The shaped text's outline at size pt: the origin at the left end of its baseline, y
    // growing upward, as on a PDF page.
    QPainterPath outline(const QString& text, double size);

    // How far the shaped text's ink reaches above and below its baseline, in em: marks above a
    // headline or below a letter count, the font's spacing does not.
    struct Ink
    {
        double ascent = 0, descent = 0;
    };
    Ink ink(const QString& text);

private:
    TextShaper();
    // The card's font for a text: for a script that Qt shapes only with a font's own OpenType
    // tables (the Indic scripts, Syriac, Thaana, Khmer, N'Ko), an installed family that has
    // them comes first, so that Qt never tries (and complains about) a family that has not.
    const QFont& font_for(const QString& text);

    QFont font_;
    QHash<QString, QFont> fonts_; // by the scripts of a text that need their own family
    QHash<char32_t, bool> drawable_;
};

} // namespace tunelot
