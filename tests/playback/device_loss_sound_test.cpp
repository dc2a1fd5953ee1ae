// A sound output that goes away mid-song, as the mixer plays it: the music stands where it was
// and goes on from exactly there on the next device, its fade-in or fade-out where it had got
// to. Rendered to the disk driver, the mix captured and measured (the fixture's tone tells the
// position: 300 Hz in its first second, 600 Hz in its second, 1200 Hz in its third).
#include "tests/playback/sound_fixture.h"

using namespace tunelot;
using namespace tunelot::testing;

namespace {

using tunelot::ClipRequest;

class DeviceLossTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(disk_driver_chosen);
        output = std::make_unique<AudioOutput>(fixture("steps.wav"), QString());
        ASSERT_TRUE(output->enabled());
        ASSERT_NE(output->win_sound(), nullptr);
        Mix_SetPostMix(&Capture::post_mix, &capture);
    }
    void TearDown() override
    {
        Mix_SetPostMix(nullptr, nullptr);
        output.reset();
    }
    MusicPlayer& player() { return *output->music(); }

    // Plays the steps from their start and records until `lost_at` seconds, where the device
    // is lost; then the loss is noticed as the console notices it.
    void play_until_lost(double lost_at, std::vector<Capture::Action> before = {})
    {
        const auto loaded = load_now(player(), ClipRequest { fixture("steps.wav"), 0, 4.0 });
        ASSERT_FALSE(loaded) << loaded->toStdString();
        before.push_back({ lost_at, [] { AudioOutput::simulate_device_removed(); } });
        capture.arm(lost_at, std::move(before));
        ASSERT_FALSE(player().play(0));
        capture.wait();
        const std::vector<AudioOutput::DeviceEvent> events = output->take_device_events();
        ASSERT_EQ(std::count(events.begin(), events.end(), AudioOutput::DeviceEvent::lost), 1);
        ASSERT_TRUE(output->device_lost());
        EXPECT_TRUE(output->take_device_events().empty()) << "told once";
    }
    // Recovers and records `seconds` of what plays next.
    std::vector<double> recover_and_record(double seconds)
    {
        capture.arm(seconds, {});
        const std::optional<QString> failed = output->recover();
        EXPECT_FALSE(failed) << failed->toStdString();
        EXPECT_FALSE(output->device_lost());
        Mix_SetPostMix(&Capture::post_mix, &capture);
        return capture.wait();
    }

    std::unique_ptr<AudioOutput> output;
    Capture capture;
};

} // namespace

TEST_F(DeviceLossTest, TheSongGoesOnFromWhereItWas)
{
    play_until_lost(0.8);
    const std::vector<double> out = recover_and_record(1.6);
    // From 0.8 s of the song: the last of its 300 Hz second, then 600 Hz, then 1200 Hz; it
    // comes in over a quarter of a second.
    EXPECT_NEAR(frequency(out, 0.05, 0.18), 300, 30);
    EXPECT_NEAR(frequency(out, 0.3, 1.1), 600, 30);
    EXPECT_NEAR(frequency(out, 1.3, 1.55), 1200, 60);
    EXPECT_LT(rms(out, 0.0, 0.05), 0.5 * FULL_RMS);
    EXPECT_NEAR(rms(out, 0.4, 1.0), FULL_RMS, 0.2 * FULL_RMS);
    // The win sound went over with it: the same object, loaded for the new device.
    EXPECT_TRUE(output->win_sound()->play_once());
    EXPECT_EQ(output->open_device(), QString());
}

TEST_F(DeviceLossTest, AFadeOutGoesOnDownTheSameLine)
{
    // An 800 ms fade-out from 0.4 s, lost half-way at 0.8 s: the level it had reached, then
    // down to silence over the 400 ms it had left, and the song ends.
    play_until_lost(0.8, { { 0.4, [&] { player().fade_out(800); } } });
    const std::vector<double> out = recover_and_record(0.39);
    EXPECT_NEAR(rms(out, 0.0, 0.06) / FULL_RMS, 0.47, 0.12);
    EXPECT_NEAR(rms(out, 0.18, 0.22) / FULL_RMS, 0.25, 0.1);
    EXPECT_LT(rms(out, 0.33, 0.39), 0.1 * FULL_RMS);
    for (int i = 0; i < 400 && Mix_PlayingMusic(); ++i)
        SDL_Delay(5);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
}

TEST_F(DeviceLossTest, APausedSongStaysPausedAtItsPlace)
{
    play_until_lost(0.6, { { 0.3, [&] { player().pause(); } } });
    ASSERT_FALSE(output->recover());
    EXPECT_EQ(Mix_PausedMusic(), 1);
    EXPECT_NEAR(player().position(), 0.3, 0.03);
    // Resumed by the host: on from 0.3 s, at full volume.
    capture.arm(0.9, {});
    Mix_SetPostMix(&Capture::post_mix, &capture);
    player().resume();
    const std::vector<double> out = capture.wait();
    EXPECT_NEAR(frequency(out, 0.05, 0.6), 300, 30);
    EXPECT_NEAR(frequency(out, 0.75, 0.9), 600, 40);
    EXPECT_NEAR(rms(out, 0.1, 0.6), FULL_RMS, 0.2 * FULL_RMS);
}
