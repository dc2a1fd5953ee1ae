#include "playback/countdown.h"

#include <algorithm>
#include <system_error>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace tunelot {

namespace {
// The run that start began for the thread it made; 0 on every other thread.
thread_local std::uint64_t started_run = 0;

// Named before start returns, so that whoever looks at the process's threads (a debugger,
// top -H, the soak test) tells the countdown from the others at any moment.
void name_countdown_thread([[maybe_unused]] std::jthread& thread)
{
#if defined(__linux__)
    pthread_setname_np(thread.native_handle(), "countdown");
#endif
}
} // namespace

double clock_seconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Countdown::Countdown(std::chrono::milliseconds tick, std::function<double()> clock)
    : tick_(tick)
    , clock_(std::move(clock))
{ }

Countdown::~Countdown()
{
    end();
}

void Countdown::end()
{
    stop();
    if (thread_.joinable())
        thread_.join();
}

std::uint64_t Countdown::begin_run()
{
    std::uint64_t number = 0;
    {
        std::lock_guard lock(mutex_);
        number = ++last_run_;
        live_run_.store(number);
    }
    // The earlier run, if any, sees it is no longer live and leaves its sleep at once.
    wake_.notify_all();
    return number;
}

std::uint64_t Countdown::start(const CountdownRun& run, CountdownPost post, std::string* error)
{
    return start([this, run, post = std::move(post)] { run_here(run, post); }, error);
}

std::uint64_t Countdown::start(std::function<void()> body, std::string* error)
{
    const std::uint64_t number = begin_run();
    // The earlier run has been woken and ends without posting; joining it takes no longer
    // than its last post.
    if (thread_.joinable())
        thread_.join();
    try {
        thread_ = std::jthread([number, body = std::move(body)] {
            started_run = number;
            body();
        });
        name_countdown_thread(thread_);
    } catch (const std::exception& e) {
        // No thread to be had (std::system_error), or not even the memory for its bookkeeping.
        stop();
        if (error)
            *error = std::string("The countdown could not start: ") + e.what();
        return 0;
    }
    return number;
}

std::uint64_t Countdown::run_here(const CountdownRun& run, const CountdownPost& post)
{
    const std::uint64_t number = started_run != 0 ? started_run : begin_run();
    body(number, run, post);
    return number;
}

void Countdown::stop()
{
    {
        std::lock_guard lock(mutex_);
        live_run_.store(0);
    }
    wake_.notify_all();
}

bool Countdown::is_live(std::uint64_t run) const
{
    return run != 0 && live_run_.load() == run;
}

bool Countdown::ended(std::uint64_t number, const CountdownRun& run) const
{
    return live_run_.load() != number || (run.stop_flag && run.stop_flag->load())
        || (run.current_song_id && run.current_song_id->load() != run.song_id);
}

void Countdown::body(std::uint64_t number, const CountdownRun& run, const CountdownPost& post)
{
    const double started = clock_();
    for (;;) {
        const double elapsed = clock_() - started;
        if (!(elapsed < run.duration))
            break;
        if (ended(number, run))
            return;
        post(number, CountdownEvent::Tick, std::max(0.0, run.duration - elapsed));
        std::unique_lock lock(mutex_);
        // Wakes early only when this run stops being the live one. The two flags of the
        // application are plain atomics without a notification; they are seen at the next
        // tick, and anything posted before the owner noticed is dropped by its run check.
        wake_.wait_for(lock, tick_, [&] { return live_run_.load() != number; });
    }
    if (!ended(number, run))
        post(number, CountdownEvent::Expiry, 0.0);
}

} // namespace tunelot
