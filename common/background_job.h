// One piece of work on a thread of its own, its end reported back through a context object's
// thread and event loop. The owner keeps the job and may destroy it from the report itself;
// destroying it earlier waits for the work (which should watch a stop flag of its own to end
// quickly) and drops the report.
#pragma once

#include <functional>
#include <memory>

class QObject;

namespace tunelot {

class BackgroundJob final
{
public:
    // Starts work on a new thread; finished runs on context's thread once the work has ended,
    // unless context or the job is gone by then. An exception that escapes work ends it, as if
    // it had returned. Nothing when the system refused the thread, or the memory for it
    // (finished then never runs).
    static std::unique_ptr<BackgroundJob> start(
        std::function<void()> work, QObject* context, std::function<void()> finished);
    ~BackgroundJob();
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

private:
    static std::unique_ptr<BackgroundJob> start_thread(
        std::function<void()> work, QObject* context, std::function<void()> finished);
    struct Impl;
    explicit BackgroundJob(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace tunelot
