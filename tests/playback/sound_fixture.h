// The real mixer on the disk audio driver, rendering as fast as it can, with the mix captured
// after the mixer: what the sound tests measure. The fixtures are a stepped tone (300, 600,
// 1200, 2400 Hz, a second each), so the frequency tells where in the song the output is.
#pragma once

#include "playback/audio.h"
#include "tests/support/fixture_songs.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace tunelot::testing {

// The driver must be chosen before SDL starts: render as fast as possible into nowhere. Set
// here too so the program also works when started by hand.
inline const bool disk_driver_chosen = [] {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    return true;
}();

constexpr int RATE = 44100;

inline QString fixture(const char* name)
{
    return fixture_song(name);
}

// The mix after the mixer, as mono samples from -1 to 1, recorded from the first buffer that
// holds music. `actions` run on the mixer's thread when the recording reaches their frame, so
// a pause or a fade lands at a known point of the song however fast the driver renders.
class Capture
{
public:
    struct Action
    {
        double at_seconds;
        std::function<void()> run;
    };

    void arm(double seconds, std::vector<Action> actions)
    {
        std::lock_guard lock(mutex_);
        samples_.clear();
        stereo_.clear();
        limit_ = static_cast<std::size_t>(seconds * RATE);
        actions_ = std::move(actions);
        next_action_ = 0;
        armed_ = true;
        recording_ = false;
    }

    std::vector<double> wait()
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return !armed_; });
        return samples_;
    }
    // The recording, when it is done within `ms` milliseconds; nothing otherwise (the recording
    // is then given up), so that music that never comes fails the test instead of hanging it.
    std::optional<std::vector<double>> wait_for(int ms)
    {
        std::unique_lock lock(mutex_);
        if (!done_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !armed_; })) {
            armed_ = false;
            return std::nullopt;
        }
        return samples_;
    }
    // The same recording as it left the mixer: interleaved 16-bit stereo.
    std::vector<std::int16_t> wait_stereo()
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return !armed_; });
        return stereo_;
    }

    static void SDLCALL post_mix(void* self, Uint8* stream, int len)
    {
        static_cast<Capture*>(self)->take(reinterpret_cast<const Sint16*>(stream), len / 4);
    }

private:
    void take(const Sint16* frames, int count)
    {
        std::unique_lock lock(mutex_);
        if (!armed_)
            return;
        // Music loaded but paused (a resumed song waiting for PLAY) counts as playing for
        // SDL_mixer, yet it sounds nothing: the recording waits for it to sound.
        if (!recording_ && (!Mix_PlayingMusic() || Mix_PausedMusic()))
            return;
        recording_ = true;
        for (int i = 0; i < count && samples_.size() < limit_; ++i) {
            samples_.push_back((frames[2 * i] + frames[2 * i + 1]) / 65536.0);
            stereo_.insert(stereo_.end(), { frames[2 * i], frames[2 * i + 1] });
        }
        while (next_action_ < actions_.size()
            && samples_.size() >= actions_[next_action_].at_seconds * RATE)
            actions_[next_action_++].run();
        if (samples_.size() >= limit_) {
            armed_ = false;
            lock.unlock();
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable done_;
    std::vector<double> samples_;
    std::vector<std::int16_t> stereo_;
    std::vector<Action> actions_;
    std::size_t next_action_ = 0;
    std::size_t limit_ = 0;
    bool armed_ = false;
    bool recording_ = false;
};

// The tone's frequency in a stretch of the capture, from its zero crossings (with a little
// hysteresis so codec noise around silence does not count).
inline double frequency(const std::vector<double>& s, double from, double to)
{
    const auto a = static_cast<std::size_t>(from * RATE), b = static_cast<std::size_t>(to * RATE);
    int crossings = 0;
    int side = 0;
    for (std::size_t i = a; i < b && i < s.size(); ++i) {
        const int now = s[i] > 0.01 ? 1 : (s[i] < -0.01 ? -1 : 0);
        if (now != 0 && side != 0 && now != side)
            ++crossings;
        if (now != 0)
            side = now;
    }
    return crossings / (2.0 * (to - from));
}

inline double rms(const std::vector<double>& s, double from, double to)
{
    const auto a = static_cast<std::size_t>(from * RATE), b = static_cast<std::size_t>(to * RATE);
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = a; i < b && i < s.size(); ++i, ++n)
        sum += s[i] * s[i];
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

// The fixtures' tone at a point of the song.
inline double tone_at(double song_seconds)
{
    return song_seconds < 1 ? 300 : song_seconds < 2 ? 600 : song_seconds < 3 ? 1200 : 2400;
}

// A full-volume sine of amplitude 0.5 has this RMS (the stereo mix of a mono song keeps it).
constexpr double FULL_RMS = 0.5 / 1.41421356;

class SoundTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(disk_driver_chosen);
        QString error;
        device_ = AudioDevice::open(&error).release();
        ASSERT_NE(device_, nullptr) << error.toStdString();
        ASSERT_STREQ(SDL_GetCurrentAudioDriver(), "disk");
        int rate = 0, channels = 0;
        Uint16 format = 0;
        ASSERT_EQ(Mix_QuerySpec(&rate, &format, &channels), 1);
        ASSERT_EQ(rate, RATE);
        ASSERT_EQ(channels, 2);
        ASSERT_EQ(format, AUDIO_S16SYS);
        Mix_SetPostMix(&Capture::post_mix, &capture_);
    }
    static void TearDownTestSuite()
    {
        Mix_SetPostMix(nullptr, nullptr);
        delete device_;
        device_ = nullptr;
    }

    // Plays `file` from `offset` seconds with `fade_ms` and returns `seconds` of the output.
    std::vector<double> record(const QString& file, int offset, int fade_ms, double seconds,
        std::vector<Capture::Action> actions = {})
    {
        const auto loaded = load_now(player, ClipRequest { file, offset, seconds + 1 });
        EXPECT_FALSE(loaded) << loaded->toStdString();
        capture_.arm(seconds, std::move(actions));
        const auto played = player.play(fade_ms);
        EXPECT_FALSE(played) << played->toStdString();
        return capture_.wait();
    }

    MusicPlayer player;
    static inline AudioDevice* device_ = nullptr;
    static inline Capture capture_;
};

} // namespace tunelot::testing
