#include "playback/audio.h"

#include "playback/ffmpeg_decode.h"

#include <QFileInfo>
#include <SDL.h>
#include <SDL_mixer.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <future>
#include <thread>
#include <vector>

namespace tunelot {

namespace {
QString sdl_message(const char* what)
{
    return QStringLiteral("%1: %2").arg(QString::fromUtf8(what), QString::fromUtf8(Mix_GetError()));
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

struct SoundEffect::Impl
{
    struct ChunkDeleter
    {
        void operator()(Mix_Chunk* chunk) const { Mix_FreeChunk(chunk); }
    };
    std::unique_ptr<Mix_Chunk, ChunkDeleter> chunk;
};

SoundEffect::SoundEffect(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl))
{ }
SoundEffect::~SoundEffect() = default;

std::unique_ptr<SoundEffect> SoundEffect::load(const QString& path, QString* error)
{
    auto impl = std::make_unique<Impl>();
    impl->chunk.reset(Mix_LoadWAV(path.toUtf8().constData()));
    if (!impl->chunk) {
        if (error)
            *error = sdl_message("The sound did not load");
        return nullptr;
    }
    return std::unique_ptr<SoundEffect>(new SoundEffect(std::move(impl)));
}

bool SoundEffect::play_once()
{
    return Mix_PlayChannel(-1, impl_->chunk.get(), 0) != -1;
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

// One song being decoded on its own thread ahead of its start.
struct Prefetch
{
    QString path;
    std::future<DecodedSong> result;
    std::atomic<bool> cancel { false };
    std::thread worker;

    explicit Prefetch(const QString& song_path)
        : path(song_path)
    {
        std::packaged_task<DecodedSong()> task([this] { return decode_to_wav(path, &cancel); });
        result = task.get_future();
        worker = std::thread(std::move(task));
    }
    // Ending early stops the decoder within one packet, so this never holds the window up.
    ~Prefetch()
    {
        cancel = true;
        worker.join();
    }
};

struct MusicPlayer::Impl
{
    std::unique_ptr<Prefetch> prefetched;
    // A decoded MP4 song as an in-memory WAV; the mixer streams from it, so it must outlive
    // `music` (members are destroyed in reverse order).
    std::vector<std::uint8_t> pcm;
    std::unique_ptr<Mix_Music, MusicFreer> music;
    QString name; // the loaded file's name, for messages
    double volume = 1.0;

    void release()
    {
        music.reset();
        std::vector<std::uint8_t>().swap(pcm);
    }
    QString failure(const QString& reason) const
    {
        return QStringLiteral("Could not play '%1': %2").arg(name, reason);
    }
};

MusicPlayer::MusicPlayer()
    : impl_(std::make_unique<Impl>())
{ }

MusicPlayer::~MusicPlayer() = default;

std::optional<QString> MusicPlayer::load(const QString& path)
{
    impl_->release();
    impl_->name = QFileInfo(path).fileName();
    if (!QFileInfo(path).isFile())
        return impl_->failure(QStringLiteral("the file does not exist"));

    // SDL2_mixer reads mp3, ogg and wav itself; MP4 containers (AAC, Apple Lossless) are
    // decoded here and handed over as WAV, so every song then takes the same mixer calls.
    if (looks_like_mp4(path)) {
        DecodedSong decoded;
        if (impl_->prefetched && impl_->prefetched->path == path) {
            decoded = impl_->prefetched->result.get();
            impl_->prefetched.reset();
        } else {
            decoded = decode_to_wav(path);
        }
        if (auto* reason = std::get_if<QString>(&decoded))
            return impl_->failure(*reason);
        impl_->pcm = std::move(std::get<std::vector<std::uint8_t>>(decoded));
        SDL_RWops* rw = SDL_RWFromConstMem(impl_->pcm.data(), static_cast<int>(impl_->pcm.size()));
        if (rw)
            impl_->music.reset(Mix_LoadMUSType_RW(rw, MUS_WAV, 1));
    } else {
        impl_->music.reset(Mix_LoadMUS(path_bytes(path).constData()));
    }
    if (!impl_->music) {
        // The mixer names its last guess for a file it cannot place, which tells the host
        // nothing about an .m4a or .mp4 file that is no MP4 at all.
        const QString suffix = QFileInfo(path).suffix().toLower();
        const bool mp4_name = suffix == QLatin1String("m4a") || suffix == QLatin1String("mp4");
        const QString reason = mp4_name && impl_->pcm.empty() && !looks_like_mp4(path)
            ? QStringLiteral("it is not an MP4 audio file")
            : QString::fromUtf8(Mix_GetError());
        impl_->release();
        return impl_->failure(reason);
    }
    return std::nullopt;
}

void MusicPlayer::prefetch(const QString& path)
{
    if (impl_->prefetched && impl_->prefetched->path == path)
        return;
    impl_->prefetched.reset();
    if (looks_like_mp4(path))
        impl_->prefetched = std::make_unique<Prefetch>(path);
}

std::optional<QString> MusicPlayer::play(int fade_in_ms, double start_seconds)
{
    if (!impl_->music)
        return QStringLiteral("Could not play: no song is loaded.");
    // Past the end some decoders report only that they cannot seek, and others play nothing
    // without a word; either way the song cannot start there.
    const double length = Mix_MusicDuration(impl_->music.get());
    if (start_seconds > 0 && length > 0 && start_seconds >= length)
        return impl_->failure(
            QStringLiteral("the start offset of %1 s lies past the end of the song (%2 s)")
                .arg(start_seconds)
                .arg(length, 0, 'f', 1));
    Mix_VolumeMusic(static_cast<int>(std::lround(impl_->volume * MIX_MAX_VOLUME)));
    if (Mix_FadeInMusicPos(impl_->music.get(), 1, std::max(0, fade_in_ms), start_seconds) != 0)
        return impl_->failure(QString::fromUtf8(Mix_GetError()));
    return std::nullopt;
}

void MusicPlayer::pause()
{
    Mix_PauseMusic();
}

void MusicPlayer::resume()
{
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
    Mix_VolumeMusic(static_cast<int>(std::lround(impl_->volume * MIX_MAX_VOLUME)));
}

} // namespace tunelot
