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
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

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

namespace {

// Holds the writer's thread inside a job until opened.
class Gate
{
public:
    void open() { open_ = true; }
    // A job that waits at the gate (at most 5 s), then writes `content`.
    StoreWriter::Produce job(const std::string& content = "gate")
    {
        return [this, content](const PieceWriter& write) {
            reached_ = true;
            for (int i = 0; i < 5000 && !open_; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return write(content);
        };
    }
    bool reached() const { return reached_; }

private:
    std::atomic<bool> open_ { false }, reached_ { false };
};

// One file's content as the store holds it, and how often its writes ran.
struct Store
{
    std::string content = "v0";
    std::atomic<int> writes { 0 };
    std::atomic<Gate*> hold { nullptr }; // when set, a write waits there once it has begun
};

} // namespace

// The cards' and the phones' way: the content is taken when a write starts, so the asks that
// come while it is on its way are gathered into one more write, told together once it is done.
TEST(GatheredWrites, AsksWhileAWriteIsOnItsWayGoIntoOneMoreWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cards.json"));
    StoreWriter writer;
    Store store;
    Gate gate;
    store.hold = &gate;
    GatheredWrites writes(writer, path, [&store] {
        return StoreWriter::Produce([content = store.content, &store](const PieceWriter& write) {
            ++store.writes;
            if (Gate* hold = store.hold)
                (void)hold->job()([](std::string_view) { return true; });
            return write(content);
        });
    });
    std::vector<int> told;
    writes.write([&](bool ok, const QString&) { told.push_back(ok ? 1 : -1); });
    ASSERT_TRUE(wait_until([&] { return gate.reached(); }));
    // While the first write is held, a burst of changes and asks.
    for (int i = 1; i <= 50; ++i) {
        store.content = QByteArray("v").append(QByteArray::number(i)).toStdString();
        writes.write([&, i](bool ok, const QString&) { told.push_back(ok ? 100 + i : -1); });
    }
    EXPECT_TRUE(writes.busy());
    store.hold = nullptr;
    gate.open();
    ASSERT_TRUE(wait_until([&] { return !writes.busy() && writer.pending() == 0; }));
    EXPECT_EQ(store.writes, 2);
    EXPECT_EQ(read(path), QByteArray("v50"));
    // The first ask is told with the first write, the burst's with the second, in order.
    ASSERT_EQ(told.size(), 51u);
    EXPECT_EQ(told.front(), 1);
    EXPECT_EQ(told.back(), 150);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
}

// The show journal's way: the write reads the latest content when its turn comes, so every ask
// made while it still waits behind another file's write is covered by it, with no write of its
// own; an ask made once it has read its content gets the next write.
TEST(GatheredWrites, AWriteThatReadsWhenWrittenCoversTheAsksBeforeItsTurn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.json"));
    StoreWriter writer;
    Gate ahead;
    writer.replace(dir.filePath(QStringLiteral("library.json")), ahead.job());
    ASSERT_TRUE(wait_until([&] { return ahead.reached(); }));

    std::mutex mutex;
    std::string latest = "round 0";
    std::atomic<int> writes { 0 };
    Gate inside;
    std::atomic<bool> hold_inside { false };
    GatheredWrites journal(
        writer, path,
        [&] {
            return StoreWriter::Produce([&](const PieceWriter& write) {
                std::string content;
                {
                    const std::lock_guard lock(mutex);
                    content = latest;
                }
                ++writes;
                if (hold_inside)
                    (void)inside.job()([](std::string_view) { return true; });
                return write(content);
            });
        },
        GatheredWrites::Reading::ReadWhenWritten);
    int told = 0;
    const auto change = [&](int n) {
        {
            const std::lock_guard lock(mutex);
            latest = QByteArray("round ").append(QByteArray::number(n)).toStdString();
        }
        journal.write([&](bool ok, const QString&) { told += ok ? 1 : 0; });
    };
    for (int n = 1; n <= 20; ++n)
        change(n);
    hold_inside = true;
    ahead.open();
    ASSERT_TRUE(wait_until([&] { return inside.reached(); }));
    EXPECT_EQ(writes, 1); // the twenty asks, one write
    hold_inside = false;
    change(21); // after the write read its content: one more
    change(22);
    inside.open();
    ASSERT_TRUE(wait_until([&] { return !journal.busy() && writer.pending() == 0; }));
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(told, 22);
    EXPECT_EQ(read(path), QByteArray("round 22"));
}

// The last word at closing: a write that starts at once behind the one on its way and takes the
// asks waiting with it, so that nothing is left to a write that would only start once the first
// is told, and the writer's end carries it out.
TEST(GatheredWrites, AWriteNowGoesBehindTheOneOnItsWayAndTakesTheWaitingAsks)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.json"));
    std::string content = "first";
    std::atomic<int> writes { 0 };
    Gate gate;
    int told = 0;
    {
        StoreWriter writer;
        GatheredWrites journal(writer, path, [&] {
            return StoreWriter::Produce([&gate, &writes, text = content](const PieceWriter& write) {
                if (writes++ == 0)
                    (void)gate.job()([](std::string_view) { return true; });
                return write(text);
            });
        });
        journal.write([&](bool, const QString&) { ++told; });
        ASSERT_TRUE(wait_until([&] { return gate.reached(); }));
        content = "waiting";
        journal.write([&](bool, const QString&) { ++told; });
        content = "last";
        journal.write_now([&](bool, const QString&) { ++told; });
        gate.open();
        // The writer goes without its event loop having run: every job asked for is written.
    }
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(read(path), QByteArray("last"));
    EXPECT_EQ(told, 0); // told no one: the writer went first
}
