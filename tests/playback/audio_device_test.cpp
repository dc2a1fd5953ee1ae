// The venue's sound output on SDL's dummy driver: the devices the system offers, the venue's
// choice kept when its device is not there tonight, a device chosen by name, the test sound,
// and a device lost mid-song told by the watch and recovered with the song where it was.
#include "common/store_writer.h"
#include "playback/audio.h"
#include "playback/audio_watch.h"
#include "venue/venue_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

using namespace tunelot;

namespace {

QString steps()
{
    return QStringLiteral(TUNELOT_FIXTURES "/playback/steps.wav");
}

template <class Pred> bool wait_until(Pred pred, int ms = 3000)
{
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The dummy driver's one device, under the name it lists it by.
constexpr char DUMMY_DEVICE[] = "System audio output device";

} // namespace

TEST(AudioDevice, TheVenuesChoiceIsKeptWhenItsDeviceIsNotThereTonight)
{
    ASSERT_STREQ(SDL_getenv("SDL_AUDIODRIVER"), "dummy");
    // Chosen on an earlier night and kept in the venue file.
    QTemporaryDir data;
    StoreWriter writer;
    {
        VenueStore store(data.path(), writer);
        store.load();
        store.change([](Venue& v) { v.audio_device = QStringLiteral("USB Audio CODEC"); });
        writer.wait_written();
        QCoreApplication::processEvents();
    }
    VenueStore store(data.path(), writer);
    const Venue venue = store.load();
    ASSERT_EQ(venue.audio_device, QStringLiteral("USB Audio CODEC"));

    AudioOutput output(steps(), QString(), QString(), venue.audio_device);
    // Not connected: the system's default plays, and the choice stays the venue's.
    ASSERT_TRUE(output.enabled());
    EXPECT_EQ(output.wanted_device(), QStringLiteral("USB Audio CODEC"));
    EXPECT_EQ(output.open_device(), QString());
    EXPECT_FALSE(output.wanted_device_present());
    EXPECT_EQ(output.output_devices(), QStringList { QLatin1String(DUMMY_DEVICE) });
    EXPECT_TRUE(output.play_test_sound());
    EXPECT_TRUE(output.win_sound()->play_once());

    // The host picks the listed device: it opens by its name and becomes the wanted one.
    MusicPlayer* player = output.music();
    SoundEffect* win = output.win_sound();
    EXPECT_FALSE(output.switch_device(QLatin1String(DUMMY_DEVICE)));
    EXPECT_EQ(output.open_device(), QLatin1String(DUMMY_DEVICE));
    EXPECT_EQ(output.wanted_device(), QLatin1String(DUMMY_DEVICE));
    EXPECT_TRUE(output.wanted_device_present());
    // The same player and win sound go on, on the new device.
    EXPECT_EQ(output.music(), player);
    EXPECT_EQ(output.win_sound(), win);
    EXPECT_TRUE(output.win_sound()->play_once());
    EXPECT_TRUE(output.play_test_sound());

    // A device that does not open: the default instead, and the message says so.
    const std::optional<QString> told = output.switch_device(QStringLiteral("Gone Mixer"));
    ASSERT_TRUE(told);
    EXPECT_TRUE(told->contains(QStringLiteral("\"Gone Mixer\" did not open")));
    EXPECT_EQ(output.open_device(), QString());
    EXPECT_TRUE(output.enabled());
}

TEST(AudioDevice, ADeviceLostMidSongIsToldAndTheSongGoesOnWhereItWas)
{
    AudioOutput output(steps(), QString(), QString(), QLatin1String(DUMMY_DEVICE));
    ASSERT_TRUE(output.enabled());
    ASSERT_EQ(output.open_device(), QLatin1String(DUMMY_DEVICE));
    AudioDeviceWatch watch(output);
    QStringList lost, back;
    QObject::connect(&watch, &AudioDeviceWatch::device_lost, [&](const QString& d) { lost << d; });
    QObject::connect(
        &watch, &AudioDeviceWatch::wanted_device_back, [&](const QString& d) { back << d; });
    watch.poll(); // the devices SDL listed at its start

    MusicPlayer& player = *output.music();
    ASSERT_FALSE(load_now(player, ClipRequest { steps(), 0, 4.0 }));
    ASSERT_FALSE(player.play(0));
    ASSERT_TRUE(wait_until([&] { return player.position() > 0.2; }));

    AudioOutput::simulate_device_removed();
    // The watch's own timer notices it within a quarter of a second.
    ASSERT_TRUE(wait_until([&] { return !lost.isEmpty(); }));
    EXPECT_EQ(lost, QStringList { QLatin1String(DUMMY_DEVICE) });
    EXPECT_TRUE(output.device_lost());
    EXPECT_FALSE(output.play_test_sound());
    const double at = player.position();

    // Nothing crashes while it is gone: the transport's calls do nothing.
    player.pause();
    player.resume();
    player.set_volume(0.1);
    player.set_volume(1.0);

    // The device back (SDL posts an added device): the watch says so; recovering goes on.
    SDL_Event added {};
    added.type = SDL_AUDIODEVICEADDED;
    SDL_PushEvent(&added);
    watch.poll();
    EXPECT_EQ(back, QStringList { QLatin1String(DUMMY_DEVICE) });
    ASSERT_FALSE(output.recover());
    EXPECT_FALSE(output.device_lost());
    EXPECT_EQ(output.open_device(), QLatin1String(DUMMY_DEVICE));
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    EXPECT_EQ(Mix_PausedMusic(), 0);
    EXPECT_NEAR(player.position(), at, 0.05);
    ASSERT_TRUE(wait_until([&] { return player.position() > at + 0.1; }));
    EXPECT_TRUE(output.win_sound()->play_once());
    EXPECT_EQ(lost.size(), 1);
}

TEST(AudioDevice, ALossWithTheChosenDeviceStillGoneGoesOnOnTheDefault)
{
    AudioOutput output(QString(), QString(), QString(), QStringLiteral("USB Audio CODEC"));
    ASSERT_TRUE(output.enabled());
    ASSERT_FALSE(load_now(*output.music(), ClipRequest { steps(), 1, 2.0 }));
    ASSERT_FALSE(output.music()->play(0));
    AudioOutput::simulate_device_removed();
    output.take_device_events();
    ASSERT_TRUE(output.device_lost());
    EXPECT_FALSE(output.recover());
    EXPECT_EQ(output.open_device(), QString());
    EXPECT_EQ(output.wanted_device(), QStringLiteral("USB Audio CODEC")) << "still the choice";
    EXPECT_EQ(Mix_PlayingMusic(), 1);
}
