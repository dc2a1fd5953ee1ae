// A small RAII layer over SDL2_mixer: the device as a lease, one music stream at a time, and
// sound effects played over it on their own channels. The mixer only ever plays PCM that we
// decoded ourselves (playback/clip.h); it never parses a song file. Every C error comes back as
// a message.
#pragma once

#include "playback/clip.h"
#include "playback/clip_preparer.h"

#include <QString>
#include <memory>
#include <optional>

namespace tunelot {

// The open audio device (44100 Hz, signed 16-bit, stereo, 512-sample buffer). Closing it is
// the destructor's job; there is at most one per process.
class AudioDevice
{
public:
    static std::unique_ptr<AudioDevice> open(QString* error = nullptr);
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

private:
    AudioDevice() = default;
};

// A short sound decoded whole into memory (the win sound), at most a minute of it.
class SoundEffect
{
public:
    static std::unique_ptr<SoundEffect> load(const QString& path, QString* error = nullptr);
    ~SoundEffect();
    // Plays once on a free channel, over whatever music plays. False when no channel was free.
    bool play_once();
    // Whether it sounds just now (from its last play_once).
    bool playing() const;

    struct Impl;

private:
    explicit SoundEffect(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The one music stream. A song is decoded to a clip off the UI thread (prefetch, prepare),
// then the clip is loaded and played once from its beginning with a fade-in, paused, resumed,
// halted, faded out and turned down for talk-over.
class MusicPlayer
{
public:
    MusicPlayer();
    ~MusicPlayer();
    MusicPlayer(const MusicPlayer&) = delete;
    MusicPlayer& operator=(const MusicPlayer&) = delete;

    // Decoding ahead and on demand (see ClipPreparer).
    void prefetch(const ClipRequest& request) { clips_.prefetch(request); }
    void drop_prefetch() { clips_.drop_prefetch(); }
    std::shared_ptr<ClipJob> prepare(const ClipRequest& request) { return clips_.prepare(request); }
    const ClipPreparer& clips() const { return clips_; }
    ClipPreparer& clips() { return clips_; }

    // Hands a decoded clip to the mixer, releasing the one loaded before. A message when the
    // mixer refuses it. The clip comes levelled already when its request asked for it
    // (playback/clip_levelling.h): from here on the mixer reads its samples.
    std::optional<QString> load(Clip clip);
    // Plays the loaded clip once from its beginning with a fade-in. A message on failure.
    std::optional<QString> play(int fade_in_ms);
    // Starts the loaded clip paused at its beginning, silent until resume(): a song carried
    // over from an earlier run waits for the host there. A message on failure.
    std::optional<QString> play_paused();
    // The request of the clip loaded last (an empty path when none is).
    const ClipRequest& loaded_request() const;
    void pause();
    void resume();
    void halt();
    void fade_out(int ms);
    // 0.0 to 1.0 of full volume; stays set across songs.
    void set_volume(double fraction);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    ClipPreparer clips_;
};

// The console's sound: the device, the win sound and the music player. The device opens at
// 44100 Hz, and the win sound is taken from `resource_win`, else from `data_win`; a device that
// does not open, or a win sound that exists but does not load, leaves audio off for the run
// (no music player), without a message. The cue of a phone's claim comes from `resource_cue`;
// without it there is no cue sound, and nothing else changes.
class AudioOutput final
{
public:
    AudioOutput(const QString& resource_win, const QString& data_win,
        const QString& resource_cue = QString());
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    bool enabled() const { return music_ != nullptr; }
    MusicPlayer* music() const { return music_.get(); }
    SoundEffect* win_sound() const { return win_sound_.get(); }
    SoundEffect* claim_cue() const { return claim_cue_.get(); }

private:
    std::unique_ptr<AudioDevice> device_;
    std::unique_ptr<SoundEffect> win_sound_;
    std::unique_ptr<SoundEffect> claim_cue_;
    std::unique_ptr<MusicPlayer> music_;
};

// Decodes a song's clip on the calling thread, measures and levels it as its request asks,
// and loads it (for tools and tests that need no event loop). A message when either fails.
std::optional<QString> load_now(MusicPlayer& player, const ClipRequest& request);

} // namespace tunelot
