// Songs made at bench time with the FFmpeg libraries: any sound, any of the song formats.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace tunelot::bench {

// Writes `frames` of stereo sound at 44.1 kHz, each sample given by `sample` (-1 to 1), with
// `codec` into `muxer` at `path`.
inline bool make_song(const std::string& path, const char* muxer, const char* codec_name,
    std::int64_t frames, const std::function<double(std::int64_t frame, int channel)>& sample)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(codec_name);
    AVFormatContext* out = nullptr;
    if (!codec || avformat_alloc_output_context2(&out, nullptr, muxer, path.c_str()) < 0)
        return false;
    AVStream* stream = avformat_new_stream(out, nullptr);
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    enc->sample_rate = 44100;
    enc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&enc->ch_layout, &stereo);
    enc->bit_rate = 128000;
    enc->time_base = { 1, 44100 };
    if (out->oformat->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    bool ok = avcodec_open2(enc, codec, nullptr) >= 0
        && avcodec_parameters_from_context(stream->codecpar, enc) >= 0
        && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0
        && avformat_write_header(out, nullptr) >= 0;
    stream->time_base = enc->time_base;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    const int per_frame = enc->frame_size > 0 ? enc->frame_size : 1024;
    const std::int64_t total = frames;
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
        frame->sample_rate = 44100;
        ok = av_frame_get_buffer(frame, 0) >= 0;
        for (int i = 0; ok && i < frame->nb_samples; ++i) {
            for (int c = 0; c < 2; ++c) {
                const double v = sample(at + i, c);
                const bool planar = av_sample_fmt_is_planar(enc->sample_fmt);
                const int slot = planar ? i : 2 * i + c;
                std::uint8_t* plane = frame->data[planar ? c : 0];
                if (enc->sample_fmt == AV_SAMPLE_FMT_FLTP || enc->sample_fmt == AV_SAMPLE_FMT_FLT)
                    reinterpret_cast<float*>(plane)[slot] = float(v);
                else if (enc->sample_fmt == AV_SAMPLE_FMT_S32P
                    || enc->sample_fmt == AV_SAMPLE_FMT_S32)
                    reinterpret_cast<std::int32_t*>(plane)[slot] = std::int32_t(v * 2147483647.0);
                else
                    reinterpret_cast<std::int16_t*>(plane)[slot] = std::int16_t(v * 32767);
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

} // namespace tunelot::bench
