#include "playback/clip.h"

#include "common/regular_file.h"
#include "playback/mp3_frames.h"
#include "playback/ogg_comments.h"

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

namespace tunelot {

namespace {

constexpr std::int64_t BYTES_PER_FRAME = Clip::CHANNELS * 2;
constexpr std::int64_t MAX_CLIP_FRAMES = MAX_CLIP_BYTES / BYTES_PER_FRAME;
// Decoding starts this far ahead of the start offset: AAC and mp3 frames lean on the ones
// before them, so the first sample that counts comes from a settled decoder.
constexpr std::int64_t PREROLL = AV_TIME_BASE / 2;
constexpr int IO_BUFFER_SIZE = 64 * 1024;
// No single allocation inside FFmpeg may exceed this. Real audio needs a few megabytes at most;
// a damaged header that asks for gigabytes then fails at once instead of exhausting memory.
constexpr std::size_t MAX_FFMPEG_ALLOCATION = std::size_t(64) << 20;
// The demuxers of the five song formats. The probe judges a file by its content only, so a
// name that lies changes nothing, and anything else (playlists, images, other containers) is
// refused before a parser of it runs.
constexpr const char* ALLOWED_FORMATS = "mp3,ogg,wav,mov";
// The most output the resampler is offered in one call. It sizes its buffers by the room it is
// given, for every input channel: the whole rest of a 7.1 song's clip at once would ask FFmpeg
// for more than MAX_FFMPEG_ALLOCATION.
constexpr int CONVERT_PIECE = 16 * 1024;
// How much of a file may be read without a sound coming of it before the reading stops as if
// the file ended there: any bytes, and bytes that are all zero. A song's headers and cover art
// are far smaller than the first. A stretch of zeros where the audio should go (a file grown
// with a hole, a download never finished) is often gigabytes long, and the mp3 parser and the
// WAV reader would search all of it for a frame or a chunk; no song file holds even the
// second between its sounds (zeros inside a WAV's audio are sound, silence, and count as such).
constexpr std::int64_t MAX_BYTES_WITHOUT_SOUND = std::int64_t(64) << 20;
constexpr std::int64_t MAX_ZEROS_WITHOUT_SOUND = std::int64_t(4) << 20;
// A start offset this far into a song (about 292,000 years) cannot be named in FFmpeg's
// microseconds; no file is long enough to reach it.
constexpr long long MAX_START_SECONDS = std::numeric_limits<std::int64_t>::max() / AV_TIME_BASE;

void ignore_log(void*, int, const char*, va_list) { }

// The program prints nothing: FFmpeg would report every damaged frame on stderr.
void prepare_ffmpeg()
{
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_callback(ignore_log);
        av_max_alloc(MAX_FFMPEG_ALLOCATION);
    });
}

// While a clip is decoded, the processor takes numbers too small for its float format
// (denormals) as zero. The quiet passages of Opus and AAC decode to such numbers, and each one
// costs the resampler's filter a hundred times the work of a normal number: a 40 s clip of a
// 5.1 Opus song took seconds instead of a tenth of one. Nothing audible is lost at 16 bits.
class FlushDenormals
{
public:
#if defined(__SSE2__) || defined(_M_X64)
    FlushDenormals()
        : saved_(_mm_getcsr())
    {
        _mm_setcsr(saved_ | FLUSH_TO_ZERO | DENORMALS_ARE_ZERO);
    }
    ~FlushDenormals()
    {
        _mm_setcsr(saved_);
    }

private:
    static constexpr unsigned FLUSH_TO_ZERO = 0x8000;
    static constexpr unsigned DENORMALS_ARE_ZERO = 0x0040;
    unsigned saved_;
#else
    FlushDenormals() = default;
#endif
    FlushDenormals(const FlushDenormals&) = delete;
    FlushDenormals& operator=(const FlushDenormals&) = delete;
};

bool is_set(const std::atomic<bool>* flag)
{
    return flag && flag->load(std::memory_order_relaxed);
}

QString seconds_text(double seconds)
{
    return QString::number(seconds, 'f', 1);
}

// FFmpeg runs out of memory for one of two reasons: the process has no more (rare), or a size
// in the file asks for more than MAX_FFMPEG_ALLOCATION at once, which no sound needs (a count
// in a damaged MP4 table, say). The host is told which.
QString memory_reason()
{
    void* room = std::malloc(MAX_FFMPEG_ALLOCATION);
    std::free(room);
    if (!room)
        return QStringLiteral("there is not enough memory to decode it");
    return QStringLiteral("it is damaged: a size in it asks for more memory than any song needs");
}

// FFmpeg's own error texts are for developers ("patches welcome"); the host gets plain words.
QString plain_reason(int code)
{
    switch (code) {
    case AVERROR(ENOMEM):
        return memory_reason();
    case AVERROR(EIO):
        return QStringLiteral("the file could not be read");
    case AVERROR_PATCHWELCOME:
    case AVERROR_DECODER_NOT_FOUND:
    case AVERROR_DEMUXER_NOT_FOUND:
    case AVERROR(ENOSYS):
        return QStringLiteral("its sound is in a format that cannot be played");
    case AVERROR_EXIT:
        return QStringLiteral("its decoding was cancelled");
    default:
        return QStringLiteral("it is damaged or not a complete audio file");
    }
}

struct Source
{
    std::unique_ptr<RegularFile> file;
    std::int64_t position = 0;
    const std::atomic<bool>* cancel = nullptr;
    // Read since the decoder last gave sound, or since the reading went back to an earlier
    // place (a WAV's trailing chunks are searched before its sound is read); and of that, the
    // zeros read last, one after the other.
    std::int64_t without_sound = 0;
    std::int64_t zeros = 0;
    // Bytes read as other bytes: an Ogg file's comment headers, which FFmpeg is not to parse
    // (playback/ogg_comments.h).
    std::vector<BytePatch> patches;
    // The reading stopped after too much of either.
    enum class Starved
    {
        No,
        Bytes,
        Zeros,
    } starved
        = Starved::No;

    void heard_sound()
    {
        without_sound = 0;
        zeros = 0;
    }
};

// How many bytes at the end of `buffer` are zero.
std::int64_t trailing_zeros(const std::uint8_t* buffer, std::int64_t size)
{
    std::int64_t n = size;
    while (n > 0 && buffer[n - 1] == 0)
        --n;
    return size - n;
}

int read_source(void* opaque, std::uint8_t* buffer, int size)
{
    auto* source = static_cast<Source*>(opaque);
    if (is_set(source->cancel))
        return AVERROR_EXIT;
    if (source->zeros >= MAX_ZEROS_WITHOUT_SOUND) {
        source->starved = Source::Starved::Zeros;
        return AVERROR_EOF;
    }
    if (source->without_sound >= MAX_BYTES_WITHOUT_SOUND) {
        source->starved = Source::Starved::Bytes;
        return AVERROR_EOF;
    }
    const std::int64_t n = source->file->read_at(buffer, size, source->position);
    if (n < 0)
        return AVERROR(EIO);
    if (n == 0)
        return AVERROR_EOF;
    apply_patches(source->patches, buffer, n, source->position);
    source->position += n;
    source->without_sound += n;
    const std::int64_t zeros = trailing_zeros(buffer, n);
    source->zeros = zeros == n ? source->zeros + n : zeros;
    return static_cast<int>(n);
}

std::int64_t seek_source(void* opaque, std::int64_t offset, int whence)
{
    auto* source = static_cast<Source*>(opaque);
    whence &= ~AVSEEK_FORCE;
    std::int64_t base = 0;
    switch (whence) {
    case AVSEEK_SIZE:
        return source->file->size();
    case SEEK_SET:
        break;
    case SEEK_CUR:
        base = source->position;
        break;
    case SEEK_END:
        base = source->file->size();
        break;
    default:
        return AVERROR(EINVAL);
    }
    std::int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target) || target < 0)
        return AVERROR(EINVAL);
    if (target < source->position)
        source->heard_sound();
    source->position = target;
    return target;
}

int interrupted(void* cancel)
{
    return is_set(static_cast<const std::atomic<bool>*>(cancel)) ? 1 : 0;
}

// A file may never make FFmpeg open another one (references inside MP4 files, playlists).
int refuse_nested_open(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

struct IoFreer
{
    void operator()(AVIOContext* io) const
    {
        if (io)
            av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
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

// Why a stream's shape is refused, or nothing when it can be decoded.
std::optional<QString> shape_refusal(int rate, int channels)
{
    if (channels <= 0)
        return QStringLiteral("its sound has no channels");
    // A rate field beyond what FFmpeg's int holds comes through as a negative number.
    if (rate <= 0)
        return QStringLiteral(
            "it is damaged: its header gives no usable sample rate; only 8000 to 384000 Hz can "
            "be played");
    if (channels > MAX_CHANNELS)
        return QStringLiteral("its sound has %1 channels; at most %2 can be played")
            .arg(channels)
            .arg(MAX_CHANNELS);
    if (rate < MIN_SAMPLE_RATE || rate > MAX_SAMPLE_RATE)
        return QStringLiteral(
            "its sound has a sample rate of %1 Hz; only 8000 to 384000 Hz can be played")
            .arg(rate);
    return std::nullopt;
}

} // namespace

// One decoding of one clip: the file, the demuxer, the audio decoder, the resampler to the
// mixer's format, and the clip being filled.
class ClipDecoder
{
public:
    ClipDecoder(const ClipRequest& request, const std::atomic<bool>* cancel)
        : request_(request)
        , cancel_(cancel)
    { }
    ~ClipDecoder() { av_channel_layout_uninit(&in_layout_); }
    ClipDecoder(const ClipDecoder&) = delete;
    ClipDecoder& operator=(const ClipDecoder&) = delete;

    // The sound goes to `take` a piece at a time instead of into the clip.
    void hand_on_in_pieces(const ClipPieces& take, std::int64_t piece_frames)
    {
        take_ = &take;
        piece_frames_ = std::clamp<std::int64_t>(piece_frames, 1, MAX_CLIP_FRAMES);
    }

    ClipResult run()
    {
        if (auto failure = open())
            return could_not_play(request_.path, *failure);
        if (auto failure = plan())
            return could_not_play(request_.path, *failure);
        if (auto failure = decode())
            return could_not_play(request_.path, *failure);
        if (take_ && used_ > 0 && !hand_on_piece())
            return could_not_play(request_.path, plain_reason(AVERROR_EXIT));
        clip_.request = request_;
        clip_.samples.resize(std::size_t(used_) * Clip::CHANNELS);
        return std::move(clip_);
    }

private:
    std::optional<QString> open();
    std::optional<QString> open_input();
    ReadFileAt reader() const
    {
        return [file = source_.file.get()](void* buffer, std::int64_t length, std::int64_t at) {
            return file->read_at(buffer, length, at);
        };
    }
    QString unreadable_header();
    std::optional<QString> misplaced_sound() const;
    QString decoding_failure(int code) const;
    std::optional<QString> choose_stream();
    std::optional<QString> open_codec();
    std::optional<QString> plan();
    std::optional<QString> decode();
    std::optional<QString> take_frame(const AVFrame& frame);
    std::optional<QString> configure_resampler(const AVFrame& frame);
    int open_resampler(AVChannelLayout& layout, const AVFrame& frame, bool by_sides);
    std::optional<QString> convert(const std::uint8_t** input, int count);
    std::optional<QString> drain_decoder();
    int read_packets();
    bool rewind_to_the_beginning();
    QString past_the_end() const;
    bool full() const { return handed_ + used_ >= wanted_; }
    bool hand_on_piece();

    ClipRequest request_;
    const std::atomic<bool>* cancel_;
    Source source_;
    std::unique_ptr<AVIOContext, IoFreer> io_;
    std::unique_ptr<AVFormatContext, FormatCloser> format_;
    std::unique_ptr<AVCodecContext, CodecFreer> codec_;
    std::unique_ptr<SwrContext, ResamplerFreer> resampler_;
    std::unique_ptr<AVPacket, PacketFreer> packet_;
    std::unique_ptr<AVFrame, FrameFreer> frame_;
    AVStream* stream_ = nullptr;

    // The resampler's input shape, to notice a stream that changes it part-way.
    int in_rate_ = 0;
    int in_format_ = -1;
    AVChannelLayout in_layout_ {};

    long long start_ = 0; // whole seconds into the song
    double song_seconds_ = -1; // the container's length, when it tells one
    // That length was read from the file rather than guessed from its size and bit rate (a
    // guess that a stretch of zeros after the sound makes days long).
    bool length_told_ = false;
    std::int64_t wanted_ = 0; // frames of output the clip asks for
    std::int64_t used_ = 0; // frames of output made (and not handed on)
    // Decoding in pieces: who takes them, how large they are, and how much went so far.
    const ClipPieces* take_ = nullptr;
    std::int64_t piece_frames_ = 0;
    std::int64_t handed_ = 0;
    std::int64_t next_sample_ = 0; // where, in input samples, the next frame starts
    bool sought_ = false; // decoding began at a seek rather than at the song's start
    bool started_ = false; // the start offset has been reached
    bool decoded_any_ = false;
    std::int64_t packets_ = 0; // of the song's stream, read
    double decoded_seconds_ = 0; // where in the song the last frame decoded ends
    std::optional<QString> failure_; // why decoding stopped, when it failed
    Clip clip_;
};

std::optional<QString> ClipDecoder::open()
{
    if (auto failure = open_input())
        return failure;
    if (auto failure = choose_stream())
        return failure;
    return open_codec();
}

std::optional<QString> ClipDecoder::open_input()
{
    RegularFile::Refusal refusal {};
    source_.file = RegularFile::open(request_.path, &refusal);
    if (!source_.file)
        return refusal_reason(refusal);
    if (source_.file->size() == 0)
        return QStringLiteral("the file is empty");
    source_.cancel = cancel_;
    source_.patches = hidden_ogg_comments(reader(), source_.file->size());

    auto* buffer = static_cast<unsigned char*>(av_malloc(IO_BUFFER_SIZE));
    if (!buffer)
        return plain_reason(AVERROR(ENOMEM));
    io_.reset(
        avio_alloc_context(buffer, IO_BUFFER_SIZE, 0, &source_, read_source, nullptr, seek_source));
    if (!io_) {
        av_free(buffer);
        return plain_reason(AVERROR(ENOMEM));
    }
    AVFormatContext* format = avformat_alloc_context();
    if (!format)
        return plain_reason(AVERROR(ENOMEM));
    format->pb = io_.get();
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->interrupt_callback = { interrupted, const_cast<std::atomic<bool>*>(cancel_) };
    format->io_open = refuse_nested_open;

    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", ALLOWED_FORMATS, 0);
    av_dict_set(&options, "protocol_whitelist", "none", 0);
    // Frees `format` itself when it fails.
    int rc = avformat_open_input(&format, "", nullptr, &options);
    av_dict_free(&options);
    if (rc == AVERROR_INVALIDDATA || rc == AVERROR(EINVAL))
        return unreadable_header();
    if (rc < 0)
        return plain_reason(rc);
    format_.reset(format);
    if ((rc = avformat_find_stream_info(format_.get(), nullptr)) < 0)
        return plain_reason(rc);
    return std::nullopt;
}

// Why FFmpeg found no header it could read: a file that begins as one of the song formats is
// a damaged one of them (a rate field FFmpeg refuses, say); anything else is no song file. An mp3
// is told by its frames, which FFmpeg needs several of to take a file for one, and cannot
// decode when they give no bit rate (free format).
QString ClipDecoder::unreadable_header()
{
    const Mp3Start mp3 = look_at_mp3_start(reader(), source_.file->size());
    if (mp3.free_format)
        return QStringLiteral("its sound is a free-format mp3, which cannot be played");
    if (mp3.frames && mp3.to_the_end)
        return QStringLiteral("it holds too little sound to be played");
    std::array<char, 12> head {};
    const bool read = source_.file->read_at(head.data(), head.size(), 0) == head.size();
    const auto at = [&](int offset, const char* text) {
        return read && std::equal(text, text + 4, head.begin() + offset);
    };
    const char* kind = at(0, "RIFF") && at(8, "WAVE")               ? "WAV"
        : at(0, "OggS")                                             ? "Ogg"
        : at(4, "ftyp")                                             ? "MP4"
        : read && std::equal(head.begin(), head.begin() + 3, "ID3") ? "mp3"
                                                                    : nullptr;
    if (!kind)
        return QStringLiteral("it is not an mp3, Ogg, WAV, m4a or mp4 audio file");
    return QStringLiteral("it is damaged: its %1 header could not be read")
        .arg(QLatin1String(kind));
}

// Why an MP4 whose header was read gives no sound but garbage, which the decoder takes for
// damaged frames or a format it lacks: its header places the sound where no file can hold it
// (FFmpeg sets such a place to the file's first byte, where a box header lies), or the file
// lost its start, the "ftyp" box, and every place in its header now points elsewhere.
std::optional<QString> ClipDecoder::misplaced_sound() const
{
    if (!format_ || !stream_ || std::strstr(format_->iformat->name, "mp4") == nullptr)
        return std::nullopt;
    const AVIndexEntry* first = avformat_index_get_entries_count(stream_) > 0
        ? avformat_index_get_entry(stream_, 0)
        : nullptr;
    if (first && (first->pos < 8 || first->pos >= source_.file->size()))
        return QStringLiteral(
            "its sound lies past the end of the file (it is cut short or damaged)");
    std::array<char, 8> head {};
    if (source_.file->read_at(head.data(), head.size(), 0) == std::int64_t(head.size())
        && std::memcmp(head.data() + 4, "ftyp", 4) != 0)
        return QStringLiteral("it is damaged: its start (the \"ftyp\" box an m4a file begins "
                              "with) is missing, so its sound is not where its header says");
    return std::nullopt;
}

// Why the decoding failed with `code`: before any sound, what is wrong with the file where that
// is known, else the code's plain words.
QString ClipDecoder::decoding_failure(int code) const
{
    if (!decoded_any_)
        if (auto reason = misplaced_sound())
            return *reason;
    return plain_reason(code);
}

std::optional<QString> ClipDecoder::choose_stream()
{
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(format_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index == AVERROR_DECODER_NOT_FOUND)
        return plain_reason(index);
    if (index < 0 || !codec) {
        // FFmpeg passes over an audio stream without channels or a sample rate: the file
        // still holds one, and that is what is wrong with it.
        for (unsigned i = 0; i < format_->nb_streams; ++i) {
            const AVCodecParameters* par = format_->streams[i]->codecpar;
            if (par->codec_type == AVMEDIA_TYPE_AUDIO)
                if (auto refusal_text = shape_refusal(par->sample_rate, par->ch_layout.nb_channels))
                    return refusal_text;
        }
        return QStringLiteral("it holds no sound");
    }
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        format_->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    stream_ = format_->streams[index];
    codec_.reset(avcodec_alloc_context3(codec));
    if (!codec_)
        return plain_reason(AVERROR(ENOMEM));
    return shape_refusal(stream_->codecpar->sample_rate, stream_->codecpar->ch_layout.nb_channels);
}

std::optional<QString> ClipDecoder::open_codec()
{
    int rc = avcodec_parameters_to_context(codec_.get(), stream_->codecpar);
    if (rc < 0)
        return plain_reason(rc);
    codec_->thread_count = 1;
    codec_->pkt_timebase = stream_->time_base;
    if ((rc = avcodec_open2(codec_.get(), codec_->codec, nullptr)) < 0)
        return plain_reason(rc);
    if (auto refusal_text = shape_refusal(codec_->sample_rate, codec_->ch_layout.nb_channels))
        return refusal_text;

    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (!packet_ || !frame_)
        return plain_reason(AVERROR(ENOMEM));
    return std::nullopt;
}

// How much to decode and where to begin: the buffer is sized once from the request and the
// song's length, so it never grows a frame at a time.
std::optional<QString> ClipDecoder::plan()
{
    start_ = std::max(0LL, request_.start_seconds);
    if (stream_->duration > 0 && stream_->time_base.num > 0 && stream_->time_base.den > 0)
        song_seconds_ = double(stream_->duration) * av_q2d(stream_->time_base);
    else if (format_->duration > 0)
        song_seconds_ = double(format_->duration) / AV_TIME_BASE;
    length_told_
        = song_seconds_ > 0 && format_->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;

    const double asked = std::isfinite(request_.seconds) ? std::max(0.0, request_.seconds) : 0.0;
    const double frames = std::ceil(asked * Clip::RATE);
    wanted_ = frames >= double(std::numeric_limits<std::int64_t>::max() / 2)
        ? std::numeric_limits<std::int64_t>::max() / 2
        : std::max<std::int64_t>(1, std::int64_t(frames));

    if (start_ >= MAX_START_SECONDS)
        return past_the_end();

    // What the song holds after the start, when the container says so truthfully enough.
    std::int64_t expected = -1;
    if (song_seconds_ > 0 && song_seconds_ < 1e7)
        expected = std::int64_t(
            std::ceil(std::max(0.0, song_seconds_ - double(start_) + 1.0) * Clip::RATE));
    if (!take_ && wanted_ > MAX_CLIP_FRAMES && (expected < 0 || expected > MAX_CLIP_FRAMES))
        return QStringLiteral("the play time is too long: at most %1 s of a song can be held")
            .arg(MAX_CLIP_FRAMES / Clip::RATE);

    std::int64_t capacity = wanted_;
    if (expected >= 0)
        capacity = std::min(capacity, expected);
    else
        capacity = std::min<std::int64_t>(capacity, std::int64_t(60) * Clip::RATE);
    capacity = std::min(std::max<std::int64_t>(capacity, Clip::RATE), MAX_CLIP_FRAMES);
    if (take_)
        capacity = piece_frames_;
    try {
        clip_.samples.resize(std::size_t(capacity) * Clip::CHANNELS);
    } catch (const std::bad_alloc&) {
        return plain_reason(AVERROR(ENOMEM));
    }

    const std::int64_t target = start_ > 0 ? std::int64_t(start_) * AV_TIME_BASE - PREROLL : 0;
    if (target > 0) {
        if (avformat_seek_file(
                format_.get(), -1, std::numeric_limits<std::int64_t>::min(), target, target, 0)
            >= 0) {
            sought_ = true;
            avcodec_flush_buffers(codec_.get());
        }
    }
    return std::nullopt;
}

// Back to the first sample after a seek that overshot the start: slow for a long offset, but
// exact.
bool ClipDecoder::rewind_to_the_beginning()
{
    sought_ = false;
    if (av_seek_frame(format_.get(), stream_->index, std::numeric_limits<std::int64_t>::min(),
            AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY)
            < 0
        && avformat_seek_file(
               format_.get(), -1, std::numeric_limits<std::int64_t>::min(), 0, 0, AVSEEK_FLAG_BYTE)
            < 0)
        return false;
    avcodec_flush_buffers(codec_.get());
    next_sample_ = 0;
    source_.heard_sound();
    source_.starved = Source::Starved::No;
    return true;
}

QString ClipDecoder::past_the_end() const
{
    QString text
        = QStringLiteral("the start offset of %1 s lies past the end of the song").arg(start_);
    // Where the decoding ran out is the song's true length; a container's is only its word.
    const double length = decoded_any_ ? decoded_seconds_ : length_told_ ? song_seconds_ : 0;
    if (length > 0)
        text += QStringLiteral(" (%1 s)").arg(seconds_text(length));
    return text;
}

// Reads and decodes until the clip is full or the stream ends: the last reading's code (below
// 0 at the end), or 0 with the reason in `failure_` when the decoding failed.
int ClipDecoder::read_packets()
{
    int read_rc = 0;
    while (!full()) {
        if (is_set(cancel_))
            return AVERROR_EXIT;
        read_rc = av_read_frame(format_.get(), packet_.get());
        if (read_rc < 0)
            return read_rc;
        if (packet_->stream_index == stream_->index) {
            ++packets_;
            const int rc = avcodec_send_packet(codec_.get(), packet_.get());
            // A damaged packet is passed over; the decoder picks up at the next one.
            if (rc < 0 && rc != AVERROR_INVALIDDATA && rc != AVERROR(EAGAIN))
                failure_ = decoding_failure(rc);
            else
                failure_ = drain_decoder();
        }
        av_packet_unref(packet_.get());
        if (failure_)
            return 0;
    }
    return read_rc;
}

std::optional<QString> ClipDecoder::decode()
{
    int read_rc = read_packets();
    // A seek that found nothing to decode: past the end of the song when its container says
    // so, else the song is read from its beginning to find out.
    if (!failure_ && !decoded_any_ && sought_ && read_rc != AVERROR_EXIT && !is_set(cancel_)) {
        if (length_told_ && double(start_) >= song_seconds_)
            return past_the_end();
        if (rewind_to_the_beginning())
            read_rc = read_packets();
    }
    if (failure_)
        return failure_;
    if (is_set(cancel_) || read_rc == AVERROR_EXIT)
        return plain_reason(AVERROR_EXIT);
    if (!full()) {
        // The song's end (or the end of what can be read): what the decoder and the
        // resampler still hold belongs to the clip.
        avcodec_send_packet(codec_.get(), nullptr);
        if (auto failure = drain_decoder())
            return failure;
        if (started_ && resampler_ && !full())
            if (auto failure = convert(nullptr, 0))
                return failure;
    }
    if (!started_ || handed_ + used_ == 0) {
        if (decoded_any_ && start_ > 0)
            return past_the_end();
        if (decoded_any_)
            return QStringLiteral("it holds too little sound to be played");
        if (read_rc == AVERROR(ENOMEM))
            return plain_reason(read_rc);
        if (packets_ == 0 && read_rc == AVERROR_EOF && source_.starved == Source::Starved::No)
            return QStringLiteral(
                "its sound lies past the end of the file (it is cut short or damaged)");
        if (source_.starved == Source::Starved::Zeros)
            return QStringLiteral("it is damaged: where its sound should be, it holds only zeros");
        if (source_.starved == Source::Starved::Bytes)
            return QStringLiteral("no sound was found in %1 MB of it")
                .arg(MAX_BYTES_WITHOUT_SOUND >> 20);
        if (auto reason = misplaced_sound())
            return reason;
        if (length_told_)
            return QStringLiteral("its header announces %1 s of sound, but none of it could be "
                                  "decoded (the file is cut short or damaged)")
                .arg(seconds_text(song_seconds_));
        return QStringLiteral("it holds no sound that could be decoded");
    }
    return std::nullopt;
}

std::optional<QString> ClipDecoder::drain_decoder()
{
    while (!full()) {
        const int rc = avcodec_receive_frame(codec_.get(), frame_.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return std::nullopt;
        if (rc == AVERROR_INVALIDDATA)
            continue;
        if (rc < 0)
            return decoding_failure(rc);
        auto failure = take_frame(*frame_);
        av_frame_unref(frame_.get());
        if (failure)
            return failure;
        if (is_set(cancel_))
            return plain_reason(AVERROR_EXIT);
    }
    return std::nullopt;
}

// One decoded frame: passed over before the start offset, cut at it to the sample, and
// resampled into the clip from there on.
std::optional<QString> ClipDecoder::take_frame(const AVFrame& frame)
{
    if (frame.nb_samples <= 0)
        return std::nullopt;
    if (auto refusal_text = shape_refusal(frame.sample_rate, frame.ch_layout.nb_channels)) {
        // The stream's header gave a shape that can be played: a frame of another is garbage.
        if (auto reason = decoded_any_ ? std::nullopt : misplaced_sound())
            return reason;
        return refusal_text;
    }
    decoded_any_ = true;
    source_.heard_sound();
    const AVRational per_sample { 1, frame.sample_rate };
    std::int64_t at = next_sample_;
    if (frame.best_effort_timestamp != AV_NOPTS_VALUE)
        at = av_rescale_q(frame.best_effort_timestamp, stream_->time_base, per_sample);
    next_sample_ = at + frame.nb_samples;
    // The song's first sample is where the stream starts, which for an mp3 with encoder
    // padding lies after its first timestamps.
    std::int64_t origin = 0;
    if (stream_->start_time != AV_NOPTS_VALUE)
        origin = av_rescale_q(stream_->start_time, stream_->time_base, per_sample);
    decoded_seconds_ = double(next_sample_ - origin) / frame.sample_rate;

    int skip = 0;
    if (!started_) {
        // Held in range however far the start lies: past the end, never back at the beginning.
        std::int64_t start_sample = 0;
        if (__builtin_mul_overflow(
                std::int64_t(start_), std::int64_t(frame.sample_rate), &start_sample)
            || __builtin_add_overflow(start_sample, origin, &start_sample))
            start_sample = std::numeric_limits<std::int64_t>::max();
        if (at > start_sample && sought_) {
            // The seek landed past the start: decode from the beginning instead.
            if (rewind_to_the_beginning())
                return std::nullopt;
            at = start_sample;
        }
        if (start_sample - at >= frame.nb_samples)
            return std::nullopt;
        skip = int(std::max<std::int64_t>(0, start_sample - at));
        started_ = true;
    }
    if (auto failure = configure_resampler(frame))
        return failure;

    const auto format = AVSampleFormat(frame.format);
    const int bytes = av_get_bytes_per_sample(format);
    const int channels = frame.ch_layout.nb_channels;
    std::array<const std::uint8_t*, MAX_CHANNELS> input {};
    if (av_sample_fmt_is_planar(format)) {
        for (int c = 0; c < channels; ++c)
            input[c] = frame.extended_data[c] + std::size_t(skip) * bytes;
    } else {
        input[0] = frame.extended_data[0] + std::size_t(skip) * bytes * channels;
    }
    return convert(input.data(), frame.nb_samples - skip);
}

namespace {

// Each channel of `layout` to the side its name says, the middle ones to both at -3 dB, the
// low-frequency ones to neither, as the resampler mixes 5.1; scaled so that no side can clip.
// [output channel][input channel].
std::vector<double> mix_by_sides(const AVChannelLayout& layout)
{
    const int n = layout.nb_channels;
    std::vector<double> matrix(std::size_t(2 * n), 0.0);
    for (int i = 0; i < n; ++i) {
        switch (av_channel_layout_channel_from_index(&layout, unsigned(i))) {
        case AV_CHAN_FRONT_LEFT:
        case AV_CHAN_BACK_LEFT:
        case AV_CHAN_FRONT_LEFT_OF_CENTER:
        case AV_CHAN_SIDE_LEFT:
        case AV_CHAN_TOP_FRONT_LEFT:
        case AV_CHAN_TOP_BACK_LEFT:
        case AV_CHAN_STEREO_LEFT:
        case AV_CHAN_WIDE_LEFT:
        case AV_CHAN_SURROUND_DIRECT_LEFT:
        case AV_CHAN_TOP_SIDE_LEFT:
        case AV_CHAN_BOTTOM_FRONT_LEFT:
            matrix[std::size_t(i)] = 1.0;
            break;
        case AV_CHAN_FRONT_RIGHT:
        case AV_CHAN_BACK_RIGHT:
        case AV_CHAN_FRONT_RIGHT_OF_CENTER:
        case AV_CHAN_SIDE_RIGHT:
        case AV_CHAN_TOP_FRONT_RIGHT:
        case AV_CHAN_TOP_BACK_RIGHT:
        case AV_CHAN_STEREO_RIGHT:
        case AV_CHAN_WIDE_RIGHT:
        case AV_CHAN_SURROUND_DIRECT_RIGHT:
        case AV_CHAN_TOP_SIDE_RIGHT:
        case AV_CHAN_BOTTOM_FRONT_RIGHT:
            matrix[std::size_t(n + i)] = 1.0;
            break;
        case AV_CHAN_LOW_FREQUENCY:
        case AV_CHAN_LOW_FREQUENCY_2:
            break;
        default:
            matrix[std::size_t(i)] = matrix[std::size_t(n + i)] = M_SQRT1_2;
            break;
        }
    }
    double loudest = 0;
    for (int side = 0; side < 2; ++side) {
        double sum = 0;
        for (int i = 0; i < n; ++i)
            sum += matrix[std::size_t(side * n + i)];
        loudest = std::max(loudest, sum);
    }
    if (loudest > 1.0)
        for (double& gain : matrix)
            gain /= loudest;
    return matrix;
}

} // namespace

// A resampler from `frame`'s format and rate in `layout` to the clip's, into resampler_: its
// initialisation's code. `by_sides`: mixed by the names of the channels (mix_by_sides).
int ClipDecoder::open_resampler(AVChannelLayout& layout, const AVFrame& frame, bool by_sides)
{
    SwrContext* raw = nullptr;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    int rc = swr_alloc_set_opts2(&raw, &stereo, AV_SAMPLE_FMT_S16, Clip::RATE, &layout,
        AVSampleFormat(frame.format), frame.sample_rate, 0, nullptr);
    resampler_.reset(raw);
    if (rc >= 0 && layout.nb_channels == 1) {
        // A mono song goes to both sides at its full level, as the mixer has always played
        // mono songs; the resampler's default would lower it by 3 dB.
        const double to_both_sides[2] = { 1.0, 1.0 }; // [output channel][input channel]
        rc = swr_set_matrix(resampler_.get(), to_both_sides, 1);
    } else if (rc >= 0 && by_sides) {
        rc = swr_set_matrix(resampler_.get(), mix_by_sides(layout).data(), layout.nb_channels);
    }
    return rc >= 0 ? swr_init(resampler_.get()) : rc;
}

std::optional<QString> ClipDecoder::configure_resampler(const AVFrame& frame)
{
    if (resampler_ && frame.sample_rate == in_rate_ && frame.format == in_format_
        && av_channel_layout_compare(&frame.ch_layout, &in_layout_) == 0)
        return std::nullopt;
    // A stream that changes its shape part-way: what the old resampler holds goes first.
    if (resampler_)
        if (auto failure = convert(nullptr, 0))
            return failure;
    if (av_get_bytes_per_sample(AVSampleFormat(frame.format)) <= 0)
        return plain_reason(AVERROR_INVALIDDATA);
    av_channel_layout_uninit(&in_layout_);
    AVChannelLayout layout {};
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&layout, frame.ch_layout.nb_channels);
    else if (av_channel_layout_copy(&layout, &frame.ch_layout) < 0)
        return plain_reason(AVERROR(ENOMEM));

    int rc = open_resampler(layout, frame, false);
    // The resampler mixes only the layouts it knows how to fold onto two sides; others (six
    // channels above the listener, say) are mixed by the names of their channels.
    if (rc < 0 && layout.nb_channels > 2)
        rc = open_resampler(layout, frame, true);
    av_channel_layout_uninit(&layout);
    if (rc < 0) {
        resampler_.reset();
        return plain_reason(rc);
    }
    in_rate_ = frame.sample_rate;
    in_format_ = frame.format;
    av_channel_layout_copy(&in_layout_, &frame.ch_layout);
    return std::nullopt;
}

// Resamples `count` input samples (none: what the resampler still holds) onto the clip, up to
// the length it asks for.
std::optional<QString> ClipDecoder::convert(const std::uint8_t** input, int count)
{
    const int room_needed = swr_get_out_samples(resampler_.get(), count);
    if (room_needed < 0)
        return plain_reason(room_needed);
    std::int64_t capacity = std::int64_t(clip_.samples.size()) / Clip::CHANNELS;
    if (!take_ && used_ + room_needed > capacity && capacity < wanted_) {
        // The song is longer than its container said: twice the room, up to what was asked.
        const std::int64_t grown = std::min(
            std::max(capacity * 2, used_ + room_needed), std::min(wanted_, MAX_CLIP_FRAMES));
        if (grown <= capacity)
            return QStringLiteral("the play time is too long: at most %1 s of a song can be held")
                .arg(MAX_CLIP_FRAMES / Clip::RATE);
        try {
            clip_.samples.resize(std::size_t(grown) * Clip::CHANNELS);
        } catch (const std::bad_alloc&) {
            return plain_reason(AVERROR(ENOMEM));
        }
        capacity = grown;
    }
    // In pieces: a piece the resampler fills whole may have more to give, which it gives
    // without further input. Null input is the flush, and stays null for every piece.
    for (;;) {
        const std::int64_t room = std::min(capacity, wanted_ - handed_) - used_;
        if (room <= 0 && take_ && !full()) {
            if (!hand_on_piece())
                return plain_reason(AVERROR_EXIT);
            continue;
        }
        if (room <= 0)
            return std::nullopt;
        const int piece = int(std::min<std::int64_t>(room, CONVERT_PIECE));
        auto* target
            = reinterpret_cast<std::uint8_t*>(clip_.samples.data() + used_ * Clip::CHANNELS);
        const int made = swr_convert(resampler_.get(), &target, piece, input, count);
        if (made < 0)
            return plain_reason(made);
        used_ += made;
        if (made < piece)
            return std::nullopt;
        count = 0;
    }
}

bool ClipDecoder::hand_on_piece()
{
    const bool go_on = (*take_)(clip_.samples.data(), used_);
    handed_ += used_;
    used_ = 0;
    return go_on;
}

ClipResult decode_clip(const ClipRequest& request, const std::atomic<bool>* cancel)
{
    prepare_ffmpeg();
    const FlushDenormals flush_denormals;
    try {
        ClipDecoder decoder(request, cancel);
        return decoder.run();
    } catch (const std::bad_alloc&) {
        return could_not_play(request.path, plain_reason(AVERROR(ENOMEM)));
    }
}

std::optional<QString> decode_clip_in_pieces(const ClipRequest& request, std::int64_t piece_frames,
    const ClipPieces& take, const std::atomic<bool>* cancel)
{
    prepare_ffmpeg();
    const FlushDenormals flush_denormals;
    try {
        ClipDecoder decoder(request, cancel);
        decoder.hand_on_in_pieces(take, piece_frames);
        ClipResult result = decoder.run();
        if (auto* failure = std::get_if<QString>(&result))
            return *failure;
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return could_not_play(request.path, plain_reason(AVERROR(ENOMEM)));
    }
}

ClipResult decode_sound(const QString& path, double max_seconds)
{
    return decode_clip(ClipRequest { path, 0, max_seconds });
}

QString could_not_play(const QString& path, const QString& reason)
{
    return QStringLiteral("Could not play '%1': %2").arg(QFileInfo(path).fileName(), reason);
}

ClipRequest song_clip_request(const QString& path, long long start_seconds, long long play_seconds,
    double fade_out_seconds, bool level)
{
    constexpr double TAIL_SECONDS = 2.0;
    const double fade = std::isfinite(fade_out_seconds) ? std::max(0.0, fade_out_seconds) : 0.0;
    const double play = double(std::max(0LL, play_seconds));
    return ClipRequest { path, std::max(0LL, start_seconds), play + fade + TAIL_SECONDS, play,
        level };
}

} // namespace tunelot
