// Titles in the PDF font's code page, and wrapped into cells by its standard widths.
#include "cards/card_pdf.h"
#include "cards/pdf_text.h"

#include <gtest/gtest.h>

using namespace tunelot;

TEST(PdfText, ConvertsToWindows1252WithAVisibleStandIn)
{
    struct Case
    {
        const char* what;
        QString text;
        bool upper, keep_breaks;
        QByteArray bytes;
    };
    const Case cases[] = {
        { "ASCII upper-cased", "Don't stop me now!", true, true, "DON'T STOP ME NOW!" },
        { "kept as is", "Don't", false, true, "Don't" },
        { "Latin-1 letters", QString::fromUtf8("caf\u00e9 \u00fc\u00f1"), true, true,
            "CAF\xC9 \xDC\xD1" },
        { "the 0x80-0x9F table", QString::fromUtf8("\u20ac \u2014 \u201cq\u201d \u2122 \u0153"),
            true, true, "\x80 \x97 \x93Q\x94 \x99 \x8C" },
        { "capital found in the table", QString::fromUtf8("\u00ff \u0161 \u017e"), true, true,
            "\x9F \x8A \x8E" },
        { "sharp s in capitals", QString::fromUtf8("stra\u00dfe"), true, true, "STRASSE" },
        { "no capital in the code page: the letter stays", QString::fromUtf8("\u00b5"), true, true,
            "\xB5" },
        { "accent typed as a combining mark", QString::fromUtf8("e\u0301"), true, true, "\xC9" },
        { "emoji: one stand-in per character", QString::fromUtf8("a\U0001F600b"), true, true,
            "A?B" },
        { "emoji with a variation selector and joiner",
            QString::fromUtf8("\u2764\ufe0f \U0001F468\u200d\U0001F469"), false, true, "? ??" },
        { "CJK", QString::fromUtf8("\u4e2d\u6587 hit"), true, true, "?? HIT" },
        { "control characters",
            QString::fromUtf8("a\x01"
                              "b\x7f"
                              "c\u0085d"),
            false, true, "a?b?c?d" },
        { "tabs become spaces", "a\tb", false, true, "a b" },
        { "line breaks kept", "a\nb\r\nc\rd", false, true, "a\nb\nc\nd" },
        { "line breaks as spaces", "a\nb\r\nc", false, false, "a b c" },
        { "lone surrogate", QString(QChar(0xD800)) + u'x', false, true, "?x" },
        { "empty", "", true, true, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(to_pdf_text(c.text, c.upper, c.keep_breaks), c.bytes) << c.what;
}

TEST(PdfText, StandardWidthsOfHelveticaBold)
{
    const FontWidths& widths = helvetica_bold_widths();
    EXPECT_EQ(widths.per_byte[' '], 278);
    EXPECT_EQ(widths.per_byte['A'], 722);
    EXPECT_EQ(widths.per_byte['W'], 944);
    EXPECT_EQ(widths.per_byte['?'], 611);
    EXPECT_EQ(widths.per_byte[0xC9], 667); // É
    EXPECT_NEAR(widths.width(QByteArray("AW"), 11), (722 + 944) * 11 / 1000.0, 1e-9);
}

TEST(PdfText, WrapsCellTitlesAtTheWrapWidth)
{
    const FontWidths& widths = helvetica_bold_widths();
    const double wrap = 104.4;
    // At 11 pt a W is 10.384 pt: ten fit in a line, eleven do not.
    const QByteArray ten_w(10, 'W');
    struct Case
    {
        const char* what;
        QByteArray text;
        std::vector<QByteArray> lines;
    };
    const Case cases[] = {
        { "empty", "", {} },
        { "blank", "   \n  ", {} },
        { "one word", "HELLO", { "HELLO" } },
        { "words that fit share a line", "ABC DEF", { "ABC DEF" } },
        { "runs of spaces count as one", "  ABC    DEF  ", { "ABC DEF" } },
        { "broken at spaces", "WWWWW WWWWW WW", { "WWWWW", "WWWWW WW" } },
        { "exactly the wrap width still fits", ten_w, { ten_w } },
        { "a word wider than the cell is broken inside", QByteArray(25, 'W'),
            { ten_w, ten_w, "WWWWW" } },
        { "its last piece takes the words after it", "AB " + QByteArray(25, 'W') + " CD",
            { "AB", ten_w, ten_w, "WWWWW CD" } },
        { "line feeds start lines", "A\nB\n\nC", { "A", "B", "C" } },
        { "real title", "DON'T STOP BELIEVIN' (LIVE)", { "DON'T STOP", "BELIEVIN' (LIVE)" } },
    };
    for (const Case& c : cases) {
        const std::vector<QByteArray> lines = wrap_cell_title(c.text, widths, 11, wrap);
        EXPECT_EQ(lines, c.lines) << c.what;
        for (const QByteArray& line : lines)
            EXPECT_LE(widths.width(line, 11), wrap) << c.what;
    }
    // A cell narrower than one character still makes progress, a character a line.
    EXPECT_EQ(wrap_cell_title("WW", widths, 11, 1), (std::vector<QByteArray> { "W", "W" }));
}
