#include "playback/audio.h"

#include "playback/clip_levelling.h"

#include <QFileInfo>
#include <SDL.h>
#include <SDL_mixer.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tunelot {

namespace {

QString sdl_message(const char* what)
{
    return QStringLiteral("%1: %2").arg(QString::fromUtf8(what), QString::fromUtf8(Mix_GetError()));
}

// The 44-byte header of a PCM WAV image holding `frames` of the clip format.
std::array<std::uint8_t, 44> wav_header(std::size_t frames)
{
    std::array<std::uint8_t, 44> h {};
    const auto put = [&](std::size_t at, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            h[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    const std::uint32_t frame_bytes = Clip::CHANNELS * 2;
    const auto data_size = static_cast<std::uint32_t>(frames * frame_bytes);
    std::memcpy(h.data(), "RIFF", 4);
    put(4, 36 + data_size, 4);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put(16, 16, 4); // PCM format block size
    put(20, 1, 2); // PCM
    put(22, Clip::CHANNELS, 2);
    put(24, Clip::RATE, 4);
    put(28, Clip::RATE * frame_bytes, 4);
    put(32, frame_bytes, 2);
    put(34, 16, 2);
    std::memcpy(h.data() + 36, "data", 4);
    put(40, data_size, 4);
    return h;
}

// A read-only SDL stream over a WAV header followed by a clip's samples, so the mixer reads the
// clip in place rather than from a copy. The clip must outlive the stream.
struct ClipStream
{
    std::array<std::uint8_t, 44> header;
    const std::uint8_t* data;
    Sint64 data_size;
    Sint64 position = 0;

    Sint64 size() const { return Sint64(header.size()) + data_size; }
};

Sint64 SDLCALL clip_stream_size(SDL_RWops* rw)
{
    return static_cast<ClipStream*>(rw->hidden.unknown.data1)->size();
}

Sint64 SDLCALL clip_stream_seek(SDL_RWops* rw, Sint64 offset, int whence)
{
    auto* s = static_cast<ClipStream*>(rw->hidden.unknown.data1);
    const Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? s->position : s->size();
    Sint64 target = 0;
    if (__builtin_add_overflow(base, offset, &target) || target < 0)
        return SDL_SetError("seek out of range");
    s->position = std::min(target, s->size());
    return s->position;
}

size_t SDLCALL clip_stream_read(SDL_RWops* rw, void* out, size_t size, size_t count)
{
    auto* s = static_cast<ClipStream*>(rw->hidden.unknown.data1);
    if (size == 0 || count == 0)
        return 0;
    const Sint64 wanted = Sint64(std::min<size_t>(count, size_t(s->size()) / size) * size);
    const Sint64 avail = std::max<Sint64>(0, std::min(wanted, s->size() - s->position));
    auto* dest = static_cast<std::uint8_t*>(out);
    Sint64 done = 0;
    const auto header_size = Sint64(s->header.size());
    if (s->position < header_size) {
        const Sint64 n = std::min(avail, header_size - s->position);
        std::memcpy(dest, s->header.data() + s->position, size_t(n));
        done += n;
    }
    if (done < avail)
        std::memcpy(
            dest + done, s->data + (s->position + done - header_size), size_t(avail - done));
    s->position += avail;
    return size_t(avail) / size;
}

size_t SDLCALL clip_stream_write(SDL_RWops*, const void*, size_t, size_t)
{
    return 0;
}

int SDLCALL clip_stream_close(SDL_RWops* rw)
{
    delete static_cast<ClipStream*>(rw->hidden.unknown.data1);
    SDL_FreeRW(rw);
    return 0;
}

// The stream from frame `from` of the clip on: a song carried to another device goes on from
// where it stood without asking the mixer to seek.
SDL_RWops* open_clip_stream(const Clip& clip, std::size_t from = 0)
{
    from = std::min(from, clip.frames());
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw)
        return nullptr;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->size = clip_stream_size;
    rw->seek = clip_stream_seek;
    rw->read = clip_stream_read;
    rw->write = clip_stream_write;
    rw->close = clip_stream_close;
    rw->hidden.unknown.data1 = new ClipStream { wav_header(clip.frames() - from),
        reinterpret_cast<const std::uint8_t*>(clip.samples.data() + from * Clip::CHANNELS),
        Sint64(clip.frames() - from) * Clip::CHANNELS * 2 };
    return rw;
}

} // namespace

std::unique_ptr<AudioDevice> AudioDevice::open(QString* error)
{
    return open(QString(), error);
}

std::unique_ptr<AudioDevice> AudioDevice::open(const QString& name, QString* error)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error)
            *error = sdl_message("Audio could not start");
        return nullptr;
    }
    const QByteArray utf8 = name.toUtf8();
    // The same changes allowed as Mix_OpenAudio's: the rate and the channels may differ, the
    // mixer converts.
    if (Mix_OpenAudioDevice(44100, AUDIO_S16SYS, 2, 512,
            name.isEmpty() ? nullptr : utf8.constData(),
            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE)
        != 0) {
        if (error)
            *error = sdl_message("The audio device did not open");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return std::unique_ptr<AudioDevice>(new AudioDevice(name));
}

AudioDevice::~AudioDevice()
{
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

QStringList audio_output_devices()
{
    QStringList names;
    if (!SDL_WasInit(SDL_INIT_AUDIO))
        return names;
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i) {
        if (const char* name = SDL_GetAudioDeviceName(i, 0))
            names << QString::fromUtf8(name);
    }
    return names;
}

// ---- Sound effects ----

struct ChunkDeleter
{
    void operator()(Mix_Chunk* chunk) const { Mix_FreeChunk(chunk); }
};
using ChunkHandle = std::unique_ptr<Mix_Chunk, ChunkDeleter>;

namespace {

// A clip as a chunk in the open device's format (the mixer converts our WAV image and keeps
// its own copy); null when the mixer refuses it.
ChunkHandle chunk_of(const Clip& clip)
{
    ChunkHandle chunk;
    if (SDL_RWops* rw = open_clip_stream(clip))
        chunk.reset(Mix_LoadWAV_RW(rw, 1));
    return chunk;
}

} // namespace

struct SoundEffect::Impl
{
    QString path;
    ChunkHandle chunk;
    int channel = -1; // of the last play
};

SoundEffect::SoundEffect(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl))
{ }
SoundEffect::~SoundEffect() = default;

std::unique_ptr<SoundEffect> SoundEffect::load(const QString& path, QString* error)
{
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    std::unique_ptr<SoundEffect> sound(new SoundEffect(std::move(impl)));
    QString failure;
    if (!sound->load_chunk(&failure)) {
        if (error)
            *error = failure;
        return nullptr;
    }
    return sound;
}

bool SoundEffect::load_chunk(QString* error)
{
    // The win sound may come from the data folder, where anything can lie: it takes the same
    // hardened decoder as the songs, never the mixer's own WAV reader.
    constexpr double MAX_SECONDS = 60;
    ClipResult decoded = decode_sound(impl_->path, MAX_SECONDS);
    if (auto* failure = std::get_if<QString>(&decoded)) {
        if (error)
            *error = *failure;
        return false;
    }
    impl_->chunk = chunk_of(std::get<Clip>(decoded));
    if (!impl_->chunk) {
        if (error)
            *error = sdl_message("The sound did not load");
        return false;
    }
    return true;
}

bool SoundEffect::play_once()
{
    if (!impl_->chunk)
        return false;
    const int channel = Mix_PlayChannel(-1, impl_->chunk.get(), 0);
    if (channel != -1)
        impl_->channel = channel;
    return channel != -1;
}

bool SoundEffect::playing() const
{
    // The channel may have gone on to another sound since.
    return impl_->channel >= 0 && impl_->chunk && Mix_Playing(impl_->channel) != 0
        && Mix_GetChunk(impl_->channel) == impl_->chunk.get();
}

void SoundEffect::release()
{
    impl_->chunk.reset();
    impl_->channel = -1;
}

bool SoundEffect::reload()
{
    release();
    return load_chunk(nullptr);
}

// ---- Music ----

namespace {

struct MusicFreer
{
    void operator()(Mix_Music* music) const
    {
        // Halting first: freeing a stream that is fading out would otherwise wait for the
        // fade to end.
        Mix_HaltMusic();
        Mix_FreeMusic(music);
    }
};

} // namespace

struct MusicPlayer::Impl
{
    // The mixer streams from the clip, so it must outlive `music` (members are destroyed in
    // reverse order).
    Clip clip;
    std::unique_ptr<Mix_Music, MusicFreer> music;
    double volume = 1.0;
    // Started paused and silent (play_paused): the volume comes back with the resume.
    bool silent_until_resume = false;
    // The fades asked for, to carry them over to another device: where in the clip the
    // fade-in began and how long it was, where the fade-out began and how long it is.
    double fade_in_from = 0;
    int fade_in_ms = 0;
    double fade_out_from = 0;
    int fade_out_ms = 0;

    // Where the music stands: the mixer's own answer for WAV streams moves in steps of half
    // a second (its reads ahead), so the frames it mixed are counted after it, on its thread,
    // from where the clip was started.
    double started_at = 0;
    std::atomic<long long> mixed_frames { 0 };
    int frame_bytes = 4;
    int rate = Clip::RATE;
    bool counting = false;

    static void SDLCALL count_mixed(int, void*, int len, void* self)
    {
        auto* impl = static_cast<Impl*>(self);
        // On the mixer's thread, inside its lock (which is the caller's own here).
        if (Mix_PlayingMusic() && !Mix_PausedMusic())
            impl->mixed_frames += len / impl->frame_bytes;
    }
    // Counts on the device open now; each device takes its own registration.
    void count_on_this_device()
    {
        if (counting)
            Mix_UnregisterEffect(MIX_CHANNEL_POST, &Impl::count_mixed);
        int frequency = 0, channels = 0;
        Uint16 format = 0;
        counting = Mix_QuerySpec(&frequency, &format, &channels) != 0;
        if (!counting)
            return;
        rate = frequency;
        frame_bytes = std::max(1, channels * int(SDL_AUDIO_BITSIZE(format) / 8));
        counting = Mix_RegisterEffect(MIX_CHANNEL_POST, &Impl::count_mixed, nullptr, this) != 0;
    }
    void start_count(double at)
    {
        started_at = at;
        mixed_frames = 0;
    }

    void release()
    {
        silent_until_resume = false;
        music.reset();
        clip = Clip {};
        start_count(0);
    }
    // The position in the clip, in seconds (where it stands while suspended).
    double position() const
    {
        return clip.frames() > 0 ? started_at + double(mixed_frames.load()) / rate : 0;
    }
    int full_volume() const { return static_cast<int>(std::lround(volume * MIX_MAX_VOLUME)); }
};

MusicPlayer::MusicPlayer()
    : impl_(std::make_unique<Impl>())
{
    impl_->count_on_this_device();
}

MusicPlayer::~MusicPlayer()
{
    impl_->release();
    if (impl_->counting)
        Mix_UnregisterEffect(MIX_CHANNEL_POST, &Impl::count_mixed);
}

std::optional<QString> MusicPlayer::load(Clip clip)
{
    impl_->release();
    if (clip.frames() == 0)
        return could_not_play(clip.request.path, QStringLiteral("it holds no sound"));
    impl_->clip = std::move(clip);
    SDL_RWops* rw = open_clip_stream(impl_->clip);
    if (rw)
        impl_->music.reset(Mix_LoadMUSType_RW(rw, MUS_WAV, 1));
    if (!impl_->music) {
        const QString path = impl_->clip.request.path;
        impl_->release();
        return could_not_play(path,
            QStringLiteral("the mixer did not take it (%1)")
                .arg(QString::fromUtf8(Mix_GetError())));
    }
    return std::nullopt;
}

std::optional<QString> MusicPlayer::play(int fade_in_ms)
{
    if (!impl_->music)
        return QStringLiteral("Could not play: no song is loaded.");
    impl_->silent_until_resume = false;
    impl_->fade_in_from = 0;
    impl_->fade_in_ms = std::max(0, fade_in_ms);
    impl_->fade_out_ms = 0;
    impl_->start_count(0);
    Mix_VolumeMusic(impl_->full_volume());
    // The clip already begins at the start offset, so it plays from its own beginning.
    if (Mix_FadeInMusicPos(impl_->music.get(), 1, std::max(0, fade_in_ms), 0.0) != 0)
        return could_not_play(impl_->clip.request.path,
            QStringLiteral("the mixer did not start it (%1)")
                .arg(QString::fromUtf8(Mix_GetError())));
    return std::nullopt;
}

std::optional<QString> MusicPlayer::play_paused()
{
    if (!impl_->music)
        return QStringLiteral("Could not play: no song is loaded.");
    // The mixer has no paused start: the clip starts at no volume and is paused at once, so
    // whatever the device takes in between (one buffer at most) is silence.
    impl_->start_count(0);
    Mix_VolumeMusic(0);
    if (Mix_FadeInMusicPos(impl_->music.get(), 1, 0, 0.0) != 0)
        return could_not_play(impl_->clip.request.path,
            QStringLiteral("the mixer did not start it (%1)")
                .arg(QString::fromUtf8(Mix_GetError())));
    Mix_PauseMusic();
    impl_->silent_until_resume = true;
    return std::nullopt;
}

const ClipRequest& MusicPlayer::loaded_request() const
{
    return impl_->clip.request;
}

double MusicPlayer::position() const
{
    return impl_->position();
}

void MusicPlayer::pause()
{
    Mix_PauseMusic();
}

void MusicPlayer::resume()
{
    if (impl_->silent_until_resume) {
        impl_->silent_until_resume = false;
        Mix_VolumeMusic(static_cast<int>(std::lround(impl_->volume * MIX_MAX_VOLUME)));
    }
    Mix_ResumeMusic();
}

void MusicPlayer::halt()
{
    Mix_HaltMusic();
}

void MusicPlayer::fade_out(int ms)
{
    if (Mix_PlayingMusic() && Mix_FadingMusic() != MIX_FADING_OUT) {
        impl_->fade_out_from = impl_->position();
        impl_->fade_out_ms = std::max(0, ms);
    }
    // The mixer halts at once for a fade of 0 or less.
    Mix_FadeOutMusic(ms);
}

MusicPlace MusicPlayer::suspend()
{
    MusicPlace place;
    if (!impl_->music)
        return place;
    place.loaded = true;
    place.playing = Mix_PlayingMusic() != 0;
    place.paused = place.playing && Mix_PausedMusic() != 0;
    place.seconds = impl_->position();
    const Mix_Fading fading = place.playing ? Mix_FadingMusic() : MIX_NO_FADING;
    if (fading == MIX_FADING_IN) {
        const int done
            = static_cast<int>(std::lround((place.seconds - impl_->fade_in_from) * 1000));
        place.fade = MusicPlace::Fade::in;
        place.fade_left_ms = std::max(0, impl_->fade_in_ms - done);
    } else if (fading == MIX_FADING_OUT) {
        const int done
            = static_cast<int>(std::lround((place.seconds - impl_->fade_out_from) * 1000));
        place.fade = MusicPlace::Fade::out;
        place.fade_total_ms = std::max(1, impl_->fade_out_ms);
        place.fade_left_ms = std::clamp(impl_->fade_out_ms - done, 0, place.fade_total_ms);
    }
    // Only the mixer's stream goes: the clip stays for the next device.
    impl_->music.reset();
    if (impl_->counting)
        Mix_UnregisterEffect(MIX_CHANNEL_POST, &Impl::count_mixed);
    impl_->counting = false;
    impl_->start_count(place.seconds);
    return place;
}

std::optional<QString> MusicPlayer::resume_at(const MusicPlace& place)
{
    impl_->count_on_this_device();
    impl_->start_count(place.seconds);
    if (!place.loaded || impl_->clip.frames() == 0)
        return std::nullopt;
    const auto from = static_cast<std::size_t>(std::lround(place.seconds * Clip::RATE));
    SDL_RWops* rw = open_clip_stream(impl_->clip, from);
    if (rw)
        impl_->music.reset(Mix_LoadMUSType_RW(rw, MUS_WAV, 1));
    if (!impl_->music)
        return could_not_play(impl_->clip.request.path,
            QStringLiteral("the mixer did not take it (%1)")
                .arg(QString::fromUtf8(Mix_GetError())));
    if (!place.playing)
        return std::nullopt; // it had ended: it stays loaded, silent
    // A short ramp where nothing was fading: the sound comes back without a click.
    constexpr int COME_BACK_MS = 250;
    int fade_in
        = std::max(COME_BACK_MS, place.fade == MusicPlace::Fade::in ? place.fade_left_ms : 0);
    int volume = impl_->full_volume();
    if (place.fade == MusicPlace::Fade::out) {
        // The level the fade-out had reached, and from there down the same line.
        fade_in = 0;
        volume = static_cast<int>(
            std::lround(double(volume) * place.fade_left_ms / place.fade_total_ms));
    }
    if (place.paused) {
        fade_in = 0;
        volume = 0;
        impl_->silent_until_resume = true;
    }
    Mix_VolumeMusic(volume);
    if (Mix_FadeInMusicPos(impl_->music.get(), 1, fade_in, 0.0) != 0)
        return could_not_play(impl_->clip.request.path,
            QStringLiteral("the mixer did not start it (%1)")
                .arg(QString::fromUtf8(Mix_GetError())));
    impl_->fade_in_from = place.seconds;
    impl_->fade_in_ms = fade_in;
    if (place.paused) {
        Mix_PauseMusic();
    } else if (place.fade == MusicPlace::Fade::out) {
        impl_->fade_out_from = place.seconds;
        impl_->fade_out_ms = place.fade_left_ms;
        Mix_FadeOutMusic(place.fade_left_ms);
    }
    return std::nullopt;
}

void MusicPlayer::set_volume(double fraction)
{
    impl_->volume = std::clamp(fraction, 0.0, 1.0);
    if (impl_->silent_until_resume)
        return;
    Mix_VolumeMusic(static_cast<int>(std::lround(impl_->volume * MIX_MAX_VOLUME)));
}

std::optional<QString> load_now(MusicPlayer& player, const ClipRequest& request)
{
    const FileStamp stamp = file_stamp(request.path);
    ClipResult decoded = decode_clip(request);
    if (auto* failure = std::get_if<QString>(&decoded))
        return *failure;
    Clip& clip = std::get<Clip>(decoded);
    LevelContext context;
    context.cache = player.clips().loudness_cache().get();
    context.stamp = stamp;
    level_clip(clip, context);
    return player.load(std::move(clip));
}

// The chime of the test sound: two short notes, made here rather than read from a file.
struct AudioOutput::TestSound
{
    ChunkHandle chunk;

    static Clip chime()
    {
        Clip clip;
        constexpr double NOTE_SECONDS = 0.18;
        const auto frames = static_cast<std::size_t>(NOTE_SECONDS * Clip::RATE);
        for (const double hz : { 660.0, 880.0 }) {
            for (std::size_t i = 0; i < frames; ++i) {
                // A soft start and end on each note, no click.
                const double edge = std::min(1.0, std::min(i, frames - i) / (0.01 * Clip::RATE));
                const double v = 0.35 * edge * std::sin(2 * M_PI * hz * double(i) / Clip::RATE);
                const auto sample = static_cast<std::int16_t>(std::lround(v * 32767));
                clip.samples.push_back(sample);
                clip.samples.push_back(sample);
            }
        }
        return clip;
    }
};

AudioOutput::AudioOutput(const QString& resource_win, const QString& data_win,
    const QString& resource_cue, const QString& device)
    : wanted_(device)
    , test_sound_(std::make_unique<TestSound>())
{
    subsystem_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!device.isEmpty())
        device_ = AudioDevice::open(device, nullptr);
    // The venue's device not connected tonight: the system's default, the choice kept.
    if (!device_)
        device_ = AudioDevice::open();
    if (!device_)
        return;
    if (QFileInfo(resource_win).isFile())
        win_path_ = resource_win;
    else if (QFileInfo(data_win).isFile())
        win_path_ = data_win;
    if (!win_path_.isEmpty()) {
        win_sound_ = SoundEffect::load(win_path_);
        if (!win_sound_)
            return;
    }
    if (!resource_cue.isEmpty() && QFileInfo(resource_cue).isFile())
        claim_cue_ = SoundEffect::load(resource_cue);
    music_ = std::make_unique<MusicPlayer>();
}

// The player and the sounds go before the device they play on.
AudioOutput::~AudioOutput()
{
    music_.reset();
    claim_cue_.reset();
    win_sound_.reset();
    test_sound_.reset();
    device_.reset();
    if (subsystem_)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::optional<QString> AudioOutput::reopen(const QString& device)
{
    // Everything that lives in the mixer leaves it before the device closes.
    MusicPlace place = lost_ ? lost_place_ : MusicPlace {};
    if (music_ && !lost_)
        place = music_->suspend();
    for (SoundEffect* sound : { win_sound_.get(), claim_cue_.get() })
        if (sound)
            sound->release();
    test_sound_->chunk.reset();
    device_.reset();

    QString error;
    std::optional<QString> told;
    device_ = AudioDevice::open(device, &error);
    if (!device_ && !device.isEmpty()) {
        told = QStringLiteral("The sound output \"%1\" did not open (%2); the system's default "
                              "output plays instead.")
                   .arg(device, error);
        device_ = AudioDevice::open(QString(), &error);
    }
    if (!device_) {
        // Nothing plays now; the music waits where it stood for the next try.
        lost_ = true;
        lost_place_ = place;
        return QStringLiteral("No sound output opened (%1).").arg(error);
    }
    lost_ = false;
    lost_place_ = {};
    for (SoundEffect* sound : { win_sound_.get(), claim_cue_.get() })
        if (sound)
            sound->reload();
    if (music_) {
        if (std::optional<QString> failed = music_->resume_at(place))
            return failed;
    }
    return told;
}

std::optional<QString> AudioOutput::switch_device(const QString& device)
{
    wanted_ = device;
    if (!enabled())
        return QStringLiteral("Audio is off for this run.");
    return reopen(device);
}

bool AudioOutput::wanted_device_present() const
{
    return wanted_.isEmpty() || audio_output_devices().contains(wanted_);
}

std::optional<QString> AudioOutput::recover()
{
    if (!enabled())
        return QStringLiteral("Audio is off for this run.");
    return reopen(wanted_device_present() ? wanted_ : QString());
}

bool AudioOutput::play_test_sound()
{
    if (!device_ || lost_)
        return false;
    if (!test_sound_->chunk)
        test_sound_->chunk = chunk_of(TestSound::chime());
    return test_sound_->chunk && Mix_PlayChannel(-1, test_sound_->chunk.get(), 0) != -1;
}

std::vector<AudioOutput::DeviceEvent> AudioOutput::take_device_events()
{
    std::vector<DeviceEvent> events;
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return events;
    SDL_Event event;
    while (
        SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_AUDIODEVICEADDED, SDL_AUDIODEVICEREMOVED) > 0) {
        if (event.adevice.iscapture)
            continue;
        if (event.type == SDL_AUDIODEVICEADDED) {
            events.push_back(DeviceEvent::added);
            continue;
        }
        // A device that is not open is told with `which` 0; ours is the one output the mixer
        // opened.
        if (event.adevice.which == 0 || lost_ || !device_)
            continue;
        lost_ = true;
        if (music_)
            lost_place_ = music_->suspend();
        events.push_back(DeviceEvent::lost);
    }
    return events;
}

void AudioOutput::simulate_device_removed()
{
    // The mixer's device: the one output SDL has open (its status is "stopped" for every
    // number it has not given out).
    SDL_AudioDeviceID id = 0;
    for (SDL_AudioDeviceID n = 1; n < 64 && id == 0; ++n)
        if (SDL_GetAudioDeviceStatus(n) != SDL_AUDIO_STOPPED)
            id = n;
    if (id == 0)
        return;
    // SDL stops calling the mixer once its device is gone: the music's position stands.
    SDL_PauseAudioDevice(id, 1);
    SDL_Event event {};
    event.type = SDL_AUDIODEVICEREMOVED;
    event.adevice.which = id;
    event.adevice.iscapture = 0;
    SDL_PushEvent(&event);
}

} // namespace tunelot
