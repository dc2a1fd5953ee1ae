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
