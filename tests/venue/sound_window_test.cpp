// The sound output through the window, on SDL's dummy driver: the device chosen in the VENUE
// dialog (with its test sound) opens at once and at the next start; a device lost mid-song holds
// the round with the song paused where it was, says so on a line of the window, and the song
// goes on from there when the device is back, or on the system's default output when it is not.
#include "playback/audio.h"
#include "playback/audio_watch.h"
#include "playback/ui/sound_output.h"
#include "tests/support/app_fixture.h"
#include "venue/ui/venue_controller.h"
#include "venue/ui/venue_dialog.h"
#include "venue/venue_file.h"
#include "venue/venue_picture.h"

#include <SDL.h>
#include <SDL_mixer.h>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

// The dummy driver's one device, under the name it lists it by.
const QString DUMMY_DEVICE = QStringLiteral("System audio output device");

class SoundWindowTest : public AppTest
{
protected:
    void start()
    {
        ASSERT_STREQ(SDL_getenv("SDL_AUDIODRIVER"), "dummy");
        make_app();
        window->show();
        ASSERT_TRUE(settle());
        ASSERT_TRUE(app->audio_enabled());
    }
    void choose_in_dialog(const QString& device)
    {
        button("btn_venue")->click();
        auto* combo
            = app->venue().dialog()->findChild<QComboBox*>(QStringLiteral("venue_audio_device"));
        ASSERT_TRUE(combo);
        const int index = combo->findData(device);
        ASSERT_GE(index, 0) << device.toStdString();
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index); // the host's pick
        ASSERT_TRUE(settle());
    }
    // A game of real songs, its first one playing from its start.
    void play_a_song()
    {
        SongList songs;
        for (int i = 0; i < 3; ++i) {
            const QString path = home() + QStringLiteral("/%1.mp3").arg(i);
            ASSERT_TRUE(QFile::copy(QStringLiteral(TUNELOT_FIXTURES "/e2e/song.mp3"), path));
            songs.push_back({ path, QStringLiteral("Song %1").arg(i + 1) });
        }
        set(&Settings::start_offset, QStringLiteral("0"));
        add_and_select_game(QStringLiteral("Pub Night"), songs);
        playback().play_next_song();
        ASSERT_TRUE(wait_until([&] {
            return playback().play_state() == PlayState::Playing
                && playback().music()->position() > 0.2;
        }));
    }
    QLabel* sound_line() const { return label("sound_line"); }
    SoundOutput& sound() const { return app->sound(); }
};

} // namespace

TEST_F(SoundWindowTest, TheOutputChosenInTheDialogOpensAtOnceAndAtTheNextStart)
{
    start();
    EXPECT_EQ(sound().open_device(), QString()) << "no venue: the system's default";
    choose_in_dialog(DUMMY_DEVICE);
    EXPECT_EQ(sound().open_device(), DUMMY_DEVICE);
    EXPECT_EQ(
        load_venue_file(QDir(paths().data_folder).filePath(QString::fromLatin1(VENUE_FILE_NAME)))
            .audio_device,
        DUMMY_DEVICE);
    auto* message
        = app->venue().dialog()->findChild<QLabel*>(QStringLiteral("venue_sound_message"));
    EXPECT_EQ(message->text(), QStringLiteral("Playing on \"%1\".").arg(DUMMY_DEVICE));
    app->venue().dialog()->findChild<QPushButton*>(QStringLiteral("btn_venue_test_sound"))->click();
    EXPECT_EQ(message->text(), QStringLiteral("A short chime on the output."));

    close_app();
    start();
    EXPECT_EQ(sound().wanted(), DUMMY_DEVICE);
    EXPECT_EQ(sound().open_device(), DUMMY_DEVICE);
    button("btn_venue")->click();
    auto* combo
        = app->venue().dialog()->findChild<QComboBox*>(QStringLiteral("venue_audio_device"));
    EXPECT_EQ(combo->currentData().toString(), DUMMY_DEVICE);
}

TEST_F(SoundWindowTest, ALostDeviceHoldsTheRoundUntilItIsBackAndTheSongGoesOnFromThere)
{
    start();
    choose_in_dialog(DUMMY_DEVICE);
    play_a_song();
    EXPECT_FALSE(sound_line()->isVisible());

    AudioOutput::simulate_device_removed();
    sound().watch().poll();
    // Held, the song paused where it stood, the host told on the window's line.
    EXPECT_TRUE(round().held());
    EXPECT_EQ(playback().play_state(), PlayState::Paused);
    EXPECT_FALSE(playback().countdown_running());
    EXPECT_TRUE(sound_line()->isVisible());
    EXPECT_TRUE(sound_line()->text().startsWith(
        QStringLiteral("SOUND OUTPUT \"%1\" IS GONE: the round waits").arg(DUMMY_DEVICE)))
        << sound_line()->text().toStdString();
    const double at = playback().music()->position();
    const double time_left = playback().remaining_play_time();
    pump(300);
    EXPECT_NEAR(playback().music()->position(), at, 0.01);
    EXPECT_TRUE(dialogs.shown.empty()) << "a line, not a box";

    // The device back: the song plays on from where it was, the round goes on.
    SDL_Event added {};
    added.type = SDL_AUDIODEVICEADDED;
    SDL_PushEvent(&added);
    sound().watch().poll();
    EXPECT_FALSE(round().held());
    EXPECT_FALSE(sound().lost());
    EXPECT_EQ(sound().open_device(), DUMMY_DEVICE);
    EXPECT_EQ(playback().play_state(), PlayState::Playing);
    EXPECT_TRUE(playback().countdown_running());
    EXPECT_EQ(Mix_PausedMusic(), 0);
    EXPECT_NEAR(playback().remaining_play_time(), time_left, 0.05);
    EXPECT_NEAR(playback().music()->position(), at, 0.05);
    ASSERT_TRUE(wait_until([&] { return playback().music()->position() > at + 0.1; }));
    EXPECT_EQ(sound_line()->text(), QStringLiteral("SOUND BACK ON \"%1\".").arg(DUMMY_DEVICE));
}

TEST_F(SoundWindowTest, AChosenDeviceThatStaysGoneGivesWayToTheDefaultAndAPauseStaysAPause)
{
    // Chosen on an earlier night: the venue's USB mixer, not connected tonight.
    {
        Venue venue;
        venue.audio_device = QStringLiteral("USB Audio CODEC");
        QFile file(QDir(paths().data_folder).filePath(QString::fromLatin1(VENUE_FILE_NAME)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(venue_file_text(venue)));
    }
    start();
    EXPECT_EQ(sound().wanted(), QStringLiteral("USB Audio CODEC"));
    play_a_song();
    sound().set_fallback_delay_ms(50);

    AudioOutput::simulate_device_removed();
    sound().watch().poll();
    ASSERT_TRUE(round().held());
    const double at = playback().music()->position();
    ASSERT_TRUE(wait_until([&] { return !round().held(); }));
    EXPECT_EQ(sound().open_device(), QString());
    EXPECT_EQ(playback().play_state(), PlayState::Playing);
    EXPECT_NEAR(playback().music()->position(), at, 0.05);
    EXPECT_TRUE(
        sound_line()->text().contains(QStringLiteral("plays on the system's default output")))
        << sound_line()->text().toStdString();

    // Lost again with the song paused by the host: it comes back paused.
    playback().play_or_pause();
    ASSERT_EQ(playback().play_state(), PlayState::Paused);
    AudioOutput::simulate_device_removed();
    sound().watch().poll();
    ASSERT_TRUE(round().held());
    ASSERT_TRUE(wait_until([&] { return !round().held(); }));
    EXPECT_EQ(playback().play_state(), PlayState::Paused);
    EXPECT_EQ(Mix_PausedMusic(), 1);
    playback().play_or_pause();
    EXPECT_EQ(playback().play_state(), PlayState::Playing);
    EXPECT_EQ(Mix_PausedMusic(), 0);
}
