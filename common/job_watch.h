// Follows one job of the worker threads (common/worker_threads.h) to its end, on the thread of
// the object that asked for it (the UI thread): its owner is handed the job's future there once
// it has finished, and its progress reports as they come. Dropping the watch, resetting it or
// giving it another job first means nothing more is handed over. It spares each owner the
// watcher, its connections and its deletion from inside its own report.
#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <functional>
#include <memory>

namespace tunelot {

template <class T> class JobWatch final
{
public:
    using Done = std::function<void(QFuture<T> finished)>;
    using Progress = std::function<void(int value, const QString& text)>;

    JobWatch() = default;
    JobWatch(const JobWatch&) = delete;
    JobWatch& operator=(const JobWatch&) = delete;

    // `done` runs in `context`'s thread once `future` has finished (also when it was cancelled
    // or ended without a result), and not at all once `context` is gone. `progress`, when
    // given, hears every progress report, the one so far among them when it is connected.
    void follow(const QFuture<T>& future, QObject* context, Done done, Progress progress = {});
    // A job is followed and has not reported its end yet.
    bool pending() const { return watcher_ != nullptr; }
    void reset() { watcher_.reset(); }
    // Waits here for the followed job (for the few milliseconds a job has left) and gives its
    // future instead of handing it over later.
    QFuture<T> wait_here();

private:
    std::unique_ptr<QFutureWatcher<T>> watcher_;
};

template <class T>
void JobWatch<T>::follow(const QFuture<T>& future, QObject* context, Done done, Progress progress)
{
    watcher_ = std::make_unique<QFutureWatcher<T>>();
    QFutureWatcher<T>* watcher = watcher_.get();
    if (progress)
        QObject::connect(watcher, &QFutureWatcherBase::progressValueChanged, context,
            [watcher, progress = std::move(progress)](
                int value) { progress(value, watcher->progressText()); });
    QObject::connect(
        watcher, &QFutureWatcherBase::finished, context, [this, watcher, done = std::move(done)] {
            if (watcher_.get() != watcher)
                return;
            // Inside its own report: the event loop deletes it afterwards. Whatever `done`
            // does to this watch (even its end) leaves the watcher and this call alone.
            watcher_.release()->deleteLater();
            done(watcher->future());
        });
    watcher->setFuture(future);
}

template <class T> QFuture<T> JobWatch<T>::wait_here()
{
    if (!watcher_)
        return {};
    watcher_->waitForFinished();
    const QFuture<T> finished = watcher_->future();
    watcher_.reset();
    return finished;
}

} // namespace tunelot
