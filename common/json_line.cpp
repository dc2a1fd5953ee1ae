/*
 * Writes text as quoted ASCII JSON strings and reads such strings back. On the way out, UTF-16
 * units become plain characters or escapes; on the way in, escapes become UTF-8 bytes that are
 * decoded together with the unescaped ones. Both directions turn a lone surrogate half into
 * U+FFFD, and escaped_character decides what is a pair for single strings and whole texts alike.
 * The scans of a whole text rely on string_end to find where a string stops. Nothing is kept
 * between calls.
 */
#include "common/json_line.h"

#include <QByteArrayView>
#include <QChar>
#include <QStringDecoder>
#include <algorithm>

namespace tunelot::json_line {

namespace {

void append_u_escape(std::string& out, char16_t unit)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += "\\u";
    out += hex[(unit >> 12) & 0xF];
    out += hex[(unit >> 8) & 0xF];
    out += hex[(unit >> 4) & 0xF];
    out += hex[unit & 0xF];
}

// The value's size picks one to four bytes: U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3
// A9. A surrogate must not be passed, as its three bytes would not be valid UTF-8;
// escaped_character returns none.
void append_utf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The character a \u escape at text[at] stands for, with the escape of its low half when it is
// the high half of a pair; a lone half is U+FFFD. *length is the escape's (or pair's) length.
char32_t escaped_character(std::string_view text, size_t at, size_t* length)
{
    // Dereferenced without a test: the caller must already know that a complete escape begins
    // here.
    const char16_t unit = *u_escape_at(text, at);
    *length = 6;
    if (QChar::isHighSurrogate(unit)) {
        // The low half must follow directly. Otherwise the length stays 6, so the caller goes on
        // to read whatever follows as a character of its own.
        const std::optional<char16_t> low = u_escape_at(text, at + 6);
        if (low && QChar::isLowSurrogate(*low)) {
            *length = 12;
            return QChar::surrogateToUcs4(unit, *low);
        }
    }
    return QChar::isSurrogate(unit) ? char32_t(0xFFFD) : char32_t(unit);
}

char simple_escape(char e)
{
    switch (e) {
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    default: // '"', '\\', '/'
        return e;
    }
}

} // namespace

std::optional<char16_t> u_escape_at(std::string_view text, size_t at)
{
    // The length test comes first, as it keeps the indexing here and in the loop inside the text.
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
        return std::nullopt;
    int unit = 0;
    for (size_t i = at + 2; i < at + 6; ++i) {
        const int digit = hex_digit(text[i]);
        if (digit < 0)
            return std::nullopt;
        unit = unit * 16 + digit;
    }
    return static_cast<char16_t>(unit);
}

// Skipping the character after a backslash keeps an escaped quote from ending the string: for
// "a\"b" with at = 0, the quote at 3 is passed over and the result is 6.
size_t string_end(std::string_view text, size_t at)
{
    for (size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i; // the escaped character, whatever it is
        else if (text[i] == '"')
            return i + 1;
    }
    return std::string_view::npos;
}

std::optional<QString> decode_string(std::string_view raw)
{
    // Pure ASCII without escapes reads the same in Latin-1 and UTF-8, so it needs neither the
    // buffer nor the decoder.
    if (std::all_of(raw.begin(), raw.end(),
            [](char c) { return c != '\\' && static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()));
    std::string utf8;
    // Enough for the whole result: an escape never grows, six characters giving at most three
    // bytes and a pair's twelve giving four.
    utf8.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            utf8 += raw[i];
        } else if (raw[i + 1] == 'u') {
            size_t length = 0;
            append_utf8(utf8, escaped_character(raw, i, &length));
            // One less than the length, because the loop's own ++i takes the last step.
            i += length - 1;
        } else {
            utf8 += simple_escape(raw[++i]);
        }
    }
    // Stateless: a sequence cut off at the string's end is an error, not left pending. A
    // leading U+FEFF is the string's own first character.
    QStringDecoder decoder(QStringDecoder::Utf8,
        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString utf8_text(std::string_view bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // Unlike decode_string, this does not ask for hasError: malformed bytes still give a text.
    return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

QString lone_halves_replaced(QString text)
{
    // Valid text returns before the non-const indexing below, which would detach a shared string.
    if (QStringView(text).isValidUtf16())
        return text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            text[i] = QChar(QChar::ReplacementCharacter);
    }
    return text;
}

std::optional<std::string> lone_surrogates_replaced(std::string_view text)
{
    // Surrogates are D800 to DFFF, so their escapes begin with the digit d or D. Without one the
    // text needs no scan and no copy.
    if (text.find("\\ud") == std::string_view::npos && text.find("\\uD") == std::string_view::npos)
        return std::nullopt;
    std::string fixed;
    for (size_t i = text.find('"'); i < text.size(); i = text.find('"', i)) {
        // An unclosed string gives npos, which is cut to the text's end so that its escapes are
        // still handled.
        const size_t end = std::min(string_end(text, i), text.size());
        for (size_t k = i + 1; k < end; ++k) {
            if (text[k] != '\\')
                continue;
            if (!u_escape_at(text, k)) {
                ++k; // the escaped character, whatever it is
                continue;
            }
            size_t length = 0;
            if (escaped_character(text, k, &length) == 0xFFFD && length == 6
                && QChar::isSurrogate(*u_escape_at(text, k))) {
                // The copy is made at the first replacement. The text holds at least this escape,
                // so an empty copy means that nothing has been replaced yet.
                if (fixed.empty())
                    fixed.assign(text);
                // Four digits replace four, so positions found in text stay right in the copy.
                fixed.replace(k + 2, 4, "fffd");
            }
            k += length - 1;
        }
        i = end;
    }
    if (fixed.empty())
        return std::nullopt;
    return fixed;
}

void append_string(std::string& out, QStringView s)
{
    out += '"';
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        switch (c) {
        case u'"':
            out += "\\\"";
            continue;
        case u'\\':
            out += "\\\\";
            continue;
        case u'\b':
            out += "\\b";
            continue;
        case u'\f':
            out += "\\f";
            continue;
        case u'\n':
            out += "\\n";
            continue;
        case u'\r':
            out += "\\r";
            continue;
        case u'\t':
            out += "\\t";
            continue;
        default:
            break;
        }
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (QChar::isHighSurrogate(c) && i + 1 < n
            && QChar::isLowSurrogate(s[i + 1].unicode())) {
            append_u_escape(out, c);
            append_u_escape(out, s[++i].unicode());
        } else if (QChar::isSurrogate(c)) {
            append_u_escape(out, 0xFFFD);
        } else {
            append_u_escape(out, c);
        }
    }
    out += '"';
}

std::string quoted(QStringView s)
{
    std::string out;
    // The two extra are the quotes; this is exact for plain ASCII, and escapes make the string
    // grow further.
    out.reserve(static_cast<size_t>(s.size()) + 2);
    append_string(out, s);
    return out;
}

bool nests_deeper_than(std::string_view text, int max_depth)
{
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            const size_t end = string_end(text, i);
            if (end == std::string_view::npos)
                return false; // unclosed: the parser refuses it
            // Lands on the closing quote, so the loop continues just after it and brackets inside
            // the string are not counted.
            i = end - 1;
        } else if ((c == '[' || c == '{') && ++depth > max_depth) {
            return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    // Reaching max_depth exactly is allowed: with a limit of 1, "[]" ends here, while the second
    // bracket of "[[" returns true above.
    return false;
}

} // namespace tunelot::json_line
