// The song notes file's rules: its one line and back, a damaged file read as far as it stands,
// the times as the host types them; and each format's artist tag through TagLib.
#include "library/tag_reader.h"
#include "notes/song_notes.h"
#include "tests/library/library_test_util.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

// Fixture for both the round-trip and the damage cases. Between them the notes set every field
// once, and leave one note empty. The damage cases cut this text by byte position, so a change to
// the first entry's path order or to the last field written moves what they hit.
SongNotes some_notes()
{
    SongNotes notes;
    SongNote a;
    // The accent, quotes and backslash each need a different escape in the JSON line; the path of
    // the second note does the same for a key.
    a.artist = QStringLiteral("Caf\u00e9 \"Ol\u00e9\" \\ Band");
    a.start = 65;
    a.play = 20;
    notes.insert(QStringLiteral("/music/b.mp3"), a);
    SongNote b;
    b.full = true;
    // A found start keeps its fraction, unlike the whole seconds of start and play, so the text
    // must carry 64.5 unrounded.
    b.found = 64.5;
    notes.insert(QStringLiteral("C:\\Music\\\u6771\u4eac.m4a"), b);
    SongNote empty; // nothing to keep: not written
    notes.insert(QStringLiteral("/music/empty.mp3"), empty);
    return notes;
}

} // namespace

TEST(SongNotesFile, OneLineInPathOrderAndBackWhole)
{
    const SongNotes notes = some_notes();
    const std::string text = song_notes_text(notes);
    EXPECT_EQ(text,
        "{\"songs\": [{\"file\": \"/music/b.mp3\", \"artist\": \"Caf\\u00e9 \\\"Ol\\u00e9\\\" \\\\ "
        "Band\", \"start\": 65, \"play\": 20}, {\"file\": \"C:\\\\Music\\\\\\u6771\\u4eac.m4a\", "
        "\"full\": true, \"found\": 64.5}]}");
    ReadDamage damage;
    SongNotes back = parse_song_notes(text, &damage);
    EXPECT_FALSE(damage.any());
    // The expected result is the input less its empty note, since that one is never written and so
    // cannot come back.
    SongNotes kept = notes;
    kept.remove(QStringLiteral("/music/empty.mp3"));
    EXPECT_EQ(back, kept);
    EXPECT_EQ(song_notes_text(SongNotes {}), "{\"songs\": []}");
    // Members of a later console are passed over; a path given twice keeps its last entry.
    back = parse_song_notes(R"({"songs": [{"file": "/a.mp3", "start": 3, "mood": "sunny"},
        {"file": "/a.mp3", "start": 4}], "version": 9})",
        &damage);
    // Neither an unknown member, in an entry or beside the list, nor a repeated path counts as
    // damage.
    EXPECT_FALSE(damage.any());
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back.value(QStringLiteral("/a.mp3")).start, 4);
}

// Two kinds of harm are told apart: text that breaks as JSON sets malformed, while an entry that
// parses but holds an unusable value adds to units_lost. One bad value drops its whole entry, not
// just that field.
TEST(SongNotesFile, ADamagedFileKeepsEveryEntryThatStandsWhole)
{
    const std::string whole = song_notes_text(some_notes());
    // Cutting 12 characters ends the text inside the second entry's "found" key, so only the first
    // entry is closed. The hole covers positions 12 to 19, the first entry's "file" key with its
    // colon and space, so only the second survives.
    const struct
    {
        const char* what;
        std::string text;
        int kept;
        // Stays 0 for broken text even when an entry is gone, as in the first two cases; a valid
        // document of another shape counts as 1.
        long long lost;
        bool malformed;
    } cases[] = {
        { "cut short in the second entry", whole.substr(0, whole.size() - 12), 1, 0, true },
        { "a hole of zeros over the first entry's start",
            std::string(whole).replace(12, 8, std::string(8, '\0')), 1, 0, true },
        { "stray bytes after the whole", whole + "garbage", 2, 0, true },
        { "a start out of range",
            R"({"songs": [{"file": "/a.mp3", "start": 4000}, {"file": "/b.mp3", "start": 1}]})", 1,
            1, false },
        { "values of the wrong kind",
            R"({"songs": [{"file": "/a.mp3", "full": "yes"}, {"file": 7, "start": 1}, {"file": "/c.mp3", "play": 0}, {"file": "/d.mp3", "found": -1}, {"file": "/e.mp3", "artist": "E"}]})",
            1, 4, false },
        { "another shape", R"(["/a.mp3", 65])", 0, 1, false },
        { "nested deeper than notes are", std::string(5000, '[') + whole, 2, 0, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReadDamage damage;
        const SongNotes notes = parse_song_notes(c.text, &damage);
        EXPECT_EQ(notes.size(), c.kept);
        EXPECT_EQ(damage.units_lost, c.lost);
        EXPECT_EQ(damage.malformed, c.malformed);
        EXPECT_TRUE(damage.any());
    }
    // An empty file is an empty store, with nothing to tell.
    ReadDamage none;
    EXPECT_TRUE(parse_song_notes("", &none).isEmpty());
    EXPECT_FALSE(none.any());
}

// A bare number is seconds and a colon splits minutes from seconds: 61:40 is 61 * 60 + 40 = 3700.
// Minutes may pass 59, seconds may not, and there is no hours part in either direction.
TEST(SongNotesFile, TimesAsTheHostTypesAndReadsThem)
{
    const struct
    {
        const char* typed;
        std::optional<long long> seconds;
    } cases[] = {
        { "65", 65 }, { "1:05", 65 }, { " 1:5 ", 65 }, { "0:00", 0 }, { "61:40", 3700 },
        { "1:60", std::nullopt }, { "-5", std::nullopt }, { "1.5", std::nullopt },
        { "", std::nullopt }, { "1:05:00", std::nullopt }, { "abc", std::nullopt },
        { "\u0661\u0662", std::nullopt }, // digits of another script are not read as a time
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_minutes(QString::fromUtf8(c.typed)), c.seconds) << c.typed;
    EXPECT_EQ(minutes_text(65), QStringLiteral("1:05"));
    EXPECT_EQ(minutes_text(7), QStringLiteral("0:07"));
    EXPECT_EQ(minutes_text(3700), QStringLiteral("61:40"));
    // A negative time is shown as zero rather than with a sign.
    EXPECT_EQ(minutes_text(-3), QStringLiteral("0:00"));
    // A found start becomes the whole second at or before it: the fade-in comes just ahead.
    EXPECT_EQ(accepted_start(64.9), 64);
    EXPECT_EQ(accepted_start(65.0), 65);
    // Rounding down alone would give -1 here; the result is held at 0.
    EXPECT_EQ(accepted_start(-1), 0);
}

// Each format's artist key, written here with TagLib into copies of the committed tagged files,
// read back beside the title in the same parse; a file without one gives none.
TEST(ReadSongTags, EachFormatsArtistBesideItsTitle)
{
    QTemporaryDir dir;
    const auto copy = [&](const char* from, const char* to) {
        const QString path = dir.filePath(QString::fromLatin1(to));
        EXPECT_TRUE(QFile::copy(fixture_tree() + u'/' + QString::fromLatin1(from), path));
        // QFile::copy carries the source's permissions over, so a read-only fixture would give a
        // copy TagLib could not save to.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    };
    const QString mp3 = copy("tagged.mp3", "a.mp3");
    {
        // The block closes the file before it is read back below.
        TagLib::MPEG::File file(QFile::encodeName(mp3).constData());
        auto* frame = new TagLib::ID3v2::TextIdentificationFrame("TPE1", TagLib::String::UTF8);
        // The padding is deliberate: the expected artist has none, so the reader must trim it.
        frame->setText(TagLib::String("  Bj\u00f6rk  ", TagLib::String::UTF8));
        // Passing true creates the ID3v2 tag if the file lacks one. The tag takes ownership of the
        // frame, so it must not be deleted here.
        file.ID3v2Tag(true)->addFrame(frame);
        ASSERT_TRUE(file.save());
    }
    const QString m4a = copy("sub_a/first/tagged.m4a", "b.m4a");
    {
        TagLib::MP4::File file(QFile::encodeName(m4a).constData());
        // \251 is octal for byte 0xA9, the first of the four in the MP4 artist key. A hex escape
        // would swallow the following A as another digit.
        file.tag()->setItem("\251ART", TagLib::StringList(TagLib::String("The Band")));
        ASSERT_TRUE(file.save());
    }
    const QString ogg = copy("sub_a/deeper/tagged.ogg", "c.ogg");
    {
        TagLib::Ogg::Vorbis::File file(QFile::encodeName(ogg).constData());
        file.tag()->addField("ARTIST", TagLib::String("Sigur R\u00f3s", TagLib::String::UTF8));
        ASSERT_TRUE(file.save());
    }
    const QString plain = copy("03 - Neon Harbour.mp3", "d.mp3");
    const struct
    {
        QString path;
        std::optional<QString> title, artist;
    } cases[] = {
        { mp3, QStringLiteral("01 - Intro"), QString::fromUtf8("Bj\u00f6rk") },
        { m4a, QString::fromUtf8("Caf\u00e9 Ol\u00e9 \u2615"), QStringLiteral("The Band") },
        { ogg, QStringLiteral("Rainy Day"), QString::fromUtf8("Sigur R\u00f3s") },
        { plain, std::nullopt, std::nullopt },
        { fixture_tree() + QStringLiteral("/corrupt.mp3"), std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const SongTags tags = read_song_tags(c.path);
        EXPECT_EQ(tags.title, c.title);
        EXPECT_EQ(tags.artist, c.artist);
        // The title-only reader must agree with the combined one, including on the untagged and
        // corrupt files, where both give nothing.
        EXPECT_EQ(read_title_tag(c.path), c.title);
    }
}
