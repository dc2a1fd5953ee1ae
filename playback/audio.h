// A small RAII layer over SDL2_mixer: the device as a lease, one music stream at a time, and
// sound effects played over it on their own channels. The mixer only ever plays PCM that we
// decoded ourselves (playback/clip.h); it never parses a song file. Every C error comes back as
// a message.
#pragma once

#include "playback/clip.h"
#include "playback/clip_preparer.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace tunelot {

// The open audio device (44100 Hz, signed 16-bit, stereo, 512-sample buffer). Closing it is
// the destructor's job; there is at most one per process.
class AudioDevice
{
public:
    static std::unique_ptr<AudioDevice> open(QString* error = nullptr);
    // The output device of this name, as the system lists it (audio_output_devices); the
    // system's default for an empty name.
    static std::unique_ptr<AudioDevice> open(const QString& name, QString* error);
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // The device asked for: empty for the system's default.
    const QString& name() const { return name_; }

private:
    explicit AudioDevice(QString name)
        : name_(std::move(name))
    { }
    QString name_;
};

// The output devices the system offers now, by the names SDL gives them (the venue's mixer on
// USB, the TV's HDMI, the laptop's speakers). Needs the audio subsystem started (an open
// AudioDevice or AudioOutput); empty when the driver offers only its default.
QStringList audio_output_devices();

// Where the music stood when its device went away, to go on from there on another.
struct MusicPlace
{
    bool loaded = false; // a clip was in the mixer
    bool playing = false; // it was playing (or paused) rather than ended or halted
    bool paused = false;
    double seconds = 0; // the position in the clip
    enum class Fade
    {
        none,
        in,
        out,
    } fade
        = Fade::none;
    int fade_left_ms = 0; // of the fade under way
    int fade_total_ms = 0; // the whole fade-out, for the level it had reached
};

// A short sound decoded whole into memory (the win sound), at most a minute of it.
class SoundEffect
{
public:
    static std::unique_ptr<SoundEffect> load(const QString& path, QString* error = nullptr);
    ~SoundEffect();
    // Plays once on a free channel, over whatever music plays. False when no channel was free
    // (or no device is open).
    bool play_once();
    // Whether it sounds just now (from its last play_once).
    bool playing() const;
    // The sound leaves the device before it closes, and is loaded again from its file for the
    // next one (whose format may differ). False when it did not load.
    void release();
    bool reload();

    struct Impl;

private:
    explicit SoundEffect(std::unique_ptr<Impl> impl);
    bool load_chunk(QString* error);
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
    // Where the mixer stands in the loaded clip, in seconds (0 when none is loaded).
    double position() const;
    void pause();
    void resume();
    void halt();
    void fade_out(int ms);
    // 0.0 to 1.0 of full volume; stays set across songs.
    void set_volume(double fraction);

    // The device goes away: the clip leaves the mixer (it stays with the player) and where it
    // stood is given back, for resume_at() on the next device.
    MusicPlace suspend();
    // The suspended clip in the mixer again, from where it stood: a song that played plays on
    // from its position, coming in over what was left of its fade-in (at least a quarter of a
    // second, so that it never starts with a click); one fading out goes on down the same
    // line; a paused one waits, paused, for resume(). A message on failure.
    std::optional<QString> resume_at(const MusicPlace& place);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    ClipPreparer clips_;
};

// The console's sound: the device, the win sound and the music player. The device opens at
// 44100 Hz, and the win sound is taken from `resource_win`, else from `data_win`; a device that
// does not open, or a win sound that exists but does not load, leaves audio off for the run
// (no music player), without a message. The cue of a phone's claim comes from `resource_cue`;
// without it there is no cue sound, and nothing else changes. `device` names the venue's output;
// empty, or not connected tonight, is the system's default. The music player and the sounds stay
// the same objects for the whole run, whatever device they play on.
class AudioOutput final
{
public:
    AudioOutput(const QString& resource_win, const QString& data_win,
        const QString& resource_cue = QString(), const QString& device = QString());
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    bool enabled() const { return music_ != nullptr; }
    MusicPlayer* music() const { return music_.get(); }
    SoundEffect* win_sound() const { return win_sound_.get(); }
    SoundEffect* claim_cue() const { return claim_cue_.get(); }

    // The device the venue chose (empty: the system's default), kept whatever opened.
    const QString& wanted_device() const { return wanted_; }
    // The device open now: the wanted one, or empty for the system's default.
    QString open_device() const { return device_ ? device_->name() : QString(); }
    QStringList output_devices() const { return audio_output_devices(); }

    // Moves the sound to `device` (empty: the system's default) and makes it the wanted one:
    // the music goes on from where it stood, the win sound follows. When that device does not
    // open, the system's default is opened instead and the message says so.
    std::optional<QString> switch_device(const QString& device);
    // A short chime on the open device, for the host choosing one.
    bool play_test_sound();

    // What SDL told of the devices since the last call: the open one gone (a cable pulled, a
    // USB mixer switched off), or a device added (perhaps the one that was gone, back).
    enum class DeviceEvent
    {
        lost,
        added,
    };
    std::vector<DeviceEvent> take_device_events();
    // The open device went away: the music stands where it stood (suspended) until recover().
    bool device_lost() const { return lost_; }
    // Whether the wanted device is among those the system offers now.
    bool wanted_device_present() const;
    // After a loss: the wanted device when it is there again, else the system's default; the
    // music goes on from where it stood. A message when no device opens (still lost then).
    std::optional<QString> recover();

    // What a pulled cable does, for tests on drivers that never lose their device (dummy,
    // disk): the mixer stops taking the music (its position stands) and SDL's event for a
    // removed output device is posted, as SDL's own audio thread posts it. Any thread.
    static void simulate_device_removed();

private:
    std::optional<QString> reopen(const QString& device);

    QString wanted_;
    QString win_path_;
    bool lost_ = false;
    MusicPlace lost_place_;
    // Holds the audio subsystem for the whole run, so that changing devices never restarts
    // the driver (nor drops the events it posted).
    bool subsystem_ = false;
    std::unique_ptr<AudioDevice> device_;
    std::unique_ptr<SoundEffect> win_sound_;
    std::unique_ptr<SoundEffect> claim_cue_;
    std::unique_ptr<MusicPlayer> music_;
    struct TestSound;
    std::unique_ptr<TestSound> test_sound_;
};

// Decodes a song's clip on the calling thread, measures and levels it as its request asks,
// and loads it (for tools and tests that need no event loop). A message when either fails.
std::optional<QString> load_now(MusicPlayer& player, const ClipRequest& request);

} // namespace tunelot
