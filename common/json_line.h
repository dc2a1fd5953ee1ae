// The one-line JSON form both stored files use: ", " and ": " separators, printable ASCII only,
// \uXXXX (lower-case hex, UTF-16 surrogate pairs) for everything else.
#pragma once

#include <QString>
#include <QStringView>
#include <optional>
#include <string>
#include <string_view>

namespace tunelot::json_line {

// Appends s as a quoted JSON string. A lone surrogate (which no JSON reader accepts back) is
// written as U+FFFD so that a saved file always loads again.
void append_string(std::string& out, QStringView s);

// s as a quoted JSON string.
std::string quoted(QStringView s);

// The value of a hex digit of a \uXXXX escape; -1 for any other character.
constexpr int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// ---- Reading: one rule for every stored file ----
//
// A \u escape of half a UTF-16 surrogate pair without its other half (which some programs write
// for names they cannot decode) is no character; the stored files' readers take it as U+FFFD,
// the replacement character, as the writer above writes it, so that one such title never costs
// a whole file.

// The code unit of the \uXXXX escape that begins at text[at]; nothing when there is none.
std::optional<char16_t> u_escape_at(std::string_view text, size_t at);

// The position just past the closing quote of the string whose opening quote is at text[at];
// npos when the string is not closed.
size_t string_end(std::string_view text, size_t at);

// Whether arrays and objects nest more than max_depth deep anywhere in the text, strings skipped.
// The stored files nest two or three deep; a parser's value tree copied or taken apart member by
// member would run out of stack on a file of a hundred thousand brackets.
bool nests_deeper_than(std::string_view text, int max_depth);

// The text of a string's content as it stands between its quotes (its escapes complete, as a
// tokenizer has checked them), lone surrogate halves as U+FFFD; nothing when its bytes are not
// valid UTF-8.
std::optional<QString> decode_string(std::string_view raw);

// UTF-8 bytes as text, a leading U+FEFF kept as the character it is: in a stored name it is
// part of the name ("\ufeffRock" is not "Rock"), never a byte-order mark to drop. Malformed
// sequences become U+FFFD.
QString utf8_text(std::string_view bytes);

// The text with every lone surrogate half made U+FFFD (what the writer would store for it).
QString lone_halves_replaced(QString text);

// The whole text with every lone surrogate escape inside its strings made \ufffd, for readers
// that hand the text to a JSON parser; nothing when the text has none.
std::optional<std::string> lone_surrogates_replaced(std::string_view text);

} // namespace tunelot::json_line
