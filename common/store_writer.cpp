// The one writer of the stored files: a queue of jobs that a worker drains in order.
#include "common/store_writer.h"

#include "common/worker_threads.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <deque>
#include <mutex>

namespace tunelot {

struct StoreWriter::Impl
{
    struct Job
    {
        std::function<bool()> work;
        Done done;
    };

    // Lives on the asking thread: the Done steps come back through it, so they are dropped
    // with the writer.
    QObject home;
    WorkerThreads workers;
    std::mutex mutex;
    std::deque<Job> queue; // guarded by mutex
    bool draining = false; // guarded by mutex: a worker is taking jobs off the queue
    int pending = 0; // asking thread only

    // Carries out one job and posts its Done step; the posts of one thread arrive in order.
    void run(Job job)
    {
        bool ok = false;
        try {
            ok = job.work();
        } catch (const std::exception&) {
            ok = false; // out of memory while making the content: the old file stays whole
        }
        QMetaObject::invokeMethod(
            &home,
            [this, done = std::move(job.done), ok] {
                --pending;
                if (done)
                    done(ok);
            },
            Qt::QueuedConnection);
    }

    // Takes the jobs off the queue one after another until it is empty.
    void drain_queue()
    {
        for (;;) {
            std::unique_lock lock(mutex);
            if (queue.empty()) {
                draining = false;
                return;
            }
            Job job = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            run(std::move(job));
        }
    }
};

StoreWriter::StoreWriter()
    : impl_(std::make_unique<Impl>())
{ }

StoreWriter::~StoreWriter()
{
    wait_written();
}

void StoreWriter::enqueue(std::function<bool()> work, Done done)
{
    ++impl_->pending;
    std::unique_lock lock(impl_->mutex);
    impl_->queue.push_back({ std::move(work), std::move(done) });
    if (impl_->draining)
        return; // the worker under way takes it
    impl_->draining = true;
    lock.unlock();
    Impl* impl = impl_.get();
    if (impl->workers.start<void>([impl](QPromise<void>&) { impl->drain_queue(); }))
        return;
    // Where no thread can be had, the jobs are carried out here instead: slower, never lost.
    impl->drain_queue();
}

void StoreWriter::replace(const QString& path, Produce produce, Done done)
{
    enqueue(
        [path, produce = std::move(produce)] {
            return write_file_atomically_in_pieces(path, produce);
        },
        std::move(done));
}

void StoreWriter::remove(const QString& path, Done done)
{
    enqueue(
        [path] {
            const QFileInfo info(path);
            if (!info.exists() && !info.isSymLink())
                return true;
            return QFile::remove(path);
        },
        std::move(done));
}

int StoreWriter::pending() const
{
    return impl_->pending;
}

void StoreWriter::wait_written()
{
    // Jobs are only asked for on this thread, so the worker under way takes every one of them.
    impl_->workers.wait_all();
}

} // namespace tunelot
