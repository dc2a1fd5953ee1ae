// Loading a song before it starts: the MP4 songs are decoded whole into memory on the UI
// thread, so their decoding speed is the pause the host sees at "NEXT SONG >>". Figures per
// minute of audio, from the 4-second fixtures loaded over and over.
#include "playback/audio.h"

#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>

// Any files named on the command line are loaded once each as well, e.g. a real album track.
int main(int argc, char** argv)
{
    if (!std::getenv("SDL_AUDIODRIVER"))
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto device = tunelot::AudioDevice::open();
    if (!device) {
        std::fprintf(stderr, "no audio device\n");
        return 1;
    }
    tunelot::MusicPlayer player;
    constexpr int loads = 60; // 60 × 4 s = 4 minutes of audio
    for (const char* name : { "steps.m4a", "steps_alac.m4a", "steps.mp3", "steps.ogg" }) {
        const QString path
            = QStringLiteral(TUNELOT_FIXTURES "/playback/") + QString::fromLatin1(name);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < loads; ++i) {
            if (auto failure = player.load(path)) {
                std::fprintf(stderr, "%s\n", qPrintable(*failure));
                return 1;
            }
        }
        const double seconds_of_audio
            = name == std::string("steps_alac.m4a") ? 2.0 * loads : 4.0 * loads;
        std::printf("song_load_%s: %.1f ms per minute of audio\n", name,
            double(clock.nsecsElapsed()) / 1e6 / (seconds_of_audio / 60.0));
    }
    for (int i = 1; i < argc; ++i) {
        QElapsedTimer clock;
        clock.start();
        if (auto failure = player.load(QString::fromLocal8Bit(argv[i])))
            std::fprintf(stderr, "%s\n", qPrintable(*failure));
        std::printf("song_load_file_%d: %.1f ms\n", i, double(clock.nsecsElapsed()) / 1e6);
    }
    // Decoded MP4 songs stay in memory as 16-bit stereo PCM while they play.
    std::printf("decoded_song_memory: %.1f MB per minute of audio\n", 44100.0 * 4 * 60 / 1e6);
    return 0;
}
