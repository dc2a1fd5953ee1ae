// Windows-1252 conversion, routing of other texts, and cell wrapping for the card sheets.
#include "cards/pdf_text.h"

#include "cards/card_fonts.h"
#include "cards/shaped_text.h"

#include <QList>
#include <QStringView>
#include <algorithm>
#include <optional>

namespace tunelot {

// Adds whole units of 1/1000 em and scales once at the end, so no rounding builds up over a long
// text. Two bytes of 600 and 400 units at size 12 give 1000 * 12 / 1000 = 12 pt.
double FontWidths::width(const char* text, qsizetype length, double size) const
{
    long units = 0;
    // The cast matters where char is signed: a byte such as 0xE9 would otherwise become a negative
    // index.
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
    // In these two ranges the byte equals the code point. Control characters, 0x7F and 0x80–0x9F
    // match nothing here or below, so 0 is free to mean "no byte".
    if ((cp >= 0x20 && cp < 0x7F) || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<unsigned char>(cp);
    // The lower bound also keeps the unassigned slots, stored as 0, from ever matching. U+2122
    // sits at index 25 and so gives 0x80 + 25 = 0x99.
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
    // Collected aside and appended only at the end, so a failure halfway leaves out as it was and
    // the caller can try another form of the character.
    QByteArray bytes;
    for (qsizetype i = 0; i < s.size(); ++i) {
        char32_t cp = s[i].unicode();
        // A surrogate pair is looked up as one code point. A lone surrogate keeps its own value,
        // which has no byte, and so fails the whole string.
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

// Each character tries its capital, then its own form, then is dropped or replaced by "?".
// card_items sorts characters by the same tests in the same order, and route_card_text relies on
// both agreeing, so a change to one belongs in the other too.
QByteArray to_pdf_text(const QString& text, bool upper, bool keep_line_breaks)
{
    // Composed form first, so that a letter typed as base + accent finds its one code point.
    const QString composed = text.normalized(QString::NormalizationForm_C);
    QByteArray out;
    out.reserve(composed.size());
    const qsizetype n = composed.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = composed[i].unicode();
        // CR LF counts as one break: the LF is skipped here, or it would give a second line break
        // or space.
        if (unit == u'\r' || unit == u'\n') {
            if (unit == u'\r' && i + 1 < n && composed[i + 1] == u'\n')
                ++i;
            out += keep_line_breaks ? '\n' : ' ';
            continue;
        }
        // Handled before the look-up, which has no byte for a tab and would lead to "?".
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
        // A capital may be longer than its letter: "ß" becomes "SS". Either all of it is appended
        // or none, so a failed try leaves no partial capital behind.
        if (upper && append_all(out, one.toUpper()))
            continue;
        // Reached when upper is off or the capital has no byte. "µ" is such a case: its capital is
        // the Greek U+039C, so the small letter's own byte 0xB5 is written.
        if (const unsigned char b = cp1252_byte(cp)) {
            out += static_cast<char>(b);
            continue;
        }
        // Tested after the code page, so the soft hyphen U+00AD, a format character that has a
        // byte, is written and not dropped. Spacing marks are not in this list and end as "?".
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
        // The first character is taken without a test, so the loop moves on even when the cell is
        // narrower than one character. With 6 pt characters and a 20 pt cell, eight letters break
        // into 3, 3 and 2.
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
    // Each paragraph starts with an empty line and closes its own at the end. One without words
    // adds nothing, so two breaks in a row leave no blank line between them.
    for (const QByteArray& paragraph : text.split('\n')) {
        QByteArray line;
        double line_width = 0;
        for (const QByteArray& word : paragraph.split(' ')) {
            // split yields an empty piece for each extra, leading or trailing space; skipping them
            // makes a run of spaces count as one.
            if (word.isEmpty())
                continue;
            const double word_width = widths.width(word, size);
            // An exact fit is accepted. In a 50 pt cell, a 20 pt line with a 3 pt space takes a 27
            // pt word but sends a 28 pt one to the next line.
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
            // The word is not empty, so break_word has added at least one piece and back() is
            // valid. That piece leaves the finished lines and becomes the open one.
            line = lines.back();
            lines.pop_back();
            line_width = widths.width(line, size);
        }
        if (!line.isEmpty())
            lines.push_back(line);
    }
    return lines;
}

// ---------------------------------------------------------------- texts beyond the code page

namespace {

// How a character bears on the route: only shaping and other take a text beyond the standard font.
// The remaining kinds are handled the same way whichever route is chosen, apart from marks, which
// the shaper may draw.
enum class Kind
{
    text, // the standard font draws it: today's character (its capital when the code page has it)
    line_break,
    control, // always the stand-in
    mark, // a combining mark or format character the standard font drops
    shaping, // a letter of a script that needs shaping
    other, // a character the standard font lacks
};

// One character as written, with a surrogate pair joined in code. chars may be longer than one
// character, as with "SS" for "ß", so code is what remains to fall back on when the capital cannot
// be drawn.
struct Item
{
    Kind kind;
    char32_t code; // as written
    QString chars; // as drawn: today's choice for text, the capital form for the others
};

// The characters of a text in the order written, sorted as to_pdf_text sorts them.
std::vector<Item> card_items(const QString& text, bool upper, bool keep_line_breaks)
{
    const QString composed = text.normalized(QString::NormalizationForm_C);
    std::vector<Item> items;
    items.reserve(static_cast<size_t>(composed.size()));
    const qsizetype n = composed.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = composed[i].unicode();
        if (unit == u'\r' || unit == u'\n') {
            if (unit == u'\r' && i + 1 < n && composed[i + 1] == u'\n')
                ++i;
            // The kind is the same whether breaks are kept or not; chars alone carries the choice,
            // and face_text reads it from there.
            items.push_back({ Kind::line_break, U'\n',
                keep_line_breaks ? QStringLiteral("\n") : QStringLiteral(" ") });
            continue;
        }
        if (unit == u'\t') {
            items.push_back({ Kind::text, U' ', QStringLiteral(" ") });
            continue;
        }
        char32_t cp = unit;
        QString one(composed[i]);
        if (QChar::isHighSurrogate(unit) && i + 1 < n && composed[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(unit, composed[i + 1].unicode());
            one += composed[++i];
        }
        // Only the success of append_all counts here; the bytes themselves are thrown away.
        QByteArray probe;
        const QString capital = upper ? one.toUpper() : one;
        if (upper && append_all(probe, capital)) {
            items.push_back({ Kind::text, cp, capital });
            continue;
        }
        if (cp1252_byte(cp)) {
            items.push_back({ Kind::text, cp, one });
            continue;
        }
        // Marks are sorted out before needs_shaping is asked, so a non-spacing vowel sign alone
        // does not route a text to the shaper. Controls and lone surrogates are likewise caught
        // before they could count as letters the standard font lacks.
        const QChar::Category category = QChar::category(cp);
        Kind kind = Kind::other;
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing
            || category == QChar::Other_Format)
            kind = Kind::mark;
        else if (category == QChar::Other_Control || category == QChar::Other_Surrogate)
            kind = Kind::control;
        else if (needs_shaping(cp))
            kind = Kind::shaping;
        // A mark keeps its written form because it is drawn or dropped as it stands, never
        // capitalised.
        items.push_back({ kind, cp, kind == Kind::mark ? one : capital });
    }
    return items;
}

// Whether `draws` takes every character of s.
template <class Draws> bool draws_all(const QString& s, Draws draws)
{
    // An empty string must count as not drawn, since all_of alone would answer true for it.
    const QList<uint> codes = s.toUcs4();
    return !codes.isEmpty()
        && std::all_of(codes.begin(), codes.end(), [&](uint c) { return draws(char32_t(c)); });
}

// Builds the shaper's text. Code page characters and breaks pass without asking can_shape; a mark
// the shaper lacks vanishes, while a letter it lacks leaves a "?".
QString shaped_string(const std::vector<Item>& items, const ShapeCheck& can_shape)
{
    QString shaped;
    for (const Item& item : items) {
        switch (item.kind) {
        case Kind::text:
        case Kind::line_break:
            shaped += item.chars;
            break;
        case Kind::control:
            shaped += u'?';
            break;
        case Kind::mark:
            if (can_shape(item.code))
                shaped += item.chars;
            break;
        case Kind::shaping:
        case Kind::other:
            // The capital is used only when every character of it can be drawn; otherwise the
            // letter as written is tried, and "?" comes last.
            if (draws_all(item.chars, can_shape))
                shaped += item.chars;
            else if (can_shape(item.code))
                shaped += QString::fromUcs4(&item.code, 1);
            else
                shaped += u'?';
            break;
        }
    }
    return shaped;
}

// The embedded form of a text; nothing when the faces draw no character beyond the code page.
std::optional<FaceText> face_text(const std::vector<Item>& items, const CardFaces& faces)
{
    const int question = faces.face_for(U'?');
    const int blank = faces.face_for(U' ');
    if (question < 0 || blank < 0)
        return std::nullopt;
    FaceText out;
    out.reserve(items.size());
    // The advance is stored with the character, so measuring and wrapping later need no access to
    // the faces.
    auto add = [&](char32_t c, int face) {
        out.push_back({ static_cast<char16_t>(c), static_cast<std::int16_t>(face),
            static_cast<std::uint16_t>(faces.face(face).width(c)) });
    };
    // Covers code page characters too: one that no face has becomes "?" in the question mark's own
    // face.
    auto add_all = [&](const QString& s) {
        for (const uint c : s.toUcs4()) {
            const int face = faces.face_for(c);
            add(face < 0 ? U'?' : char32_t(c), face < 0 ? question : face);
        }
    };
    auto has_face = [&](char32_t c) { return faces.face_for(c) >= 0; };
    // Set once a face draws a character the standard font lacks. If that never happens, embedding
    // would gain nothing and the result is dropped.
    bool beyond = false;
    for (const Item& item : items) {
        switch (item.kind) {
        case Kind::line_break:
            // A kept break has no width and is only a marker for wrap_face_text to split at; the
            // blank's face merely gives it a valid index.
            if (item.chars == u'\n')
                out.push_back({ u'\n', static_cast<std::int16_t>(blank), 0 });
            else
                add(U' ', blank);
            break;
        case Kind::text:
            add_all(item.chars);
            break;
        // Letters that need shaping become "?" even if a face has them, because this route places
        // characters side by side without shaping.
        case Kind::control:
        case Kind::shaping:
            add(U'?', question);
            break;
        case Kind::mark:
            break;
        case Kind::other:
            if (draws_all(item.chars, has_face)) {
                add_all(item.chars);
                beyond = true;
            } else if (has_face(item.code)) {
                add(item.code, faces.face_for(item.code));
                beyond = true;
            } else {
                add(U'?', question);
            }
            break;
        }
    }
    if (!beyond)
        return std::nullopt;
    return out;
}

} // namespace

// Works like FontWidths::width, but reads each advance from the character itself, so a text may
// mix faces. Kept line breaks add 0.
double face_text_width(const FaceText& text, double size)
{
    long units = 0;
    for (const FaceChar& c : text)
        units += c.width;
    return static_cast<double>(units) * size / 1000.0;
}

QString face_text_string(const FaceText& text)
{
    QString s;
    s.reserve(static_cast<qsizetype>(text.size()));
    for (const FaceChar& c : text)
        s += QChar(c.code);
    return s;
}

bool beyond_code_page(const QString& text, bool upper)
{
    // The line break setting has no effect on the answer, as a break has the same kind either way.
    const std::vector<Item> items = card_items(text, upper, false);
    return std::any_of(items.begin(), items.end(),
        [](const Item& item) { return item.kind == Kind::shaping || item.kind == Kind::other; });
}

CardText route_card_text(const QString& text, bool upper, bool keep_line_breaks,
    const CardFaces& faces, const ShapeCheck& can_shape)
{
    // One route serves the whole text, and shaping is tried first. A title with both Arabic and
    // "Ł" goes entirely to the shaper if it draws one of the Arabic letters; without a shaper, "Ł"
    // can still be embedded while the Arabic turns to "?".
    CardText out;
    out.standard = to_pdf_text(text, upper, keep_line_breaks);
    const std::vector<Item> items = card_items(text, upper, keep_line_breaks);
    const bool beyond = std::any_of(items.begin(), items.end(),
        [](const Item& item) { return item.kind == Kind::shaping || item.kind == Kind::other; });
    if (!beyond)
        return out;
    // The check for an empty can_shape must come first, since calling an empty std::function
    // throws. One drawable letter that needs shaping is enough.
    const bool shaping = can_shape
        && std::any_of(items.begin(), items.end(),
            [&](const Item& item) { return item.kind == Kind::shaping && can_shape(item.code); });
    if (shaping) {
        out.route = CardTextRoute::shaped;
        out.shaped = shaped_string(items, can_shape);
        return out;
    }
    // With no embedded form the route keeps its default, standard, whose text is already filled
    // in.
    if (std::optional<FaceText> embedded = face_text(items, faces)) {
        out.route = CardTextRoute::embedded;
        out.embedded = std::move(*embedded);
        // Needs no test for a negative face: face_text returns a value only when the blank has
        // one.
        const int blank = faces.face_for(U' ');
        out.space = { u' ', static_cast<std::int16_t>(blank),
            static_cast<std::uint16_t>(faces.face(blank).width(U' ')) };
    }
    return out;
}

namespace {

// The greedy filling of wrap_cell_title for any kind of text: words in reading order, a word too
// wide for any line broken by `cut` into pieces whose last one may take the words after it.
template <class Text, class Measure, class Join, class Cut>
void fill_lines(const std::vector<Text>& words, double space, double wrap_width,
    const Measure& measure, const Join& join, const Cut& cut, std::vector<Text>& lines)
{
    // Takes the words of a single paragraph, so callers run it once for each. open says whether
    // line holds words not yet added to lines.
    Text line;
    bool open = false;
    double line_width = 0;
    for (const Text& word : words) {
        const double word_width = measure(word);
        if (open && line_width + space + word_width <= wrap_width) {
            line = join(line, word);
            line_width += space + word_width;
            continue;
        }
        if (open)
            lines.push_back(line);
        if (word_width <= wrap_width) {
            line = word;
            line_width = word_width;
            open = true;
            continue;
        }
        // cut must add at least one piece for a word, or back() below would have nothing valid to
        // return. Both wrappers see to that.
        cut(word, lines);
        line = lines.back();
        lines.pop_back();
        line_width = measure(line);
        open = true;
    }
    if (open)
        lines.push_back(line);
}

} // namespace

std::vector<FaceText> wrap_face_text(
    const FaceText& text, FaceChar space, double size, double wrap_width)
{
    std::vector<FaceText> lines;
    auto measure = [&](const FaceText& t) { return face_text_width(t, size); };
    // The line is taken by value and returned extended, which leaves the caller's line untouched
    // until the result is assigned back.
    auto join = [&](FaceText line, const FaceText& word) {
        line.push_back(space);
        line.insert(line.end(), word.begin(), word.end());
        return line;
    };
    // Character by character, each piece at least one character, as break_word does.
    auto cut = [&](const FaceText& word, std::vector<FaceText>& out) {
        // The first character goes in untested, so start grows on each pass and a non-empty word
        // yields at least one piece.
        size_t start = 0;
        while (start < word.size()) {
            size_t end = start + 1;
            double used = word[start].width * size / 1000.0;
            while (end < word.size()) {
                const double next = word[end].width * size / 1000.0;
                if (used + next > wrap_width)
                    break;
                used += next;
                ++end;
            }
            out.emplace_back(word.begin() + static_cast<std::ptrdiff_t>(start),
                word.begin() + static_cast<std::ptrdiff_t>(end));
            start = end;
        }
    };
    std::vector<FaceText> words;
    FaceText word;
    // Fills lines from the words gathered so far, then empties the list so that the next paragraph
    // cannot repeat them.
    auto end_paragraph = [&] {
        fill_lines(words, face_text_width({ space }, size), wrap_width, measure, join, cut, lines);
        words.clear();
    };
    for (const FaceChar& c : text) {
        if (c.code == u' ' || c.code == u'\n') {
            if (!word.empty())
                words.push_back(std::move(word));
            // A moved-from vector has no guaranteed content; clearing it makes the next word start
            // empty.
            word.clear();
            if (c.code == u'\n')
                end_paragraph();
            continue;
        }
        word.push_back(c);
    }
    if (!word.empty())
        words.push_back(std::move(word));
    // The last paragraph has no line break to end it. If it holds no words, this adds no line.
    end_paragraph();
    return lines;
}

std::vector<QString> wrap_shaped_text(
    const QString& text, const ShapedMeasure& measure, double wrap_width)
{
    std::vector<QString> lines;
    auto join
        = [](const QString& line, const QString& word) -> QString { return line + u' ' + word; };
    auto cut = [&](const QString& word, std::vector<QString>& out) {
        std::vector<QString> pieces = measure.cut(word, wrap_width);
        // Should the measure return no pieces, the whole word stands as one, even if wider than
        // the cell, because fill_lines takes the last piece back out.
        if (pieces.empty())
            pieces.push_back(word);
        out.insert(out.end(), pieces.begin(), pieces.end());
    };
    // A line's width is the sum of its separately measured words and spaces; the joined line is
    // not measured again.
    const double space = measure.width(QStringLiteral(" "));
    for (const QString& paragraph : text.split(u'\n')) {
        const QStringList split = paragraph.split(u' ', Qt::SkipEmptyParts);
        const std::vector<QString> words(split.begin(), split.end());
        fill_lines(words, space, wrap_width, measure.width, join, cut, lines);
    }
    return lines;
}

QByteArray unicode_cmap(std::vector<char16_t> codes)
{
    // Order is needed twice: unique removes only neighbouring repeats, and the merging below
    // compares each code with the last range alone.
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    // A range may only vary in its last byte, and a block holds at most 100 ranges.
    std::vector<std::pair<char16_t, char16_t>> ranges;
    for (const char16_t code : codes) {
        // 0x41, 0x42 and 0x43 become one range, while 0xFF and 0x100 stay apart because the last
        // byte of 0x100 is 0. The sum is computed as an int, so it does not wrap after 0xFFFF.
        if (!ranges.empty() && ranges.back().second + 1 == code && (code & 0xFF) != 0)
            ranges.back().second = code;
        else
            ranges.emplace_back(code, code);
    }
    // Pads to the four digits of a two-byte code: 0x41 gives "0041".
    auto hex = [](char16_t code) {
        return QByteArray::number(static_cast<uint>(code), 16).toUpper().rightJustified(4, '0');
    };
    QByteArray out = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                     "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // Each block states its own number of ranges: 250 ranges are written as blocks of 100, 100 and
    // 50. With no codes there is no block, only the frame around them.
    for (size_t start = 0; start < ranges.size(); start += 100) {
        const size_t end = std::min(ranges.size(), start + 100);
        out += QByteArray::number(static_cast<qulonglong>(end - start)) + " beginbfrange\n";
        for (size_t i = start; i < end; ++i) {
            const QByteArray first = hex(ranges[i].first);
            // The third value is the character for the first code, and readers count up from it
            // through the range. Repeating first therefore maps each code to itself.
            out += '<' + first + "> <" + hex(ranges[i].second) + "> <" + first + ">\n";
        }
        out += "endbfrange\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

} // namespace tunelot
