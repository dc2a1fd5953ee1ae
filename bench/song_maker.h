// Songs made at bench time with the FFmpeg libraries: any sound, any of the song formats.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace tunelot::bench {

// How a made song is encoded: stereo at 44.1 kHz and 128 kbit/s unless asked otherwise.
struct SongShape
{
    int rate = 44100;
    int channels = 2; // in the encoder's own layout of that many, else FFmpeg's usual one
    long bit_rate = 128000; // 0: the codec's lowest quality (Vorbis: the size of silence)
    bool bit_exact = false; // the same bytes from every run, for committed fixtures
};

// The encoder's own layout of `channels` channels, else FFmpeg's usual one.
inline void song_layout(const AVCodec* codec, int channels, AVChannelLayout* layout)
{
    for (const AVChannelLayout* l = codec->ch_layouts; l && l->nb_channels; ++l) {
        if (l->nb_channels == channels) {
            av_channel_layout_copy(layout, l);
            return;
        }
    }
    av_channel_layout_default(layout, channels);
}

// Sample `i` of channel `c` of a frame, in whatever sample format the encoder takes.
inline void put_sample(AVFrame* frame, int i, int c, double v)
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

// Writes `frames` of sound of `shape`, each sample given by `sample` (-1 to 1), with `codec`
// into `muxer` at `path`.
inline bool make_song(const std::string& path, const char* muxer, const char* codec_name,
    std::int64_t frames, const std::function<double(std::int64_t frame, int channel)>& sample,
    const SongShape& shape = {})
{
    const AVCodec* codec = avcodec_find_encoder_by_name(codec_name);
    AVFormatContext* out = nullptr;
    if (!codec || avformat_alloc_output_context2(&out, nullptr, muxer, path.c_str()) < 0)
        return false;
    if (shape.bit_exact)
        out->flags |= AVFMT_FLAG_BITEXACT;
    AVStream* stream = avformat_new_stream(out, nullptr);
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    enc->sample_rate = shape.rate;
    enc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    song_layout(codec, shape.channels, &enc->ch_layout);
    if (shape.bit_rate > 0) {
        enc->bit_rate = shape.bit_rate;
    } else {
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality = 0;
    }
    enc->time_base = { 1, shape.rate };
    if (shape.bit_exact)
        enc->flags |= AV_CODEC_FLAG_BITEXACT;
    if (out->oformat->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Opus takes more than two channels only in the mapping family of surround sound.
    if (shape.channels > 2 && std::string(codec_name) == "libopus")
        av_opt_set_int(enc->priv_data, "mapping_family", 1, 0);
    bool ok = avcodec_open2(enc, codec, nullptr) >= 0
        && avcodec_parameters_from_context(stream->codecpar, enc) >= 0
        && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0
        && avformat_write_header(out, nullptr) >= 0;
    stream->time_base = enc->time_base;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    const int per_frame = enc->frame_size > 0 ? enc->frame_size : 1024;
    const auto drain = [&] {
        while (avcodec_receive_packet(enc, packet) >= 0) {
            av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(out, packet);
        }
    };
    for (std::int64_t at = 0; ok && at < frames; at += per_frame) {
        frame->nb_samples = int(std::min<std::int64_t>(per_frame, frames - at));
        frame->format = enc->sample_fmt;
        av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
        frame->sample_rate = shape.rate;
        ok = av_frame_get_buffer(frame, 0) >= 0;
        for (int i = 0; ok && i < frame->nb_samples; ++i) {
            for (int c = 0; c < enc->ch_layout.nb_channels; ++c)
                put_sample(frame, i, c, sample(at + i, c));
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

} // namespace tunelot::bench
