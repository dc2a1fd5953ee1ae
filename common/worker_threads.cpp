// Work off the UI thread: a thread per job, followed through a QFuture.
#include "common/worker_threads.h"

#include <QThread>

namespace tunelot {

WorkerThreads::~WorkerThreads()
{
    wait_all();
}

QThread* WorkerThreads::make_thread(std::function<void()> body)
{
    return QThread::create(std::move(body));
}

bool WorkerThreads::launch(QThread* made)
{
    std::unique_ptr<QThread> thread(made);
    // The threads of ended jobs go first; a job still running keeps its own.
    std::erase_if(threads_, [](const std::unique_ptr<QThread>& t) { return t->isFinished(); });
    threads_.reserve(threads_.size() + 1);
    thread->start();
    // A thread the system refused is neither running nor finished.
    if (!thread->isRunning() && !thread->isFinished())
        return false;
    threads_.push_back(std::move(thread));
    return true;
}

void WorkerThreads::wait_all()
{
    for (const std::unique_ptr<QThread>& thread : threads_)
        thread->wait();
    threads_.clear();
}

} // namespace tunelot
