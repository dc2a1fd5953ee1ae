// What even loudness costs: for a 4-minute song of each format, the time to decode it, to
// measure its loudness and true peak, and to level it (a quiet, sharp-peaked song raised by
// 9 dB through the limiter; the same song lowered, which is plain scaling), each per minute
// of audio; then the whole preparation of a clip of the default settings (42 s from 30 s, with
// the fade-out and the tail), decoding and levelling together. The songs are made at the start
// of the run (music-like sound at -23 LUFS) into a temporary folder. Best of three runs.
#include "bench/song_maker.h"
#include "playback/clip.h"
#include "playback/clip_levelling.h"
#include "playback/loudness.h"
#include "tests/playback/loudness_signals.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

extern "C" {
#include <libavutil/log.h>
}

using namespace tunelot;

namespace {

constexpr int SONG_SECONDS = 240;

// The best of three runs of `work`, in ms; `reset` runs untimed before each.
double best_ms(const std::function<void()>& work, const std::function<void()>& reset = {})
{
    double best = 1e300;
    for (int run = 0; run < 3; ++run) {
        if (reset)
            reset();
        QElapsedTimer clock;
        clock.start();
        work();
        best = std::min(best, clock.nsecsElapsed() / 1e6);
    }
    return best;
}

void print_per_minute(const char* what, const char* format, double ms, std::size_t frames)
{
    const double minutes = double(frames) / Clip::RATE / 60.0;
    std::printf("loudness_%s_%s: %.1f ms per minute of audio\n", what, format, ms / minutes);
}

} // namespace

int main()
{
    av_log_set_level(AV_LOG_QUIET);
    QTemporaryDir dir;
    // A stretch of music-like sound, repeated for the song's length.
    const std::vector<std::int16_t> loop
        = testing::make_signal(testing::Signal::Music, -23.0, 16.0);
    const std::int64_t loop_frames = std::int64_t(loop.size() / 2);
    const auto sample = [&](std::int64_t frame, int channel) {
        return loop[std::size_t(frame % loop_frames) * 2 + std::size_t(channel)] / 32768.0;
    };
    struct Format
    {
        const char* name;
        const char* muxer;
        const char* codec;
        const char* ext;
    };
    const Format formats[] = { { "mp3", "mp3", "libmp3lame", "mp3" },
        { "ogg", "ogg", "libvorbis", "ogg" }, { "m4a", "ipod", "aac", "m4a" } };
    for (const Format& f : formats) {
        const QString path = dir.filePath(QStringLiteral("song.") + QString::fromLatin1(f.ext));
        if (!bench::make_song(path.toStdString(), f.muxer, f.codec,
                std::int64_t(SONG_SECONDS) * Clip::RATE, sample)) {
            std::printf("loudness_%s: the song could not be made\n", f.name);
            continue;
        }
        // The whole song as one clip.
        const ClipRequest whole = song_clip_request(path, 0, SONG_SECONDS, 0.0);
        ClipResult decoded;
        const double decode_ms = best_ms([&] { decoded = decode_clip(whole); });
        const Clip* clip = std::get_if<Clip>(&decoded);
        if (!clip) {
            std::printf("loudness_%s: %s\n", f.name, qPrintable(std::get<QString>(decoded)));
            continue;
        }
        const std::size_t frames = clip->frames();
        std::optional<LoudnessMeasure> measure;
        const double measure_ms
            = best_ms([&] { measure = measure_loudness(clip->samples, frames); });
        if (!measure || !measure->integrated_lufs) {
            std::printf("loudness_%s: nothing measured\n", f.name);
            continue;
        }
        std::vector<std::int16_t> work;
        LevelOutcome raised;
        const double raise_ms = best_ms(
            [&] { raised = apply_level(work, frames, *measure); }, [&] { work = clip->samples; });
        LoudnessMeasure loud = *measure;
        loud.integrated_lufs = LEVEL_TARGET_LUFS + 6.0; // as if it were 6 dB too loud
        const double lower_ms
            = best_ms([&] { apply_level(work, frames, loud); }, [&] { work = clip->samples; });
        print_per_minute("decode", f.name, decode_ms, frames);
        print_per_minute("measure", f.name, measure_ms, frames);
        print_per_minute("level_raised_limited", f.name, raise_ms, frames);
        print_per_minute("level_lowered", f.name, lower_ms, frames);
        std::printf("loudness_song_%s: %.1f LUFS, raised %+.1f dB%s\n", f.name,
            *measure->integrated_lufs, raised.gain_db, raised.limited ? ", peaks limited" : "");

        // A clip of the default settings, prepared as a song start prepares it.
        const ClipRequest request = song_clip_request(path, 30, 42, 1.0, true);
        const double prepare_ms = best_ms([&] {
            ClipResult result = decode_clip(request);
            if (auto* c = std::get_if<Clip>(&result))
                level_clip(*c);
        });
        const double decode_only_ms = best_ms([&] { decode_clip(request); });
        std::printf("loudness_prepare_default_clip_%s: %.1f ms (decoding alone %.1f ms)\n", f.name,
            prepare_ms, decode_only_ms);
    }
    return 0;
}
