// The stores' writer: work off the asking thread, in the order asked, each write whole or not at
// all, and reports that come back on the asking thread, or not at all once the writer is gone.
#include "common/store_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace tunelot;

namespace {

// A file that can't be opened reads as "<missing>", so a failed comparison tells an absent file
// from an empty one.
QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Processes this thread's events between checks, because the writer's reports are delivered
// through them; a plain sleep here would leave them undelivered until the time ran out. The
// predicate is tested before the clock, so a state already reached passes whatever the limit.
template <class Pred> bool wait_until(Pred pred, int ms = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The content is captured by value, since the job runs after this call has returned. The counter
// is held only as a pointer and must outlive the job.
StoreWriter::Produce text(const std::string& content, std::atomic<int>* off_thread = nullptr)
{
    // Taken here and not inside the lambda, where currentThread() would name the thread running
    // the job and the comparison would never differ.
    QThread* asking = QThread::currentThread();
    return [content, off_thread, asking](const PieceWriter& write) {
        if (off_thread && QThread::currentThread() != asking)
            ++*off_thread;
        // Slow enough that later jobs queue up behind this one.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return write(content);
    };
}

} // namespace

TEST(StoreWriter, WritesInTheOrderAskedOffTheAskingThreadAndReportsInOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.json"));
    StoreWriter writer;
    // Atomic because jobs raise it away from the thread that reads it below.
    std::atomic<int> off_thread { 0 };
    std::vector<int> reported;
    bool on_asking_thread = true;
    for (int i = 0; i < 20; ++i)
        writer.replace(path, text("version " + std::to_string(i), &off_thread), [&, i](bool ok) {
            EXPECT_TRUE(ok);
            // Once one report arrives on another thread the flag stays false, whatever the later
            // ones do.
            on_asking_thread = on_asking_thread && QThread::currentThread() == qApp->thread();
            reported.push_back(i);
        });
    // No event has been processed since the first request, so no report has come in and the count
    // must still be the full 20.
    EXPECT_EQ(writer.pending(), 20);
    ASSERT_TRUE(wait_until([&] { return writer.pending() == 0; }));
    EXPECT_EQ(read(path), QByteArray("version 19"));
    EXPECT_EQ(off_thread, 20);
    EXPECT_TRUE(on_asking_thread);
    ASSERT_EQ(reported.size(), 20u);
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { "store.json" });
}

TEST(StoreWriter, AFailedWriteKeepsTheOldFileAndTheNextJobsStillRun)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.json"));
    const QString blocked = dir.filePath(QStringLiteral("folder.json"));
    // Creating a folder inside makes folder.json a directory that is not empty, so it can be
    // neither replaced by a file nor removed as one.
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/inside")));
    StoreWriter writer;
    std::vector<std::pair<QString, bool>> results;
    const auto note = [&](const QString& what) {
        // The label is copied because the report runs later, when note's argument is gone.
        return [&results, what](bool ok) { results.emplace_back(what, ok); };
    };
    writer.replace(path, text("old"), note(QStringLiteral("first")));
    writer.replace(blocked, text("never"), note(QStringLiteral("over a folder")));
    // write("half") runs first and "&& false" then turns the result into a failure, so the job
    // gives up after handing over a piece.
    writer.replace(
        path, [](const PieceWriter& write) { return write("half") && false; },
        note(QStringLiteral("given up")));
    writer.remove(blocked, note(QStringLiteral("remove a folder")));
    writer.replace(path, text("new"), note(QStringLiteral("last")));
    ASSERT_TRUE(wait_until([&] { return writer.pending() == 0; }));
    const std::vector<std::pair<QString, bool>> expected {
        { "first", true },
        { "over a folder", false },
        { "given up", false },
        { "remove a folder", false },
        { "last", true },
    };
    // Comparing the whole list checks order and outcome together: a failed job must report in its
    // own place.
    EXPECT_EQ(results, expected);
    EXPECT_EQ(read(path), QByteArray("new"));
    EXPECT_TRUE(QFileInfo(blocked).isDir());
}

TEST(StoreWriter, ARemovalComesAfterTheWritesAskedBeforeIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.json"));
    StoreWriter writer;
    bool removed = false;
    for (int i = 0; i < 5; ++i)
        writer.replace(path, text("version " + std::to_string(i)));
    // The flag starts false, so a removal that fails or never reports is caught either way.
    writer.remove(path, [&](bool ok) { removed = ok; });
    ASSERT_TRUE(wait_until([&] { return writer.pending() == 0; }));
    EXPECT_TRUE(removed);
    EXPECT_FALSE(QFile::exists(path)) << "an earlier write came back after the removal";
}

TEST(StoreWriter, EverythingAskedIsWrittenBeforeTheWriterGoes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.json"));
    bool reported = false;
    {
        // The inner block destroys the writer while no event has been processed, so the destructor
        // itself has to see the ten writes through.
        StoreWriter writer;
        for (int i = 0; i < 10; ++i)
            writer.replace(
                path, text("version " + std::to_string(i)), [&](bool) { reported = true; });
    }
    EXPECT_EQ(read(path), QByteArray("version 9"));
    // Gives a report still queued its chance to run; without this the flag would be false whether
    // or not one was waiting.
    QCoreApplication::processEvents();
    EXPECT_FALSE(reported) << "a report reached a writer that is gone";
}
