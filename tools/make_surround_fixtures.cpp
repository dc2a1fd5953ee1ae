// Makes the surround songs the playback tests decode: 5.1 AAC in an .m4a, 5.1 Vorbis, 5.1 Opus
// and 7.1 Vorbis in Ogg, all at 48 kHz. Each channel holds a tone of its own for the first two
// seconds (so a test can tell where each channel went in the stereo mix), then silence to
// 40 s: long enough that the clip of a default song start is asked for in full, and silence
// keeps the files small. Run by hand (tools/make_surround_fixtures.sh); the tests only read
// the committed results.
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
#include <libavutil/opt.h>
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

// The encoder's own layout of `channels` channels, else FFmpeg's usual one.
void choose_layout(const AVCodec* codec, int channels, AVChannelLayout* layout)
{
    for (const AVChannelLayout* l = codec->ch_layouts; l && l->nb_channels; ++l) {
        if (l->nb_channels == channels) {
            av_channel_layout_copy(layout, l);
            return;
        }
    }
    av_channel_layout_default(layout, channels);
}

void put_sample(AVFrame* frame, int i, int c, double v)
{
    const auto format = AVSampleFormat(frame->format);
    const bool planar = av_sample_fmt_is_planar(format);
    const int slot = planar ? i : i * frame->ch_layout.nb_channels + c;
    std::uint8_t* plane = frame->data[planar ? c : 0];
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_FLT:
        reinterpret_cast<float*>(plane)[slot] = float(v);
        break;
    case AV_SAMPLE_FMT_S32:
        reinterpret_cast<std::int32_t*>(plane)[slot] = std::int32_t(v * 2147483647.0);
        break;
    default:
        reinterpret_cast<std::int16_t*>(plane)[slot] = std::int16_t(v * 32767.0);
        break;
    }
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
    const std::string path = folder + "/" + song.file;
    const AVCodec* codec = avcodec_find_encoder_by_name(song.codec);
    AVFormatContext* out = nullptr;
    if (!codec || avformat_alloc_output_context2(&out, nullptr, song.muxer, path.c_str()) < 0)
        return false;
    out->flags |= AVFMT_FLAG_BITEXACT;
    AVStream* stream = avformat_new_stream(out, nullptr);
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    enc->sample_rate = RATE;
    enc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    choose_layout(codec, song.channels, &enc->ch_layout);
    if (song.bit_rate > 0) {
        enc->bit_rate = song.bit_rate;
    } else {
        // Vorbis at its lowest quality: the size of silence.
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality = 0;
    }
    enc->time_base = { 1, RATE };
    enc->flags |= AV_CODEC_FLAG_BITEXACT;
    if (out->oformat->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (std::string(song.codec) == "libopus")
        av_opt_set_int(enc->priv_data, "mapping_family", 1, 0);
    bool ok = avcodec_open2(enc, codec, nullptr) >= 0
        && avcodec_parameters_from_context(stream->codecpar, enc) >= 0
        && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0
        && avformat_write_header(out, nullptr) >= 0;
    stream->time_base = enc->time_base;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    const int per_frame = enc->frame_size > 0 ? enc->frame_size : 1024;
    const std::int64_t total = std::int64_t(SECONDS) * RATE;
    const auto drain = [&] {
        while (avcodec_receive_packet(enc, packet) >= 0) {
            av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(out, packet);
        }
    };
    for (std::int64_t at = 0; ok && at < total; at += per_frame) {
        frame->nb_samples = int(std::min<std::int64_t>(per_frame, total - at));
        frame->format = enc->sample_fmt;
        av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
        frame->sample_rate = RATE;
        ok = av_frame_get_buffer(frame, 0) >= 0;
        for (int i = 0; ok && i < frame->nb_samples; ++i) {
            const double t = double(at + i) / RATE;
            // Faded in and out over 10 ms, so the tones start and end without a click.
            const double envelope
                = t < TONE_SECONDS ? std::min({ 1.0, t / 0.01, (TONE_SECONDS - t) / 0.01 }) : 0.0;
            for (int c = 0; c < song.channels; ++c) {
                const double v
                    = 0.25 * envelope * std::sin(2 * M_PI * tone_in(enc->ch_layout, c) * t);
                put_sample(frame, i, c, v);
            }
        }
        frame->pts = at;
        ok = ok && avcodec_send_frame(enc, frame) >= 0;
        drain();
        av_frame_unref(frame);
    }
    avcodec_send_frame(enc, nullptr);
    drain();
    ok = ok && av_write_trailer(out) >= 0;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&enc);
    avio_closep(&out->pb);
    avformat_free_context(out);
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
