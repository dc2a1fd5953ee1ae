// Preparing a song's clip: the time and the peak memory to decode the 42 s that will be heard
// (from the default 30 s start offset, with the 1 s fade-out and the clip's tail) from a
// 4-minute and a 20-minute song of each format. The songs are made at the start of the run
// with the FFmpeg libraries (a stepped tone) into a temporary folder; nothing large is kept.
// Each preparation runs in a child process, whose peak resident memory less that of an idle
// child is the figure shown.
#include "playback/clip.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

namespace {

// Writes `seconds` of a stepped stereo tone with `codec` into `muxer` at `path`.
bool make_song(const std::string& path, const char* muxer, const char* codec_name, int seconds)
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
    const std::int64_t total = std::int64_t(seconds) * 44100;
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
            const double t = double(at + i) / 44100;
            const double v = 0.4 * std::sin(2 * M_PI * t * (300 + 100 * (int(t) % 8)));
            for (int c = 0; c < 2; ++c) {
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

// Runs `work` in a child; its peak resident memory in kB.
template <class Work> long child_peak_kb(Work work)
{
    std::fflush(stdout); // or the child would print the parent's pending output again
    const pid_t pid = fork();
    if (pid == 0)
        _exit(work() ? 0 : 1);
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

} // namespace

int main()
{
    av_log_set_level(AV_LOG_QUIET);
    QTemporaryDir dir;
    struct Format
    {
        const char* name;
        const char* muxer;
        const char* codec;
    };
    const Format formats[] = { { "mp3", "mp3", "libmp3lame" }, { "ogg", "ogg", "libvorbis" },
        { "wav", "wav", "pcm_s16le" }, { "m4a", "ipod", "aac" }, { "m4a (ALAC)", "ipod", "alac" },
        { "mp4", "mp4", "aac" } };
    const long idle_kb = child_peak_kb([] { return true; });
    for (const Format& f : formats) {
        for (int minutes : { 4, 20 }) {
            const std::string ext = std::string(f.muxer) == "ipod" ? "m4a" : f.muxer;
            const std::string path = dir.filePath(QStringLiteral("song_%1_%2.%3")
                                                      .arg(minutes)
                                                      .arg(QString::fromLatin1(f.codec))
                                                      .arg(QString::fromStdString(ext)))
                                         .toStdString();
            if (!make_song(path, f.muxer, f.codec, minutes * 60)) {
                std::printf(
                    "clip_prepare %-10s %2d min: the song could not be made\n", f.name, minutes);
                continue;
            }
            const tunelot::ClipRequest request
                = tunelot::song_clip_request(QString::fromStdString(path), 30, 42, 1.0);
            double ms = 0;
            const long peak = child_peak_kb([&] {
                QElapsedTimer clock;
                clock.start();
                const auto result = tunelot::decode_clip(request);
                std::printf("clip_prepare %-10s %2d min: %6.1f ms", f.name, minutes,
                    clock.nsecsElapsed() / 1e6);
                std::fflush(stdout);
                return std::holds_alternative<tunelot::Clip>(result);
            });
            (void)ms;
            std::printf(", peak %5.1f MB above an idle process\n", (peak - idle_kb) / 1024.0);
        }
    }
    return 0;
}
