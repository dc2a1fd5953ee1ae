#include "hooks/song_features.h"

#include "playback/clip.h"

#include <algorithm>
#include <cmath>
#include <memory>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/tx.h>
#include <libswresample/swresample.h>
}

namespace tunelot::hooks {

namespace {

constexpr int BINS = FRAME_SIZE / 2 + 1;
constexpr double BIN_HZ = double(ANALYSIS_RATE) / FRAME_SIZE;
// The pitch classes are read from 100 Hz (below, a bin spans more than a semitone) to 2 kHz
// (above, the overtones of everything blur the chords).
constexpr double CHROMA_LOW_HZ = 100;
constexpr double CHROMA_HIGH_HZ = 2000;
// New sound is looked for up to 4 kHz: the attacks of drums and voices, not the hiss above.
constexpr double ONSET_HIGH_HZ = 4000;
constexpr std::array<double, TIMBRE_BANDS - 1> BAND_EDGES_HZ { 200, 500, 1000, 2000, 3500 };
// The log magnitude of the flux: a full-scale sine's bin is 1, and the compression keeps
// quiet passages' attacks in view beside the loud ones'.
constexpr float LOG_COMPRESSION = 1000.0f;
// The decoder hands the sound on a second at a time.
constexpr std::int64_t PIECE_FRAMES = Clip::RATE;

struct AvFree
{
    void operator()(void* p) const { av_free(p); }
};
template <class T> using AvBuffer = std::unique_ptr<T[], AvFree>;

template <class T> AvBuffer<T> av_buffer(std::size_t count)
{
    return AvBuffer<T>(static_cast<T*>(av_malloc(count * sizeof(T))));
}

int bin_of(double hz)
{
    return std::clamp(int(std::lround(hz / BIN_HZ)), 1, BINS - 1);
}

// Which pitch class each bin feeds, and by how much: fully at a semitone's own frequency,
// not at all halfway to the next.
struct ChromaMap
{
    int first = 0, last = 0;
    std::vector<int> pitch_class;
    std::vector<float> weight;

    ChromaMap()
        : first(bin_of(CHROMA_LOW_HZ))
        , last(bin_of(CHROMA_HIGH_HZ))
    {
        for (int k = first; k <= last; ++k) {
            const double midi = 69.0 + 12.0 * std::log2(k * BIN_HZ / 440.0);
            const double nearest = std::round(midi);
            pitch_class.push_back(int(std::fmod(nearest, 12.0) + 12.0) % 12);
            weight.push_back(float(std::max(0.0, 1.0 - 2.0 * std::abs(midi - nearest))));
        }
    }
};

const ChromaMap& chroma_map()
{
    static const ChromaMap map;
    return map;
}

} // namespace

struct FrameAnalyser::Transform
{
    AVTXContext* context = nullptr;
    av_tx_fn run = nullptr;
    AvBuffer<float> input = av_buffer<float>(FRAME_SIZE);
    AvBuffer<AVComplexFloat> output = av_buffer<AVComplexFloat>(BINS);
    std::array<float, FRAME_SIZE> window {};
    std::array<float, BINS> magnitude {};

    Transform()
    {
        const float scale = 1.0f;
        if (!input || !output
            || av_tx_init(&context, &run, AV_TX_FLOAT_RDFT, 0, FRAME_SIZE, &scale, 0) < 0)
            context = nullptr;
        // A Hann window, scaled so that a full-scale sine gives a magnitude of 1 in its bin.
        for (int i = 0; i < FRAME_SIZE; ++i)
            window[i] = float((1.0 - std::cos(2.0 * M_PI * i / FRAME_SIZE)) / (FRAME_SIZE / 2.0));
    }
    ~Transform() { av_tx_uninit(&context); }
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;
};

FrameAnalyser::FrameAnalyser()
    : transform_(std::make_unique<Transform>())
    , previous_log_(std::size_t(bin_of(ONSET_HIGH_HZ)) + 1, 0.0f)
{
    pending_.reserve(FRAME_SIZE * 4);
}

FrameAnalyser::~FrameAnalyser() = default;

bool FrameAnalyser::ready() const
{
    return transform_->context != nullptr;
}

void FrameAnalyser::add(const float* samples, std::size_t count)
{
    pending_.insert(pending_.end(), samples, samples + count);
    while (pending_.size() - used_ >= std::size_t(FRAME_SIZE)) {
        measure_frame(pending_.data() + used_);
        used_ += FRAME_HOP;
    }
    // What went into frames no longer counts; keeping the rest bounds the buffer.
    if (used_ > 0) {
        pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(used_));
        used_ = 0;
    }
}

void FrameAnalyser::measure_frame(const float* frame)
{
    Transform& tx = *transform_;
    for (int i = 0; i < FRAME_SIZE; ++i)
        tx.input[i] = frame[i] * tx.window[i];
    tx.run(tx.context, tx.output.get(), tx.input.get(), sizeof(AVComplexFloat));
    // The transform leaves the imaginary part of the top bin unwritten: it is zero for real
    // input.
    tx.output[BINS - 1].im = 0.0f;

    double total = 0;
    std::array<double, TIMBRE_BANDS> bands {};
    std::array<int, TIMBRE_BANDS> band_bins {};
    int band = 0;
    for (int k = 1; k < BINS; ++k) {
        const float re = tx.output[k].re, im = tx.output[k].im;
        const float power = re * re + im * im;
        tx.magnitude[k] = std::sqrt(power);
        total += power;
        while (band < TIMBRE_BANDS - 1 && k * BIN_HZ >= BAND_EDGES_HZ[band])
            ++band;
        bands[band] += power;
        ++band_bins[band];
    }
    features_.power.push_back(float(total / (BINS - 1)));

    Timbre timbre {};
    for (int b = 0; b < TIMBRE_BANDS; ++b)
        timbre[b] = float(10.0 * std::log10(1e-12 + bands[b] / std::max(1, band_bins[b])));
    features_.timbre.push_back(timbre);

    const ChromaMap& map = chroma_map();
    Chroma chroma {};
    for (int k = map.first; k <= map.last; ++k)
        chroma[map.pitch_class[k - map.first]] += map.weight[k - map.first] * tx.magnitude[k];
    features_.chroma.push_back(chroma);

    double flux = 0;
    for (std::size_t k = 1; k < previous_log_.size(); ++k) {
        const float now = std::log1p(LOG_COMPRESSION * tx.magnitude[k]);
        flux += std::max(0.0f, now - previous_log_[k]);
        previous_log_[k] = now;
    }
    // The first frame has nothing before it: all of it would count as new.
    features_.onset.push_back(
        features_.power.size() == 1 ? 0.0f : float(flux / previous_log_.size()));
}

SongFeatures FrameAnalyser::finish()
{
    features_.song_seconds
        = std::max(features_.song_seconds, double(features_.frames()) * FRAME_SECONDS);
    return std::move(features_);
}

namespace {

struct ResamplerFree
{
    void operator()(SwrContext* c) const { swr_free(&c); }
};

// The player's stereo at 44.1 kHz, folded to mono at the analysis rate.
std::unique_ptr<SwrContext, ResamplerFree> make_resampler()
{
    SwrContext* raw = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, ANALYSIS_RATE, &stereo,
            AV_SAMPLE_FMT_S16, Clip::RATE, 0, nullptr)
            < 0
        || swr_init(raw) < 0) {
        swr_free(&raw);
        return nullptr;
    }
    return std::unique_ptr<SwrContext, ResamplerFree>(raw);
}

bool resample_into(SwrContext* resampler, const std::int16_t* samples, int frames,
    std::vector<float>& out, FrameAnalyser& analyser)
{
    const int room = swr_get_out_samples(resampler, frames);
    if (room < 0)
        return false;
    out.resize(std::size_t(room) + 16);
    auto* target = reinterpret_cast<std::uint8_t*>(out.data());
    const auto* source = reinterpret_cast<const std::uint8_t*>(samples);
    const int made
        = swr_convert(resampler, &target, int(out.size()), samples ? &source : nullptr, frames);
    if (made < 0)
        return false;
    analyser.add(out.data(), std::size_t(made));
    return true;
}

} // namespace

std::variant<SongFeatures, QString> measure_song(
    const QString& path, const std::atomic<bool>* cancel)
{
    const auto cancelled = [&] { return cancel && cancel->load(std::memory_order_relaxed); };
    FrameAnalyser analyser;
    auto resampler = make_resampler();
    if (!analyser.ready() || !resampler)
        return could_not_play(path, QStringLiteral("there is not enough memory to decode it"));
    constexpr std::int64_t LIMIT = std::int64_t(MAX_ANALYSED_SECONDS) * Clip::RATE;
    std::int64_t heard = 0;
    bool cut_short = false;
    std::vector<float> mono;
    const ClipPieces take = [&](const std::int16_t* samples, std::int64_t frames) {
        if (cancelled())
            return false;
        if (heard + frames > LIMIT) {
            cut_short = true;
            frames = LIMIT - heard;
        }
        heard += frames;
        return frames > 0 && resample_into(resampler.get(), samples, int(frames), mono, analyser);
    };
    // A little more than the bound is asked for, to tell a song that goes on past it.
    const ClipRequest request { path, 0, MAX_ANALYSED_SECONDS + 1.0 };
    auto failure = decode_clip_in_pieces(request, PIECE_FRAMES, take, cancel);
    if (failure && !(cut_short && !cancelled()))
        return *failure;
    if (cancelled())
        return could_not_play(path, QStringLiteral("its decoding was cancelled"));
    resample_into(resampler.get(), nullptr, 0, mono, analyser);
    SongFeatures features = analyser.finish();
    features.song_seconds = double(heard) / Clip::RATE;
    features.cut_short = cut_short;
    return features;
}

SongFeatures measure_samples(const std::vector<float>& mono)
{
    FrameAnalyser analyser;
    analyser.add(mono.data(), mono.size());
    SongFeatures features = analyser.finish();
    features.song_seconds = double(mono.size()) / ANALYSIS_RATE;
    return features;
}

} // namespace tunelot::hooks
