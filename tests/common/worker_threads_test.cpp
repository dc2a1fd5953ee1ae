// Jobs off the calling thread: the result, the progress and the end arrive through a
// QFutureWatcher on the calling thread; an exception ends a job; the owner waits for what still
// runs; and a thread the system refuses is reported, not waited for. The stores' writer, built
// on the same jobs, still writes where no thread can be had.
#include "common/store_writer.h"
#include "common/worker_threads.h"
#include "tests/support/address_space_cap.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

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

} // namespace

TEST(WorkerThreads, ResultProgressAndEndComeThroughTheWatcherOnTheCallingThread)
{
    WorkerThreads workers;
    std::atomic<bool> off_thread { false };
    QThread* caller = QThread::currentThread();
    const auto future = workers.start<QString>([&](QPromise<QString>& promise) {
        off_thread = QThread::currentThread() != caller;
        promise.setProgressRange(0, 3);
        for (int step = 1; step <= 3; ++step)
            promise.setProgressValueAndText(step, QStringLiteral("step %1").arg(step));
        promise.addResult(QStringLiteral("done"));
    });
    ASSERT_TRUE(future);

    QFutureWatcher<QString> watcher;
    std::vector<QString> seen;
    bool on_caller = true;
    QObject::connect(&watcher, &QFutureWatcherBase::progressValueChanged, &watcher, [&](int) {
        on_caller = on_caller && QThread::currentThread() == caller;
        seen.push_back(watcher.progressText());
    });
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &watcher, [&] {
        on_caller = on_caller && QThread::currentThread() == caller;
        seen.push_back(QStringLiteral("finished: ") + watcher.result());
    });
    watcher.setFuture(*future);
    ASSERT_TRUE(wait_until([&] { return !seen.empty() && seen.back().startsWith(u"finished"); }));
    EXPECT_TRUE(off_thread);
    EXPECT_TRUE(on_caller);
    // Qt hands on at most a few reports a second; the last step and the end always arrive.
    EXPECT_EQ(seen.back(), QStringLiteral("finished: done"));
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[seen.size() - 2], QStringLiteral("step 3"));
}

TEST(WorkerThreads, AnExceptionEndsTheJobAndTheOwnerWaitsForWhatStillRuns)
{
    std::atomic<bool> stop { false };
    std::atomic<bool> ended { false };
    QFuture<int> thrown;
    {
        WorkerThreads workers;
        thrown = *workers.start<int>([](QPromise<int>&) { throw std::runtime_error("left"); });
        ASSERT_TRUE(workers.start<void>([&](QPromise<void>&) {
            while (!stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ended = true;
        }));
        stop = true;
    } // waits for both
    EXPECT_TRUE(ended);
    EXPECT_TRUE(thrown.isFinished());
    EXPECT_EQ(thrown.resultCount(), 0);
}

// With less address space left than one thread's stack, no job can start: the caller hears so
// at once. The stores' writer then writes on the asking thread, in order, and still reports
// through the event loop.
TEST(WorkerThreads, AThreadTheSystemRefusesIsReportedAndTheWriterWritesAllTheSame)
{
    if (SANITIZED)
        GTEST_SKIP() << "the sanitizers' own reservations exceed any cap";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.json"));
    WorkerThreads workers;
    StoreWriter writer;
    std::vector<bool> reported;
    {
        const StackCacheDrain drain;
        const AddressSpaceCap cap(2 * MB);
        ASSERT_TRUE(cap.applied());
        EXPECT_FALSE(workers.start<int>([](QPromise<int>& promise) { promise.addResult(1); }));
        for (const char* content : { "first", "second" })
            writer.replace(
                path, [content](const PieceWriter& write) { return write(content); },
                [&](bool ok) { reported.push_back(ok); });
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("second"));
    EXPECT_TRUE(reported.empty()) << "the reports come through the event loop";
    ASSERT_TRUE(wait_until([&] { return writer.pending() == 0; }));
    EXPECT_EQ(reported, (std::vector<bool> { true, true }));
}
