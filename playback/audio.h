// A small RAII layer over SDL2_mixer: the device as a lease, one music stream at a time, and
// sound effects played over it on their own channels. Every C error comes back as a message.
#pragma once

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

// A short sound loaded whole into memory (the win sound).
class SoundEffect
{
public:
    static std::unique_ptr<SoundEffect> load(const QString& path, QString* error = nullptr);
    ~SoundEffect();
    // Plays once on a free channel, over whatever music plays. False when no channel was free.
    bool play_once();

    struct Impl;

private:
    explicit SoundEffect(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The one music stream: songs are loaded, played once from a whole-second position with a
// fade-in, paused, resumed, halted, faded out and turned down for talk-over.
class MusicPlayer
{
public:
    MusicPlayer();
    ~MusicPlayer();
    MusicPlayer(const MusicPlayer&) = delete;
    MusicPlayer& operator=(const MusicPlayer&) = delete;

    // Loads a song file, releasing the one loaded before. A message when it does not load.
    std::optional<QString> load(const QString& path);
    // Starts decoding, in the background, a song that the mixer cannot stream itself (m4a,
    // mp4), so that loading it later does not hold up the window. Other files are ignored; a
    // newer prefetch replaces an older one.
    void prefetch(const QString& path);
    // Plays the loaded song once from start_seconds with a fade-in. A message on failure.
    std::optional<QString> play(int fade_in_ms, double start_seconds);
    void pause();
    void resume();
    void halt();
    void fade_out(int ms);
    // 0.0 to 1.0 of full volume; stays set across songs.
    void set_volume(double fraction);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace tunelot
