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

    StoreWriter();
    // Carries out every job asked for so far before it returns; their Done steps are dropped.
    ~StoreWriter();
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    // Replaces the file at path whole with what produce writes.
    void replace(const QString& path, Produce produce, Done done = {});
    // Deletes the file at path if there is one (a symbolic link is deleted, not its target).
    void remove(const QString& path, Done done = {});

    // Jobs asked for whose Done step has not run yet.
    int pending() const;
    // Blocks until every job asked for so far has been carried out (their Done steps still
    // come through the event loop). For the end of the program and for tests.
    void wait_written();

private:
    struct Impl;
    void enqueue(std::function<bool()> job, Done done);
    std::unique_ptr<Impl> impl_;
};

} // namespace tunelot
