// The folder walk: which files count, their order, their paths and titles, and bad input.
#include "library/folder_import.h"
#include "library/library_store.h"
#include "library/title_cleaner.h"
#include "library/title_text.h"
#include "tests/library/library_test_util.h"

#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <thread>
#include <unistd.h>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

// Relative file path -> title of the whole committed tree.
const std::map<QString, QString>& tree_titles()
{
    static const std::map<QString, QString> titles {
        { "03 - Neon Harbour.mp3", "Neon Harbour" },
        { "tagged.mp3", "01 - Intro" },
        { "Track_Upper.MP3", "Track Upper" },
        { "12 - Blank Tag.ogg", "Blank Tag" },
        { "corrupt.mp3", "corrupt" },
        { "notes.m4a", "notes" },
        { "sub_a/first/tagged.m4a", QStringLiteral("Caf\u00e9 Ol\u00e9 \u2615") },
        { "sub_a/deeper/Amber_Lane_-_Slow_Tide.ogg", "Amber Lane - Slow Tide" },
        { "sub_a/deeper/tagged.ogg", "Rainy Day" },
        { "sub_b/tagged.wav", "Wave Song" },
        { "sub_b/07-112K Harbour_Lights [Remix].wav", "Harbour Lights" },
        { "sub_b/clip.mp4", "Video Song" },
    };
    return titles;
}

// The expected walk built from Qt's own unsorted listing: a folder's audio files in listing
// order, then each sub-folder's walk in listing order.
QStringList reference_walk(const QString& folder)
{
    QStringList out;
    const QDir dir(folder);
    for (const QFileInfo& info :
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted)) {
        if (is_audio_file_name(info.fileName()))
            out << folder + QLatin1Char('/') + info.fileName();
    }
    for (const QFileInfo& info : dir.entryInfoList(
             QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Unsorted))
        out << reference_walk(folder + QLatin1Char('/') + info.fileName());
    return out;
}

QStringList files_of(const SongList& songs)
{
    QStringList out;
    for (const SongEntry& song : songs)
        out << song.file;
    return out;
}

} // namespace

TEST(AudioFileName, OnlyTheNameCounts)
{
    for (const char* name :
        { "a.mp3", "a.MP3", "a.Mp4", "a.m4a", "a.wav", "a.OGG", ".mp3", "._x.wav" })
        EXPECT_TRUE(is_audio_file_name(QString::fromUtf8(name))) << name;
    for (const char* name :
        { "a.flac", "a.mp3.bak", "a.mp", "mp3", "a.mp3 ", "a_mp3", "a.aac", "a.webm", "" })
        EXPECT_FALSE(is_audio_file_name(QString::fromUtf8(name))) << name;
}

TEST(ImportFolder, TheCommittedTreeInWalkOrderWithItsTitles)
{
    const SongList songs = import_folder(fixture_tree(), true);

    // Files first, then each sub-folder's subtree, siblings in the file system's order.
    EXPECT_EQ(files_of(songs), reference_walk(fixture_tree()));

    std::map<QString, QString> titles;
    for (const SongEntry& song : songs) {
        ASSERT_TRUE(song.file.startsWith(fixture_tree() + QLatin1Char('/')))
            << song.file.toStdString();
        titles[song.file.mid(fixture_tree().size() + 1)] = song.title;
    }
    EXPECT_EQ(titles, tree_titles());
    EXPECT_EQ(songs.size(), tree_titles().size()) << "each file once";

    // Without the tag reader every title is the cleaned file name.
    for (const SongEntry& song : import_folder(fixture_tree(), false))
        EXPECT_EQ(song.title, clean_filename(QFileInfo(song.file).fileName()));
}

TEST(ImportFolder, AFolderWhoseFilesAllLieInSubFolders)
{
    const QString folder = fixture_tree() + QStringLiteral("/sub_a");
    const SongList songs = import_folder(folder, true);
    EXPECT_EQ(files_of(songs), reference_walk(folder));
    EXPECT_EQ(songs.size(), 3u);
}

TEST(ImportFolder, PathsKeepTheChosenFolderAsGiven)
{
    // A trailing separator is not doubled; "." segments are kept as the chooser gave them.
    const SongList with_slash = import_folder(fixture_tree() + QStringLiteral("/sub_b/"), false);
    ASSERT_EQ(with_slash.size(), 3u);
    for (const SongEntry& song : with_slash) {
        EXPECT_FALSE(song.file.contains(QStringLiteral("//"))) << song.file.toStdString();
        EXPECT_TRUE(QFileInfo::exists(song.file));
    }
    const SongList dotted = import_folder(fixture_tree() + QStringLiteral("/./sub_b"), false);
    ASSERT_EQ(dotted.size(), 3u);
    EXPECT_TRUE(dotted[0].file.startsWith(fixture_tree() + QStringLiteral("/./sub_b/")));
}

TEST(ImportFolder, BadInputIsSkippedAndWhatIsKeptStoresAndReopens)
{
    QTemporaryDir temp;
    const QString tree = copy_fixture_tree(temp.path());
    const std::string base = QFile::encodeName(tree).toStdString();
    const auto at = [&](const char* name) { return base + '/' + name; };

    ASSERT_EQ(symlink(at("sub_a").c_str(), at("linked_folder").c_str()), 0);
    ASSERT_EQ(symlink(at("tagged.mp3").c_str(), at("link.mp3").c_str()), 0);
    ASSERT_EQ(symlink(at("missing.mp3").c_str(), at("dangling.mp3").c_str()), 0);
    ASSERT_EQ(mkfifo(at("pipe.mp3").c_str(), 0644), 0); // opening it would wait forever
    ASSERT_EQ(mkdir(at("folder.mp3").c_str(), 0755), 0);
    ASSERT_EQ(close(open(at("folder.mp3/inner.wav").c_str(), O_CREAT | O_WRONLY, 0644)), 0);
    // Names that are not UTF-8: a file, and a folder with a file inside.
    ASSERT_EQ(close(open(at("bad\xff name.mp3").c_str(), O_CREAT | O_WRONLY, 0644)), 0);
    ASSERT_EQ(mkdir(at("dir\xfe").c_str(), 0755), 0);
    ASSERT_EQ(close(open(at("dir\xfe/inside.mp3").c_str(), O_CREAT | O_WRONLY, 0644)), 0);
    // A valid non-ASCII name is kept.
    ASSERT_EQ(close(open(at("\xc3\x9cn\xc3\xaf"
                            "c\xc3\xb6"
                            "d\xc3\xa9 \xe2\x9c\x93.mp3")
                             .c_str(),
                  O_CREAT | O_WRONLY, 0644)),
        0);

    const SongList songs = import_folder(tree, true);
    std::map<QString, QString> titles;
    for (const SongEntry& song : songs) {
        EXPECT_TRUE(QFileInfo::exists(song.file)) << "reopens: " << song.file.toStdString();
        titles[song.file.mid(tree.size() + 1)] = song.title;
    }
    std::map<QString, QString> expected = tree_titles();
    expected[QStringLiteral("link.mp3")] = QStringLiteral("01 - Intro");
    expected[QStringLiteral("folder.mp3/inner.wav")] = QStringLiteral("inner");
    expected[QStringLiteral("\u00dcn\u00efc\u00f6d\u00e9 \u2713.mp3")]
        = QStringLiteral("\u00dcn\u00efc\u00f6d\u00e9 \u2713");
    EXPECT_EQ(titles, expected);

    // What was kept is stored and read back unchanged.
    GamesLibrary library;
    library.insert_or_assign(QStringLiteral("Bad input"), std::make_shared<SongList>(songs));
    const QString file = temp.filePath(QStringLiteral("tavix_library.json"));
    ASSERT_TRUE(save_library_file(file, library));
    const GamesLibrary back = load_library_file(file);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(**back.find(QStringLiteral("Bad input")), songs);

    // Qt cannot name these to remove them with the folder.
    unlink(at("bad\xff name.mp3").c_str());
    unlink(at("dir\xfe/inside.mp3").c_str());
    rmdir(at("dir\xfe").c_str());
}

TEST(ImportFolder, FoldersThatCannotBeListedAreSkippedWhole)
{
    QTemporaryDir temp;
    const QString tree = copy_fixture_tree(temp.path());

    // A folder that vanishes before the walk reaches it (the walk reads the top folder's files
    // before it lists any sub-folder).
    ImportState state;
    bool removed = false;
    state.before_file = [&](const std::atomic<bool>&) {
        if (!removed)
            removed = QDir(tree + QStringLiteral("/sub_b")).removeRecursively();
    };
    const SongList songs = import_folder(tree, true, &state);
    ASSERT_TRUE(removed);
    for (const SongEntry& song : songs)
        EXPECT_FALSE(song.file.contains(QStringLiteral("/sub_b/"))) << song.file.toStdString();
    EXPECT_EQ(songs.size(), tree_titles().size() - 3);

    // A folder without read permission (root reads it anyway, so only others can see this).
    if (geteuid() != 0) {
        const QByteArray locked = QFile::encodeName(tree + QStringLiteral("/sub_a"));
        ASSERT_EQ(chmod(locked.constData(), 0), 0);
        const SongList without = import_folder(tree, true);
        chmod(locked.constData(), 0755);
        EXPECT_EQ(without.size(), tree_titles().size() - 6);
    }
}

TEST(ImportFolder, StopsWhenAsked)
{
    ImportState state;
    int seen = 0;
    state.before_file = [&](const std::atomic<bool>&) {
        if (++seen == 3)
            state.stop = true;
    };
    const SongList songs = import_folder(fixture_tree(), true, &state);
    EXPECT_EQ(songs.size(), 2u);
    EXPECT_EQ(state.found.load(), 2);

    EXPECT_TRUE(import_folder(fixture_tree() + QStringLiteral("/no such folder"), true).empty());
}

// Titles from tags are made readable at import: a line break or a terminal escape would reach
// the song list, the cards and the TV as it stands, and a megabyte of title a card. File-name
// titles get the same; a tag title with nothing readable gives way to the file name. The
// library file written from them reads back the same.
TEST(ImportFolder, TitlesAreMadeReadableAndStoreAsTheyRead)
{
    QTemporaryDir temp;
    const QByteArray audio = read_bytes(fixture_tree() + QStringLiteral("/03 - Neon Harbour.mp3"));
    ASSERT_FALSE(audio.isEmpty());
    const struct
    {
        const char* file;
        QString tag; // none when empty
        QString title;
    } cases[] = {
        { "01 - Broken.mp3", QStringLiteral("Line\nBreak"), QStringLiteral("Line Break") },
        { "02 - Escape.mp3", QStringLiteral("\x1b]0;owned\x07\x1b[31mRed"),
            QStringLiteral("]0;owned  [31mRed") },
        { "03 - Huge.mp3", QString(1 << 20, u'x'), QString(MAX_TITLE_CHARACTERS, u'x') },
        { "04 - Only Controls.mp3", QStringLiteral("\x01\x02\r\n"),
            QStringLiteral("Only Controls") },
        { "05 - Plain.mp3", QStringLiteral("Plain Song"), QStringLiteral("Plain Song") },
        { "Song\nName.mp3", QString(), QStringLiteral("Song Name") },
    };
    for (const auto& c : cases) {
        const QString path = temp.filePath(QString::fromUtf8(c.file));
        ASSERT_TRUE(write_bytes(path, audio));
        if (c.tag.isEmpty())
            continue;
        TagLib::MPEG::File file(QFile::encodeName(path).constData(), false);
        file.ID3v2Tag(true)->setTitle(TagLib::String(c.tag.toStdString(), TagLib::String::UTF8));
        ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2));
    }
    const SongList songs = import_folder(temp.path(), true);
    std::map<QString, QString> titles;
    for (const SongEntry& song : songs)
        titles[QFileInfo(song.file).fileName()] = song.title;
    std::map<QString, QString> expected;
    for (const auto& c : cases)
        expected[QString::fromUtf8(c.file)] = c.title;
    EXPECT_EQ(titles, expected);

    GamesLibrary library;
    library.insert_or_assign(QStringLiteral("Tags"), std::make_shared<SongList>(songs));
    const QString file = temp.filePath(QStringLiteral("library.json"));
    ASSERT_TRUE(save_library_file(file, library));
    const GamesLibrary back = load_library_file(file);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(**back.find(QStringLiteral("Tags")), songs);
}

namespace {

// What this process has read from files so far, in bytes (Linux's count in /proc/self/io).
long long bytes_read_so_far()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return 0;
}

} // namespace

// A hole of 4 GiB of zeros before a tagged song, under every audio name. TagLib searched it
// all for a tag or a first frame (minutes for one file); the search now gives up within a
// megabyte and the file becomes a song under its file name. The import runs on a thread of its
// own, watched by how much it has read: past 256 MiB it is stopped and the test fails at once.
TEST(ImportFolder, AHoleOfZerosBeforeTheAudioEndsInASong)
{
    QTemporaryDir temp;
    const QByteArray audio = read_bytes(fixture_tree() + QStringLiteral("/tagged.mp3"));
    ASSERT_FALSE(audio.isEmpty());
    const QStringList names = { QStringLiteral("hole.mp3"), QStringLiteral("hole.ogg"),
        QStringLiteral("hole.wav"), QStringLiteral("hole.m4a"), QStringLiteral("hole.mp4") };
    for (const QString& name : names) {
        QFile file(temp.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.seek(qint64(4) << 30)); // sparse: the hole takes no disk
        ASSERT_EQ(file.write(audio), audio.size());
    }
    ImportState state;
    std::atomic<bool> done { false };
    SongList songs;
    const long long before = bytes_read_so_far();
    std::thread importer([&] {
        songs = import_folder(temp.path(), true, &state);
        done = true;
    });
    long long read = 0;
    while (!done && read <= (256LL << 20)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        read = bytes_read_so_far() - before;
    }
    state.stop = true;
    importer.join();
    EXPECT_LE(read, 256LL << 20) << "still searching the hole";
    ASSERT_EQ(songs.size(), std::size_t(names.size()));
    for (const SongEntry& song : songs)
        EXPECT_EQ(song.title, QStringLiteral("hole")) << song.file.toStdString();
}
