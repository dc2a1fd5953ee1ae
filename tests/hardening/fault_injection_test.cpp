// Saves of the library file and the cards file that fail, at the start and part-way through,
// driven through the real commands of the real application object: renaming a song and printing
// cards. Whatever the fault, the stored file keeps its old bytes, no half-written file is left
// beside it, the command ends with one message that says what failed and why (a print writes no
// sheet then), and once the fault is mended the next command writes everything that memory
// holds. Root ignores file permissions, so the
// faults are made of other things: a file where the data folder should be, a folder where the
// stored file should be, a full disk (a small tmpfs mounted over the data folder, when this
// machine allows mounting), a file-size limit that stops a write part-way, and a read-only data
// folder (its permissions, or for root a read-only mount of it).
#include "cards/card_store.h"
#include "library/library_store.h"
#include "tests/support/app_fixture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTreeWidget>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace tunelot;
using namespace tunelot::testing;

namespace {

enum class Fault
{
    DataFolderIsAFile, // the save fails at the start: there is nowhere to make the new file
    TargetIsAFolder, // a folder stands where the file goes: nothing may replace it
    DiskFullFromTheStart, // no byte fits
    DiskFullPartWay, // 16 KB fit, the rest does not
    FileSizeLimit, // a write through a handle that stops taking bytes part-way
    ReadOnlyDataFolder, // no file may be made in the data folder
};

enum class Store
{
    Library,
    Cards
};

const char* name_of(Fault fault)
{
    switch (fault) {
    case Fault::DataFolderIsAFile:
        return "DataFolderIsAFile";
    case Fault::TargetIsAFolder:
        return "TargetIsAFolder";
    case Fault::DiskFullFromTheStart:
        return "DiskFullFromTheStart";
    case Fault::DiskFullPartWay:
        return "DiskFullPartWay";
    case Fault::FileSizeLimit:
        return "FileSizeLimit";
    case Fault::ReadOnlyDataFolder:
        return "ReadOnlyDataFolder";
    }
    return "?";
}

void PrintTo(Fault fault, std::ostream* out)
{
    *out << name_of(fault);
}

void PrintTo(Store store, std::ostream* out)
{
    *out << (store == Store::Library ? "library file" : "cards file");
}

constexpr int QUIZ_SONGS = 40;
constexpr int FILLER_SONGS = 3000; // makes the library file about 250 KB
constexpr int STORED_CARDS = 2000; // makes the cards file about 450 KB
constexpr rlim_t SIZE_LIMIT = 160 * 1024; // above one PDF sheet, below either stored file

std::optional<QByteArray> file_bytes(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// The files of a folder. The numbering's marks are left out: a few bytes, they may reach a
// nearly full disk where the cards file does not, and they only ever keep numbers from being
// given twice.
QStringList entries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    names.removeAll(QStringLiteral("tavix_card_numbers.json"));
    return names;
}

QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

QString quiz_title(int i)
{
    return QStringLiteral("Quiz Song %1").arg(i, 2, 10, QLatin1Char('0'));
}

GamesLibrary starting_library()
{
    GamesLibrary library;
    auto quiz = std::make_shared<SongList>();
    for (int i = 0; i < QUIZ_SONGS; ++i)
        quiz->push_back({ QStringLiteral("/music/quiz/%1.mp3").arg(i), quiz_title(i) });
    library.insert_or_assign(QStringLiteral("Quiz"), quiz);
    auto filler = std::make_shared<SongList>();
    for (int i = 0; i < FILLER_SONGS; ++i)
        filler->push_back({ QStringLiteral("/music/archive/%1.mp3").arg(i),
            QStringLiteral("Archive Song %1").arg(i) });
    library.insert_or_assign(QStringLiteral("Archive"), filler);
    return library;
}

CardDatabase starting_cards()
{
    CardDatabase db;
    GameCards& cards = db[QStringLiteral("Quiz")];
    for (int n = 1; n <= STORED_CARDS; ++n) {
        CardRecord titles;
        for (int i = 0; i < CARD_CELLS; ++i)
            titles.append(quiz_title((n + i * 7) % QUIZ_SONGS));
        cards.insert_or_assign(QString::number(n), titles);
    }
    return db;
}

bool same_library(const GamesLibrary& a, const GamesLibrary& b)
{
    if (a.keys() != b.keys())
        return false;
    for (const auto& [name, songs] : a)
        if (**b.find(name) != *songs)
            return false;
    return true;
}

class FaultInjectionTest : public AppTest,
                           public ::testing::WithParamInterface<std::tuple<Fault, Store>>
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(save_library_file(paths().library_file, starting_library()));
        ASSERT_TRUE(save_cards_file(paths().cards_file, starting_cards()));
        make_app();
        cards().set_document_opener([this](const QString& path) {
            opened_.append(path);
            return true;
        });
        QComboBox* selector = library().game_selector();
        const int quiz = selector->findText(QStringLiteral("Quiz"));
        ASSERT_GE(quiz, 0);
        selector->setCurrentIndex(quiz);
        Q_EMIT selector->activated(quiz);
        ASSERT_TRUE(round().songs());
        ASSERT_EQ(round().songs()->size(), size_t(QUIZ_SONGS));
        // The selection writes the show journal, the data folder's third file, before any fault.
        ASSERT_TRUE(settle());
    }

    void TearDown() override
    {
        lift_size_limit();
        app.reset();
        if (mounted_)
            umount2(data_folder().toLocal8Bit().constData(), MNT_DETACH);
        AppTest::TearDown();
    }

    Fault fault() const { return std::get<0>(GetParam()); }
    Store store() const { return std::get<1>(GetParam()); }
    QString target() const
    {
        return store() == Store::Library ? paths().library_file : paths().cards_file;
    }
    QString data_folder() const { return paths().data_folder; }

    // Breaks the file system so that the next save of the target fails. A reason when this
    // machine does not allow the fault.
    std::optional<QString> apply_fault()
    {
        switch (fault()) {
        case Fault::DataFolderIsAFile:
            if (!QDir().rename(data_folder(), aside(data_folder()))
                || !write_bytes(data_folder(), "not a folder"))
                return QStringLiteral("could not move the data folder");
            return std::nullopt;
        case Fault::TargetIsAFolder:
            if (!QDir().rename(target(), aside(target())) || !QDir().mkpath(target())
                || !write_bytes(target() + QStringLiteral("/keep.txt"), "kept"))
                return QStringLiteral("could not put a folder in the file's place");
            return std::nullopt;
        case Fault::DiskFullFromTheStart:
            return fill_disk(0);
        case Fault::DiskFullPartWay:
            return fill_disk(16 * 1024);
        case Fault::FileSizeLimit:
            old_sigxfsz_ = std::signal(SIGXFSZ, SIG_IGN);
            getrlimit(RLIMIT_FSIZE, &old_limit_);
            {
                rlimit limit = old_limit_;
                limit.rlim_cur = SIZE_LIMIT;
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                    return QStringLiteral("could not set a file size limit");
            }
            limited_ = true;
            return std::nullopt;
        case Fault::ReadOnlyDataFolder:
            return make_read_only();
        }
        return QStringLiteral("unknown fault");
    }

    // What the fault did, undone.
    void mend_fault()
    {
        switch (fault()) {
        case Fault::DataFolderIsAFile:
            ASSERT_TRUE(QFile::remove(data_folder()));
            ASSERT_TRUE(QDir().rename(aside(data_folder()), data_folder()));
            break;
        case Fault::TargetIsAFolder:
            ASSERT_TRUE(QDir(target()).removeRecursively());
            ASSERT_TRUE(QDir().rename(aside(target()), target()));
            break;
        case Fault::DiskFullFromTheStart:
        case Fault::DiskFullPartWay:
            ASSERT_TRUE(QFile::remove(filler()));
            break;
        case Fault::FileSizeLimit:
            lift_size_limit();
            break;
        case Fault::ReadOnlyDataFolder:
            if (mounted_) {
                ASSERT_EQ(umount2(data_folder().toLocal8Bit().constData(), MNT_DETACH), 0);
                mounted_ = false;
            } else {
                ASSERT_EQ(chmod(data_folder().toLocal8Bit().constData(), 0755), 0);
            }
            break;
        }
    }

    // What the fault left in place while it lasts, checked after the failed save.
    void expect_fault_untouched()
    {
        switch (fault()) {
        case Fault::DataFolderIsAFile:
            EXPECT_EQ(file_bytes(data_folder()), QByteArray("not a folder"));
            EXPECT_EQ(entries(aside(data_folder())), expected_entries());
            break;
        case Fault::TargetIsAFolder:
            EXPECT_EQ(entries(target()), QStringList { QStringLiteral("keep.txt") });
            EXPECT_EQ(entries(data_folder()),
                sorted(expected_entries() << QFileInfo(aside(target())).fileName()));
            break;
        default:
            EXPECT_EQ(entries(data_folder()), expected_entries());
            break;
        }
    }

    // The data folder's own files: the two stores, the show journal, and the filler on a full
    // disk.
    QStringList expected_entries() const
    {
        QStringList names { QStringLiteral("tavix_active_cards.json"),
            QStringLiteral("tavix_library.json"), QStringLiteral("tavix_show_state.json") };
        if (fault() == Fault::DiskFullFromTheStart || fault() == Fault::DiskFullPartWay)
            names.append(QStringLiteral("zz_filler"));
        return sorted(names);
    }

    // One change that needs a save: a renamed song, or a printed sheet of two cards.
    void run_command(const QString& new_title)
    {
        if (store() == Store::Library) {
            library().song_list()->setCurrentItem(library().song_list()->topLevelItem(renames_));
            dialogs.texts = { new_title };
            library().rename_song_permanent();
            ++renames_;
        } else {
            dialogs.integers = { 1 };
            cards().generate_cards();
        }
        // The save is written on the writer's thread, while the fault lasts.
        EXPECT_TRUE(settle());
    }

    // What the host is told of the fault.
    QString reason_told() const
    {
        switch (fault()) {
        case Fault::DataFolderIsAFile:
            return QStringLiteral("the folder it goes in is missing (a file stands in its place)");
        case Fault::TargetIsAFolder:
            return QStringLiteral("a folder stands where the file goes");
        case Fault::DiskFullFromTheStart:
        case Fault::DiskFullPartWay:
            return QStringLiteral("the disk is full");
        case Fault::FileSizeLimit:
            return QStringLiteral("the file is larger than the system allows");
        case Fault::ReadOnlyDataFolder:
            return mounted_ ? QStringLiteral("the disk is read-only")
                            : QStringLiteral("there is no permission to write there");
        }
        return {};
    }

    // The message boxes shown (the prompts that the commands ask are answered, not counted).
    std::vector<ShownMessage> messages() const
    {
        std::vector<ShownMessage> boxes;
        for (const ShownMessage& m : dialogs.shown)
            if (m.kind == QStringLiteral("info") || m.kind == QStringLiteral("warning")
                || m.kind == QStringLiteral("error") || m.kind == QStringLiteral("question"))
                boxes.push_back(m);
        return boxes;
    }

    size_t quiz_cards() const
    {
        const GameCards* quiz = card_store().cards().find(QStringLiteral("Quiz"));
        return quiz ? quiz->size() : 0;
    }

    QStringList opened_;
    bool mounted_ = false;

private:
    static QString aside(const QString& path) { return path + QStringLiteral(".aside"); }
    QString filler() const { return QDir(data_folder()).filePath(QStringLiteral("zz_filler")); }

    // A small tmpfs over the data folder holding its files, filled up to `leave` bytes free.
    std::optional<QString> fill_disk(qint64 leave)
    {
        const QByteArray library_bytes = *file_bytes(paths().library_file);
        const QByteArray cards_bytes = *file_bytes(paths().cards_file);
        const QByteArray journal_bytes = *file_bytes(paths().show_state_file);
        if (mount("tmpfs", data_folder().toLocal8Bit().constData(), "tmpfs", 0, "size=2m") != 0)
            return QStringLiteral("mounting a tmpfs is not permitted here (%1)")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
        mounted_ = true;
        if (!write_bytes(paths().library_file, library_bytes)
            || !write_bytes(paths().cards_file, cards_bytes)
            || !write_bytes(paths().show_state_file, journal_bytes))
            return QStringLiteral("the tmpfs is too small for the stores");
        struct statvfs fs
        { };
        statvfs(data_folder().toLocal8Bit().constData(), &fs);
        const qint64 free_bytes = qint64(fs.f_bavail) * qint64(fs.f_bsize);
        if (free_bytes <= leave || !write_bytes(filler(), QByteArray(free_bytes - leave, 'x')))
            return QStringLiteral("could not fill the tmpfs");
        return std::nullopt;
    }

    // The data folder made read-only: by its permissions, or, for root (whom permissions do not
    // stop), by mounting it again read-only over itself.
    std::optional<QString> make_read_only()
    {
        const QByteArray folder = data_folder().toLocal8Bit();
        if (geteuid() != 0) {
            if (chmod(folder.constData(), 0555) != 0)
                return QStringLiteral("could not take the folder's write permission");
            return std::nullopt;
        }
        if (mount(folder.constData(), folder.constData(), nullptr, MS_BIND, nullptr) != 0)
            return QStringLiteral("mounting is not permitted here (%1), and root ignores "
                                  "permissions")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
        mounted_ = true;
        if (mount(nullptr, folder.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr)
            != 0)
            return QStringLiteral("a read-only mount is not permitted here (%1)")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return std::nullopt;
    }

    void lift_size_limit()
    {
        if (!limited_)
            return;
        setrlimit(RLIMIT_FSIZE, &old_limit_);
        std::signal(SIGXFSZ, old_sigxfsz_);
        limited_ = false;
    }

    int renames_ = 0;
    bool limited_ = false;
    rlimit old_limit_ {};
    void (*old_sigxfsz_)(int) = SIG_DFL;
};

TEST_P(FaultInjectionTest, AFailedSaveKeepsTheOldFileWholeAndTheNextSaveCatchesUp)
{
    const QByteArray old_bytes = *file_bytes(target());
    if (const auto reason = apply_fault())
        GTEST_SKIP() << reason->toStdString();

    run_command(QStringLiteral("Renamed While Broken"));

    // The command ended at its save and told the host, once, what failed and why.
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].kind, QStringLiteral("error"));
    EXPECT_TRUE(messages()[0].text.contains(QStringLiteral("because ") + reason_told()))
        << messages()[0].text.toStdString();
    EXPECT_TRUE(messages()[0].text.contains(QDir::toNativeSeparators(target())));
    if (store() == Store::Library) {
        // The rename is kept in memory, and the host knows it is not on the disk yet.
        EXPECT_TRUE(messages()[0].text.startsWith(QStringLiteral("The change could not be saved")));
        EXPECT_EQ((*round().songs())[0].title, QStringLiteral("Renamed While Broken"));
    } else {
        // A batch whose cards cannot be recorded writes no sheet and issues no card.
        EXPECT_TRUE(messages()[0].text.startsWith(
            QStringLiteral("The cards could not be printed: the cards file could not be written")));
        EXPECT_EQ(quiz_cards(), size_t(STORED_CARDS));
        EXPECT_TRUE(opened_.empty());
        EXPECT_TRUE(QDir(home() + QStringLiteral("/Desktop/TAVIX_Bingo_Cards"))
                        .entryList(QDir::Files)
                        .isEmpty());
    }
    // Neither a half-written file nor a temporary one is left, and what the fault put in place
    // is untouched.
    expect_fault_untouched();
    if (fault() != Fault::DataFolderIsAFile && fault() != Fault::TargetIsAFolder) {
        EXPECT_EQ(file_bytes(target()), old_bytes);
    }

    mend_fault();
    EXPECT_EQ(file_bytes(target()), old_bytes) << "the old file is back whole";
    EXPECT_EQ(entries(data_folder()),
        (QStringList { QStringLiteral("tavix_active_cards.json"),
            QStringLiteral("tavix_library.json"), QStringLiteral("tavix_show_state.json") }));

    // The program goes on: the next command saves, and the file holds every change in memory.
    run_command(QStringLiteral("Renamed After"));
    if (store() == Store::Library) {
        const GamesLibrary stored = load_library_file(paths().library_file);
        EXPECT_TRUE(same_library(stored, library().games()));
        const SongList& quiz = **stored.find(QStringLiteral("Quiz"));
        EXPECT_EQ(quiz[0].title, QStringLiteral("Renamed While Broken"));
        EXPECT_EQ(quiz[1].title, QStringLiteral("Renamed After"));
        EXPECT_EQ(stored.find(QStringLiteral("Archive"))->get()->size(), size_t(FILLER_SONGS));
        EXPECT_EQ(messages().size(), 1u);
    } else {
        const CardDatabase stored = load_cards_file(paths().cards_file);
        EXPECT_TRUE(stored == card_store().cards());
        const GameCards& quiz = *stored.find(QStringLiteral("Quiz"));
        EXPECT_EQ(quiz.size(), size_t(STORED_CARDS + 2));
        // Numbers the failed batch may have reserved (its mark is a few bytes, and may have
        // reached a nearly full disk) are not given again: the new cards lie above them.
        const long long first = quiz.keys()[STORED_CARDS].toLongLong();
        EXPECT_GT(first, STORED_CARDS);
        EXPECT_LE(first, STORED_CARDS + 3);
        EXPECT_EQ(opened_.size(), 1u);
        ASSERT_EQ(messages().size(), 2u);
        EXPECT_EQ(messages()[1].title, QStringLiteral("Success"));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFault, FaultInjectionTest,
    ::testing::Combine(::testing::Values(Fault::DataFolderIsAFile, Fault::TargetIsAFolder,
                           Fault::DiskFullFromTheStart, Fault::DiskFullPartWay,
                           Fault::FileSizeLimit, Fault::ReadOnlyDataFolder),
        ::testing::Values(Store::Library, Store::Cards)),
    [](const ::testing::TestParamInfo<std::tuple<Fault, Store>>& p) {
        return std::string(name_of(std::get<0>(p.param)))
            + (std::get<1>(p.param) == Store::Library ? "_LibraryFile" : "_CardsFile");
    });

} // namespace
