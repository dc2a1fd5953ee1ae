// The one writer of the stored files: replaces them whole (or deletes them) off the asking
// thread, one job after another in the order they were asked for, so that writing a large store
// never holds up the window and an older content never lands after a newer one. A worker
// (common/worker_threads.h) takes the jobs off a queue while there are any. Each job
// keeps the guarantee of write_file_atomically: afterwards the file holds its old bytes or the
// new ones, whole, flushed to the disk.
#pragma once

#include "common/atomic_write.h"

#include <QString>
#include <functional>
#include <memory>

namespace tunelot {

class StoreWriter final
{
public:
    // Hands the new content to the writer it is given, in pieces; false to give up. It runs on
    // the writer's thread, so it must own (or share read-only) everything it reads.
    using Produce = std::function<bool(const PieceWriter&)>;
    // Told whether the job succeeded: a replaced file, or one that is gone. It runs on the
    // thread that made the StoreWriter, from its event loop, after every earlier job's.
    using Done = std::function<void(bool ok)>;
    // The same, with the reason of a failure in the host's words (write_failure_reason); empty
    // when the job succeeded.
    using Told = std::function<void(bool ok, const QString& reason)>;

    StoreWriter();
    // Carries out every job asked for so far before it returns; their Done steps are dropped.
    ~StoreWriter();
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    // Replaces the file at path whole with what produce writes.
    void replace(const QString& path, Produce produce, Done done = {});
    void replace_and_tell(const QString& path, Produce produce, Told told);
    // Deletes the file at path if there is one (a symbolic link is deleted, not its target).
    void remove(const QString& path, Done done = {});

    // Jobs asked for whose Done step has not run yet.
    int pending() const;
    // Blocks until every job asked for so far has been carried out (their Done steps still
    // come through the event loop). For the end of the program and for tests.
    void wait_written();

private:
    struct Impl;
    // The job gives whether it succeeded, and the system's error text when it did not.
    void enqueue(std::function<bool(QString* error)> job, Told told);
    std::unique_ptr<Impl> impl_;
};

// The one coalescing write of a file that is written again and again (the cards at each batch
// and at each of a hall of phones joining, the phones' links, the show journal at each change of
// the round): one write on its way at a time, and the asks that come meanwhile gathered into the
// next, so that a burst costs a few writes rather than one per ask. Each ask is told once a
// write that covers it is done: its change is then on the disk, or the reason it is not. Lives
// on the thread of its writer.
//
// Where the content is read decides which writes cover an ask:
//   TakenAtStart   `content` takes the file's content as it stands when a write starts, on the
//                  asking thread (a copy to write, since the store goes on changing): a write
//                  covers the asks that came before it started.
//   ReadWhenWritten   what `content` gives reads the latest content itself, on the writer's
//                  thread, when the write's turn comes (the asker leaves it, whole, where the
//                  write finds it): a write also covers the asks that come while it still waits
//                  behind other files' writes, and a newer content simply replaces an older one
//                  that was never written.
class GatheredWrites final
{
public:
    enum class Reading
    {
        TakenAtStart,
        ReadWhenWritten,
    };

    GatheredWrites(StoreWriter& writer, QString path, std::function<StoreWriter::Produce()> content,
        Reading reading = Reading::TakenAtStart);
    ~GatheredWrites();
    GatheredWrites(const GatheredWrites&) = delete;
    GatheredWrites& operator=(const GatheredWrites&) = delete;

    void write(StoreWriter::Told told = {});
    // A write that starts now, even while another is on its way, and takes the asks waiting
    // with it: the last word when the program closes, since the writer carries out every job
    // asked for before it goes, but no write that would start after one is done.
    void write_now(StoreWriter::Told told = {});
    // A write is on its way, or asked for.
    bool busy() const;

private:
    struct State;
    struct Batch;
    static void start(const std::shared_ptr<State>& state);
    std::shared_ptr<State> state_;
};

} // namespace tunelot
