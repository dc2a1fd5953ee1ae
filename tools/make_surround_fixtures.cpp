// Makes the surround songs the playback tests decode: 5.1 AAC in an .m4a, 5.1 Vorbis, 5.1 Opus
// and 7.1 Vorbis in Ogg, all at 48 kHz. Each channel holds a tone of its own for the first two
// seconds (so a test can tell where each channel went in the stereo mix), then silence to
// 40 s: long enough that the clip of a default song start is asked for in full, and silence
// keeps the files small. Run by hand (tools/make_surround_fixtures.sh); the tests only read
// the committed results.
#include "bench/song_maker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

namespace {

constexpr int RATE = 48000;
constexpr int SECONDS = 40;
constexpr double TONE_SECONDS = 2.0;

// The tone of each channel, by its place in the room; the tests read the same table.
double tone_of(AVChannel channel)
{
    switch (channel) {
    case AV_CHAN_FRONT_LEFT:
        return 500;
    case AV_CHAN_FRONT_RIGHT:
        return 700;
    case AV_CHAN_FRONT_CENTER:
        return 1100;
    case AV_CHAN_LOW_FREQUENCY:
        return 60;
    case AV_CHAN_BACK_LEFT:
    case AV_CHAN_SIDE_LEFT:
        return 1300;
    case AV_CHAN_BACK_RIGHT:
    case AV_CHAN_SIDE_RIGHT:
        return 1700;
    default:
        return 0;
    }
}

// In a 7.1 layout the back pair gets tones of its own, apart from the side pair.
double tone_in(const AVChannelLayout& layout, int index)
{
    const AVChannel channel = av_channel_layout_channel_from_index(&layout, unsigned(index));
    if (layout.nb_channels == 8 && channel == AV_CHAN_BACK_LEFT)
        return 1900;
    if (layout.nb_channels == 8 && channel == AV_CHAN_BACK_RIGHT)
        return 2300;
    return tone_of(channel);
}

struct Song
{
    const char* file;
    const char* muxer;
    const char* codec;
    int channels;
    long bit_rate;
};

bool write_song(const std::string& folder, const Song& song)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(song.codec);
    if (!codec)
        return false;
    AVChannelLayout layout {};
    tunelot::bench::song_layout(codec, song.channels, &layout);
    // Faded in and out over 10 ms, so the tones start and end without a click.
    const auto sample = [&](std::int64_t frame, int channel) {
        const double t = double(frame) / RATE;
        const double envelope
            = t < TONE_SECONDS ? std::min({ 1.0, t / 0.01, (TONE_SECONDS - t) / 0.01 }) : 0.0;
        return 0.25 * envelope * std::sin(2 * M_PI * tone_in(layout, channel) * t);
    };
    const bool ok = tunelot::bench::make_song(folder + "/" + song.file, song.muxer, song.codec,
        std::int64_t(SECONDS) * RATE, sample, { RATE, song.channels, song.bit_rate, true });
    av_channel_layout_uninit(&layout);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_FOLDER\n", argv[0]);
        return 2;
    }
    const Song songs[] = {
        { "surround51.m4a", "ipod", "aac", 6, 96000 },
        { "surround51.ogg", "ogg", "libvorbis", 6, 0 },
        { "surround51_opus.ogg", "ogg", "libopus", 6, 96000 },
        { "surround71.ogg", "ogg", "libvorbis", 8, 0 },
    };
    av_log_set_level(AV_LOG_ERROR);
    int failed = 0;
    for (const Song& song : songs) {
        const bool ok = write_song(argv[1], song);
        std::printf("%s: %s\n", song.file, ok ? "written" : "FAILED");
        failed += ok ? 0 : 1;
    }
    return failed == 0 ? 0 : 1;
}
