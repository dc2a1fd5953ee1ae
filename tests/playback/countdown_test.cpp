// The countdown run on its own: ticks, expiry, ending a run and run numbers. A plain callback
// records the reports where the program posts them to the UI thread; no Qt, so this program
// also runs under ThreadSanitizer.
#include "playback/countdown.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using tunelot::Countdown;
using tunelot::CountdownEvent;
using tunelot::CountdownRun;

namespace {

struct Report
{
    std::uint64_t run;
    CountdownEvent event;
    double remaining;
};

// Collects reports from any thread; waits for a given one.
class Recorder
{
public:
    tunelot::CountdownPost post()
    {
        return [this](std::uint64_t run, CountdownEvent event, double remaining) {
            {
                std::lock_guard lock(mutex_);
                reports_.push_back({ run, event, remaining });
            }
            changed_.notify_all();
            if (on_report)
                on_report(run, event);
        };
    }
    template <class Pred> void wait_for(Pred pred)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return pred(reports_); });
    }
    std::vector<Report> reports() const
    {
        std::lock_guard lock(mutex_);
        return reports_;
    }
    // Runs on the countdown's thread after the report is stored.
    std::function<void(std::uint64_t, CountdownEvent)> on_report;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Report> reports_;
};

bool has_expiry(const std::vector<Report>& reports, std::uint64_t run)
{
    for (const auto& r : reports)
        if (r.run == run && r.event == CountdownEvent::Expiry)
            return true;
    return false;
}

// A clock that the test steps: every reading after the run's start reading moves on by `step`,
// so the run sees a known time at each tick whatever the machine's speed.
struct SteppingClock
{
    explicit SteppingClock(double step_seconds)
        : step(step_seconds)
    { }
    double step;
    std::shared_ptr<std::atomic<int>> readings = std::make_shared<std::atomic<int>>(0);
    std::function<double()> function() const
    {
        return [readings = readings, step = step] {
            const int n = readings->fetch_add(1);
            return n == 0 ? 0.0 : (n - 1) * step;
        };
    }
};

struct Flags
{
    std::atomic<int> song_id { 1234 };
    std::atomic<bool> stop { false };
    CountdownRun run(double duration) { return { duration, song_id.load(), &song_id, &stop }; }
};

} // namespace

TEST(Countdown, TicksFromTheWholeDurationDownThenExpiresOnce)
{
    SteppingClock clock(0.125); // steps a binary fraction exactly
    Flags flags;
    Recorder recorder; // outlives the countdown, whose thread reports into it
    Countdown countdown(1ms, clock.function());
    const auto run = countdown.start(flags.run(1.0), recorder.post());
    ASSERT_NE(run, 0u);
    recorder.wait_for([&](const auto& r) { return has_expiry(r, run); });

    const auto reports = recorder.reports();
    ASSERT_EQ(reports.size(), 9u); // 1.0, 0.875, ..., 0.125, then the expiry
    for (std::size_t i = 0; i + 1 < reports.size(); ++i) {
        EXPECT_EQ(reports[i].event, CountdownEvent::Tick);
        EXPECT_EQ(reports[i].remaining, 1.0 - 0.125 * double(i));
        EXPECT_EQ(reports[i].run, run);
    }
    EXPECT_EQ(reports.back().event, CountdownEvent::Expiry);
    EXPECT_TRUE(countdown.is_live(run)); // until another run starts or it is stopped
}

TEST(Countdown, NoPlayTimeLeftExpiresAtOnceWithoutATick)
{
    for (const double duration : { 0.0, -0.01, -3.5 }) {
        SCOPED_TRACE(duration);
        Flags flags;
        Recorder recorder;
        Countdown countdown;
        const auto run = countdown.start(flags.run(duration), recorder.post());
        recorder.wait_for([&](const auto& r) { return has_expiry(r, run); });
        const auto reports = recorder.reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].event, CountdownEvent::Expiry);
    }
}

// The application's two atomics end the run without any call on the countdown: the run sees
// them at its next tick and posts nothing more.
TEST(Countdown, StopFlagOrNewSongIdEndsTheRunSilently)
{
    struct Case
    {
        const char* name;
        std::function<void(Flags&)> end;
    };
    const Case cases[] = {
        { "stop flag", [](Flags& f) { f.stop = true; } },
        { "new song id", [](Flags& f) { f.song_id = 4321; } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Flags flags;
        Recorder recorder;
        // Ended from inside the first report, so the end falls between two ticks for sure.
        recorder.on_report = [&](std::uint64_t, CountdownEvent) { c.end(flags); };
        Countdown countdown(1ms);
        std::thread runner([&] { countdown.run_here(flags.run(30.0), recorder.post()); });
        runner.join(); // returns only once the run has ended
        const auto reports = recorder.reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].event, CountdownEvent::Tick);
        EXPECT_NEAR(reports[0].remaining, 30.0, 1.0);
    }
}

// With a one-hour tick a run that was not woken would sleep for an hour: each of these would
// hang rather than pass.
TEST(Countdown, EndingARunWakesItsThreadAtOnce)
{
    Flags flags;
    Recorder recorder;
    {
        Countdown countdown(1h);
        const auto first = countdown.start(flags.run(600.0), recorder.post());
        recorder.wait_for([](const auto& r) { return r.size() == 1; });
        countdown.stop();
        EXPECT_FALSE(countdown.is_live(first));
        // Starting the next run joins the stopped one.
        const auto second = countdown.start(flags.run(600.0), recorder.post());
        EXPECT_NE(second, first);
        EXPECT_TRUE(countdown.is_live(second));
        recorder.wait_for([](const auto& r) { return r.size() == 2; });
    } // the destructor ends and joins the second run
    const auto reports = recorder.reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].run, reports[1].run);
    EXPECT_EQ(reports[1].event, CountdownEvent::Tick);
}

// A pause and a resume inside one tick: the stop flag is set and cleared again before the old
// run looks at it. The old run still ends, because a newer run started; only the new one goes on.
TEST(Countdown, PauseAndResumeWithinOneTickLeaveOneLiveRun)
{
    Flags flags;
    Recorder recorder;
    Countdown countdown(1h);
    const auto old_run = countdown.start(flags.run(600.0), recorder.post());
    recorder.wait_for([](const auto& r) { return r.size() == 1; });

    flags.stop = true; // pause
    countdown.stop();
    flags.stop = false; // resume: cleared for the new run
    const auto new_run = countdown.start(flags.run(0.0), recorder.post());

    recorder.wait_for([&](const auto& r) { return has_expiry(r, new_run); });
    const auto reports = recorder.reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].run, old_run);
    EXPECT_EQ(reports[0].event, CountdownEvent::Tick);
    EXPECT_EQ(reports[1].run, new_run);
    EXPECT_FALSE(countdown.is_live(old_run));
    EXPECT_TRUE(countdown.is_live(new_run));
}

// Many short runs started, stopped and replaced while their threads tick: every run reports at
// most one expiry, always last, and its ticks count down. Under ThreadSanitizer this is the
// race check of the start/stop/post paths.
TEST(Countdown, RapidRestartsKeepEachRunConsistent)
{
    Flags flags;
    Recorder recorder;
    Countdown countdown(1ms);
    std::vector<std::uint64_t> runs;
    for (int i = 0; i < 200; ++i) {
        runs.push_back(countdown.start(flags.run(0.002 * (i % 7)), recorder.post()));
        if (i % 3 == 0)
            countdown.stop();
        if (i % 5 == 0)
            std::this_thread::sleep_for(1ms);
    }
    const auto last = countdown.start(flags.run(0.01), recorder.post());
    recorder.wait_for([&](const auto& r) { return has_expiry(r, last); });

    const auto reports = recorder.reports();
    for (const auto run : runs) {
        int expiries = 0;
        double previous = 1e9;
        bool after_expiry = false;
        for (const auto& r : reports) {
            if (r.run != run)
                continue;
            EXPECT_FALSE(after_expiry) << "run " << run << " reported after its expiry";
            if (r.event == CountdownEvent::Expiry) {
                ++expiries;
                after_expiry = true;
            } else {
                EXPECT_LE(r.remaining, previous);
                EXPECT_GE(r.remaining, 0.0);
                previous = r.remaining;
            }
        }
        EXPECT_LE(expiries, 1);
        EXPECT_FALSE(countdown.is_live(run));
    }
}
