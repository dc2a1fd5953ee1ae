// The card store: numbering, look-up, the one-line file form and reading damaged files; and the
// store as its own owner, issuing a phone's card into its files.
#include "cards/card_numbers.h"
#include "cards/card_store.h"
#include "common/store_writer.h"
#include "common/stored_damage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

using namespace tunelot;

namespace {

// Builds a full card of CARD_CELLS distinct titles: prefix "s" gives s0, s1 and so on. Cards made
// with different prefixes differ in each cell, so a test can tell which card it got back.
CardRecord titles_with(const QString& prefix)
{
    CardRecord titles;
    for (int i = 0; i < CARD_CELLS; ++i)
        titles.append(prefix + QString::number(i));
    return titles;
}

// "GAME:key,key;GAME:…" in store order: the whole shape of a store at a glance.
QString shape(const CardDatabase& db)
{
    // A game with no cards still shows, as "H:", so the text tells an empty game from an absent
    // one. An empty store gives an empty text.
    QStringList games;
    for (const auto& [game, cards] : db)
        games.append(game + u':' + cards.keys().join(u','));
    return games.join(u';');
}

// A JSON array of 25 titles "t0" … "t24".
std::string card_json(int size = CARD_CELLS)
{
    // The separator is a comma and one space, as the writer puts it, so text built here can be
    // compared byte for byte with cards_file_text. Sizes 24 and 26 make cards that are one title
    // short or one too long.
    std::string out = "[";
    for (int i = 0; i < size; ++i)
        out += (i ? ", \"t" : "\"t") + std::to_string(i) + "\"";
    return out + "]";
}

} // namespace

TEST(CardNumbering, FirstNumberFollowsTheLargestDigitKey)
{
    struct Case
    {
        const char* what;
        QStringList keys;
        long long first;
    };
    // The expected number is the largest key made of digits alone, plus one, or 1 when there is no
    // such key. Keys such as " 3" and "+5" matter because QString's own number conversion accepts
    // blanks and signs: reading them that way would give 6 here, not 1.
    const Case cases[] = {
        { "cards 9 and 10", { "9", "10" }, 11 },
        { "cards 1 to 5 and 50: gaps are never filled", { "1", "2", "3", "4", "5", "50" }, 51 },
        { "numbers compare as numbers, not texts", { "10", "9" }, 11 },
        { "no key of digits only", { "abc", "7a", " 3", "-4", "+5", "1.5", "" }, 1 },
        { "empty map", {}, 1 },
        { "digit keys among others", { "x", "4", "12b" }, 5 },
        { "leading zeros read as numbers", { "007", "3" }, 8 },
        { "a key past any countable number is ignored", { "99999999999999999999999", "4" }, 5 },
    };
    for (const Case& c : cases) {
        CardDatabase db;
        // Indexing creates the game, so the "empty map" case tests a game that exists without
        // cards, not an unknown one.
        GameCards& cards = db[QStringLiteral("Rock")];
        for (const QString& key : c.keys)
            cards.insert_or_assign(key, titles_with(QStringLiteral("s")));
        EXPECT_EQ(first_card_number(db, QStringLiteral("Rock")), c.first) << c.what;
        // Asking for a number may create a game, so this checks that no second entry appeared
        // beside "Rock".
        EXPECT_EQ(db.size(), 1u) << c.what;
    }
}

TEST(CardNumbering, NewGameGetsAnEmptyMapAndEachGameCountsAlone)
{
    CardDatabase db;
    // Asking has a side effect: the unknown game enters the store with an empty map, which the
    // next lines look up and find in the file text too.
    EXPECT_EQ(first_card_number(db, QStringLiteral("A")), 1);
    ASSERT_NE(db.find(QStringLiteral("A")), nullptr);
    EXPECT_TRUE(db.find(QStringLiteral("A"))->empty());
    EXPECT_EQ(cards_file_text(db), R"({"A": {}})");

    db[QStringLiteral("A")].insert_or_assign(QStringLiteral("1"), titles_with(QStringLiteral("a")));
    EXPECT_EQ(first_card_number(db, QStringLiteral("B")), 1);
    // A now holds card 1 and so goes on at 2, while B, asked for just before, started at 1.
    EXPECT_EQ(first_card_number(db, QStringLiteral("A")), 2);
    EXPECT_EQ(db.keys(), (QStringList { "A", "B" }));

    // The largest long long leaves no number to give.
    db[QStringLiteral("C")].insert_or_assign(
        QString::number(std::numeric_limits<long long>::max()), titles_with(QStringLiteral("c")));
    // One more than this key would overflow, so the answer is no value instead of a wrapped,
    // negative number.
    EXPECT_EQ(first_card_number(db, QStringLiteral("C")), std::nullopt);
}

// The key of every form of typed number, beside those of the look-up below.
TEST(CardLookup, TypedNumberKeys)
{
    // Blanks around the number go, and so do leading zeros, but one zero stays: "000" becomes "0",
    // not an empty key. Only the ASCII digits count; a test by Unicode digit class would let the
    // Arabic-Indic and full-width sevens through. In the last entry QStringLiteral keeps the null
    // character, so the text is two characters long and is refused.
    const struct
    {
        QString entry;
        std::optional<QString> key;
    } cases[] = {
        { "7", "7" },
        { "007", "7" },
        { "0", "0" },
        { "000", "0" },
        { "  42  ", "42" },
        { "\t12\n", "12" },
        { "100", "100" },
        // An over-long number is read whole: it is simply a key no card has.
        { "123456789012345678901234567890", "123456789012345678901234567890" },
        { "", std::nullopt },
        { "   ", std::nullopt },
        { "+7", std::nullopt },
        { "-7", std::nullopt },
        { "7.0", std::nullopt },
        { "1e3", std::nullopt },
        { "7a", std::nullopt },
        { "seven", std::nullopt },
        { "7 7", std::nullopt },
        { "#7", std::nullopt },
        { QStringLiteral("\u0667"), std::nullopt }, // an Arabic-Indic seven
        { QStringLiteral("\uFF17"), std::nullopt }, // a full-width seven
        { QStringLiteral("7\u0000"), std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        EXPECT_EQ(card_key_from_typed(c.entry), c.key);
    }
}

TEST(CardLookup, TypedNumberFindsItsCard)
{
    CardDatabase db;
    // Rock has 7 and 10 and Pop has 1, with no number in common, so a look-up that ignored the
    // game would find a card where the table expects none.
    db[QStringLiteral("Rock")].insert_or_assign(
        QStringLiteral("7"), titles_with(QStringLiteral("r")));
    db[QStringLiteral("Rock")].insert_or_assign(
        QStringLiteral("10"), titles_with(QStringLiteral("x")));
    db[QStringLiteral("Pop")].insert_or_assign(
        QStringLiteral("1"), titles_with(QStringLiteral("p")));

    struct Case
    {
        QString game, typed;
        std::optional<QString> key; // the key looked up; nothing when the text is refused
        bool found;
    };
    // Two kinds of miss are kept apart. Refused text has no key at all, while "0" or "1" under
    // Rock gives a proper key that no card there has.
    const Case cases[] = {
        { "Rock", "7", "7", true }, { "Rock", "007", "7", true }, { "Rock", " \t7 \n", "7", true },
        { "Rock", "0010", "10", true }, { "Rock", "0", "0", false }, // no card 0 is ever issued
        { "Rock", "000", "0", false }, { "Rock", "1", "1", false }, // card 1 belongs to Pop
        { "Pop", "7", "7", false }, { "Jazz", "7", "7", false }, // no map for the game
        { "Rock", "00000000000000000000000000007", "7", true }, { "Rock", "", std::nullopt, false },
        { "Rock", "  ", std::nullopt, false }, { "Rock", "-7", std::nullopt, false },
        { "Rock", "+7", std::nullopt, false }, { "Rock", "7.0", std::nullopt, false },
        { "Rock", "7a", std::nullopt, false }, { "Rock", "1 0", std::nullopt, false },
        { "Rock", QString::fromUtf8("\u0667"), std::nullopt, false }, // Arabic-Indic seven
    };
    for (const Case& c : cases) {
        const std::optional<QString> key = card_key_from_typed(c.typed);
        EXPECT_EQ(key, c.key) << c.typed.toStdString();
        // The look-up runs only for text that gave a key; a refused entry counts as not found
        // without asking the store.
        const CardRecord* record = key ? find_card(db, c.game, *key) : nullptr;
        EXPECT_EQ(record != nullptr, c.found)
            << c.game.toStdString() << " " << c.typed.toStdString();
    }
    // Finding some card is not enough: "007" must lead to the titles of card 7, which start with
    // "r", and not to those of card 10.
    EXPECT_EQ(*find_card(db, QStringLiteral("Rock"), *card_key_from_typed(QStringLiteral("007"))),
        titles_with(QStringLiteral("r")));
}

TEST(CardsFile, WritesTheOneLineFormByteForByte)
{
    CardDatabase db;
    EXPECT_EQ(cards_file_text(db), "{}");

    CardRecord titles = titles_with(QStringLiteral("T"));
    // The first five titles each cover one part of the escaping; the rest stay plain. Here the
    // quote and the backslash each need a backslash before them.
    titles[0] = QStringLiteral("Say \"Hi\" \\ now");
    titles[1] = QStringLiteral("Tab\there\nLF\rCR\bBS\fFF");
    titles[2] = QString::fromUtf8("Caf\u00e9 \u00fcber 80s/90s");
    // The emoji lies above U+FFFF, so it is written as two escapes, the surrogate pair d83d and
    // de00.
    titles[3] = QString::fromUtf8("\U0001F600 \u4e2d\u6587");
    // The edges of printable ASCII: 0x7F, 0x01 and 0x1F must be escaped, while the space (0x20)
    // and the tilde (0x7E) stand as themselves.
    titles[4] = QString(QChar(0x7F)) + QChar(0x01) + QChar(0x1F) + QChar(0x20) + QChar(0x7E);
    db[QStringLiteral("Hits: 80s & 90s")].insert_or_assign(QStringLiteral("2"), titles);
    // Card 1 goes in after card 2 and must stay after it: the file keeps the order of insertion
    // and does not sort by number.
    db[QStringLiteral("Hits: 80s & 90s")].insert_or_assign(QStringLiteral("1"), titles_with("A"));
    db[QStringLiteral("Empty")];

    std::string expected = R"({"Hits: 80s & 90s": {"2": ["Say \"Hi\" \\ now", )"
                           R"("Tab\there\nLF\rCR\bBS\fFF", "Caf\u00e9 \u00fcber 80s/90s", )"
                           R"("\ud83d\ude00 \u4e2d\u6587", "\u007f\u0001\u001f ~")";
    for (int i = 5; i < CARD_CELLS; ++i)
        expected += ", \"T" + std::to_string(i) + "\"";
    expected += "], \"1\": [";
    for (int i = 0; i < CARD_CELLS; ++i)
        expected += (i ? ", \"A" : "\"A") + std::to_string(i) + "\"";
    expected += "]}, \"Empty\": {}}";
    ASSERT_EQ(cards_file_text(db), expected);

    // Saved, the file holds exactly that; read back, the same store in the same order.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cards.json"));
    ASSERT_TRUE(save_cards_file(path, db));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), expected);
    const CardDatabase back = load_cards_file(path);
    EXPECT_TRUE(back == db);
    // Besides equality, the order is checked: 2 before 1, and the game without cards still present
    // at the end.
    EXPECT_EQ(shape(back), QStringLiteral("Hits: 80s & 90s:2,1;Empty:"));
}

TEST(CardsFile, RepeatedTitlesShareOneString)
{
    const std::string text = "{\"G\": {\"1\": " + card_json() + ", \"2\": " + card_json() + "}}";
    const CardDatabase db = parse_cards_file(text);
    const GameCards& cards = *db.find(QStringLiteral("G"));
    ASSERT_EQ(cards.size(), 2u);
    // Comparing the data pointers, not the texts, shows the sharing: equal pointers mean that both
    // cards' "t3" use one string buffer. Comparing the strings would pass for two separate copies
    // as well.
    EXPECT_EQ(cards.find("1")->titles.at(3).constData(), cards.find("2")->titles.at(3).constData());
}

TEST(CardsFile, KeepsWhatIsWellFormedInDamagedOrOddFiles)
{
    const std::string card = card_json();
    // With 100000 levels of nesting, a reader that called itself once per bracket could run out of
    // stack. The text is used closed and unclosed, inside a card and as the value of a game.
    const std::string deep(100000, '[');
    const std::string deep_close(100000, ']');
    struct Case
    {
        const char* what;
        std::string text;
        QString shape;
    };
    // Two rules decide the shapes. A value that can be read to its end but is not a proper card
    // keeps its place under its number, whereas a game whose value is not an object is dropped.
    // Where the JSON itself breaks, reading stops and what was complete stays: after "H": {"4":
    // the game H has been opened but card 4 has no value, so the result ends in "H:".
    const Case cases[] = {
        { "empty file", "", "" },
        { "not JSON", "cards please", "" },
        { "top level an array", "[" + card + "]", "" },
        { "top level a string", "\"G\"", "" },
        { "game value not an object", "{\"G\": 5, \"H\": {\"1\": " + card + "}}", "H:1" },
        { "game value an array", "{\"G\": [" + card + "], \"H\": {}}", "H:" },
        { "cards of the wrong shape are kept as they are",
            "{\"G\": {\"1\": " + card + ", \"2\": " + card_json(24) + ", \"3\": " + card_json(26)
                + ", \"4\": \"x\", \"5\": null, \"6\": [1, 2], \"7\": {\"a\": [true, false]}, "
                  "\"8\": "
                + card + "}}",
            "G:1,2,3,4,5,6,7,8" },
        { "a title that is not a string", "{\"G\": {\"1\": [\"a\", 3, \"b\"]}}", "G:1" },
        { "truncated after a complete card",
            "{\"G\": {\"1\": " + card + ", \"2\": " + card + ", \"3\": [\"t0\", \"t", "G:1,2" },
        { "truncated between games", "{\"G\": {\"1\": " + card + "}, \"H\": {\"4\": ", "G:1;H:" },
        { "a raw line break inside a string ends reading",
            "{\"G\": {\"1\": " + card + ", \"2\": [\"a\nb\"]}}", "G:1" },
        { "byte-order mark and pretty printing",
            "\xEF\xBB\xBF{\n  \"G\" : {\n    \"1\" :\t" + card + "\r\n  }\n}\n", "G:1" },
        { "text after the store is ignored", "{\"G\": {\"1\": " + card + "}} trailing", "G:1" },
        { "a game named twice keeps the cards of both",
            "{\"G\": {\"1\": " + card + "}, \"H\": {}, \"G\": {\"2\": " + card + "}}", "G:1,2;H:" },
        { "keys of any text are kept", "{\"G\": {\"abc\": " + card + ", \"007\": " + card + "}}",
            "G:abc,007" },
        { "deep nesting in a kept card and a skipped game",
            "{\"G\": {\"1\": [" + deep + deep_close + "], \"2\": " + card + "}, \"X\": " + deep
                + deep_close + "}",
            "G:1,2" },
        { "unclosed deep nesting", "{\"G\": {\"2\": " + card + ", \"1\": " + deep, "G:2" },
        { "numbers and literals of every form are stepped over (an array is no game)",
            "{\"N\": [0, -1, 2.5, -0.0e+3, 1E9, true, false, null, \"s\", {}, []], \"G\": {\"1\": "
                + card + "}}",
            "G:1" },
        { "a bad number ends reading", "{\"G\": {\"1\": " + card + "}, \"N\": 01}", "G:1" },
        { "a bad literal ends reading", "{\"G\": {\"1\": " + card + "}, \"N\": nul}", "G:1" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(shape(parse_cards_file(c.text)), c.shape) << c.what;
}

TEST(CardsFile, ACutAnywhereKeepsEveryCardCompletedBeforeIt)
{
    CardDatabase db;
    CardRecord odd = titles_with(QStringLiteral("t"));
    // Quotes, a backslash, an accent, an emoji and a line break put many escapes into the text, so
    // some cuts fall inside an escape or between the two halves of a surrogate pair.
    odd[0] = QString::fromUtf8("\"quoted\" \\ caf\u00e9 \U0001F600\n");
    db[QStringLiteral("G")].insert_or_assign(QStringLiteral("1"), odd);
    db[QStringLiteral("G")].insert_or_assign(QStringLiteral("2"), titles_with(QStringLiteral("u")));
    db[QStringLiteral("H \u00e9")].insert_or_assign(QStringLiteral("1"), titles_with("v"));
    const std::string text = cards_file_text(db);
    size_t kept_before = 0;
    // The loop runs from the empty text up to and including the whole one, hence the <=.
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        const CardDatabase part = parse_cards_file(std::string_view(text).substr(0, cut));
        size_t kept = 0;
        for (const auto& [game, cards] : part) {
            for (const auto& [number, titles] : cards) {
                const StoredCard* original = db.find(game)->find(number);
                // A card that appears in a cut text must equal the original in full, so a
                // half-read card may not turn up as a shorter one.
                ASSERT_TRUE(original && *original == titles) << "cut at " << cut;
                ++kept;
            }
        }
        // One more byte of text may add a card but must not lose one that a shorter cut already
        // gave.
        EXPECT_GE(kept, kept_before) << "cut at " << cut;
        kept_before = kept;
    }
    EXPECT_TRUE(parse_cards_file(text) == db);
}

TEST(CardsFile, ReadsEscapesAndRefusesBrokenText)
{
    std::string titles;
    // The fillers bring each card to exactly CARD_CELLS titles: four special ones in the good
    // card, or one bad and three plain ones in the other. The count is right in both, so it cannot
    // be what sets card 2 apart.
    for (int i = 0; i < CARD_CELLS - 4; ++i)
        titles += ", \"x\"";
    const std::string good
        = "[\"Caf\\u00e9\", \"\\ud83d\\ude00 \\/ \\\"q\\\" \\\\\", \"lone \\ud800!\", "
          "\"raw \xC3\xA9 \xF0\x9F\x98\x80\""
        + titles + "]";
    // The byte C3 opens a two-byte character, but 28 is a plain bracket and cannot complete it, so
    // this title is not valid UTF-8.
    const std::string bad_utf8 = "[\"bad \xC3\x28\"" + titles + ", \"y\", \"z\", \"w\"]";
    const std::string text = "{\"G\": {\"1\": " + good + ", \"2\": " + bad_utf8
        + "}, \"bad \xFF name\": {\"1\": " + card_json() + "}}";
    const CardDatabase db = parse_cards_file(text);
    // Card 2 is kept as the file has it; the game whose name is not UTF-8 is left out.
    EXPECT_EQ(shape(db), QStringLiteral("G:1,2"));
    EXPECT_TRUE(db.find("G")->find("2")->kept);
    const CardRecord& record = db.find("G")->find("1")->titles;
    EXPECT_EQ(record[0], QString::fromUtf8("Caf\u00e9"));
    EXPECT_EQ(record[1], QString::fromUtf8("\U0001F600 / \"q\" \\"));
    // Half a surrogate pair stands for no character. It is read as the replacement character
    // U+FFFD, and the title and its card remain usable.
    EXPECT_EQ(record[2], QString::fromUtf8("lone \uFFFD!"));
    EXPECT_EQ(record[3], QString::fromUtf8("raw \u00e9 \U0001F600"));
}

TEST(CardsFile, MissingOrUnreadableFileGivesAnEmptyStoreAndFailedWritesSayFalse)
{
    QTemporaryDir dir;
    EXPECT_TRUE(load_cards_file(dir.filePath(QStringLiteral("absent.json"))).empty());
    EXPECT_TRUE(load_cards_file(dir.path()).empty()); // a folder where the file should be

    CardDatabase db;
    db[QStringLiteral("G")].insert_or_assign(QStringLiteral("1"), titles_with(QStringLiteral("t")));
    EXPECT_FALSE(save_cards_file(dir.path(), db));
    // Saving does not create missing folders on the way; it reports the failure.
    EXPECT_FALSE(save_cards_file(dir.filePath(QStringLiteral("no/such/folder/c.json")), db));
}

// A member of the cards file whose value is not 25 texts (a hand edit, another program): its
// number stays issued, and every save writes it back exactly as it stood, in its place.
TEST(CardsFile, ACardOfAnotherShapeKeepsItsNumberAndItsBytes)
{
    const std::string card = card_json();
    // The odd spacing and the needless escape for a blank are deliberate: a writer that rebuilt
    // the card from its titles would give "2": ["a", "b "] and the byte comparison would fail.
    const std::string short_card = "\"2\" :[ \"a\",  \"b\\u0020\" ]";
    const std::string object = "\"3\": {\"odd\": true}";
    // The key reads as x1 but must be written back with its escape, so the spelling of the key has
    // to be kept along with the value.
    const std::string escaped_key = "\"x\\u0031\": 7";
    const std::string text = "{\"G\": {\"1\": " + card + ", " + short_card + ", " + object + ", "
        + escaped_key + ", \"4\": " + card + "}, \"H\": {\"9\":  null}}";
    CardDatabase db = parse_cards_file(text);
    EXPECT_EQ(shape(db), QStringLiteral("G:1,2,3,x1,4;H:9"));

    // Their numbers count, so none is issued again.
    CardDatabase numbered = db;
    // Cards 1 to 4 are taken, two of them by values of another shape, and x1 is not a number, so 5
    // comes next. In H the null under 9 is enough to give 10.
    EXPECT_EQ(first_card_number(numbered, QStringLiteral("G")), 5);
    EXPECT_EQ(first_card_number(numbered, QStringLiteral("H")), 10);

    // Written back byte for byte, in place, also after a new card joins the game.
    EXPECT_EQ(cards_file_text(db), text);
    EXPECT_TRUE(parse_cards_file(cards_file_text(db)) == db);
    db[QStringLiteral("G")].insert_or_assign(QStringLiteral("5"), titles_with(QStringLiteral("n")));
    const std::string after = cards_file_text(db);
    EXPECT_NE(after.find(short_card + ", " + object + ", " + escaped_key + ", \"4\": "),
        std::string::npos);
    EXPECT_NE(after.find("\"H\": {\"9\":  null}"), std::string::npos);

    // An array of texts is verified with its titles; any other value has none to judge.
    const CardRecord* two = find_card(db, QStringLiteral("G"), QStringLiteral("2"));
    ASSERT_TRUE(two);
    EXPECT_EQ(*two, (QStringList { "a", "b " }));
    // Such a card has its number taken and its bytes kept, yet the look-up gives nothing, so a
    // null here does not mean that the number is free.
    EXPECT_FALSE(find_card(db, QStringLiteral("G"), QStringLiteral("3")));
    EXPECT_FALSE(find_card(db, QStringLiteral("H"), QStringLiteral("9")));
}

// The numbering's marks: their one-line form, a damaged file read as far as it stands, and the
// next number after the larger of the store's highest and the mark.
TEST(CardNumbers, TheNextNumberIsAfterTheStoreAndTheMark)
{
    CardMarks marks;
    marks.insert_or_assign(QStringLiteral("Pub"), 64);
    marks.insert_or_assign(QStringLiteral("Caf\u00e9"), 3);
    const std::string text = card_numbers_text(marks);
    EXPECT_EQ(text, R"({"Pub": 64, "Caf\u00e9": 3})");
    ReadDamage none;
    EXPECT_TRUE(parse_card_numbers(text, &none) == marks);
    EXPECT_FALSE(none.any());

    ReadDamage damage;
    // The last four characters are the colon, a blank, the 3 and the closing brace. The cut leaves
    // the second name without a number, so it gets no mark, while the finished pair before it
    // survives.
    const CardMarks cut = parse_card_numbers(text.substr(0, text.size() - 4), &damage);
    EXPECT_TRUE(damage.any());
    ASSERT_TRUE(cut.find(QStringLiteral("Pub")));
    EXPECT_EQ(*cut.find(QStringLiteral("Pub")), 64);
    EXPECT_FALSE(cut.find(QStringLiteral("Caf\u00e9")));

    CardDatabase db;
    for (const char* n : { "1", "2", "70" })
        db[QStringLiteral("Pub")].insert_or_assign(QString::fromLatin1(n), titles_with("t"));
    db[QStringLiteral("Caf\u00e9")].insert_or_assign(QStringLiteral("1"), titles_with("t"));
    // Pub has card 70 and mark 64, so 71 follows. The next game has card 1 and mark 3, so 4
    // follows, and a game with neither begins at 1.
    EXPECT_EQ(next_card_number(db, marks, QStringLiteral("Pub")), 71); // the store is higher
    EXPECT_EQ(next_card_number(db, marks, QStringLiteral("Caf\u00e9")), 4); // the mark is
    EXPECT_EQ(next_card_number(db, marks, QStringLiteral("New")), 1);
}

namespace {

// The titles are all different, so a card dealt from this deck can be checked for repeats.
QStringList deck_of(int titles)
{
    QStringList out;
    for (int i = 0; i < titles; ++i)
        out.append(QStringLiteral("Tune %1").arg(i));
    return out;
}

// Waits by running this thread's event loop, so that results delivered through it can arrive; a
// plain sleep would hold them up. Returns false once the time is over.
template <class Pred> bool wait_until(Pred pred, int ms = 5000)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds succeeds whatever the
    // time limit.
    while (!pred()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

// The store over its two files, with no window and no round: a phone's card of the game the deck
// deals for comes after the cards of the file and after the numbering's mark, is told as issued
// at once and as stored only once both files hold it; a game the deck has nothing for, or too
// few titles for, gets no card. Closing brings the mark back to the last number given.
TEST(CardStoreOwner, APhonesCardIsNumberedOnAndToldStoredOnceBothFilesHoldIt)
{
    QTemporaryDir dir;
    const QString cards = dir.filePath(QStringLiteral("cards.json"));
    const QString marks = dir.filePath(QStringLiteral("numbers.json"));
    CardDatabase before;
    for (int n = 1; n <= 3; ++n)
        before[QStringLiteral("Rock")].insert_or_assign(QString::number(n), titles_with("old"));
    ASSERT_TRUE(save_cards_file(cards, before));
    {
        // The inner block closes the file, and so flushes it, before the store reads it.
        QFile file(marks);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The mark 10 is above the highest card, 3, so the next card must be 11 and not 4.
        file.write(R"({"Rock": 10})");
    }
    QStringList deck = deck_of(30);
    {
        // The writer is declared before the store that refers to it, so it is destroyed after the
        // store and is still there while the store closes.
        StoreWriter writer;
        CardStore store(
            cards, marks, writer, [&](const QString& game) -> std::optional<QStringList> {
                // The deck is captured by reference, so a later change to it shows at the next
                // issue.
                return game == QStringLiteral("Rock") ? std::optional(deck) : std::nullopt;
            });
        std::vector<StoreDamage> damaged;
        ASSERT_TRUE(store.finish_loading(damaged, QDateTime::currentDateTime()));
        EXPECT_TRUE(damaged.empty());
        QStringList issued;
        QObject::connect(
            &store, &CardStore::cards_issued, [&](const QString& game) { issued.append(game); });

        int told = 0;
        bool stored = false;
        const std::optional<CardStore::IssuedCard> card
            = store.issue_card(QStringLiteral("Rock"), [&](bool ok, const QString& reason) {
                  ++told;
                  stored = ok;
                  EXPECT_TRUE(reason.isEmpty());
              });
        ASSERT_TRUE(card);
        EXPECT_EQ(card->number, 11);
        // A set drops repeats, so a size of CARD_CELLS means that no title stands twice on the
        // card.
        EXPECT_EQ(QSet<QString>(card->titles.begin(), card->titles.end()).size(), CARD_CELLS);
        for (const QString& title : card->titles)
            EXPECT_TRUE(deck.contains(title));
        // The signal has already arrived by the time issue_card returns, without the event loop
        // having run.
        EXPECT_EQ(issued, QStringList { "Rock" });
        ASSERT_TRUE(store.find_card(QStringLiteral("Rock"), 11));
        EXPECT_EQ(*store.find_card(QStringLiteral("Rock"), 11), card->titles);
        EXPECT_EQ(told, 0); // not before the files hold it
        ASSERT_TRUE(wait_until([&] { return told == 1; }));
        EXPECT_TRUE(stored);
        const CardDatabase on_disk = load_cards_file(cards);
        EXPECT_EQ(shape(on_disk), QStringLiteral("Rock:1,2,3,11"));
        // While the store is open, the mark on disk may run ahead of the last number given, so
        // only a lower bound is checked. The exact value is checked after closing.
        EXPECT_GE(*load_card_numbers(marks).find(QStringLiteral("Rock")), 11);

        EXPECT_FALSE(
            store.issue_card(QStringLiteral("Pop"), [&](bool, const QString&) { ++told; }));
        // One title fewer than a card has cells, so no card can be dealt.
        deck = deck_of(24);
        EXPECT_FALSE(
            store.issue_card(QStringLiteral("Rock"), [&](bool, const QString&) { ++told; }));
        EXPECT_EQ(issued.size(), 1);
        // The refused attempts used up no number: 12 still follows 11.
        EXPECT_EQ(store.next_card_number(QStringLiteral("Rock")), 12);
        // First the writer finishes, then the event loop runs, so a wrongly queued answer would
        // have arrived before the count is checked.
        writer.wait_written();
        QCoreApplication::processEvents();
        EXPECT_EQ(told, 1); // nothing issued, nothing told
    }
    // Opened only after the block above has ended, since it is the closing of the store that
    // writes the final mark.
    QFile file(marks);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(R"({"Rock": 11})"));
}

// A card whose cards file cannot be written is told as not stored, with the reason, and leaves
// memory: memory holds what the disk does, and the number goes to the next card once it can be
// written.
TEST(CardStoreOwner, ACardTheCardsFileCannotTakeLeavesMemory)
{
    QTemporaryDir dir;
    const QString cards = dir.filePath(QStringLiteral("cards.json"));
    ASSERT_TRUE(QDir().mkpath(cards)); // a folder where the file goes
    StoreWriter writer;
    CardStore store(cards, dir.filePath(QStringLiteral("numbers.json")), writer,
        [](const QString&) { return std::optional(deck_of(25)); });
    std::vector<StoreDamage> damaged;
    ASSERT_TRUE(store.finish_loading(damaged, QDateTime::currentDateTime()));
    // Empty until the callback runs, so the test can tell "no answer yet" from the answer "not
    // stored".
    std::optional<std::pair<bool, QString>> told;
    const auto first
        = store.issue_card(QStringLiteral("Rock"), [&](bool ok, const QString& reason) {
              told = { ok, reason };
          });
    // Issuing succeeds even though the file cannot be written: the failure is known only later and
    // comes through the callback, so a returned card is not yet a stored one.
    ASSERT_TRUE(first);
    EXPECT_EQ(first->number, 1);
    ASSERT_TRUE(wait_until([&] { return told.has_value(); }));
    EXPECT_FALSE(told->first);
    EXPECT_EQ(told->second, QStringLiteral("a folder stands where the file goes"));
    // By the time the callback has reported the failure, the card is gone from the store as well.
    EXPECT_EQ(store.find_card(QStringLiteral("Rock"), 1), nullptr);

    ASSERT_TRUE(QDir(cards).removeRecursively());
    // Without this reset the wait below would end at once on the first card's answer.
    told.reset();
    const auto second
        = store.issue_card(QStringLiteral("Rock"), [&](bool ok, const QString& reason) {
              told = { ok, reason };
          });
    ASSERT_TRUE(second);
    // The failed card gave its number back, so the second one is 1 again and not 2.
    EXPECT_EQ(second->number, 1);
    ASSERT_TRUE(wait_until([&] { return told.has_value(); }));
    EXPECT_TRUE(told->first);
    EXPECT_EQ(shape(load_cards_file(cards)), QStringLiteral("Rock:1"));
}
