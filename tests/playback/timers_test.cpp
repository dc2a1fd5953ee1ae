// The countdown and the reveal timer on playback: the label ticks, pauses carry the time left, an
// ended run is ignored, and the reveal follows the song through a pause; on the whole console,
// nothing of it runs once the console has gone.
#include "tests/playback/playback_fixture.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

class TimersTest : public PlayerTest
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
    // Waits until the label shows at most `seconds` left.
    bool shows_at_most(double seconds)
    {
        return wait_until([&] {
            const auto shown = shown_seconds();
            return shown && *shown <= seconds;
        });
    }
    double reveal_remaining_ms() const { return playback().state().reveal_remaining_ms; }
};

class ConsoleTimersTest : public PlaybackTest
{ };

TEST_F(TimersTest, LabelCountsDownFromThePlayTimeAndTheEndComesOnce)
{
    make_player({ QStringLiteral("One") });
    set(&Settings::play_duration, QStringLiteral("1"));
    next_song();
    ASSERT_TRUE(round().is_playing());
    const auto first = next_tick();
    ASSERT_TRUE(first) << countdown_text().toStdString();
    EXPECT_LE(*first, 1.0);
    EXPECT_GE(*first, 0.8);

    double previous = *first;
    while (round().is_playing()) {
        const auto value = next_tick();
        if (!value)
            break; // the end of the play time replaced the tick
        EXPECT_LE(*value, previous);
        previous = *value;
    }
    ASSERT_TRUE(wait_until([&] { return !round().is_playing(); }));
    EXPECT_EQ(countdown_text(), QStringLiteral("TIMER: 00.0"));
    pump(200); // no second end comes
    // AUTO-PLAY off: the end asks the Stop question, exactly once.
    EXPECT_EQ(count(QStringLiteral("question")), 1);
}

TEST_F(TimersTest, NoPlayTimeEndsAtOnce)
{
    for (const char* duration : { "0", "-4", "0.9" }) {
        SCOPED_TRACE(duration);
        make_player({ QStringLiteral("One") });
        set(&Settings::play_duration, QString::fromLatin1(duration));
        label("lbl_countdown")->setText(QStringLiteral("before"));
        next_song();
        ASSERT_TRUE(wait_until([&] { return !round().is_playing(); }));
        EXPECT_EQ(countdown_text(), QStringLiteral("TIMER: 00.0"));
        EXPECT_EQ(count(QStringLiteral("question")), 1);
        next_case();
    }
}

// A pause after about a tenth of the play time: the time left is what the song had not yet
// played, the label stays on the last tick while paused, and the resumed run starts from it.
TEST_F(TimersTest, PauseCarriesTheTimeLeftIntoTheNextRun)
{
    make_player({ QStringLiteral("One") });
    set(&Settings::play_duration, QStringLiteral("3"));
    next_song();
    ASSERT_TRUE(shows_at_most(2.7));
    playback().play_or_pause();
    ASSERT_TRUE(round().is_paused());
    EXPECT_GT(playback().remaining_play_time(), 2.0);
    EXPECT_LT(playback().remaining_play_time(), 2.75);
    const double left = playback().remaining_play_time();
    const QString frozen = countdown_text();
    pump(300); // paused: the label and the time left stand still
    EXPECT_EQ(countdown_text(), frozen);
    EXPECT_EQ(playback().remaining_play_time(), left);

    playback().play_or_pause();
    ASSERT_FALSE(round().is_paused());
    const auto resumed = next_tick();
    ASSERT_TRUE(resumed);
    EXPECT_LE(*resumed, left + 0.05);
    EXPECT_GE(*resumed, left - 0.3);

    // A second pause takes off only what was played since the resume.
    ASSERT_TRUE(shows_at_most(left - 0.4));
    playback().play_or_pause();
    EXPECT_LT(playback().remaining_play_time(), left - 0.3);
    EXPECT_GT(playback().remaining_play_time(), 0.0);
}

// Pause and resume with no event processed between them: the run that the pause ended may
// already be due; afterwards only the new run counts, and the song ends once.
TEST_F(TimersTest, PauseAndResumeInOneTickLeaveOneRunAndOneEnd)
{
    // With no play time the first run is due before the pause, its expiry not yet handled;
    // that expiry is for a run that no longer counts.
    for (const char* duration : { "1", "0" }) {
        SCOPED_TRACE(duration);
        make_player({ QStringLiteral("One") });
        set(&Settings::play_duration, QString::fromLatin1(duration));
        next_song_at_once();
        for (int i = 0; i < 5; ++i) {
            playback().play_or_pause();
            playback().play_or_pause();
        }
        ASSERT_FALSE(round().is_paused());
        ASSERT_TRUE(wait_until([&] { return !round().is_playing(); }));
        pump(400); // no second end comes
        EXPECT_EQ(count(QStringLiteral("question")), 1);
        EXPECT_EQ(countdown_text(), QStringLiteral("TIMER: 00.0"));
        next_case();
    }
}

// The end of an earlier song's run, due before the next song started, is dropped.
TEST_F(TimersTest, AnEarlierSongsRunChangesNothing)
{
    make_player({ QStringLiteral("One"), QStringLiteral("Two") });
    set(&Settings::play_duration, QStringLiteral("0"));
    // Both clips decoded ahead, so both songs start at once, without the event loop running.
    next_song_at_once(); // its run is due at once…
    set(&Settings::play_duration, QStringLiteral("5"));
    next_song_at_once(); // …but the next song starts before the loop handles it
    pump(300); // the earlier end, had it counted, would have come by now
    EXPECT_TRUE(round().is_playing());
    EXPECT_EQ(round().current_song(), QStringLiteral("Two"));
    EXPECT_EQ(count(QStringLiteral("question")), 0);
    const auto value = shown_seconds();
    ASSERT_TRUE(value);
    EXPECT_GT(*value, 4.0);
}

TEST_F(TimersTest, RevealFiresAfterTheRemainingDelayOnceResumed)
{
    make_player({ QStringLiteral("One") });
    guest_screen_open(true);
    set(&Settings::reveal_time, QStringLiteral("1"));
    next_song();
    ASSERT_TRUE(playback().reveal_pending());
    // Armed with the whole delay.
    EXPECT_LE(reveal_remaining_ms(), 1000.0);
    EXPECT_GT(reveal_remaining_ms(), 900.0);
    ASSERT_TRUE(wait_until([&] { return reveal_remaining_ms() <= 700.0; }));
    playback().play_or_pause();
    EXPECT_FALSE(playback().reveal_pending());
    EXPECT_GT(reveal_remaining_ms(), 500);
    EXPECT_LT(reveal_remaining_ms(), 750);
    const double left = reveal_remaining_ms();
    pump(int(left) + 250); // longer than the delay left: a paused reveal does not fire
    EXPECT_FALSE(round().song_revealed());
    EXPECT_TRUE(round().played_history().isEmpty());

    QElapsedTimer since_resume;
    since_resume.start();
    playback().play_or_pause();
    ASSERT_TRUE(wait_until([&] { return round().song_revealed(); }));
    EXPECT_GE(since_resume.elapsed(), left * 0.9);
    EXPECT_EQ(history_texts(round().played_history()), QStringList { QStringLiteral("#1: One") });
    EXPECT_EQ(history_list()->count(), 1);
    // The reveal fired once: nothing of it is left to fire.
    EXPECT_FALSE(playback().reveal_pending());
}

TEST_F(TimersTest, PauseAfterTheRevealLeavesNothingToArm)
{
    make_player({ QStringLiteral("One") });
    guest_screen_open(true);
    set(&Settings::reveal_time, QStringLiteral("0")); // revealed on the loop's next pass
    next_song();
    ASSERT_TRUE(wait_until([&] { return round().song_revealed(); }));
    playback().play_or_pause();
    EXPECT_EQ(reveal_remaining_ms(), 0);
    EXPECT_FALSE(playback().reveal_pending());
    playback().play_or_pause();
    EXPECT_FALSE(playback().reveal_pending());
    EXPECT_EQ(round().played_history().size(), 1);
}

TEST_F(TimersTest, RevealWithTheGuestScreenClosedDoesNothing)
{
    make_player({ QStringLiteral("One"), QStringLiteral("Two") });
    guest_screen_open(true);
    set(&Settings::reveal_time, QStringLiteral("0"));
    // Started without running the event loop, so the screen closes before the reveal can fire.
    next_song_at_once();
    ASSERT_TRUE(playback().reveal_pending());
    guest_screen_open(false); // closed after the arming
    ASSERT_TRUE(wait_until([&] { return !playback().reveal_pending(); }));
    EXPECT_FALSE(round().song_revealed());
    EXPECT_TRUE(round().played_history().isEmpty());

    // A song started while the screen is closed arms nothing, yet starts from the full delay,
    // so a later resume with the screen open never reuses an earlier song's remainder (here
    // the first song's nought).
    EXPECT_EQ(reveal_remaining_ms(), 0);
    set(&Settings::reveal_time, QStringLiteral("15"));
    next_song();
    EXPECT_FALSE(playback().reveal_pending());
    EXPECT_EQ(reveal_remaining_ms(), 15000);
}

// The console goes away with a run ticking, a reveal and an advance pending, while the main
// window lives on and its event loop still runs: nothing of it may run afterwards.
TEST_F(ConsoleTimersTest, DestroyingTheAppDropsEverythingPending)
{
    make_player({ QStringLiteral("One"), QStringLiteral("Two") });
    guest().open_second_screen();
    set(&Settings::auto_play_active, true);
    set(&Settings::play_duration, QStringLiteral("1"));
    playback().set_auto_advance_delay_ms(200);
    next_song();
    ASSERT_TRUE(round().is_playing());
    // The end handled while the run still ticks: the advance is armed beside it.
    playback().handle_timer_expiry();
    playback().update_second_screen_reveal(300.0);
    ASSERT_TRUE(playback().countdown_running());
    ASSERT_TRUE(playback().reveal_pending());
    ASSERT_TRUE(playback().auto_advance_pending());
    QLabel* countdown = label("lbl_countdown");
    app.reset();
    const QString left_showing = countdown->text();
    pump(1300); // past the play time, the reveal, the advance and many ticks
    EXPECT_EQ(countdown->text(), left_showing);
}

} // namespace
