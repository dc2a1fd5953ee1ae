// The readable form of an imported title: control characters and line breaks made spaces, and
// a long title cut where a whole character ends.
#include "library/title_text.h"

#include <gtest/gtest.h>

using namespace tunelot;

namespace {

// Counts pieces, not UTF-16 units, so an emoji repeated n times gives a string of 2n units; a
// count of zero gives an empty string.
QString repeated(const QString& piece, qsizetype times)
{
    QString out;
    for (qsizetype i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace

// Each control character becomes its own space and runs are not merged, so \r\n leaves two. Spaces
// at the ends are then dropped, which is why a leading NUL vanishes and a title of nothing but
// control characters comes out empty.
TEST(ReadableTitle, ControlCharactersAndLineBreaksBecomeSpaces)
{
    const struct
    {
        QString title;
        QString readable;
    } cases[] = {
        { QStringLiteral("Line\nBreak"), QStringLiteral("Line Break") },
        { QStringLiteral("Carriage\r\nReturn"), QStringLiteral("Carriage  Return") },
        { QStringLiteral("\x1b[31mRed\x1b[0m"), QStringLiteral("[31mRed [0m") },
        { QStringLiteral("Tab\tStop\x7f"
                         "Del"),
            QStringLiteral("Tab Stop Del") },
        { QStringLiteral("Next\u0085Line\u009bC1"), QStringLiteral("Next Line C1") },
        { QStringLiteral("Line\u2028Para\u2029End"), QStringLiteral("Line Para End") },
        { QString(QChar(0)) + QStringLiteral("Zero"), QStringLiteral("Zero") },
        { QStringLiteral("\x01\x02\x03"), QString() },
        // Everything else stays: marks that shape letters and emoji, and other scripts.
        { QStringLiteral("\u0645\u0631\u062d\u0628\u0627 \u200d\U0001F469\u200d\U0001F467"),
            QStringLiteral("\u0645\u0631\u062d\u0628\u0627 \u200d\U0001F469\u200d\U0001F467") },
        { QStringLiteral("  01 - Intro  "), QStringLiteral("01 - Intro") },
    };
    for (const auto& c : cases)
        EXPECT_EQ(readable_title(c.title), c.readable) << c.title.toStdString();
}

// The limit counts code points, and the cut falls back to the end of the last whole character.
// Only a single character longer than the limit is itself cut, to n code points.
TEST(ReadableTitle, LongTitlesAreCutWhereAWholeCharacterEnds)
{
    // The rows are built around this value: above 1001 the title with 1000 accents would fit uncut
    // and its row would fail.
    const qsizetype n = MAX_TITLE_CHARACTERS;
    const QString a = QStringLiteral("a");
    const QString face = QStringLiteral("\U0001F600"); // two UTF-16 units, four UTF-8 bytes
    // Two code points: after n - 1 letters it ends at n + 1, so letter and accent both go.
    const QString e_acute = QStringLiteral("e\u0301"); // a letter and its accent
    // Three code points with the joiner: n - 2 + 3 passes the limit by one, so the whole sequence
    // goes.
    const QString family = QStringLiteral("\U0001F469\u200d\U0001F467"); // one emoji of three
    const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7"); // two regional indicators
    const struct
    {
        const char* what;
        QString title;
        QString readable;
    } cases[] = {
        { "at the limit", repeated(a, n), repeated(a, n) },
        { "one over", repeated(a, n + 1), repeated(a, n) },
        { "a megabyte", repeated(a, 1 << 20), repeated(a, n) },
        { "surrogate pairs", repeated(face, n + 5), repeated(face, n) },
        { "a pair across the limit", repeated(a, n - 1) + face, repeated(a, n - 1) + face },
        { "a pair past the limit", repeated(a, n) + face, repeated(a, n) },
        { "an accent past the limit", repeated(a, n - 1) + e_acute, repeated(a, n - 1) },
        { "an emoji sequence across it", repeated(a, n - 2) + family, repeated(a, n - 2) },
        { "flags stay pairs", repeated(flag, n), repeated(flag, n / 2) },
        { "spaces before the cut go", repeated(a, n - 10) + repeated(QStringLiteral(" "), 20) + a,
            repeated(a, n - 10) },
        { "one character longer than the limit", a + repeated(QStringLiteral("\u0301"), 1000),
            a + repeated(QStringLiteral("\u0301"), n - 1) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString readable = readable_title(c.title);
        EXPECT_EQ(readable, c.readable);
        // Fails if a cut leaves half a surrogate pair.
        EXPECT_TRUE(readable.isValidUtf16());
        // UTF-32 size counts code points, the limit's own unit; dropped characters or spaces can
        // leave fewer.
        EXPECT_LE(readable.toStdU32String().size(), std::size_t(n));
    }
}
