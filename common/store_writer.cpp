#include "common/store_writer.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>

namespace tunelot {

struct StoreWriter::Impl
{
    // Lives on the asking thread: the Done steps come back through it, so they are dropped
    // with the writer.
    QObject home;
    // Lives on the writing thread once it runs; the jobs are posted to it and so run in the
    // order they were posted.
    QObject worker;
    QThread thread;
    enum class State
    {
        NotStarted,
        Running,
        Unavailable
    } state
        = State::NotStarted;
    int pending = 0;

    // The writing thread, started at the first job. Where no thread can be started, the jobs
    // are carried out on the asking thread instead: slower, never lost.
    bool ensure_thread()
    {
        if (state == State::NotStarted) {
            thread.setObjectName(QStringLiteral("Store writer"));
            thread.start();
            // A thread the system refused is neither running nor finished.
            state = thread.isRunning() ? State::Running : State::Unavailable;
            if (state == State::Running)
                worker.moveToThread(&thread);
        }
        return state == State::Running;
    }
};

StoreWriter::StoreWriter()
    : impl_(std::make_unique<Impl>())
{ }

StoreWriter::~StoreWriter()
{
    wait_written();
    if (impl_->state == Impl::State::Running) {
        // The worker comes home before its thread ends, so it is deleted where it lives.
        Impl* impl = impl_.get();
        QMetaObject::invokeMethod(
            &impl->worker, [impl] { impl->worker.moveToThread(impl->home.thread()); },
            Qt::BlockingQueuedConnection);
        impl->thread.quit();
        impl->thread.wait();
    }
}

void StoreWriter::enqueue(std::function<bool()> job, Done done)
{
    ++impl_->pending;
    Impl* impl = impl_.get();
    auto deliver = [impl, done = std::move(done)](bool ok) {
        QMetaObject::invokeMethod(
            &impl->home,
            [impl, done, ok] {
                --impl->pending;
                if (done)
                    done(ok);
            },
            Qt::QueuedConnection);
    };
    auto run = [job = std::move(job), deliver = std::move(deliver)] {
        bool ok = false;
        try {
            ok = job();
        } catch (const std::exception&) {
            ok = false; // out of memory while making the content: the old file stays whole
        }
        deliver(ok);
    };
    if (impl_->ensure_thread())
        QMetaObject::invokeMethod(&impl_->worker, std::move(run), Qt::QueuedConnection);
    else
        run();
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
    if (impl_->state != Impl::State::Running)
        return;
    // Runs after every job posted before it.
    QMetaObject::invokeMethod(
        &impl_->worker, [] {}, Qt::BlockingQueuedConnection);
}

} // namespace tunelot
