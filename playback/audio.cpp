#include "playback/audio.h"

#include "playback/clip_levelling.h"

#include <QFileInfo>
#include <SDL.h>
#include <SDL_mixer.h>
#include <algorithm>
#include <array>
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

SDL_RWops* open_clip_stream(const Clip& clip)
{
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw)
        return nullptr;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->size = clip_stream_size;
    rw->seek = clip_stream_seek;
    rw->read = clip_stream_read;
    rw->write = clip_stream_write;
    rw->close = clip_stream_close;
    rw->hidden.unknown.data1 = new ClipStream { wav_header(clip.frames()),
        reinterpret_cast<const std::uint8_t*>(clip.samples.data()),
        Sint64(clip.frames()) * Clip::CHANNELS * 2 };
    return rw;
}

} // namespace

std::unique_ptr<AudioDevice> AudioDevice::open(QString* error)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error)
            *error = sdl_message("Audio could not start");
        return nullptr;
    }
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 512) != 0) {
        if (error)
            *error = sdl_message("The audio device did not open");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return std::unique_ptr<AudioDevice>(new AudioDevice());
}

AudioDevice::~AudioDevice()
{
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// ---- Sound effects ----

struct SoundEffect::Impl
{
    struct ChunkDeleter
    {
        void operator()(Mix_Chunk* chunk) const { Mix_FreeChunk(chunk); }
    };
    std::unique_ptr<Mix_Chunk, ChunkDeleter> chunk;
    int channel = -1; // of the last play
};

SoundEffect::SoundEffect(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl))
{ }
SoundEffect::~SoundEffect() = default;

std::unique_ptr<SoundEffect> SoundEffect::load(const QString& path, QString* error)
{
    // The win sound may come from the data folder, where anything can lie: it takes the same
    // hardened decoder as the songs, never the mixer's own WAV reader.
    constexpr double MAX_SECONDS = 60;
    ClipResult decoded = decode_sound(path, MAX_SECONDS);
    if (auto* failure = std::get_if<QString>(&decoded)) {
        if (error)
            *error = *failure;
        return nullptr;
    }
    // The mixer converts our WAV image to the device's format and keeps its own copy.
    const Clip& clip = std::get<Clip>(decoded);
    auto impl = std::make_unique<Impl>();
    if (SDL_RWops* rw = open_clip_stream(clip))
        impl->chunk.reset(Mix_LoadWAV_RW(rw, 1));
    if (!impl->chunk) {
        if (error)
            *error = sdl_message("The sound did not load");
        return nullptr;
    }
    return std::unique_ptr<SoundEffect>(new SoundEffect(std::move(impl)));
}

bool SoundEffect::play_once()
{
    const int channel = Mix_PlayChannel(-1, impl_->chunk.get(), 0);
    if (channel != -1)
        impl_->channel = channel;
    return channel != -1;
}

bool SoundEffect::playing() const
{
    // The channel may have gone on to another sound since.
    return impl_->channel >= 0 && Mix_Playing(impl_->channel) != 0
        && Mix_GetChunk(impl_->channel) == impl_->chunk.get();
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

    void release()
    {
        silent_until_resume = false;
        music.reset();
        clip = Clip {};
    }
};

MusicPlayer::MusicPlayer()
    : impl_(std::make_unique<Impl>())
{ }

MusicPlayer::~MusicPlayer()
{
    impl_->release();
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
    Mix_VolumeMusic(static_cast<int>(std::lround(impl_->volume * MIX_MAX_VOLUME)));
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
    // The mixer halts at once for a fade of 0 or less.
    Mix_FadeOutMusic(ms);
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

AudioOutput::AudioOutput(
    const QString& resource_win, const QString& data_win, const QString& resource_cue)
    : device_(AudioDevice::open())
{
    if (!device_)
        return;
    QString chosen;
    if (QFileInfo(resource_win).isFile())
        chosen = resource_win;
    else if (QFileInfo(data_win).isFile())
        chosen = data_win;
    if (!chosen.isEmpty()) {
        win_sound_ = SoundEffect::load(chosen);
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
}

} // namespace tunelot
