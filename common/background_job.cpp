#include "common/background_job.h"

#include <QObject>
#include <QThread>
#include <new>

namespace tunelot {

struct BackgroundJob::Impl
{
    std::unique_ptr<QThread> thread;
    QMetaObject::Connection report;
    // A report already on its way when the job goes is dropped by this.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

BackgroundJob::BackgroundJob(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl))
{ }

std::unique_ptr<BackgroundJob> BackgroundJob::start(
    std::function<void()> work, QObject* context, std::function<void()> finished)
{
    try {
        return start_thread(std::move(work), context, std::move(finished));
    } catch (const std::bad_alloc&) {
        return nullptr; // not even the thread's own bookkeeping could be had
    }
}

std::unique_ptr<BackgroundJob> BackgroundJob::start_thread(
    std::function<void()> work, QObject* context, std::function<void()> finished)
{
    auto impl = std::make_unique<Impl>();
    impl->thread.reset(QThread::create([work = std::move(work)] {
        try {
            work();
        } catch (...) {
            // Nothing may leave a thread; the work reports its own failures.
        }
    }));
    impl->report = QObject::connect(impl->thread.get(), &QThread::finished, context,
        [alive = std::weak_ptr<bool>(impl->alive), finished = std::move(finished)] {
            if (alive.lock() && finished)
                finished();
        });
    impl->thread->start();
    // A thread the system refused is neither running nor finished.
    if (!impl->thread->isRunning() && !impl->thread->isFinished()) {
        QObject::disconnect(impl->report);
        return nullptr;
    }
    return std::unique_ptr<BackgroundJob>(new BackgroundJob(std::move(impl)));
}

BackgroundJob::~BackgroundJob()
{
    QObject::disconnect(impl_->report);
    impl_->thread->wait();
}

} // namespace tunelot
