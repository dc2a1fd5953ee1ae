// The countdown run that paces a song's play time on its own thread. A run reports through a
// plain callback (ticks with the time left, then the expiry) tagged with its run number; the
// owner checks that number where the report lands, so a report from an ended run is dropped.
// Built on the standard library alone, so its tests run under ThreadSanitizer.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tunelot {

// Seconds (with fractions) on the steady clock that every countdown and reveal reading uses.
double clock_seconds();

struct CountdownRun
{
    double duration = 0; // seconds of play time for this run
    int song_id = 0; // the song id when the run started
    // Read across threads; the run ends as soon as the song id differs or the flag is set.
    const std::atomic<int>* current_song_id = nullptr;
    const std::atomic<bool>* stop_flag = nullptr;
};

enum class CountdownEvent
{
    Tick,
    Expiry
};

// Called on the run's thread. `remaining` is the play time left for a tick (never below 0),
// 0 for the expiry.
using CountdownPost
    = std::function<void(std::uint64_t run, CountdownEvent event, double remaining)>;

class Countdown
{
public:
    // `clock` gives the seconds the run measures its play time on (the steady clock unless a
    // test steps its own); it is read on the run's thread.
    explicit Countdown(std::chrono::milliseconds tick = std::chrono::milliseconds(50),
        std::function<double()> clock = clock_seconds);
    // Ends the live run and waits for its thread, which wakes at once.
    ~Countdown();
    Countdown(const Countdown&) = delete;
    Countdown& operator=(const Countdown&) = delete;

    // Starts a run on a new thread and ends every earlier one. The thread runs `body`, which
    // measures the run by calling run_here. The run number (never 0), or 0 when the thread could
    // not start (*error then says why).
    std::uint64_t start(std::function<void()> body, std::string* error = nullptr);
    // The same with the body that measures `run` and posts through `post`.
    std::uint64_t start(const CountdownRun& run, CountdownPost post, std::string* error = nullptr);

    // Runs a countdown on the calling thread until it expires or is ended. On the thread that
    // start made, it is the run that start began; on any other thread it begins a run of its
    // own, the live one meanwhile. The run number.
    std::uint64_t run_here(const CountdownRun& run, const CountdownPost& post);

    // Ends the live run without waiting: its thread wakes from its sleep and posts nothing more.
    void stop();
    // Ends the live run and waits for its thread: afterwards no run reads anything.
    void end();

    // Whether `run` is the live run (started last and not stopped since). Reports are acted
    // on only while this holds.
    bool is_live(std::uint64_t run) const;

private:
    std::uint64_t begin_run();
    void body(std::uint64_t number, const CountdownRun& run, const CountdownPost& post);
    bool ended(std::uint64_t number, const CountdownRun& run) const;

    const std::chrono::milliseconds tick_;
    const std::function<double()> clock_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<std::uint64_t> live_run_ { 0 };
    std::uint64_t last_run_ = 0; // guarded by mutex_
    std::jthread thread_;
};

} // namespace tunelot
