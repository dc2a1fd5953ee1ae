// A song's own start point, heard: set in the edit dialog of the real window, auditioned, used by
// the song's start, and still used after the window closed and the round was resumed, for a
// song renamed meanwhile too. The whole console on the disk audio driver, the mix captured
// after the mixer; the fixtures are a stepped tone (300, 600, 1200, 2400 Hz, a second each), so
// the frequency tells where in the song the sound comes from.
#include "notes/ui/song_dialog.h"
#include "tests/playback/sound_fixture.h"
#include "tests/support/app_fixture.h"

#include <QSignalSpy>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

class NotesSoundTest : public AppTest
{
protected:
    void TearDown() override
    {
        close_console();
        AppTest::TearDown();
    }
    void open_console()
    {
        ASSERT_TRUE(disk_driver_chosen);
        make_app();
        ASSERT_TRUE(app->audio_enabled());
        Mix_SetPostMix(&Capture::post_mix, &capture_);
        // Start(s) 0 and no fades: without a start of its own a song begins at 300 Hz.
        set(&Settings::start_offset, QStringLiteral("0"));
        set(&Settings::play_duration, QStringLiteral("5"));
        set(&Settings::fade_in_time, QStringLiteral("0"));
        set(&Settings::fade_out_time, QStringLiteral("0"));
        set(&Settings::auto_play_active, false);
    }
    void close_console()
    {
        Mix_SetPostMix(nullptr, nullptr);
        close_app();
    }

    // The output of `seconds` once `act` has made the music sound (`sounding` tells when).
    std::vector<double> hear(
        double seconds, const std::function<void()>& act, const std::function<bool()>& sounding)
    {
        // The recording begins with the first music after it is armed: nothing may sound from
        // before (see the callers), or its end would be taken for what `act` brings.
        capture_.arm(seconds, {});
        act();
        EXPECT_TRUE(wait_until(sounding));
        return capture_.wait_for(3000).value_or(std::vector<double> {});
    }
    // The tone at `hz` there (LEVEL, on by default, brings it to the common loudness).
    static void expect_tone(const std::vector<double>& out, double from, double hz)
    {
        EXPECT_NEAR(frequency(out, from, from + 0.4), hz, 0.06 * hz);
        EXPECT_GT(rms(out, from, from + 0.4), 0.1 * FULL_RMS);
    }

    // The song of `row` given a start point in its edit dialog, as the host does it.
    void give_start(int row, const QString& typed)
    {
        QTreeWidget* tree = library().song_list();
        tree->setCurrentItem(tree->topLevelItem(row));
        button("btn_edit_song")->click();
        SongDialog* dialog = notes().dialog();
        ASSERT_TRUE(dialog);
        dialog->findChild<QLineEdit*>(QStringLiteral("ent_song_start"))->setText(typed);
        dialog->findChild<QPushButton*>(QStringLiteral("btn_save_song"))->click();
        EXPECT_EQ(tree->topLevelItem(row)->text(1), minutes_text(*parse_minutes(typed)));
    }
    // The song of this title has begun to sound (its clip decoded and in the mixer).
    bool sounds(const QString& title) const
    {
        return round().current_song() == title && !playback().song_start_pending()
            && !playback().resume_clip_pending() && playback().play_state() == PlayState::Playing;
    }

    Capture capture_;
};

} // namespace

TEST_F(NotesSoundTest, AStartPointIsAuditionedHeardAtTheSongsStartAndKeptAcrossARestart)
{
    open_console();
    add_and_select_game(QStringLiteral("Friday"),
        { { fixture_song("steps.wav"), QStringLiteral("One") },
            { fixture_song("steps.ogg"), QStringLiteral("Two") } });
    give_start(0, QStringLiteral("0:02"));

    // AUDITION: the selected song from its start point, 1200 Hz (after its short fade-in).
    QSignalSpy audition(&playback(), &PlaybackController::audition_changed);
    const auto previewed = hear(
        0.8, [&] { button("btn_audition")->click(); }, [&] { return audition.count() >= 1; });
    SCOPED_TRACE("previewed");
    expect_tone(previewed, 0.35, 1200);
    EXPECT_FALSE(round().current_song()) << "an audition is no song of the round";

    // The song's start: from its own point too, where Start(s) would give 300 Hz. (The
    // audition is ended first, as NEXT SONG >> would end it, so that none of it is recorded.)
    playback().end_audition();
    const auto started = hear(
        0.9, [&] { button("btn_next")->click(); }, [&] { return sounds(QStringLiteral("One")); });
    SCOPED_TRACE("started");
    expect_tone(started, 0.2, 1200);
    EXPECT_FALSE(playback().auditioning());

    // The other song gets a point of its own and a new title; the window closes mid-song.
    give_start(1, QStringLiteral("1"));
    dialogs.texts.push_back(QStringLiteral("Two, Renamed"));
    library().song_list()->setCurrentItem(library().song_list()->topLevelItem(1));
    library().rename_song_permanent();
    ASSERT_TRUE(settle());
    close_console();

    // The next start: the round is offered back (its default answer keeps it) and resumes
    // where it stood, from the song's own start; the renamed song keeps its point.
    open_console();
    ASSERT_TRUE(wait_until([&] {
        return round().current_song() == QStringLiteral("One") && !playback().resume_clip_pending();
    }));
    EXPECT_EQ(library().song_list()->topLevelItem(1)->text(0), QStringLiteral("Two, Renamed"));
    EXPECT_EQ(library().song_list()->topLevelItem(1)->text(1), QStringLiteral("0:01"));
    const auto resumed = hear(
        0.5, [&] { button("btn_play_pause")->click(); },
        [&] { return sounds(QStringLiteral("One")); });
    SCOPED_TRACE("resumed");
    expect_tone(resumed, 0.05, 1200);
    // (Its sound stopped first, as NEXT SONG >> stops it, so that none of it is recorded.)
    playback().stop_sound();
    const auto next = hear(
        0.9, [&] { button("btn_next")->click(); },
        [&] { return sounds(QStringLiteral("Two, Renamed")); });
    SCOPED_TRACE("next");
    expect_tone(next, 0.2, 600);
    EXPECT_EQ(round().current_song(), QStringLiteral("Two, Renamed"));
    EXPECT_TRUE(dialogs.of_kind(QStringLiteral("error")).empty());
}
