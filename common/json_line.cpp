#include "common/json_line.h"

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

} // namespace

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
    out.reserve(static_cast<size_t>(s.size()) + 2);
    append_string(out, s);
    return out;
}

} // namespace tunelot::json_line
