// When the memory runs out the console says so in an "Error" box and goes on; it never ends
// through std::terminate. The faults are real (tests/support/address_space_cap.h); under the
// sanitizers these tests are skipped.
#include "library/library_store.h"
#include "playback/audio.h"
#include "playback/clip_preparer.h"
#include "tests/support/address_space_cap.h"
#include "tests/support/app_fixture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

// The threads of the console's jobs alive now (common/worker_threads.h): each is a QThread of
// Qt's own making, which names itself so; Qt's pool, SDL's audio and the test's threads do not.
int job_threads()
{
    int found = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "QThread")
            ++found;
    }
    return found;
}

class OutOfMemoryTest : public AppTest
{
protected:
    void SetUp() override
    {
        if (SANITIZED)
            GTEST_SKIP() << "the sanitizers' own reservations exceed any cap";
        AppTest::SetUp();
    }

    // A game of 30 songs in the library, selected.
    void with_game()
    {
        GamesLibrary games;
        auto songs = std::make_shared<SongList>();
        for (int i = 0; i < 30; ++i)
            songs->push_back(
                { QStringLiteral("/music/%1.mp3").arg(i), QStringLiteral("Tune %1").arg(i) });
        games.insert_or_assign(QStringLiteral("Quiz"), songs);
        EXPECT_TRUE(save_library_file(paths().library_file, games));
        TavixBingoApp& a = make_app();
        cards().set_document_opener([](const QString&) { return true; });
        library().game_selector()->setCurrentIndex(0);
        Q_EMIT library().game_selector()->activated(0);
        ASSERT_NE(playback().music(), nullptr);
        // The next song's clip is decoded ahead on a thread of its own, and the selection's
        // journal is written on another. Their stacks must be back in glibc's cache before a
        // test drains that cache, or the command under the cap would start its thread on one:
        // each job's thread has ended (it has left the process) once it put its stack back.
        EXPECT_TRUE(wait_until([&] {
            const ClipJob* job = playback().music()->clips().prefetched();
            return (!job || job->is_ready()) && !a.background_work_pending();
        }));
        EXPECT_TRUE(wait_until([] { return job_threads() == 0; }));
    }

    std::vector<ShownMessage> errors() const { return dialogs.of_kind(QStringLiteral("error")); }
};

} // namespace

TEST_F(OutOfMemoryTest, APrintWhoseThreadCannotStartIsReported)
{
    ASSERT_NO_FATAL_FAILURE(with_game());
    dialogs.integers = { 1 };
    {
        // Less than one thread stack (8 MB).
        const StackCacheDrain drain;
        const AddressSpaceCap cap(2 * MB);
        ASSERT_TRUE(cap.applied());
        window->findChild<QPushButton*>(QStringLiteral("btn_generate_cards"))->click();
        // The cards are recorded first (the writer, given no thread, writes them where it
        // stands); the drawing's thread is asked for once they are on the disk.
        EXPECT_TRUE(wait_until([&] { return !cards().printing(); }));
    }
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0].title, QStringLiteral("Error"));
    EXPECT_TRUE(errors()[0].text.startsWith(QStringLiteral("The cards could not be printed")));
    // The numbers recorded stay issued; the console goes on and the next print works.
    EXPECT_EQ(card_store().cards().find(QStringLiteral("Quiz"))->size(), 2u);
    dialogs.integers = { 1 };
    window->findChild<QPushButton*>(QStringLiteral("btn_generate_cards"))->click();
    ASSERT_TRUE(settle());
    EXPECT_EQ(dialogs.of_kind(QStringLiteral("info")).back().title, QStringLiteral("Success"));
    EXPECT_EQ(card_store().cards().find(QStringLiteral("Quiz"))->size(), 4u);
}

TEST_F(OutOfMemoryTest, AFolderWhoseWalkCannotStartIsReported)
{
    ASSERT_NO_FATAL_FAILURE(with_game());
    dialogs.folders = { QStringLiteral(TUNELOT_FIXTURES "/library/tree") };
    dialogs.texts = { QStringLiteral("New") };
    {
        const StackCacheDrain drain;
        const AddressSpaceCap cap(2 * MB);
        ASSERT_TRUE(cap.applied());
        window->findChild<QPushButton*>(QStringLiteral("btn_add_folder"))->click();
    }
    ASSERT_TRUE(settle());
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_TRUE(errors()[0].text.startsWith(QStringLiteral("The folder could not be added")));
    EXPECT_FALSE(library().games().contains(QStringLiteral("New")));
}

TEST_F(OutOfMemoryTest, AStoreTooLargeForTheMemoryIsReportedAtStart)
{
    // One title of 96 MB: more than the memory left to read it.
    const QByteArray big
        = "{\"Big\": [{\"file\": \"a.mp3\", \"title\": \"" + QByteArray(96 * MB, 'x') + "\"}]}";
    {
        QFile file(paths().library_file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(big), big.size());
    }
    const qint64 stored = big.size();
    {
        const AddressSpaceCap cap(64 * MB);
        ASSERT_TRUE(cap.applied());
        make_app();
    }
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_TRUE(errors()[0].text.contains(QDir::toNativeSeparators(paths().library_file)));
    EXPECT_TRUE(library().games().empty());
    ASSERT_NE(library().game_selector(), nullptr) << "the control window is built all the same";
    EXPECT_EQ(QFileInfo(paths().library_file).size(), stored) << "the file is left as it is";
}
