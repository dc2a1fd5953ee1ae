#include "playback/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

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

struct SoundEffect::Impl {
    struct ChunkDeleter {
        void operator()(Mix_Chunk* chunk) const { Mix_FreeChunk(chunk); }
    };
    std::unique_ptr<Mix_Chunk, ChunkDeleter> chunk;
};

SoundEffect::SoundEffect(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl))
{
}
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

// ---- Music: to be completed with the FFmpeg path for m4a/mp4 ----
struct MusicPlayer::Impl {
};

MusicPlayer::MusicPlayer()
    : impl_(std::make_unique<Impl>())
{
}
MusicPlayer::~MusicPlayer() = default;
std::optional<QString> MusicPlayer::load(const QString&) { return QStringLiteral("not built yet"); }
std::optional<QString> MusicPlayer::play(int, double) { return QStringLiteral("not built yet"); }
void MusicPlayer::pause() { }
void MusicPlayer::resume() { }
void MusicPlayer::halt() { }
void MusicPlayer::fade_out(int) { }
void MusicPlayer::set_volume(double) { }

} // namespace tunelot
