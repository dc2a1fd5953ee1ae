// A song's own timing beside the settings: its own start and play time, playing to its end, in
// the clip decoded ahead, the clip of its start and what the journal keeps of it; and the
// audition, which the room never hears by surprise. Playback with its real dependencies (the
// fixtures' songs sound for 4 s).
#include "tests/playback/playback_fixture.h"

#include <QSignalSpy>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

class SongTimingTest : public PlayerTest
{
protected:
    // The songs' timings by file, as the console's notes would give them.
    void give_timings()
    {
        playback().set_song_timing([this](const QString& file) {
            const auto found = timings.find(file);
            return found == timings.end() ? SongTiming {} : found->second;
        });
    }
    const ClipJob* prefetched() const { return playback().music()->clips().prefetched(); }
    void stop_and_reset()
    {
        dialogs.yes_no.push_back(true);
        playback().ask_stop_and_reset();
    }
    std::map<QString, SongTiming> timings;
};

} // namespace

TEST_F(SongTimingTest, EachSongStartsAtItsOwnPointForItsOwnTimeOrToItsEnd)
{
    const SongList songs = songs_titled({ "Own Start", "Own Play", "To Its End", "As Set" });
    make_player_of(songs);
    set(&Settings::start_offset, QStringLiteral("1"));
    set(&Settings::play_duration, QStringLiteral("3"));
    timings[songs[0].file] = SongTiming { 2, std::nullopt, false };
    timings[songs[1].file] = SongTiming { std::nullopt, 2, false };
    timings[songs[2].file] = SongTiming { 1, 30, true };
    give_timings();
    const struct
    {
        long long start;
        double play_time; // the countdown's seconds at the start
        double clip_play; // what the journal keeps as the part heard at full level
    } expected[] = {
        { 2, 3, 3 },
        { 1, 2, 2 },
        // To its end: the song's rest from its start (4 s less 1), whatever the play times say.
        { 1, 3, 3 },
        // No timing of its own: exactly as the settings say.
        { 1, 3, 3 },
    };
    for (size_t i = 0; i < songs.size(); ++i) {
        SCOPED_TRACE(songs[i].title.toStdString());
        // The clip decoded ahead is the one the start then takes.
        playback().prefetch_next_song();
        ASSERT_TRUE(prefetched());
        EXPECT_EQ(prefetched()->request().path, songs[i].file);
        EXPECT_EQ(prefetched()->request().start_seconds, expected[i].start);
        next_song();
        ASSERT_TRUE(round().is_playing());
        // (An mp3's decoded length may differ from the tone's by its encoder's padding.)
        EXPECT_NEAR(playback().remaining_play_time(), expected[i].play_time, 0.1);
        const PlaybackState state = playback().state();
        ASSERT_TRUE(state.clip);
        EXPECT_EQ(state.clip->start_seconds, expected[i].start);
        EXPECT_NEAR(state.clip->measure_seconds, expected[i].clip_play, 0.1);
    }
    // A change of the next song's timing is decoded ahead anew once playback is told.
    stop_and_reset();
    timings[(*round().songs())[size_t(round().play_queue().front())].file].start_seconds = 3;
    playback().prefetch_next_song();
    ASSERT_TRUE(prefetched());
    EXPECT_EQ(prefetched()->request().start_seconds, 3);
}

// A song resumed after a crash, played to its end: the journal's clip says how much of it was
// heard, so it goes on from where it stood with the time it had left.
TEST_F(SongTimingTest, ASongPlayingToItsEndResumesWhereItStood)
{
    const SongList songs = songs_titled({ "Long One", "Next" });
    make_player_of(songs);
    timings[songs[0].file] = SongTiming { 1, std::nullopt, true };
    give_timings();
    next_song();
    ASSERT_TRUE(round().is_playing());
    pump(150);
    playback().play_or_pause();
    PlaybackState was = playback().state();
    ASSERT_TRUE(was.clip);
    EXPECT_NEAR(was.clip->measure_seconds, 3.0, 0.05);
    EXPECT_GT(was.remaining_play_time, 2.0);
    EXPECT_LT(was.remaining_play_time, 2.95);

    // The next run: the same song restored, its clip decoded again and cut where it stood.
    next_case();
    make_player_of(songs);
    RestoredRound restored { QStringLiteral("Friday"), round().songs(), { 1 }, {},
        { QStringLiteral("Long One") }, QStringLiteral("Long One"), songs[0].file, false, true,
        true, RoundStages(single_bingo()) };
    round().restore(restored);
    playback().restore(was, true);
    ASSERT_TRUE(wait_until([&] { return !playback().resume_clip_pending(); }));
    EXPECT_NEAR(playback().remaining_play_time(), was.remaining_play_time, 0.01);
    playback().play_or_pause();
    EXPECT_TRUE(round().is_playing());
    // What plays is the rest of the song from where the host left it: the loaded clip is
    // its clip with the part heard cut off.
    EXPECT_NEAR(double(playback().music()->loaded_request().start_seconds), 1.0, 0.01);
    EXPECT_EQ(dialogs.of_kind(QStringLiteral("error")).size(), 0u);
}

TEST_F(SongTimingTest, TheAuditionPlaysOnlyWhileNothingOfTheRoundDoes)
{
    make_player({ "One", "Two", "Three" });
    QSignalSpy sounding(&playback(), &PlaybackController::audition_changed);
    const QString file = (*round().songs())[0].file;

    // Idle: it plays, from the point asked, and the clip decoded ahead comes back after it.
    ASSERT_TRUE(playback().audition(file, 2));
    ASSERT_TRUE(wait_until([&] { return sounding.count() == 1; }));
    EXPECT_TRUE(sounding.at(0).at(0).toBool());
    EXPECT_EQ(playback().music()->loaded_request().start_seconds, 2);
    EXPECT_EQ(playback().music()->loaded_request().path, file);
    EXPECT_FALSE(round().current_song()) << "an audition is no song of the round";
    EXPECT_EQ(playback().play_state(), PlayState::Idle);

    // Any command of the transport ends it: the round's song takes the music.
    next_song();
    EXPECT_FALSE(playback().auditioning());
    ASSERT_EQ(sounding.count(), 2);
    EXPECT_FALSE(sounding.at(1).at(0).toBool());
    ASSERT_TRUE(round().is_playing());

    // Playing, paused, or ended with the next song about to follow: refused, and told why.
    set(&Settings::auto_play_active, true);
    playback().set_auto_advance_delay_ms(100);
    const auto refused = [&](const char* when) {
        SCOPED_TRACE(when);
        const int told = count(QStringLiteral("info"));
        EXPECT_FALSE(playback().audition(file, 0));
        EXPECT_FALSE(playback().auditioning());
        EXPECT_EQ(count(QStringLiteral("info")), told + 1);
        EXPECT_EQ(dialogs.shown.back().title, QStringLiteral("Audition"));
    };
    refused("playing");
    playback().play_or_pause();
    refused("paused");
    playback().play_or_pause();
    end_play_time();
    ASSERT_TRUE(playback().auto_advance_pending());
    refused("ended, the next song about to follow");
    EXPECT_EQ(sounding.count(), 2);

    // Ended with AUTO-PLAY off and the Stop question answered no: nothing plays, so it may.
    ASSERT_TRUE(wait_until([&] { return round().is_playing(); }, 4000));
    set(&Settings::auto_play_active, false);
    dialogs.yes_no.push_back(false);
    end_play_time();
    EXPECT_TRUE(playback().audition(file, 1));
    EXPECT_TRUE(playback().auditioning());
    playback().end_audition();
    EXPECT_FALSE(playback().auditioning());
}
