// Work off the UI thread, in one style for the whole program: each job runs on a thread of its
// own and is followed through a QFuture. Its result, its progress (QPromise::setProgressValue…)
// and its end reach the UI thread through a QFutureWatcher's signals, so no command ever waits
// in an event loop of its own. A job that must end early watches a stop flag that its owner
// sets; the owner keeps what the job shares with it alive until the job has ended.
//
// Why a thread per job rather than QtConcurrent's pool: a pool cannot tell that the system
// refused it a thread (no memory left for the stack, a limit on processes). Its task would then
// wait for ever, and with it the command that waits for its end, and the pool's waitForDone at
// exit. Here a refused thread is reported at once, and the command tells the host or does the
// work where it stands. Starting a thread costs tens of microseconds; the jobs take milliseconds
// (a clip, a save) to minutes (a folder of thousands of songs).
#pragma once

#include <QFuture>
#include <QPromise>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <vector>

class QThread;

namespace tunelot {

class WorkerThreads final
{
public:
    WorkerThreads() = default;
    // Waits for every job still running; their owners have told them to stop before.
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Starts work(promise) on a thread of its own; the future follows it and holds what the work
    // adds with promise.addResult. The promise is finished when the work returns, and also when
    // an exception leaves it (the future then holds no result). Nothing when the system refused
    // the thread, or the memory to make it.
    template <class T> std::optional<QFuture<T>> start(std::function<void(QPromise<T>&)> work);

    // Blocks until every job started so far has ended (the end of the program, and tests).
    void wait_all();

private:
    // Starts the thread and keeps it; false when the system refused it.
    bool launch(QThread* thread);
    static QThread* make_thread(std::function<void()> body);
    std::vector<std::unique_ptr<QThread>> threads_;
};

template <class T>
std::optional<QFuture<T>> WorkerThreads::start(std::function<void(QPromise<T>&)> work)
{
    try {
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        promise->start();
        QThread* thread = make_thread([promise, work = std::move(work)] {
            try {
                work(*promise);
            } catch (...) {
                // Nothing may leave a thread; the work reports its own failures.
            }
            promise->finish();
        });
        if (!launch(thread))
            return std::nullopt;
        return future;
    } catch (const std::bad_alloc&) {
        return std::nullopt; // not even the thread's own bookkeeping could be had
    }
}

} // namespace tunelot
