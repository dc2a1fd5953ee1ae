// Titles in the PDF font's code page, and wrapped into cells by its standard widths; titles
// beyond it routed to the faces or the shaper, and wrapped by the same rules.
#include "cards/card_fonts.h"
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
        // Passed on in this order. With keep_breaks false a CR LF pair becomes a single space, as
        // "a\nb\r\nc" turning into "a b c" shows; with it true, CR LF and a bare CR both come out
        // as one LF.
        bool upper, keep_breaks;
        // One Windows-1252 byte per character, not UTF-8: é in capitals is the single byte C9.
        QByteArray bytes;
    };
    // A hex escape swallows every hex digit after it, so the control character row splits its
    // literal before b and c; joined up, "\x01b" would be one different character.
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

// Widths are in thousandths of the font size and are looked up by Windows-1252 byte, not by
// Unicode code point.
TEST(PdfText, StandardWidthsOfHelveticaBold)
{
    const FontWidths& widths = helvetica_bold_widths();
    EXPECT_EQ(widths.per_byte[' '], 278);
    EXPECT_EQ(widths.per_byte['A'], 722);
    EXPECT_EQ(widths.per_byte['W'], 944);
    EXPECT_EQ(widths.per_byte['?'], 611);
    // The index is written as a number because a plain char holding this byte is negative where
    // char is signed.
    EXPECT_EQ(widths.per_byte[0xC9], 667); // É
    // At 11 pt the two letters take 1666 * 11 / 1000 = 18.326 pt; the tolerance only absorbs
    // floating-point rounding.
    EXPECT_NEAR(widths.width(QByteArray("AW"), 11), (722 + 944) * 11 / 1000.0, 1e-9);
}

TEST(PdfText, WrapsCellTitlesAtTheWrapWidth)
{
    const FontWidths& widths = helvetica_bold_widths();
    // In points, like the results of width(). Ten W come to 103.84 pt and eleven to 114.22 pt, so
    // the limit falls between them.
    const double wrap = 104.4;
    // At 11 pt a W is 10.384 pt: ten fit in a line, eleven do not.
    const QByteArray ten_w(10, 'W');
    struct Case
    {
        const char* what;
        QByteArray text;
        // Blank lines never appear here: empty or blank text gives an empty list, and the doubled
        // line feed in "A\nB\n\nC" adds nothing.
        std::vector<QByteArray> lines;
    };
    // The space between words counts towards the width. Two words of five W would fit without it
    // at 103.84 pt, but its 3.06 pt makes 106.90, so the second word moves down and shares its
    // line with WW at 75.75 pt.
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
        // Checked apart from the expected lists, so a row whose list was written wrongly still
        // cannot let an overlong line pass.
        for (const QByteArray& line : lines)
            EXPECT_LE(widths.width(line, 11), wrap) << c.what;
    }
    // A cell narrower than one character still makes progress, a character a line.
    EXPECT_EQ(wrap_cell_title("WW", widths, 11, 1), (std::vector<QByteArray> { "W", "W" }));
}

namespace {

// The text a route draws, as one string: the standard bytes read as Windows-1252, the face
// characters, or the shaped text.
QString drawn(const CardText& t)
{
    switch (t.route) {
    case CardTextRoute::embedded:
        return face_text_string(t.embedded);
    case CardTextRoute::shaped:
        return t.shaped;
    case CardTextRoute::standard:
        break;
    }
    // Bytes 0x80 to 0x9F would come out as control characters here, so a row on the standard route
    // that shows € or a curly quote would fail although the conversion was right.
    return QString::fromLatin1(t.standard); // the cases below keep to Latin-1's part of it
}

} // namespace

TEST(CardTextRoutes, EachTextTakesTheRouteItsLettersNeed)
{
    const std::shared_ptr<const CardFaces> faces = CardFaces::installed();
    ASSERT_GE(faces->size(), 2) << "run tools/install_deps.sh";
    const int cjk = faces->face_for(U'東');
    // face_for gives -1 when no face has the character, and 0 is the first, Latin face; the checks
    // on the mixed text need Han to come from a later one.
    ASSERT_GT(cjk, 0);
    // A shaper that draws Hebrew and everything the faces draw, but no emoji.
    const ShapeCheck shaper
        = [&](char32_t c) { return (c >= 0x0590 && c <= 0x05FF) || faces->face_for(c) >= 0; };
    struct Case
    {
        const char* what;
        const char* text;
        // When false, an empty ShapeCheck is passed, and Hebrew then falls back to one '?' per
        // letter.
        bool with_shaper;
        CardTextRoute route;
        const char* shows;
    };
    using R = CardTextRoute;
    // One route serves the whole text. An emoji alone does not leave the standard route, a letter
    // such as Ł moves everything to the faces, and Hebrew with a shaper takes its Japanese and
    // Latin neighbours along. Whatever the chosen route cannot draw becomes '?' within it.
    const Case cases[] = {
        { "Windows-1252", "Don't stop", true, R::standard, "DON'T STOP" },
        { "a capital the code page lacks keeps the letter", "µ and é", true, R::standard,
            "µ AND É" },
        { "emoji alone keep today's stand-in", "Party 🎉🎈", true, R::standard, "PARTY ??" },
        { "control characters", "a\x01z", true, R::standard, "A?Z" },
        { "a combining mark that does not compose is dropped", "e\u0301\u0302", true, R::standard,
            "É" },
        { "Polish", "Łódź", true, R::embedded, "ŁÓDŹ" },
        { "Turkish dotless i", "Ağrı Dağı", true, R::embedded, "AĞRI DAĞI" },
        { "Greek", "Ελλάδα", true, R::embedded, "ΕΛΛΆΔΑ" },
        { "Russian", "Кино", true, R::embedded, "КИНО" },
        { "Japanese", "東京タワー", true, R::embedded, "東京タワー" },
        { "Korean", "사랑해", true, R::embedded, "사랑해" },
        { "mixed, an emoji among them", "Łódź 東京 🎉", true, R::embedded, "ŁÓDŹ 東京 ?" },
        { "sharp s", "Straße Łódź", true, R::embedded, "STRASSE ŁÓDŹ" },
        { "line breaks kept", "Łódź\r\nline", true, R::embedded, "ŁÓDŹ\nLINE" },
        { "Hebrew shaped", "שלום עולם", true, R::shaped, "שלום עולם" },
        { "Hebrew without a shaper: never unshaped letters", "שלום", false, R::standard, "????" },
        { "Hebrew without a shaper beside Polish", "Łódź שלום", false, R::embedded, "ŁÓDŹ ????" },
        { "what the shaper cannot draw", "שלום 🎉 東京 a\x02", true, R::shaped, "שלום ? 東京 A?" },
    };
    for (const Case& c : cases) {
        const CardText t = route_card_text(
            QString::fromUtf8(c.text), true, true, *faces, c.with_shaper ? shaper : ShapeCheck {});
        EXPECT_EQ(t.route, c.route) << c.what;
        EXPECT_EQ(drawn(t), QString::fromUtf8(c.shows)) << c.what;
        // The standard form is always today's conversion: the stand-in of the other routes.
        EXPECT_EQ(t.standard, to_pdf_text(QString::fromUtf8(c.text), true, true)) << c.what;
        for (const FaceChar& ch : t.embedded) {
            // A kept line break is an element of the face text too, but no glyph is drawn for it,
            // so it has no face or width to compare.
            if (ch.code == u'\n')
                continue;
            const int face = faces->face_for(ch.code);
            EXPECT_EQ(ch.face, face) << c.what; // the first face that has it
            EXPECT_EQ(ch.width, faces->face(face).width(ch.code)) << c.what;
        }
    }
    // Han, Kana and Hangul come from the CJK face, the Latin letters around them from the first.
    const CardText mixed
        = route_card_text(QString::fromUtf8("Ok 東京"), true, false, *faces, ShapeCheck {});
    // The five are O, K, the space, 東 and 京, which makes 3 the first Han index. The assertion
    // stops the test before a shorter text is indexed.
    ASSERT_EQ(mixed.embedded.size(), 5u);
    EXPECT_EQ(mixed.embedded[0].face, 0);
    EXPECT_EQ(mixed.embedded[3].face, cjk);
    // Only a text with letters beyond the code page makes the sheet look for faces.
    EXPECT_FALSE(beyond_code_page(QString::fromUtf8("Don't Stop – Café"), true));
    EXPECT_FALSE(beyond_code_page(QString::fromUtf8("Bıçak"), true)); // dotless i: capital I
    // Without capitals ı stays as it is, and the code page has no dotless i.
    EXPECT_TRUE(beyond_code_page(QString::fromUtf8("Bıçak"), false));
    EXPECT_TRUE(beyond_code_page(QString::fromUtf8("Łódź"), true));
    // Without faces every text is drawn as before.
    const CardFaces none;
    const CardText plain = route_card_text(QString::fromUtf8("Łódź 東京"), true, false, none, {});
    EXPECT_EQ(plain.route, CardTextRoute::standard);
    // Ł and ź have no Windows-1252 form even as capitals, while Ó is D3 and D is ASCII. The
    // literal is split because D is itself a hex digit.
    EXPECT_EQ(plain.standard,
        QByteArray("?\xD3"
                   "D? ??"));
}

TEST(CardTextRoutes, FaceTextWrapsByTheRulesOfTheStandardFont)
{
    // Face text measured with the standard widths must break exactly where the standard font
    // breaks: one rule for every route.
    const FontWidths& widths = helvetica_bold_widths();
    // Goes through unsigned char so that a byte above 0x7F would neither become a negative index
    // nor a sign-extended code.
    auto as_face_text = [&](const QByteArray& bytes) {
        FaceText text;
        for (const char b : bytes)
            text.push_back({ static_cast<char16_t>(static_cast<unsigned char>(b)), 0,
                widths.per_byte[static_cast<unsigned char>(b)] });
        return text;
    };
    // The wrapper gets its space separately; with the standard width of 278, joined words measure
    // the same on both routes.
    const FaceChar space { u' ', 0, widths.per_byte[' '] };
    const QByteArray texts[] = { "", "   \n  ", "HELLO", "  ABC    DEF  ", "WWWWW WWWWW WW",
        QByteArray(10, 'W'), QByteArray(25, 'W'), "AB " + QByteArray(25, 'W') + " CD", "A\nB\n\nC",
        "DON'T STOP BELIEVIN' (LIVE)", "I WANNA DANCE WITH SOMEBODY (WHO LOVES ME)" };
    // The cell stays 104.4 pt wide, so each size breaks elsewhere: 13 W fit at 8 pt, ten at 11 pt
    // and six at 16 pt.
    for (const double size : { 8.0, 11.0, 16.0 }) {
        for (const QByteArray& text : texts) {
            // The standard wrapper supplies the expected lines, so a change to its rules fails
            // here until the face wrapper follows.
            std::vector<QByteArray> expected = wrap_cell_title(text, widths, size, 104.4);
            std::vector<QByteArray> got;
            for (const FaceText& line : wrap_face_text(as_face_text(text), space, size, 104.4))
                got.push_back(face_text_string(line).toLatin1());
            EXPECT_EQ(got, expected) << text.constData() << " at " << size;
        }
    }
}

TEST(CardTextRoutes, ShapedTextWrapsByTheSameRules)
{
    // Every character 10 pt wide; cut pieces of at most the characters that fit.
    const ShapedMeasure measure {
        [](const QString& t) { return 10.0 * t.size(); },
        [](const QString& word, double wrap) {
            std::vector<QString> pieces;
            // At least one character per piece: with a wrap below 10 the step would otherwise be
            // zero and the loop would never end. The 10 must match the width function above.
            const qsizetype fit = std::max<qsizetype>(1, static_cast<qsizetype>(wrap / 10));
            for (qsizetype i = 0; i < word.size(); i += fit)
                pieces.push_back(word.mid(i, fit));
            return pieces;
        },
    };
    struct Case
    {
        QString text;
        std::vector<QString> lines;
    };
    // At 100 pt a line holds ten characters. "abc defg" takes 80 and " hij" would make 120, so hij
    // moves down. The 23-letter word is cut into 10, 10 and 3, and its last piece still has room
    // for xy.
    const Case cases[] = {
        { "", {} },
        { "  \n ", {} },
        { "abc def", { "abc def" } },
        { "abc  defg hij", { "abc defg", "hij" } },
        { "abcdefghijklmnopqrstuvw xy", { "abcdefghij", "klmnopqrst", "uvw xy" } },
        { "ab\ncd", { "ab", "cd" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(wrap_shaped_text(c.text, measure, 100), c.lines) << c.text.toStdString();
}
