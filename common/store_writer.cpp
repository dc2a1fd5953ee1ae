// The one writer of the stored files: a queue of jobs that a worker drains in order.
#include "common/store_writer.h"

#include "common/worker_threads.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <atomic>
#include <deque>
#include <mutex>

namespace tunelot {

struct StoreWriter::Impl
{
    struct Job
    {
        std::function<bool(QString*)> work;
        Told done;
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
        QString error;
        try {
            ok = job.work(&error);
        } catch (const std::exception&) {
            ok = false; // out of memory while making the content: the old file stays whole
            error.clear();
        }
        QMetaObject::invokeMethod(
            &home,
            [this, done = std::move(job.done), ok, error] {
                --pending;
                if (done)
                    done(ok, ok ? QString() : write_failure_reason(error));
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

void StoreWriter::enqueue(std::function<bool(QString*)> work, Told done)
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

namespace {

StoreWriter::Told told_of(StoreWriter::Done done)
{
    if (!done)
        return {};
    return [done = std::move(done)](bool ok, const QString&) { done(ok); };
}

} // namespace

void StoreWriter::replace(const QString& path, Produce produce, Done done)
{
    replace_and_tell(path, std::move(produce), told_of(std::move(done)));
}

void StoreWriter::replace_and_tell(const QString& path, Produce produce, Told told)
{
    enqueue([path, produce = std::move(produce)](
                QString* error) { return write_file_atomically_in_pieces(path, produce, error); },
        std::move(told));
}

void StoreWriter::remove(const QString& path, Done done)
{
    enqueue(
        [path](QString* error) {
            const QFileInfo info(path);
            if (!info.exists() && !info.isSymLink())
                return true;
            QFile file(path);
            if (file.remove())
                return true;
            *error = file.errorString();
            return false;
        },
        told_of(std::move(done)));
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

// The asks one write covers, and whether it has read its content yet.
struct GatheredWrites::Batch
{
    std::vector<StoreWriter::Told> told;
    std::atomic<bool> begun = false; // set on the writer's thread
};

struct GatheredWrites::State
{
    StoreWriter& writer;
    QString path;
    std::function<StoreWriter::Produce()> content;
    Reading reading;
    int on_its_way = 0; // writes started and not yet told
    std::shared_ptr<Batch> latest; // the write started last, while it is on its way
    std::vector<StoreWriter::Told> waiting; // for the next write
};

GatheredWrites::GatheredWrites(StoreWriter& writer, QString path,
    std::function<StoreWriter::Produce()> content, Reading reading)
    : state_(std::make_shared<State>(
        State { writer, std::move(path), std::move(content), reading, 0, {}, {} }))
{ }

// A write still on its way tells no one: its askers have gone with this.
GatheredWrites::~GatheredWrites() = default;

bool GatheredWrites::busy() const
{
    return state_->on_its_way > 0 || !state_->waiting.empty();
}

void GatheredWrites::write(StoreWriter::Told told)
{
    State& state = *state_;
    // A write that has yet to read its content writes this ask's change too. The asker has put
    // the change where the write reads it before asking, and the write marks itself begun
    // before it reads: seeing it not begun here means it reads the change.
    if (state.reading == Reading::ReadWhenWritten && state.latest && !state.latest->begun) {
        state.latest->told.push_back(std::move(told));
        return;
    }
    state.waiting.push_back(std::move(told));
    if (state.on_its_way == 0)
        start(state_);
}

void GatheredWrites::write_now(StoreWriter::Told told)
{
    state_->waiting.push_back(std::move(told));
    start(state_);
}

void GatheredWrites::start(const std::shared_ptr<State>& shared)
{
    State& state = *shared;
    auto batch = std::make_shared<Batch>();
    batch->told = std::move(state.waiting);
    state.waiting.clear();
    ++state.on_its_way;
    state.latest = batch;
    state.writer.replace_and_tell(
        state.path,
        [batch, produce = state.content()](const PieceWriter& write) {
            batch->begun = true;
            return produce && produce(write);
        },
        [weak = std::weak_ptr<State>(shared), batch](bool ok, const QString& reason) {
            const std::shared_ptr<State> alive = weak.lock();
            if (!alive)
                return;
            --alive->on_its_way;
            if (alive->latest == batch)
                alive->latest.reset();
            // The askers first (a failed write's may take their change back out of memory),
            // then the next write, with what they left.
            for (const StoreWriter::Told& t : batch->told)
                if (t)
                    t(ok, reason);
            if (alive->on_its_way == 0 && !alive->waiting.empty())
                start(alive);
        });
}

} // namespace tunelot
