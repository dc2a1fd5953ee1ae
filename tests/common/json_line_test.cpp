// The one reading of a stored file's strings: escapes, surrogate pairs, and a lone half as
// U+FFFD, the same in a string decoded by the cards reader and in a whole text handed to a JSON
// parser (the library and the journal).
#include "common/json_line.h"
#include "journal/show_journal.h"

#include <gtest/gtest.h>

using namespace tunelot;

namespace {

const QString FFFD = QString(QChar(QChar::ReplacementCharacter));

} // namespace

TEST(JsonLine, EveryReaderTakesTheSameStringsTheSameWay)
{
    const struct
    {
        const char* raw; // between the quotes
        QString text;
    } cases[] = {
        { "plain", QStringLiteral("plain") },
        { R"(a\"b\\c\/d\n\t)", QStringLiteral("a\"b\\c/d\n\t") },
        { R"(\u00e9\u4E2D)", QStringLiteral("\u00e9\u4e2d") },
        { R"(\ud83c\udfb5)", QStringLiteral("\U0001F3B5") },
        { R"(\udf89)", FFFD },
        { R"(x\ud83cy)", QStringLiteral("x") + FFFD + QStringLiteral("y") },
        { R"(\ud83c\u0041)", FFFD + QStringLiteral("A") },
        { R"(\ud83c\ud83c\udfb5)", FFFD + QStringLiteral("\U0001F3B5") },
        { R"(\\ud83c)", QStringLiteral("\\ud83c") },
        { R"(\ufffd)", FFFD },
        { "caf\xc3\xa9", QStringLiteral("caf\u00e9") },
        // A leading U+FEFF is the text's own character, escaped or not: "\ufeffRock" is not
        // "Rock", and a name of a lone U+FEFF is no empty name.
        { R"(\ufeffRock)", QStringLiteral("\ufeffRock") },
        { "\xef\xbb\xbfRock", QStringLiteral("\ufeffRock") },
        { R"(\ufeff)", QStringLiteral("\ufeff") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(json_line::decode_string(c.raw), c.text);
        // The whole-text form gives a parser the same characters.
        const std::string quoted = std::string("[\"") + c.raw + "\"]";
        const std::optional<std::string> fixed = json_line::lone_surrogates_replaced(quoted);
        const std::string& seen = fixed ? *fixed : quoted;
        EXPECT_EQ(
            json_line::decode_string(std::string_view(seen).substr(2, seen.size() - 4)), c.text);
        // And a string written back says it again.
        EXPECT_EQ(json_line::decode_string(std::string_view(json_line::quoted(c.text))
                                               .substr(1, json_line::quoted(c.text).size() - 2)),
            c.text);
    }
    EXPECT_FALSE(json_line::decode_string("caf\xc3")) << "not UTF-8";
    EXPECT_EQ(json_line::utf8_text("\xef\xbb\xbf"), QStringLiteral("\ufeff"));
    EXPECT_EQ(json_line::lone_halves_replaced(QString(QChar(0xD800)) + QStringLiteral("a")),
        FFFD + QStringLiteral("a"));
    // Outside strings nothing is touched, and a text without halves is not copied.
    EXPECT_FALSE(json_line::lone_surrogates_replaced(R"({"a": "\u00e9"})"));
    EXPECT_EQ(json_line::string_end(R"("a\"b" x)", 0), 6u);
    EXPECT_EQ(json_line::string_end(R"("a\")", 0), std::string_view::npos);
}

TEST(JsonLine, AJournalHoldingALoneHalfIsKept)
{
    ShowJournal journal;
    journal.game = QStringLiteral("Pub");
    journal.played_song_titles = { QStringLiteral("A") };
    std::string line = show_journal_line(journal);
    line.replace(line.find("\"Pub\""), 5, R"("P\udf89b")");
    const std::optional<ShowJournal> back = parse_show_journal(line);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->game, QStringLiteral("P") + FFFD + QStringLiteral("b"));
}
