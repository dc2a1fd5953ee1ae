// Windows-1252 conversion and cell wrapping for the card sheets.
#include "cards/pdf_text.h"

#include <QList>
#include <QStringView>

namespace tunelot {

double FontWidths::width(const char* text, qsizetype length, double size) const
{
    long units = 0;
    for (qsizetype i = 0; i < length; ++i)
        units += per_byte[static_cast<unsigned char>(text[i])];
    return static_cast<double>(units) * size / 1000.0;
}

namespace {

// Windows-1252 differs from Latin-1 only in 0x80–0x9F; five of those bytes are unassigned.
constexpr char16_t CP1252_HIGH[32] = { 0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178 };

// The byte of a printable character in Windows-1252, or 0 when the code page lacks it.
unsigned char cp1252_byte(char32_t cp)
{
    if ((cp >= 0x20 && cp < 0x7F) || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<unsigned char>(cp);
    if (cp >= 0x100 && cp <= 0xFFFF) {
        for (int i = 0; i < 32; ++i)
            if (CP1252_HIGH[i] == cp)
                return static_cast<unsigned char>(0x80 + i);
    }
    return 0;
}

// Appends the encoding of every character of s; false (appending nothing) when one is missing.
bool append_all(QByteArray& out, const QString& s)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < s.size(); ++i) {
        char32_t cp = s[i].unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(s[i].unicode(), s[i + 1].unicode());
            ++i;
        }
        const unsigned char b = cp1252_byte(cp);
        if (b == 0)
            return false;
        bytes += static_cast<char>(b);
    }
    out += bytes;
    return true;
}

} // namespace

QByteArray to_pdf_text(const QString& text, bool upper, bool keep_line_breaks)
{
    // Composed form first, so that a letter typed as base + accent finds its one code point.
    const QString composed = text.normalized(QString::NormalizationForm_C);
    QByteArray out;
    out.reserve(composed.size());
    const qsizetype n = composed.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = composed[i].unicode();
        if (unit == u'\r' || unit == u'\n') {
            if (unit == u'\r' && i + 1 < n && composed[i + 1] == u'\n')
                ++i;
            out += keep_line_breaks ? '\n' : ' ';
            continue;
        }
        if (unit == u'\t') {
            out += ' ';
            continue;
        }
        char32_t cp = unit;
        QString one(composed[i]);
        if (QChar::isHighSurrogate(unit) && i + 1 < n && composed[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(unit, composed[i + 1].unicode());
            one += composed[++i];
        }
        if (upper && append_all(out, one.toUpper()))
            continue;
        if (const unsigned char b = cp1252_byte(cp)) {
            out += static_cast<char>(b);
            continue;
        }
        const QChar::Category category = QChar::category(cp);
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing
            || category == QChar::Other_Format)
            continue; // variation selectors, joiners, stray accents: nothing to show
        out += '?';
    }
    return out;
}

namespace {

// Breaks a word wider than the cell into pieces that fit, each at least one character.
void break_word(const QByteArray& word, const FontWidths& widths, double size, double wrap_width,
    std::vector<QByteArray>& lines)
{
    qsizetype start = 0;
    while (start < word.size()) {
        qsizetype end = start + 1;
        double used = widths.width(word.constData() + start, 1, size);
        while (end < word.size()) {
            const double next = widths.width(word.constData() + end, 1, size);
            if (used + next > wrap_width)
                break;
            used += next;
            ++end;
        }
        lines.push_back(word.mid(start, end - start));
        start = end;
    }
}

} // namespace

std::vector<QByteArray> wrap_cell_title(
    const QByteArray& text, const FontWidths& widths, double size, double wrap_width)
{
    std::vector<QByteArray> lines;
    const double space = widths.width(" ", 1, size);
    for (const QByteArray& paragraph : text.split('\n')) {
        QByteArray line;
        double line_width = 0;
        for (const QByteArray& word : paragraph.split(' ')) {
            if (word.isEmpty())
                continue;
            const double word_width = widths.width(word, size);
            if (!line.isEmpty() && line_width + space + word_width <= wrap_width) {
                line += ' ';
                line += word;
                line_width += space + word_width;
                continue;
            }
            if (!line.isEmpty())
                lines.push_back(line);
            if (word_width <= wrap_width) {
                line = word;
                line_width = word_width;
                continue;
            }
            // Too wide for any line: its last piece may still take the words that follow.
            break_word(word, widths, size, wrap_width, lines);
            line = lines.back();
            lines.pop_back();
            line_width = widths.width(line, size);
        }
        if (!line.isEmpty())
            lines.push_back(line);
    }
    return lines;
}

} // namespace tunelot
