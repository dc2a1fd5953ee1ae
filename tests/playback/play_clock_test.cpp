// The song's three deadlines on their own, with no console: the countdown ticks and ends once,
// a pause carries the time left, a run stopped or replaced no longer counts, the reveal keeps its
// remainder through a pause, and the advance waits out a hold with the time it had left. Times
// are tens of milliseconds.
#include "playback/play_clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <vector>

using namespace tunelot;

namespace {

template <class Pred> bool wait_for(Pred pred, int timeout_ms = 2000)
{
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > timeout_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

void run_events_for(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

// What the clock told, in order.
struct Heard
{
    explicit Heard(PlayClock& clock)
    {
        QObject::connect(
            &clock, &PlayClock::countdown_ticked, [this](double s) { ticks.push_back(s); });
        QObject::connect(
            &clock, &PlayClock::play_time_up, [this](std::uint64_t run) { ups.push_back(run); });
        QObject::connect(&clock, &PlayClock::reveal_due, [this] { ++reveals; });
        QObject::connect(&clock, &PlayClock::advance_due, [this] { ++advances; });
    }
    std::vector<double> ticks;
    std::vector<std::uint64_t> ups;
    int reveals = 0;
    int advances = 0;
};

} // namespace

TEST(PlayClock, ACountdownTicksDownAndEndsOnceForItsLiveRun)
{
    PlayClock clock;
    Heard heard(clock);
    clock.set_play_time_left(0.15);
    clock.start_countdown();
    ASSERT_EQ(heard.ticks.size(), 1u); // at once, with the whole time
    EXPECT_NEAR(heard.ticks[0], 0.15, 0.01);
    EXPECT_TRUE(clock.countdown_running());
    ASSERT_TRUE(wait_for([&] { return !heard.ups.empty(); }));
    run_events_for(60);
    ASSERT_EQ(heard.ups.size(), 1u);
    EXPECT_FALSE(clock.countdown_running());
    for (std::size_t i = 1; i < heard.ticks.size(); ++i) {
        EXPECT_LE(heard.ticks[i], heard.ticks[i - 1]);
        EXPECT_GT(heard.ticks[i], 0.0);
    }
    // The run is the live one once: its end is handled a single time.
    EXPECT_TRUE(clock.end_if_live(heard.ups[0]));
    EXPECT_FALSE(clock.end_if_live(heard.ups[0]));
    // The time left is lowered only by a pause.
    EXPECT_EQ(clock.play_time_left(), 0.15);

    // A run due at once but stopped, or replaced, before its end is handled no longer counts.
    clock.set_play_time_left(0);
    clock.start_countdown();
    ASSERT_TRUE(wait_for([&] { return heard.ups.size() == 2; }));
    clock.stop_countdown();
    EXPECT_FALSE(clock.end_if_live(heard.ups[1]));
    clock.start_countdown();
    const std::uint64_t stale = heard.ups[1];
    ASSERT_TRUE(wait_for([&] { return heard.ups.size() == 3; }));
    EXPECT_FALSE(clock.end_if_live(stale));
    EXPECT_TRUE(clock.end_if_live(heard.ups[2]));
}

TEST(PlayClock, APauseCarriesTheTimeLeftAndAStopKeepsIt)
{
    PlayClock clock;
    Heard heard(clock);
    clock.set_play_time_left(0.2);
    clock.start_countdown();
    run_events_for(60);
    EXPECT_LT(clock.play_time_left_now(), 0.15);
    clock.pause_countdown();
    const double left = clock.play_time_left();
    EXPECT_GT(left, 0.05);
    EXPECT_LT(left, 0.15);
    EXPECT_EQ(clock.play_time_left_now(), left);
    const std::size_t ticks = heard.ticks.size();
    run_events_for(220); // longer than the whole play time: a paused run neither ticks nor ends
    EXPECT_EQ(heard.ticks.size(), ticks);
    EXPECT_TRUE(heard.ups.empty());

    QElapsedTimer since_resume;
    since_resume.start();
    clock.start_countdown();
    EXPECT_NEAR(heard.ticks.back(), left, 0.01);
    ASSERT_TRUE(wait_for([&] { return !heard.ups.empty(); }));
    EXPECT_GE(since_resume.elapsed(), left * 1000 * 0.9);

    clock.set_play_time_left(5);
    clock.start_countdown();
    clock.stop_countdown();
    EXPECT_EQ(clock.play_time_left(), 5);
    EXPECT_FALSE(clock.countdown_running());
    run_events_for(30);
    EXPECT_EQ(heard.ups.size(), 1u);
}

TEST(PlayClock, TheRevealKeepsItsRemainderThroughAPauseAndFiresOnce)
{
    PlayClock clock;
    Heard heard(clock);
    clock.pause_reveal(); // not armed: the remainder stays
    EXPECT_EQ(clock.reveal_remainder_ms(), 0);
    clock.arm_reveal(100);
    EXPECT_TRUE(clock.reveal_pending());
    EXPECT_EQ(clock.reveal_remainder_ms(), 100);
    run_events_for(30);
    clock.pause_reveal();
    EXPECT_FALSE(clock.reveal_pending());
    const double left = clock.reveal_remainder_ms();
    EXPECT_GT(left, 20);
    EXPECT_LT(left, 75);
    EXPECT_EQ(clock.reveal_left_ms(), left);
    run_events_for(130);
    EXPECT_EQ(heard.reveals, 0);

    clock.arm_reveal(left);
    EXPECT_LE(clock.reveal_left_ms(), left);
    ASSERT_TRUE(wait_for([&] { return heard.reveals == 1; }));
    EXPECT_FALSE(clock.reveal_pending());

    // A cancel stops it and leaves the remainder as it was.
    clock.arm_reveal(30);
    clock.cancel_reveal();
    EXPECT_EQ(clock.reveal_remainder_ms(), 30);
    run_events_for(50);
    EXPECT_EQ(heard.reveals, 1);
}

TEST(PlayClock, TheAdvanceWaitsOutAHoldWithTheTimeItHadLeft)
{
    PlayClock clock;
    Heard heard(clock);
    clock.set_advance_delay_ms(40);

    // Armed under a hold: it waits whole, and starts at the release.
    clock.arm_advance(true);
    EXPECT_FALSE(clock.advance_pending());
    run_events_for(60);
    EXPECT_EQ(heard.advances, 0);
    QElapsedTimer since_release;
    since_release.start();
    clock.hold_advance(false);
    EXPECT_TRUE(clock.advance_pending());
    ASSERT_TRUE(wait_for([&] { return heard.advances == 1; }));
    EXPECT_GE(since_release.elapsed(), 35);

    // Held while due: it stops with what it had left, and that is what it waits after (well
    // under the whole delay).
    clock.set_advance_delay_ms(250);
    clock.arm_advance(false);
    run_events_for(200);
    clock.hold_advance(true);
    EXPECT_FALSE(clock.advance_pending());
    run_events_for(60);
    EXPECT_EQ(heard.advances, 1);
    clock.hold_advance(false);
    EXPECT_TRUE(wait_for([&] { return heard.advances == 2; }, 170));

    // Withdrawn, also while held, it never comes.
    clock.arm_advance(true);
    clock.withdraw_advance();
    clock.hold_advance(false);
    clock.arm_advance(false);
    clock.withdraw_advance();
    run_events_for(60);
    EXPECT_EQ(heard.advances, 2);
    EXPECT_FALSE(clock.advance_pending());
}
