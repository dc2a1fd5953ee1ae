// The library file: the exact one-line form, reading back, and files that cannot be read.
#include "library/library_store.h"
#include "tests/library/library_test_util.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

// Pins down the text form of the game library and what loading makes of content it cannot use in
// full. A sample library and its hand-written text stand side by side and must be changed
// together, as saving is compared with the text byte by byte and loading with the library. The
// file tests work in a temporary folder of their own, while the tests of odd JSON call the
// conversion functions directly. Broken content gives an empty library, but sound JSON with
// misshapen parts loses just those parts.
SongListPtr songs(std::initializer_list<SongEntry> entries)
{
    return std::make_shared<SongList>(entries);
}

// Compares the games and songs, not the list objects.
void expect_same_library(const GamesLibrary& actual, const GamesLibrary& expected)
{
    // The keys are compared in order. On a difference the assertion leaves this helper, so the
    // loop never dereferences a game that is missing from `actual`; the calling test itself runs
    // on.
    ASSERT_EQ(actual.keys(), expected.keys());
    for (const auto& [name, list] : expected)
        EXPECT_EQ(**actual.find(name), *list) << name.toStdString();
}

GamesLibrary sample_library()
{
    // The names and titles bring together what needs care in JSON: quotes, backslashes, control
    // characters, and letters inside and outside the 16-bit range.
    GamesLibrary library;
    library.insert_or_assign(QStringLiteral("Caf\u00e9 Night \U0001F389"),
        songs({ { QStringLiteral("C:\\Music\\Night\\01 - Intro.mp3"),
                    QStringLiteral("Say \"Hi\" \\ now") },
            { QStringLiteral("/home/dj/a/b.mp3"),
                QStringLiteral("Tab\there\nnew\rline\b\f\x01\x7f \u00e9 \u00fc \U0001F600") } }));
    // A game without songs must survive as an empty list. It also comes before Dup, so a writer
    // that sorted the names would be caught.
    library.insert_or_assign(QStringLiteral("Empty"), songs({}));
    library.insert_or_assign(QStringLiteral("Dup"),
        songs({ { QStringLiteral("/x/1.mp3"), QStringLiteral("Same") },
            { QStringLiteral("/x/2.mp3"), QStringLiteral("Same") } }));
    return library;
}

// The text is pure ASCII with lower-case escapes, and even the DEL character is escaped. A
// character above U+FFFF becomes a surrogate pair: for U+1F389, 0x1F389 - 0x10000 = 0xF389, whose
// upper ten bits give d83c and lower ten bits df89.
const char* const SAMPLE_TEXT
    = R"({"Caf\u00e9 Night \ud83c\udf89": [{"file": "C:\\Music\\Night\\01 - Intro.mp3", )"
      R"("title": "Say \"Hi\" \\ now"}, {"file": "/home/dj/a/b.mp3", )"
      R"("title": "Tab\there\nnew\rline\b\f\u0001\u007f \u00e9 \u00fc \ud83d\ude00"}], )"
      R"("Empty": [], "Dup": [{"file": "/x/1.mp3", "title": "Same"}, )"
      R"({"file": "/x/2.mp3", "title": "Same"}]})";

class LibraryFileTest : public ::testing::Test
{
protected:
    QString path() const { return dir_.filePath(QStringLiteral("tavix_library.json")); }
    // Created anew for each test and removed with it, so no test finds a library file left by
    // another.
    QTemporaryDir dir_;
};

} // namespace

TEST_F(LibraryFileTest, SavesTheExactOneLineFormAndReadsItBack)
{
    const GamesLibrary library = sample_library();
    ASSERT_TRUE(save_library_file(path(), library));
    EXPECT_EQ(read_bytes(path()).toStdString(), SAMPLE_TEXT);
    expect_same_library(load_library_file(path()), library);

    // The empty library, and a second save of what was read, byte for byte.
    ASSERT_TRUE(save_library_file(path(), load_library_file(path())));
    EXPECT_EQ(read_bytes(path()).toStdString(), SAMPLE_TEXT);
    ASSERT_TRUE(save_library_file(path(), GamesLibrary {}));
    // Also shows that the shorter text replaces the file completely, with no tail of the old
    // content behind it.
    EXPECT_EQ(read_bytes(path()), QByteArray("{}"));
}

// Other programs write a lone UTF-16 half for a file name they cannot decode: valid JSON
// grammar, which the reader used to refuse, losing every game with it.
TEST_F(LibraryFileTest, ALoneSurrogateEscapeReadsAsTheReplacementCharacter)
{
    // In a raw string the backslashes reach the JSON reader as written; the compiler would reject
    // a lone surrogate escape in an ordinary literal.
    const std::string text = R"({"Odd \udc00 game": [{"file": "a\ud800.mp3", "title": "\ud800"}, )"
                             R"({"file": "b", "title": "pair \ud83d\ude00 then \uD83D"}, )"
                             R"({"file": "c", "title": "high \ud83d\n low \ude00"}, )"
                             R"({"file": "d", "title": "not an escape \\ud800"}], )"
                             R"("Second": [{"file": "e", "title": "Fine"}]})";
    const GamesLibrary library = library_from_json(text);
    // A game's name is repaired like any other text, and the game after it is still read.
    ASSERT_EQ(library.keys(), (QStringList { QStringLiteral("Odd \uFFFD game"), "Second" }));
    const SongList& odd = **library.find(QStringLiteral("Odd \uFFFD game"));
    ASSERT_EQ(odd.size(), 4u);
    EXPECT_EQ(odd[0].file, QStringLiteral("a\uFFFD.mp3"));
    EXPECT_EQ(odd[0].title, QStringLiteral("\uFFFD"));
    // The proper pair is joined into one character; the half after it, written in upper-case hex,
    // is replaced.
    EXPECT_EQ(odd[1].title, QString::fromUtf8("pair \U0001F600 then \uFFFD"));
    // The line break between the halves keeps them from forming a pair, so each gets its own
    // replacement.
    EXPECT_EQ(odd[2].title, QStringLiteral("high \uFFFD\n low \uFFFD"));
    // Here the first backslash escapes the second, so what follows is plain text and must not be
    // touched.
    EXPECT_EQ(odd[3].title, QStringLiteral("not an escape \\ud800"));
    // The next save writes the replacement character, and reads back the same.
    const std::string saved = library_to_json(library);
    EXPECT_NE(saved.find(R"("title": "\ufffd")"), std::string::npos);
    // Once replaced, the text is stable: reading and writing it again changes nothing.
    EXPECT_EQ(library_to_json(library_from_json(saved)), saved);
}

TEST_F(LibraryFileTest, ACutFileKeepsEveryGameAndSongBeforeTheCut)
{
    const std::string valid = SAMPLE_TEXT;
    // Cut before the last brace, every song is whole.
    expect_same_library(library_from_json(valid.substr(0, valid.size() - 1)), sample_library());
    // Cut inside the second song of the first game: the first song is kept.
    const size_t second = valid.find(R"({"file": "/home)");
    const GamesLibrary cut = library_from_json(valid.substr(0, second + 20));
    ASSERT_EQ(cut.keys(), QStringList { QStringLiteral("Caf\u00e9 Night \U0001F389") });
    ASSERT_EQ(cut.begin()->second->size(), 1u);
    EXPECT_EQ((*cut.begin()->second)[0].title, QStringLiteral("Say \"Hi\" \\ now"));
}

TEST_F(LibraryFileTest, UnreadableContentGivesAnEmptyLibraryAndStaysUntouched)
{
    const struct
    {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        { "empty file", QByteArray() },
        { "not JSON", QByteArray("not a library at all") },
        { "trailing garbage", QByteArray("{} {}") },
        { "invalid UTF-8", QByteArray("{\"G\xff\": []}") },
        { "binary", QByteArray("\x00\x01\x02{", 4) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(write_bytes(path(), c.bytes));
        EXPECT_TRUE(load_library_file(path()).empty());
        EXPECT_EQ(read_bytes(path()), c.bytes);
    }
    EXPECT_TRUE(load_library_file(dir_.filePath(QStringLiteral("missing.json"))).empty());
    EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("missing.json"))));
    // A folder where the file should be.
    EXPECT_TRUE(load_library_file(dir_.path()).empty());
}

TEST_F(LibraryFileTest, WronglyShapedJsonKeepsEveryWellFormedGameAndSong)
{
    // These are valid JSON but not an object at the top, so they hold no games; a game inside an
    // array is not searched for.
    for (const char* top : { "[]", "[{\"G\": []}]", "\"text\"", "42", "null", "true" }) {
        SCOPED_TRACE(top);
        EXPECT_TRUE(library_from_json(top).empty());
    }

    // A song needs both "file" and "title" as strings, in either order, and further members are
    // dropped. Of the nine entries in B, seven fail this and two remain.
    const GamesLibrary library = library_from_json(
        R"({"B": [{"file": "/b1.mp3", "title": "One", "artist": "dropped"},)"
        R"(  {"file": "/b2.mp3"}, {"title": "no file"}, {"file": 3, "title": "x"},)"
        R"(  {"file": "/b3.mp3", "title": null}, "not an object", [1, 2], null,)"
        R"(  {"title": "Two", "file": "/b4.mp3"}],)"
        R"( "NotArray": {"file": "/x.mp3", "title": "x"}, "Number": 7, "": [],)"
        R"( "A": [], "B2": [{"file": "", "title": ""}]})");
    // The games are expected in the order of the text, B, A, B2, not sorted. The game with an
    // empty name is left out.
    GamesLibrary expected;
    expected.insert_or_assign(QStringLiteral("B"),
        songs({ { QStringLiteral("/b1.mp3"), QStringLiteral("One") },
            { QStringLiteral("/b4.mp3"), QStringLiteral("Two") } }));
    expected.insert_or_assign(QStringLiteral("A"), songs({}));
    // Empty strings are still strings, so this song is kept, unlike the entries where a member is
    // missing or null.
    expected.insert_or_assign(QStringLiteral("B2"), songs({ { QString(), QString() } }));
    expect_same_library(library, expected);

    // A name given twice keeps its first place and its last value, as a rewrite would.
    expect_same_library(
        library_from_json(R"({"X": [], "Y": [], "X": [{"file": "f", "title": "t"}]})"), [] {
            GamesLibrary l;
            l.insert_or_assign(
                QStringLiteral("X"), songs({ { QStringLiteral("f"), QStringLiteral("t") } }));
            l.insert_or_assign(QStringLiteral("Y"), songs({}));
            return l;
        }());
    // The same where the first value is no game and the last one is, or the other way round,
    // and in a song whose members are given twice.
    expect_same_library(
        library_from_json(R"({"X": 1, "Y": [], "X": [{"file": "f", "title": 2, "title": "t"}],)"
                          R"( "Z": [], "Y": {}})"),
        [] {
            // X counts because its last value is a list, and its title is the last one given. Y
            // began as a list but ends as an object, so it is gone.
            GamesLibrary l;
            l.insert_or_assign(
                QStringLiteral("X"), songs({ { QStringLiteral("f"), QStringLiteral("t") } }));
            l.insert_or_assign(QStringLiteral("Z"), songs({}));
            return l;
        }());
}

TEST_F(LibraryFileTest, AFailedSaveLeavesTheOldFileWhole)
{
    ASSERT_TRUE(save_library_file(path(), sample_library()));
    // The good file is read before the failing save, to be compared byte by byte afterwards.
    const QByteArray before = read_bytes(path());

    GamesLibrary bigger = sample_library();
    bigger.insert_or_assign(
        QStringLiteral("More"), songs({ { QStringLiteral("/more.mp3"), QString(4096, u'x') } }));
    {
        // 64 bytes is far less than the library needs, so the save fails partway. The limit holds
        // for the whole process and is lifted at the end of the block.
        const FileSizeLimit full_disk(64);
        EXPECT_FALSE(save_library_file(path(), bigger));
    }
    EXPECT_EQ(read_bytes(path()), before);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList { "tavix_library.json" })
        << "no temporary file is left behind";

    // A data folder that is gone.
    EXPECT_FALSE(
        save_library_file(dir_.filePath(QStringLiteral("gone/tavix_library.json")), bigger));
}

// A leading U+FEFF is part of a name: "\ufeffRock" and "Rock" are two games, each kept, and a
// game named by a lone U+FEFF is no game without a name.
TEST_F(LibraryFileTest, ALeadingByteOrderMarkIsPartOfTheName)
{
    const GamesLibrary library = library_from_json(
        R"({"\ufeffRock": [{"file": "/a.mp3", "title": "A"}], "Rock": [], "\ufeff": []})");
    EXPECT_EQ(library.keys(),
        (QStringList {
            QStringLiteral("\ufeffRock"), QStringLiteral("Rock"), QStringLiteral("\ufeff") }));
    EXPECT_EQ(library_to_json(library),
        R"({"\ufeffRock": [{"file": "/a.mp3", "title": "A"}], "Rock": [], "\ufeff": []})");
}
