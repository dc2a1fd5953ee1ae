// The countdown and the reveal timer on the real application object: the label ticks, pauses
// carry the time left, an ended run is ignored, and the reveal follows the song through a pause.
#include "tests/playback/playback_fixture.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>
#include <chrono>
#include <thread>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

class TimersTest : public PlaybackTest
{
protected:
    // The seconds a countdown label shows; nothing when it shows no tick.
    std::optional<double> shown_seconds() const
    {
        // One decimal and no zero added in front: "TIMER: 5.0", "TIMER: 0.4", "TIMER: 42.0".
        static const QRegularExpression tick(QStringLiteral(R"(^TIMER: ((0|[1-9]\d*)\.\d)$)"));
        const auto match = tick.match(countdown_text());
        if (!match.hasMatch())
            return std::nullopt;
        return match.captured(1).toDouble();
    }
    // Waits for the next label change and gives the seconds it shows.
    std::optional<double> next_tick()
    {
        const QString before = countdown_text();
        if (!wait_until([&] { return countdown_text() != before; }))
            return std::nullopt;
        return shown_seconds();
    }
};

TEST_F(TimersTest, LabelCountsDownFromThePlayTimeAndTheEndComesOnce)
{
    auto& a = make_player({ QStringLiteral("One") });
    a.play_duration = QStringLiteral("1");
    next_song();
    ASSERT_TRUE(a.is_playing);
    const auto first = next_tick();
    ASSERT_TRUE(first) << countdown_text().toStdString();
    EXPECT_LE(*first, 1.0);
    EXPECT_GE(*first, 0.8);

    double previous = *first;
    while (a.is_playing) {
        const auto value = next_tick();
        if (!value)
            break; // the end of the play time replaced the tick
        EXPECT_LE(*value, previous);
        previous = *value;
    }
    ASSERT_TRUE(wait_until([&] { return !a.is_playing; }));
    EXPECT_EQ(countdown_text(), QStringLiteral("TIMER: 00.0"));
    pump(200);
    // AUTO-PLAY off: the end asks the Stop question, exactly once.
    EXPECT_EQ(count(QStringLiteral("question")), 1);
}

TEST_F(TimersTest, NoPlayTimeEndsAtOnce)
{
    for (const char* duration : { "0", "-4", "0.9" }) {
        SCOPED_TRACE(duration);
        auto& a = make_player({ QStringLiteral("One") });
        a.play_duration = QString::fromLatin1(duration);
        a.lbl_countdown->setText(QStringLiteral("before"));
        next_song();
        ASSERT_TRUE(wait_until([&] { return !a.is_playing; }));
        EXPECT_EQ(countdown_text(), QStringLiteral("TIMER: 00.0"));
        EXPECT_EQ(count(QStringLiteral("question")), 1);
        app.reset();
        dialogs.shown.clear();
    }
}

// A pause after about a tenth of the play time: the time left is what the song had not yet
// played, the label stays on the last tick while paused, and the resumed run starts from it.
TEST_F(TimersTest, PauseCarriesTheTimeLeftIntoTheNextRun)
{
    auto& a = make_player({ QStringLiteral("One") });
    a.play_duration = QStringLiteral("3");
    next_song();
    pump(300);
    a.toggle_play_pause();
    ASSERT_TRUE(a.is_paused);
    EXPECT_GT(a.remaining_play_time, 2.0);
    EXPECT_LT(a.remaining_play_time, 2.75);
    const double left = a.remaining_play_time;
    const QString frozen = countdown_text();
    pump(300);
    EXPECT_EQ(countdown_text(), frozen);
    EXPECT_EQ(a.remaining_play_time, left);

    a.toggle_play_pause();
    ASSERT_FALSE(a.is_paused);
    const auto resumed = next_tick();
    ASSERT_TRUE(resumed);
    EXPECT_LE(*resumed, left + 0.05);
    EXPECT_GE(*resumed, left - 0.3);

    // A second pause takes off only what was played since the resume.
    pump(400);
    a.toggle_play_pause();
    EXPECT_LT(a.remaining_play_time, left - 0.3);
    EXPECT_GT(a.remaining_play_time, 0.0);
}

// Pause and resume with no event processed between them: the run that the pause ended may
// already have posted a tick, and its thread may not yet have seen the flag; afterwards only
// the new run counts, and the song ends once.
TEST_F(TimersTest, PauseAndResumeInOneTickLeaveOneRunAndOneEnd)
{
    // With no play time the first run has posted its end before the pause (the UI thread
    // sleeps without handling events); that end is for a run that no longer counts.
    for (const char* duration : { "1", "0" }) {
        SCOPED_TRACE(duration);
        auto& a = make_player({ QStringLiteral("One") });
        a.play_duration = QString::fromLatin1(duration);
        next_song_at_once();
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        for (int i = 0; i < 5; ++i) {
            a.toggle_play_pause();
            a.toggle_play_pause();
        }
        ASSERT_FALSE(a.is_paused);
        ASSERT_TRUE(wait_until([&] { return !a.is_playing; }));
        pump(400);
        EXPECT_EQ(count(QStringLiteral("question")), 1);
        EXPECT_EQ(countdown_text(), QStringLiteral("TIMER: 00.0"));
        app.reset();
        dialogs.shown.clear();
    }
}

// Reports that a run queued before the next song started are dropped on arrival.
TEST_F(TimersTest, AnEarlierSongsRunChangesNothing)
{
    auto& a = make_player({ QStringLiteral("One"), QStringLiteral("Two") });
    a.play_duration = QStringLiteral("0");
    // Both clips decoded ahead, so both songs start at once, without the event loop running.
    next_song_at_once(); // its run posts the end at once…
    a.play_duration = QStringLiteral("5");
    next_song_at_once(); // …but the next song starts before the loop delivers it
    pump(300);
    EXPECT_TRUE(a.is_playing);
    EXPECT_EQ(a.current_song, QStringLiteral("Two"));
    EXPECT_EQ(count(QStringLiteral("question")), 0);
    const auto value = shown_seconds();
    ASSERT_TRUE(value);
    EXPECT_GT(*value, 4.0);
}

TEST_F(TimersTest, RevealFiresAfterTheRemainingDelayOnceResumed)
{
    auto& a = make_player({ QStringLiteral("One") });
    a.second_window = new QWidget(window.get());
    a.reveal_time = QStringLiteral("1");
    next_song();
    ASSERT_TRUE(a.reveal_job);
    EXPECT_EQ(a.reveal_remaining_ms, 1000);
    pump(300);
    a.toggle_play_pause();
    EXPECT_FALSE(a.reveal_job);
    EXPECT_GT(a.reveal_remaining_ms, 500);
    EXPECT_LT(a.reveal_remaining_ms, 750);
    const double left = a.reveal_remaining_ms;
    pump(1000); // longer than the whole delay: a paused reveal does not fire
    EXPECT_FALSE(a.song_revealed);
    EXPECT_TRUE(a.played_history.isEmpty());

    QElapsedTimer since_resume;
    since_resume.start();
    a.toggle_play_pause();
    ASSERT_TRUE(wait_until([&] { return a.song_revealed; }));
    EXPECT_GE(since_resume.elapsed(), left * 0.9);
    EXPECT_EQ(a.played_history, QStringList { QStringLiteral("#1: One") });
    EXPECT_EQ(a.history_list->count(), 1);
    // The fired timer's handle stays until the next pause, stop or arming.
    EXPECT_TRUE(a.reveal_job);
}

TEST_F(TimersTest, PauseAfterTheRevealLeavesNothingToArm)
{
    auto& a = make_player({ QStringLiteral("One") });
    a.second_window = new QWidget(window.get());
    a.reveal_time = QStringLiteral("0"); // revealed on the loop's next pass
    next_song();
    ASSERT_TRUE(wait_until([&] { return a.song_revealed; }));
    a.toggle_play_pause();
    EXPECT_EQ(a.reveal_remaining_ms, 0);
    EXPECT_FALSE(a.reveal_job);
    a.toggle_play_pause();
    EXPECT_FALSE(a.reveal_job);
    EXPECT_EQ(a.played_history.size(), 1);
}

TEST_F(TimersTest, RevealWithTheGuestScreenClosedDoesNothing)
{
    auto& a = make_player({ QStringLiteral("One"), QStringLiteral("Two") });
    auto* screen = new QWidget(window.get());
    a.second_window = screen;
    a.reveal_time = QStringLiteral("0");
    // Started without running the event loop, so the screen closes before the reveal can fire.
    next_song_at_once();
    delete screen; // closed after the arming
    pump(100);
    EXPECT_FALSE(a.song_revealed);
    EXPECT_TRUE(a.played_history.isEmpty());

    // A song started while the screen is closed arms nothing, yet starts from the full delay,
    // so a later resume with the screen open never reuses an earlier song's remainder.
    a.reveal_time = QStringLiteral("15");
    a.reveal_remaining_ms = 123;
    next_song();
    EXPECT_FALSE(a.reveal_job);
    EXPECT_EQ(a.reveal_remaining_ms, 15000);
}

// The application object goes away with a run ticking, a reveal and an advance pending, while
// the main window lives on and its event loop still runs: nothing of it may run afterwards.
TEST_F(TimersTest, DestroyingTheAppDropsEverythingPending)
{
    auto& a = make_player({ QStringLiteral("One"), QStringLiteral("Two") });
    a.second_window = new QWidget(window.get());
    a.reveal_time = QStringLiteral("0");
    a.auto_play_active = true;
    a.play_duration = QStringLiteral("0");
    next_song();
    ASSERT_TRUE(wait_until([&] { return a.auto_advance_pending(); }));
    a.remaining_play_time = 5;
    a.start_timer_thread();
    a.update_second_screen_reveal(300.0);
    ASSERT_TRUE(a.reveal_job);
    app.reset();
    pump(1800);
    SUCCEED();
}

} // namespace
