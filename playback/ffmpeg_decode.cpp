#include "playback/ffmpeg_decode.h"

#include <QFile>
#include <algorithm>
#include <limits>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace tunelot {

namespace {

constexpr int OUT_RATE = 44100;
constexpr int OUT_CHANNELS = 2;
constexpr int OUT_BYTES_PER_FRAME = OUT_CHANNELS * 2;
constexpr std::size_t WAV_HEADER_SIZE = 44;

struct FormatCloser
{
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer
{
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct ResamplerFreer
{
    void operator()(SwrContext* c) const { swr_free(&c); }
};
struct PacketFreer
{
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer
{
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

QString av_message(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

void put_u16(std::uint8_t* at, std::uint16_t v)
{
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void put_u32(std::uint8_t* at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void write_wav_header(std::vector<std::uint8_t>& wav)
{
    const auto data_size = static_cast<std::uint32_t>(wav.size() - WAV_HEADER_SIZE);
    std::uint8_t* h = wav.data();
    std::copy_n("RIFF", 4, h);
    put_u32(h + 4, 36 + data_size);
    std::copy_n("WAVEfmt ", 8, h + 8);
    put_u32(h + 16, 16); // PCM format block size
    put_u16(h + 20, 1); // PCM
    put_u16(h + 22, OUT_CHANNELS);
    put_u32(h + 24, OUT_RATE);
    put_u32(h + 28, OUT_RATE * OUT_BYTES_PER_FRAME);
    put_u16(h + 32, OUT_BYTES_PER_FRAME);
    put_u16(h + 34, 16);
    std::copy_n("data", 4, h + 36);
    put_u32(h + 40, data_size);
}

// One decoder session: the container, the audio decoder and the resampler to the mixer's format.
class Decoder
{
public:
    std::optional<QString> open(const QString& path)
    {
        // Only the plain file protocol and the MP4 demuxer: a song file must not make the
        // library open other files, playlists or network addresses on its behalf.
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        const AVInputFormat* mp4 = av_find_input_format("mp4");
        AVFormatContext* raw_format = nullptr;
        const QByteArray url = QByteArray("file:") + path_bytes(path);
        int rc = avformat_open_input(&raw_format, url.constData(), mp4, &options);
        av_dict_free(&options);
        if (rc < 0)
            return av_message(rc);
        format_.reset(raw_format);
        if ((rc = avformat_find_stream_info(format_.get(), nullptr)) < 0)
            return av_message(rc);

        const AVCodec* codec = nullptr;
        stream_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (stream_ == AVERROR_DECODER_NOT_FOUND)
            return QStringLiteral("its audio is in a format that cannot be decoded");
        if (stream_ < 0 || !codec)
            return QStringLiteral("it holds no audio");

        codec_.reset(avcodec_alloc_context3(codec));
        if (!codec_)
            return av_message(AVERROR(ENOMEM));
        if ((rc = avcodec_parameters_to_context(codec_.get(), format_->streams[stream_]->codecpar))
            < 0)
            return av_message(rc);
        if ((rc = avcodec_open2(codec_.get(), codec, nullptr)) < 0)
            return av_message(rc);
        if (codec_->sample_rate <= 0 || codec_->ch_layout.nb_channels <= 0)
            return QStringLiteral("its audio has no valid sample rate or channels");
        if (codec_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            const int channels = codec_->ch_layout.nb_channels;
            av_channel_layout_uninit(&codec_->ch_layout);
            av_channel_layout_default(&codec_->ch_layout, channels);
        }

        SwrContext* raw_swr = nullptr;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        rc = swr_alloc_set_opts2(&raw_swr, &stereo, AV_SAMPLE_FMT_S16, OUT_RATE, &codec_->ch_layout,
            codec_->sample_fmt, codec_->sample_rate, 0, nullptr);
        resampler_.reset(raw_swr);
        if (rc < 0)
            return av_message(rc);
        // A mono song goes to both sides at its full level, as SDL2_mixer plays mono songs;
        // the resampler's default would lower it by 3 dB.
        if (codec_->ch_layout.nb_channels == 1) {
            const double to_both_sides[2] = { 1.0, 1.0 }; // [output channel][input channel]
            if ((rc = swr_set_matrix(resampler_.get(), to_both_sides, 1)) < 0)
                return av_message(rc);
        }
        if ((rc = swr_init(resampler_.get())) < 0)
            return av_message(rc);

        packet_.reset(av_packet_alloc());
        frame_.reset(av_frame_alloc());
        if (!packet_ || !frame_)
            return av_message(AVERROR(ENOMEM));
        return std::nullopt;
    }

    // Appends the whole stream's PCM to `out`. A damaged or cut-off tail ends the song where
    // the readable audio ends, as players do; only a file with no decodable audio fails.
    std::optional<QString> decode_all(
        std::vector<std::uint8_t>& out, const std::atomic<bool>* cancel)
    {
        const std::size_t start = out.size();
        int read_rc = 0;
        while ((read_rc = av_read_frame(format_.get(), packet_.get())) >= 0) {
            if (cancel && cancel->load(std::memory_order_relaxed)) {
                av_packet_unref(packet_.get());
                return QStringLiteral("its decoding was cancelled");
            }
            std::optional<QString> failure;
            if (packet_->stream_index == stream_) {
                const int rc = avcodec_send_packet(codec_.get(), packet_.get());
                // A damaged packet is skipped; the decoder picks up at the next one.
                if (rc < 0 && rc != AVERROR_INVALIDDATA && rc != AVERROR(EAGAIN))
                    failure = av_message(rc);
                else
                    failure = drain(out);
            }
            av_packet_unref(packet_.get());
            if (failure)
                return failure;
        }
        avcodec_send_packet(codec_.get(), nullptr);
        if (auto failure = drain(out))
            return failure;
        if (auto failure = convert(nullptr, 0, out))
            return failure;
        if (out.size() == start)
            return read_rc == AVERROR_EOF
                ? QStringLiteral("it holds no audio that could be decoded")
                : av_message(read_rc);
        return std::nullopt;
    }

private:
    std::optional<QString> drain(std::vector<std::uint8_t>& out)
    {
        for (;;) {
            const int rc = avcodec_receive_frame(codec_.get(), frame_.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return std::nullopt;
            if (rc == AVERROR_INVALIDDATA)
                continue;
            if (rc < 0)
                return av_message(rc);
            auto failure = convert(
                const_cast<const std::uint8_t**>(frame_->extended_data), frame_->nb_samples, out);
            av_frame_unref(frame_.get());
            if (failure)
                return failure;
        }
    }

    // Resamples `samples` input frames (none: flushes the resampler) onto the end of `out`.
    std::optional<QString> convert(
        const std::uint8_t** input, int samples, std::vector<std::uint8_t>& out)
    {
        const int room = swr_get_out_samples(resampler_.get(), samples);
        if (room < 0)
            return av_message(room);
        if (room == 0)
            return std::nullopt;
        const std::size_t before = out.size();
        if (before + std::size_t(room) * OUT_BYTES_PER_FRAME
            > std::size_t(std::numeric_limits<int>::max()))
            return QStringLiteral("it is too long to play");
        out.resize(before + std::size_t(room) * OUT_BYTES_PER_FRAME);
        std::uint8_t* target = out.data() + before;
        const int made = swr_convert(resampler_.get(), &target, room, input, samples);
        if (made < 0) {
            out.resize(before);
            return av_message(made);
        }
        out.resize(before + std::size_t(made) * OUT_BYTES_PER_FRAME);
        return std::nullopt;
    }

    std::unique_ptr<AVFormatContext, FormatCloser> format_;
    std::unique_ptr<AVCodecContext, CodecFreer> codec_;
    std::unique_ptr<SwrContext, ResamplerFreer> resampler_;
    std::unique_ptr<AVPacket, PacketFreer> packet_;
    std::unique_ptr<AVFrame, FrameFreer> frame_;
    int stream_ = -1;
};

} // namespace

bool looks_like_mp4(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(8);
    if (head.size() < 8)
        return false;
    // The first box of an MP4 file; files written by older tools may open with the movie or
    // the data box instead of the file-type box.
    const QByteArray box = head.mid(4, 4);
    return box == "ftyp" || box == "moov" || box == "mdat" || box == "wide" || box == "free";
}

DecodedSong decode_to_wav(const QString& path, const std::atomic<bool>* cancel)
{
    // The program logs nothing; the reason of a failure comes back as the message instead.
    av_log_set_level(AV_LOG_QUIET);
    Decoder decoder;
    if (auto failure = decoder.open(path))
        return *failure;
    std::vector<std::uint8_t> wav(WAV_HEADER_SIZE);
    if (auto failure = decoder.decode_all(wav, cancel))
        return *failure;
    write_wav_header(wav);
    return wav;
}

} // namespace tunelot
