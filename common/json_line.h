// The one-line JSON form both stored files use: ", " and ": " separators, printable ASCII only,
// \uXXXX (lower-case hex, UTF-16 surrogate pairs) for everything else.
#pragma once

#include <QString>
#include <QStringView>
#include <string>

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

} // namespace tunelot::json_line
