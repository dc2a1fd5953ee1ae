// Title tags through TagLib on the committed files, and on damaged ones.
#include "library/mp4_boxes.h"
#include "library/tag_reader.h"
#include "tests/library/library_test_util.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/privateframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/wavfile.h>
#include <thread>

using namespace tunelot;
using namespace tunelot::testing;

TEST(ReadTitleTag, EachFormatsTitleKey)
{
    const struct
    {
        const char* file;
        std::optional<QString> title;
    } cases[] = {
        { "tagged.mp3", QStringLiteral("01 - Intro") }, // trimmed, never cleaned
        { "03 - Neon Harbour.mp3", std::nullopt }, // no ID3v2 tag at all
        { "Track_Upper.MP3", std::nullopt },
        { "12 - Blank Tag.ogg", QString() }, // the key is there; its text is only spaces
        { "sub_a/deeper/tagged.ogg", QStringLiteral("Rainy Day") },
        { "sub_a/deeper/Amber_Lane_-_Slow_Tide.ogg", std::nullopt },
        { "sub_a/first/tagged.m4a", QStringLiteral("Caf\u00e9 Ol\u00e9 \u2615") },
        { "sub_b/clip.mp4", QStringLiteral("Video Song") },
        { "sub_b/tagged.wav", QStringLiteral("Wave Song") }, // ID3v2 in an "id3 " chunk
        { "sub_b/07-112K Harbour_Lights [Remix].wav", std::nullopt }, // only a RIFF INFO title
        { "corrupt.mp3", std::nullopt }, { "notes.m4a", std::nullopt }, // text under an audio name
        { "no such file.mp3", std::nullopt }, { "sub_a", std::nullopt }, // a folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::optional<QString> title
            = read_title_tag(fixture_tree() + QLatin1Char('/') + QString::fromUtf8(c.file));
        ASSERT_EQ(title.has_value(), c.title.has_value());
        if (title) {
            EXPECT_EQ(*title, *c.title);
        }
    }
}

TEST(ReadTitleTag, TitlesFarIntoTheFileAreFound)
{
    QTemporaryDir dir;
    // A 300 KB frame (as big cover art would be) ahead of the title frame.
    const QString mp3 = dir.filePath(QStringLiteral("big tag.mp3"));
    ASSERT_TRUE(QFile::copy(fixture_tree() + QStringLiteral("/03 - Neon Harbour.mp3"), mp3));
    {
        TagLib::MPEG::File file(QFile::encodeName(mp3).constData(), false);
        auto* blob = new TagLib::ID3v2::PrivateFrame();
        blob->setOwner("tunelot-test");
        blob->setData(TagLib::ByteVector(300 * 1024, 'x'));
        file.ID3v2Tag(true)->addFrame(blob);
        auto* title = new TagLib::ID3v2::TextIdentificationFrame("TIT2", TagLib::String::UTF8);
        title->setText(TagLib::String("After The Blob", TagLib::String::UTF8));
        file.ID3v2Tag()->addFrame(title);
        ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2));
    }
    EXPECT_EQ(read_title_tag(mp3), QStringLiteral("After The Blob"));

    // The format is told by the extension in any letter case.
    const QString loud = dir.filePath(QStringLiteral("LOUD.MP3"));
    ASSERT_TRUE(QFile::copy(fixture_tree() + QStringLiteral("/tagged.mp3"), loud));
    EXPECT_EQ(read_title_tag(loud), QStringLiteral("01 - Intro"));

    // A WAV whose ID3 chunk follows 200 KB of samples.
    const QString wav = dir.filePath(QStringLiteral("long.wav"));
    QByteArray bytes
        = read_bytes(fixture_tree() + QStringLiteral("/sub_b/07-112K Harbour_Lights [Remix].wav"));
    ASSERT_GT(bytes.size(), 44);
    bytes = bytes.left(36) + "data" + QByteArray(4, 0) + QByteArray(200 * 1024, char(0x80));
    const quint32 data_size = 200 * 1024;
    std::memcpy(bytes.data() + 40, &data_size, 4); // little-endian hosts only, like RIFF
    const quint32 riff_size = quint32(bytes.size() - 8);
    std::memcpy(bytes.data() + 4, &riff_size, 4);
    ASSERT_TRUE(write_bytes(wav, bytes));
    {
        TagLib::RIFF::WAV::File file(QFile::encodeName(wav).constData(), false);
        ASSERT_TRUE(file.isValid());
        file.ID3v2Tag()->setTitle(TagLib::String("End Chunk", TagLib::String::UTF8));
        ASSERT_TRUE(file.save(TagLib::RIFF::WAV::File::ID3v2));
    }
    EXPECT_GT(QFileInfo(wav).size(), 200 * 1024);
    EXPECT_EQ(read_title_tag(wav), QStringLiteral("End Chunk"));
}

TEST(ReadTitleTag, TruncatedAndDamagedFilesNeverCrash)
{
    QTemporaryDir dir;
    for (const char* name : { "tagged.mp3", "sub_a/first/tagged.m4a", "sub_a/deeper/tagged.ogg",
             "sub_b/tagged.wav", "sub_b/clip.mp4" }) {
        const QString source = fixture_tree() + QLatin1Char('/') + QString::fromUtf8(name);
        const QByteArray whole = read_bytes(source);
        ASSERT_FALSE(whole.isEmpty()) << name;
        // A new file each time: rewriting one in place is slow on some file systems.
        int serial = 0;
        const auto fresh_path = [&] {
            return dir.filePath(QStringLiteral("%1.").arg(++serial) + QFileInfo(source).suffix());
        };
        for (qsizetype length = 0; length < whole.size(); length += (length < 256 ? 1 : 37)) {
            const QString path = fresh_path();
            ASSERT_TRUE(write_bytes(path, whole.left(length)));
            (void)read_title_tag(path);
        }
        // Every byte of the first 200 flipped in turn.
        for (qsizetype i = 0; i < std::min<qsizetype>(200, whole.size()); ++i) {
            QByteArray damaged = whole;
            damaged[i] = static_cast<char>(damaged[i] ^ 0xA5);
            const QString path = fresh_path();
            ASSERT_TRUE(write_bytes(path, damaged));
            if (const auto title = read_title_tag(path)) {
                EXPECT_TRUE(title->isValidUtf16());
            }
        }
    }
}

namespace {

QByteArray box(const char* name, const QByteArray& payload)
{
    QByteArray out(4, '\0');
    const quint32 size = quint32(8 + payload.size());
    for (int i = 0; i < 4; ++i)
        out[i] = char(size >> (8 * (3 - i)));
    return out + QByteArray(name, 4) + payload;
}

// A box whose 64-bit size is `size` (a header of 16 bytes, no payload of its own).
QByteArray huge_box(quint64 size)
{
    QByteArray out = QByteArray("\0\0\0\x01"
                                "free",
        8);
    for (int i = 7; i >= 0; --i)
        out.append(char(size >> (8 * i)));
    return out;
}

QByteArray read_all(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString write(const QTemporaryDir& dir, const char* name, const QByteArray& bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

} // namespace

// Crafted MP4 box trees that once hung or crashed the import: a 64-bit box size near 2^63 (the
// seek wrapped to the start and the walk went round forever), tens of thousands of nested
// container boxes (TagLib 1.x recursed until the stack ran out), and boxes beyond counting.
// Each gives its title where the moov box is still reachable, else nothing, and returns.
TEST(ReadTitleTag, CraftedBoxTreesEndWithTheTitleOrNothing)
{
    QTemporaryDir dir;
    const QByteArray valid = read_all(fixture_tree() + QStringLiteral("/sub_a/first/tagged.m4a"));
    ASSERT_GT(valid.size(), 100);
    const int after_ftyp = int(qFromBigEndian<quint32>(valid.constData()));
    const QString title = QStringLiteral("Caf\u00e9 Ol\u00e9 \u2615");

    // 55,000 "moov" boxes, each holding the next, around one empty box: about 440 KB.
    constexpr int levels = 55000;
    QByteArray nested;
    nested.reserve(8 * levels + 8);
    for (int i = 0; i < levels; ++i) {
        const quint32 size = quint32(8 * (levels - i) + 8);
        for (int b = 3; b >= 0; --b)
            nested.append(char(size >> (8 * b)));
        nested.append("moov", 4);
    }
    nested += box("free", {});
    QByteArray many;
    for (int i = 0; i < MAX_MP4_BOXES + 10; ++i)
        many += box("free", {});

    const struct
    {
        const char* name;
        QByteArray bytes;
        std::optional<QString> title;
    } cases[] = {
        { "appended.m4a", valid + huge_box(0x7ffffffffffffff0ULL), title },
        // TagLib reads a size of 2^64 - 1 as -1 and then takes the whole file for damaged.
        { "appended_max.m4a", valid + huge_box(0xffffffffffffffffULL), std::nullopt },
        // The seek past the overflowing end fails and TagLib reads on from the box's payload.
        { "after_ftyp.m4a",
            valid.left(after_ftyp) + huge_box(0x7ffffffffffffff8ULL) + valid.mid(after_ftyp),
            title },
        { "nested.m4a", valid.left(after_ftyp) + nested, std::nullopt },
        { "many.mp4", valid + many, std::nullopt },
        { "zero_size_inside.m4a", valid + box("moov", QByteArray("\0\0\0\0udta", 8)), title },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_title_tag(write(dir, c.name, c.bytes)), c.title);
    }
}

// A Cancel during a long read of one file ends it: a multi-gigabyte sparse file that TagLib
// would scan to its end for a frame header gives nothing as soon as the flag is set.
TEST(ReadTitleTag, TheStopFlagEndsALongScan)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("endless.mp3"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(64) << 30)); // sparse: no disk is used
    }
    std::atomic<bool> stop { false };
    std::optional<QString> title = QStringLiteral("unset");
    std::thread reader([&] { title = read_title_tag(path, &stop); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop = true;
    reader.join();
    EXPECT_EQ(title, std::nullopt);
}

namespace {

// `levels` container boxes named `name`, each holding the next, around one empty box.
QByteArray nested_boxes(const char* name, int levels)
{
    QByteArray out;
    out.reserve(8 * levels + 8);
    for (int i = 0; i < levels; ++i) {
        const quint32 size = quint32(8 * (levels - i) + 8);
        for (int b = 3; b >= 0; --b)
            out.append(char(size >> (8 * b)));
        out.append(name, 4);
    }
    return out + box("free", {});
}

QByteArray bytes_of(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values)
        out.append(char(v));
    return out;
}

QByteArray syncsafe(quint32 n)
{
    return bytes_of(
        { int(n >> 21) & 0x7f, int(n >> 14) & 0x7f, int(n >> 7) & 0x7f, int(n) & 0x7f });
}

// A frame's size field: a synch-safe integer in ID3v2.4, a plain one in 2.3.
QByteArray frame_size(quint32 n, int version)
{
    return version == 4
        ? syncsafe(n)
        : bytes_of({ int(n >> 24) & 0xff, int(n >> 16) & 0xff, int(n >> 8) & 0xff, int(n) & 0xff });
}

// An ID3v2.3/2.4 frame: its ID, size, two flag bytes and payload.
QByteArray id3_frame(const char* id, const QByteArray& payload, int version = 4)
{
    return QByteArray(id, 4) + frame_size(quint32(payload.size()), version) + QByteArray(2, '\0')
        + payload;
}

QByteArray title_frame(const char* text, int version = 4)
{
    return id3_frame("TIT2", QByteArray(1, '\0') + text, version); // Latin-1
}

// `levels` chapter frames (CHAP, or CTOC when toc), each holding the next, around `inner`.
QByteArray nested_chapters(int levels, const QByteArray& inner, bool toc = false, int version = 4)
{
    // Written outside in: each level's header and fixed fields come before all of the next.
    const int fixed = toc ? 4 : 18; // "a\0", flags, no children; or "a\0" and 16 bytes of times
    std::vector<quint32> sizes(levels);
    quint32 size = quint32(inner.size());
    for (int i = levels - 1; i >= 0; --i) {
        sizes[i] = quint32(fixed) + size;
        size = 10 + sizes[i];
    }
    QByteArray out;
    out.reserve(int(size));
    for (int i = 0; i < levels; ++i) {
        out += QByteArray(toc ? "CTOC" : "CHAP", 4) + frame_size(sizes[i], version)
            + QByteArray(2, '\0');
        out += toc ? QByteArray("a\0\x03\0", 4) : QByteArray("a\0", 2) + QByteArray(16, '\0');
    }
    return out + inner;
}

QByteArray id3_tag(const QByteArray& frames, int version = 4, char flags = 0)
{
    return QByteArray("ID3") + char(version) + '\0' + flags + syncsafe(quint32(frames.size()))
        + frames;
}

// The committed WAV without tags, with the tag in an "id3 " chunk at its end.
QByteArray wav_with(const QByteArray& tag)
{
    QByteArray wav
        = read_all(fixture_tree() + QStringLiteral("/sub_b/07-112K Harbour_Lights [Remix].wav"));
    QByteArray chunk = QByteArray("id3 ") + QByteArray(4, '\0') + tag;
    const quint32 n = quint32(tag.size());
    std::memcpy(chunk.data() + 4, &n, 4); // little-endian hosts only, like RIFF
    if (tag.size() % 2)
        chunk += '\0';
    wav += chunk;
    const quint32 riff = quint32(wav.size() - 8);
    std::memcpy(wav.data() + 4, &riff, 4);
    return wav;
}

} // namespace

// TagLib's MP4 parser follows container boxes by recursion: a nest of 100,000 of them ran the
// stack out, under any name that brought the file to that parser, by its extension or (for an
// .ogg or .wav that is no such file, or a name without one) by its content. Every way in is
// guarded; a real MP4 under another name still gives its title.
TEST(ReadTitleTag, BoxNestsUnderEveryNameEndWithoutTheStackRunningOut)
{
    QTemporaryDir dir;
    const QByteArray valid = read_all(fixture_tree() + QStringLiteral("/sub_a/first/tagged.m4a"));
    ASSERT_GT(valid.size(), 100);
    const int after_ftyp = int(qFromBigEndian<quint32>(valid.constData()));
    const QString title = QStringLiteral("Caf\u00e9 Ol\u00e9 \u2615");
    const QByteArray traks = nested_boxes("trak", 100000);
    const QByteArray bare = valid.left(after_ftyp) + traks; // an ftyp box, then the nest
    const QByteArray appended = valid + traks; // a whole song with the nest after it
    const struct
    {
        const char* name;
        QByteArray bytes;
        std::optional<QString> title;
    } cases[] = {
        { "bare.ogg", bare, std::nullopt },
        { "bare.wav", bare, std::nullopt },
        { "bare", bare, std::nullopt },
        { "bare.mp3", bare, std::nullopt },
        { "bare.m4a", bare, std::nullopt },
        { "appended.ogg", appended, std::nullopt },
        { "appended.WAV", appended, std::nullopt },
        { "appended", appended, std::nullopt },
        { "appended.mp4", appended, std::nullopt },
        { "moov_nest.ogg", valid.left(after_ftyp) + nested_boxes("moov", 100000), std::nullopt },
        { "real.ogg", valid, title },
        // TagLib's WAV parser takes it and finds no tag; the MP4 parser, by content, does.
        { "real.wav", valid, title },
        { "real", valid, title },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_title_tag(write(dir, c.name, c.bytes)), c.title);
    }
}

namespace {

// A box header that claims `size` bytes, whatever follows it.
QByteArray box_header(const char* name, quint32 size)
{
    QByteArray out(4, '\0');
    qToBigEndian(size, out.data());
    return out + QByteArray(name, 4);
}

} // namespace

// Where TagLib's walk of the boxes goes another way than a plain reading of the sizes, a nest
// the plain walk never met still reached TagLib: behind a box whose 64-bit size wraps round (its
// seek fails, and TagLib reads on right after the header); inside a "meta" box of the older kind
// (no version and flags before its children); right after a box that runs past the end of its
// container (TagLib goes on from where that box ends, not from the container's end).
TEST(ReadTitleTag, BoxNestsWhereTagLibsWalkTurnsAreFoundToo)
{
    QTemporaryDir dir;
    const QByteArray valid = read_all(fixture_tree() + QStringLiteral("/sub_a/first/tagged.m4a"));
    ASSERT_GT(valid.size(), 100);
    const QByteArray traks = nested_boxes("trak", 100000);
    const QByteArray wrapped = valid + huge_box(0x7ffffffffffffff8ULL) + traks;
    const QByteArray older_meta
        = valid + box("moov", box("udta", box("meta", box("hdlr", QByteArray(25, '\0')) + traks)));
    const QByteArray overshoot = valid + box_header("moov", 16) + box_header("free", 16)
        + box_header("free", quint32(8 + traks.size())) + traks;
    for (const auto& [name, bytes] :
        { std::pair { "wrapped.m4a", wrapped }, std::pair { "older_meta.m4a", older_meta },
            std::pair { "overshoot.m4a", overshoot } }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read_title_tag(write(dir, name, bytes)), std::nullopt);
    }
}

// TagLib's ID3v2 parser reads the frames inside a chapter (CHAP) or a table of contents (CTOC)
// by recursion too: 100,000 chapters each inside the last ran the stack out, in an MP3 as in a
// WAV's tag chunk. The title is read all the same, before the nest or after it, and chapters
// as podcasts carry them do not hide the title either.
TEST(ReadTitleTag, ChapterNestsNeitherCrashNorHideTheTitle)
{
    QTemporaryDir dir;
    const QByteArray audio = read_all(fixture_tree() + QStringLiteral("/03 - Neon Harbour.mp3"));
    ASSERT_FALSE(audio.isEmpty());
    const QByteArray inner = title_frame("Inner");
    const QByteArray chapters = nested_chapters(100000, inner);
    const QByteArray tocs = nested_chapters(100000, inner, true);
    // A podcast's chapters: a table of contents and three chapters, each with its own title.
    QByteArray podcast = id3_frame("CTOC",
        QByteArray("toc\0\x03\x03"
                   "c1\0c2\0c3\0",
            15)
            + title_frame("Contents"));
    for (const char* c : { "c1", "c2", "c3" })
        podcast += id3_frame("CHAP", QByteArray(c) + '\0' + QByteArray(16, '\0') + inner);
    // An ID3v2.3 tag unsynchronised as a whole: TagLib reads every 0xFF 0x00 as 0xFF before it
    // walks the frames, so the chapters lie further into the file than where TagLib meets them.
    const QByteArray v3 = id3_frame("PRIV", QByteArray("me\0\xff\xff\xe0", 6), 3)
        + nested_chapters(100000, title_frame("Inner", 3), false, 3) + title_frame("Song", 3);
    const QByteArray unsynchronised = QByteArray(v3).replace("\xff", QByteArray("\xff\0", 2));
    const struct
    {
        const char* name;
        QByteArray bytes;
        QString title;
    } cases[] = {
        { "title_first.mp3", id3_tag(title_frame("Song") + chapters) + audio, "Song" },
        { "title_after.mp3", id3_tag(chapters + title_frame("Song")) + audio, "Song" },
        { "tocs.mp3", id3_tag(tocs + title_frame("Song")) + audio, "Song" },
        { "podcast.mp3", id3_tag(podcast + title_frame("Song")) + audio, "Song" },
        { "unsynchronised.mp3", id3_tag(unsynchronised, 3, char(0x80)) + audio, "Song" },
        { "chunk.wav", wav_with(id3_tag(chapters + title_frame("Wave"))), "Wave" },
        { "named.ogg", id3_tag(chapters + title_frame("Song")) + audio, "Song" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_title_tag(write(dir, c.name, c.bytes)), c.title);
    }
}

// TagLib searches for an MP3's tag (or an Ogg file's first page) where the file does not begin
// with it; the search finds what a little junk ahead hides, and gives up within a megabyte.
TEST(ReadTitleTag, SearchesForATagFindItNearAndGiveUpFar)
{
    QTemporaryDir dir;
    const QByteArray mp3 = read_all(fixture_tree() + QStringLiteral("/tagged.mp3"));
    const QByteArray ogg = read_all(fixture_tree() + QStringLiteral("/sub_a/deeper/tagged.ogg"));
    ASSERT_FALSE(mp3.isEmpty() || ogg.isEmpty());
    const QByteArray near(3000, '\0');
    const QByteArray far(2 << 20, '\0');
    const struct
    {
        const char* name;
        QByteArray bytes;
        std::optional<QString> title;
    } cases[] = {
        { "near.mp3", near + mp3, QStringLiteral("01 - Intro") },
        { "near.ogg", near + ogg, QStringLiteral("Rainy Day") },
        { "far.mp3", far + mp3, std::nullopt },
        { "far.ogg", far + ogg, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_title_tag(write(dir, c.name, c.bytes)), c.title);
    }
}

// Titles that TagLib once misread, each as its writer meant it: a grouped ID3v2.3 frame (its group
// byte was read as the text's encoding), UTF-16 without a byte-order mark (read as nothing),
// compressed titles (still read), a compressed frame that inflates to more than any title (read
// as an empty title, which the import replaces with the file name; TagLib gave its 2 MB), and
// other formats named .mp3 (the MP3 parser found them valid and without a title).
TEST(ReadTitleTag, TitlesAreReadAsTheirWritersMeantThem)
{
    QTemporaryDir dir;
    const QByteArray audio = read_all(fixture_tree() + QStringLiteral("/03 - Neon Harbour.mp3"));
    const QByteArray m4a = read_all(fixture_tree() + QStringLiteral("/sub_a/first/tagged.m4a"));
    const QByteArray ogg = read_all(fixture_tree() + QStringLiteral("/sub_a/deeper/tagged.ogg"));
    ASSERT_FALSE(audio.isEmpty() || m4a.isEmpty() || ogg.isEmpty());
    // A frame with its second flag byte given.
    const auto flagged = [](const char* id, const QByteArray& payload, int version, char flags) {
        QByteArray frame = id3_frame(id, payload, version);
        frame[9] = flags;
        return frame;
    };
    const auto utf16 = [](const QString& text, bool little) {
        QByteArray out;
        for (const QChar c : text) {
            const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xff);
            out.append(little ? lo : hi).append(little ? hi : lo);
        }
        return out;
    };
    const QByteArray latin = QByteArray(1, '\0') + "Packed Title";
    // zlib's stream, as ID3v2 frames carry it: qCompress puts the length ahead of it.
    const QByteArray packed = qCompress(latin).mid(4);
    const QByteArray bomb = qCompress(QByteArray(1, '\0') + QByteArray(2 << 20, 'A')).mid(4);
    const QByteArray inflated_size = syncsafe(quint32(latin.size()));
    const QByteArray v3_size = frame_size(quint32(latin.size()), 3);
    const QByteArray grouped_v3
        = flagged("TIT2", "\x07" + QByteArray(1, '\0') + "Grouped", 3, 0x20);
    const QByteArray unsynchronised
        = flagged("TIT2", QByteArray("\xff\0Unsynchronised Group", 22), 3, 0x20);
    const struct
    {
        const char* name;
        QByteArray bytes;
        QString title;
    } cases[] = {
        { "grouped_v3.mp3", id3_tag(grouped_v3, 3) + audio, "Grouped" },
        { "grouped_v4.mp3",
            id3_tag(flagged("TIT2", "\x07" + QByteArray(1, '\0') + "Grouped", 4, 0x40)) + audio,
            "Grouped" },
        // The group byte 0xFF, and the tag unsynchronised: TagLib reads 0xFF 0x00 as 0xFF.
        { "grouped_unsynchronised.mp3",
            id3_tag(
                QByteArray(unsynchronised).replace("\xff", QByteArray("\xff\0", 2)), 3, char(0x80))
                + audio,
            "Unsynchronised Group" },
        { "no_bom_le.mp3",
            id3_tag(id3_frame("TIT2", "\x01" + utf16(QStringLiteral("Little End"), true), 3))
                + audio,
            "Little End" },
        { "no_bom_be.mp3",
            id3_tag(id3_frame("TIT2", "\x01" + utf16(QStringLiteral("Big End \u00e9"), false)))
                + audio,
            QStringLiteral("Big End \u00e9") },
        { "bom_le.mp3",
            id3_tag(id3_frame("TIT2", "\x01\xff\xfe" + utf16(QStringLiteral("Marked"), true)))
                + audio,
            "Marked" },
        { "packed_v4.mp3", id3_tag(flagged("TIT2", inflated_size + packed, 4, 0x09)) + audio,
            "Packed Title" },
        { "packed_v3.mp3", id3_tag(flagged("TIT2", v3_size + packed, 3, char(0x80)), 3) + audio,
            "Packed Title" },
        { "bomb.mp3", id3_tag(flagged("TIT2", syncsafe(2 << 20) + bomb, 4, 0x09)) + audio, "" },
        { "bomb.wav", wav_with(id3_tag(flagged("TIT2", syncsafe(2 << 20) + bomb, 4, 0x09))), "" },
        // A compressed frame that runs past its end into the next frame is kept unread too.
        { "runs_over.mp3",
            id3_tag(flagged("TIT2", inflated_size + packed.left(packed.size() - 4), 4, 0x09)
                + id3_frame("TPE1", packed.right(4)))
                + audio,
            "" },
        { "m4a_named.mp3", m4a, QStringLiteral("Caf\u00e9 Ol\u00e9 \u2615") },
        { "ogg_named.mp3", ogg, "Rainy Day" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_title_tag(write(dir, c.name, c.bytes)), c.title);
    }
}
