#include "playback/true_peak.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace tunelot {

namespace {

constexpr int CHANNELS = 2;
constexpr int RATE = 44100;
constexpr double FULL_SCALE = 32768.0;
// Points per sample: the sample itself and three between it and the next.
constexpr int FACTOR = 4;
constexpr std::size_t BLOCK = 1024;

// libebur128's interpolator below 96 kHz: 49 taps, each of the three points between frame m
// and m + 1 a sum over the samples m - 5 to m + 6.
constexpr int EBU_TAPS = 49;
constexpr int EBU_SPAN = 12;
constexpr int EBU_BEFORE = 5;

// The finer one, in two halvings. The point halfway between two samples comes from the 64
// samples around it, a sinc under a Kaiser window; the points a quarter of a sample on come
// from the 8 points (samples and halfway points) around them, where a short filter does as
// well as a long one, the sound now being far under half the doubled rate. Against a meter
// with 16 points per sample and 96 samples to a point, it reads music with a tone at 19 kHz
// within 0.02 dB, and white noise within 0.2 dB (most of that the other meter's own longer
// reach); a parabola through the points finds the crests between them.
constexpr int HALF_REACH = 32; // samples on each side of a halfway point
constexpr double HALF_KAISER_BETA = 8.0;
constexpr int QUARTER_REACH = 4; // points on each side of a quarter point
constexpr double QUARTER_KAISER_BETA = 6.0;
// Halfway points worked out on each side of a block beyond its own, for the quarter points
// at its edges.
constexpr std::size_t HALF_PAD = 2;

// A parabola through three neighbouring magnitudes, the middle one the largest, rises above
// it by at most an eighth of it (through 0, 1 and 1 it peaks at 1.125).
constexpr float CREST_RISE = 1.125f;

double bessel_i0(double x)
{
    double sum = 1, term = 1;
    for (int k = 1; term > 1e-12 * sum; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// The weights of the `2 * reach` points around a point halfway between two of them, a sinc
// under a Kaiser window, summing to one so that a steady level comes out as itself.
std::vector<float> halfway_weights(int reach, double beta)
{
    std::vector<double> w;
    double sum = 0;
    for (int t = 0; t < 2 * reach; ++t) {
        const double d = 0.5 - double(t - (reach - 1)); // from point m - reach + 1 + t
        const double r = d / reach;
        const double window
            = bessel_i0(beta * std::sqrt(std::max(0.0, 1 - r * r))) / bessel_i0(beta);
        w.push_back(std::sin(M_PI * d) / (M_PI * d) * window);
        sum += w.back();
    }
    std::vector<float> out;
    for (double v : w)
        out.push_back(float(v / sum));
    return out;
}

float magnitude_sum(const std::vector<float>& weights)
{
    float sum = 0.0f;
    for (float w : weights)
        sum += std::abs(w);
    return sum;
}

} // namespace

struct TruePeakScanner::Interpolation
{
    bool halving = false; // the finer meter's two halvings, else the EBU meter's three phases
    int before = 0; // of the samples that shape a point between frames m and m + 1, those before m
    int span = 0; // how many samples shape a point
    // EBU: weights[f - 1][t], the weight of sample m - before + t for the point f / 4 after
    // frame m. Halving: weights[0] for the halfway point, weights[1] for a quarter point from
    // the points around it.
    std::array<std::vector<float>, FACTOR - 1> weights;
    // How far the wave between samples can rise above the samples around it.
    float overshoot = 0;

    static Interpolation ebu()
    {
        Interpolation in;
        in.before = EBU_BEFORE;
        in.span = EBU_SPAN;
        for (auto& phase : in.weights)
            phase.assign(EBU_SPAN, 0.0f);
        for (int j = 0; j < EBU_TAPS; ++j) {
            const int phase = j % FACTOR;
            if (phase == 0)
                continue; // the sample itself, and zeros
            const double m = double(j) - double(EBU_TAPS - 1) / 2.0;
            const double x = m * M_PI / FACTOR;
            const double window = 0.5 * (1.0 - std::cos(2.0 * M_PI * j / (EBU_TAPS - 1)));
            // Tap j weighs sample n - j / 4 for the output at n - 6 + phase / 4; with the point
            // placed after frame m = n - 6, that is sample m + 6 - j / 4.
            const int t = EBU_BEFORE + 6 - j / FACTOR;
            in.weights[phase - 1][t] = float(std::sin(x) / x * window);
        }
        for (const auto& phase : in.weights)
            in.overshoot = std::max(in.overshoot, magnitude_sum(phase));
        return in;
    }

    static Interpolation fine()
    {
        Interpolation in;
        in.halving = true;
        in.before = HALF_REACH - 1;
        in.span = 2 * HALF_REACH;
        in.weights[0] = halfway_weights(HALF_REACH, HALF_KAISER_BETA);
        in.weights[1] = halfway_weights(QUARTER_REACH, QUARTER_KAISER_BETA);
        // A quarter point, as a sum over the samples themselves: the quarter weights spread
        // over the samples and, through the halfway weights, over the samples around those.
        std::vector<float> quarter(std::size_t(in.span + QUARTER_REACH) + 1, 0.0f);
        const int offset = in.before + QUARTER_REACH; // where sample m lands in `quarter`
        for (int t = 0; t < 2 * QUARTER_REACH; ++t) {
            // Point t of the quarter sum: doubled position 2m - (QUARTER_REACH - 1) + t.
            const int doubled = t - (QUARTER_REACH - 1);
            const float w = in.weights[1][std::size_t(t)];
            const int sample = doubled >= 0 ? doubled / 2 : -((1 - doubled) / 2);
            if (doubled % 2 == 0) {
                quarter[std::size_t(offset + sample)] += w;
                continue;
            }
            // A halfway point after sample `sample`: samples sample - before on.
            for (int u = 0; u < in.span; ++u)
                quarter[std::size_t(offset + sample - in.before + u)]
                    += w * in.weights[0][std::size_t(u)];
        }
        // The parabola through the points may rise above them by CREST_RISE.
        in.overshoot = std::max(magnitude_sum(in.weights[0]), magnitude_sum(quarter)) * CREST_RISE;
        return in;
    }
};

namespace {

const TruePeakScanner::Interpolation EBU = TruePeakScanner::Interpolation::ebu();
const TruePeakScanner::Interpolation FINE = TruePeakScanner::Interpolation::fine();

// The largest magnitude of a sample in frames [from, to), both channels, 1.0 being full scale.
float sample_peak(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to)
{
    int largest = 0;
    for (std::size_t i = from * CHANNELS; i < to * CHANNELS; ++i)
        largest = std::max(largest, std::abs(int(samples[i])));
    return float(largest / FULL_SCALE);
}

// The crest of the parabola through three neighbouring points whose middle one is the
// largest: how far above it the wave rises between the points.
// Each point of `grid` (but the first and the last) with the crest of the parabola through it
// and its two neighbours where it is the largest of the three, into `out`: the parabola rises
// above the middle point by (a - c)^2 / (8 (2b - a - c)). Written without a branch or a
// floating-point comparison, so that the loop vectorises: the points are magnitudes, whose
// bit patterns order as their values do, and the rise is masked where it does not apply.
void add_crests(const float* __restrict grid, std::size_t size, float* __restrict out)
{
    for (std::size_t k = 1; k + 1 < size; ++k) {
        const float a = grid[k - 1], b = grid[k], c = grid[k + 1];
        const float rise = (a - c) * (a - c) / (8 * std::fabs(2 * b - a - c) + 1e-30f);
        const auto ia = std::bit_cast<std::int32_t>(a);
        const auto ib = std::bit_cast<std::int32_t>(b);
        const auto ic = std::bit_cast<std::int32_t>(c);
        const std::int32_t top = -std::int32_t((ib >= ia) & (ib >= ic));
        out[k] = b + std::bit_cast<float>(std::bit_cast<std::int32_t>(rise) & top);
    }
}

// Filters `input` with `weights`: out[j] is the sum over t of weights[t] * input[j + t], for j
// from 0 to `count`. Eight sums at a time, held in two vector registers while the weights go
// by, so that each value read serves four sums (GCC's and Clang's vector types).
void filter(const std::vector<float>& weights, const float* __restrict input, std::size_t count,
    float* __restrict out)
{
    using Vector = float __attribute__((vector_size(16)));
    const auto load = [](const float* from) {
        Vector v;
        std::memcpy(&v, from, sizeof v);
        return v;
    };
    const std::size_t span = weights.size();
    std::size_t j = 0;
    for (; j + 8 <= count; j += 8) {
        Vector low {}, high {};
        for (std::size_t t = 0; t < span; ++t) {
            const float w = weights[t];
            const Vector each { w, w, w, w };
            low += each * load(input + j + t);
            high += each * load(input + j + t + 4);
        }
        std::memcpy(out + j, &low, sizeof low);
        std::memcpy(out + j + 4, &high, sizeof high);
    }
    for (; j < count; ++j) {
        float sum = 0.0f;
        for (std::size_t t = 0; t < span; ++t)
            sum += weights[t] * input[j + t];
        out[j] = sum;
    }
}

} // namespace

TruePeakScanner::TruePeakScanner(PeakMeter meter)
    : interpolation_(meter == PeakMeter::Ebu ? EBU : FINE)
{ }

// The wave's magnitude at four points per stretch between two frames, for `stretches`
// stretches from frame `first_frame`, into grid_ (its last point the sample after them).
// `window_` holds the samples from `first_frame` - before - HALF_PAD on.
void TruePeakScanner::fill_grid(std::size_t stretches)
{
    const Interpolation& in = interpolation_;
    grid_.resize(stretches * FACTOR + 1);
    const float* at_frames = window_.data() + in.before + HALF_PAD;
    if (!in.halving) {
        const float* first = window_.data() + HALF_PAD;
        sums_.resize(3 * stretches);
        for (std::size_t f = 0; f < 3; ++f)
            filter(in.weights[f], first, stretches, sums_.data() + f * stretches);
        for (std::size_t j = 0; j < stretches; ++j) {
            grid_[j * FACTOR] = std::abs(at_frames[j]);
            for (std::size_t f = 1; f < FACTOR; ++f)
                grid_[j * FACTOR + f] = std::abs(sums_[(f - 1) * stretches + j]);
        }
        grid_[stretches * FACTOR] = std::abs(at_frames[stretches]);
        return;
    }
    // First the halfway points, HALF_PAD more on each side; then the doubled sequence of
    // samples and halfway points; then the quarter points between each two of those.
    const std::size_t halves = stretches + 2 * HALF_PAD;
    sums_.resize(halves);
    filter(in.weights[0], window_.data(), halves, sums_.data());
    doubled_.resize(2 * halves + 1);
    const float* frames_from_pad = window_.data() + in.before;
    for (std::size_t k = 0; k < halves; ++k) {
        doubled_[2 * k] = frames_from_pad[k];
        doubled_[2 * k + 1] = sums_[k];
    }
    doubled_[2 * halves] = frames_from_pad[halves];
    // Quarter point i lies between doubled_ i + 2 * HALF_PAD and the one after it: it sums
    // from QUARTER_REACH - 1 before the first.
    const std::size_t quarters = 2 * stretches;
    quarters_.resize(quarters);
    filter(in.weights[1], doubled_.data() + 2 * HALF_PAD - (QUARTER_REACH - 1), quarters,
        quarters_.data());
    const float* doubled = doubled_.data() + 2 * HALF_PAD;
    for (std::size_t j = 0; j < stretches; ++j) {
        grid_[j * FACTOR] = std::abs(doubled[2 * j]);
        grid_[j * FACTOR + 1] = std::abs(quarters_[2 * j]);
        grid_[j * FACTOR + 2] = std::abs(doubled[2 * j + 1]);
        grid_[j * FACTOR + 3] = std::abs(quarters_[2 * j + 1]);
    }
    grid_[stretches * FACTOR] = std::abs(doubled[2 * stretches]);
}

// The peak of the wave over each stretch between two frames, from frame `from` - 1 to
// `from` + count, into between_; both channels.
void TruePeakScanner::interpolate(
    const std::vector<std::int16_t>& samples, std::size_t from, std::size_t count)
{
    const Interpolation& in = interpolation_;
    const std::size_t frames = samples.size() / CHANNELS;
    // Stretches from frame `from` - 2 to `from` + count + 1, one more on each side than asked:
    // a crest near a frame's sample is found from the points on both sides of it.
    const std::size_t stretches = count + 3;
    const std::size_t width = stretches + 2 * HALF_PAD + std::size_t(in.span);
    const auto first
        = static_cast<std::ptrdiff_t>(from) - 2 - in.before - static_cast<std::ptrdiff_t>(HALF_PAD);
    between_.assign(count + 1, 0.0f);
    for (int c = 0; c < CHANNELS; ++c) {
        window_.resize(width);
        for (std::size_t k = 0; k < width; ++k) {
            const std::ptrdiff_t at = first + static_cast<std::ptrdiff_t>(k);
            window_[k] = at >= 0 && std::size_t(at) < frames
                ? float(samples[std::size_t(at) * CHANNELS + std::size_t(c)] / FULL_SCALE)
                : 0.0f;
        }
        fill_grid(stretches);
        // Each point with the crest around it, where there is one.
        crests_.assign(grid_.size(), 0.0f);
        if (in.halving)
            add_crests(grid_.data(), grid_.size(), crests_.data());
        else
            std::copy(grid_.begin(), grid_.end(), crests_.begin());
        // Stretch i of between_ is stretch i + 1 of the grid.
        for (std::size_t i = 0; i <= count; ++i) {
            const float* points = crests_.data() + (i + 1) * FACTOR;
            between_[i]
                = std::max({ between_[i], points[0], points[1], points[2], points[3], points[4] });
        }
    }
}

void TruePeakScanner::frame_peaks(const std::vector<std::int16_t>& samples, std::size_t from,
    std::size_t count, float* out, float below)
{
    const Interpolation& in = interpolation_;
    const std::size_t frames = samples.size() / CHANNELS;
    // Most of a song lies far under any peak that matters: there the samples say enough.
    const auto around = std::size_t(in.span + 8);
    const float near = sample_peak(
        samples, from > around ? from - around : 0, std::min(frames, from + count + around));
    if (near * in.overshoot < below) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t m = from + i;
            out[i] = float(std::max(std::abs(int(samples[m * CHANNELS])),
                               std::abs(int(samples[m * CHANNELS + 1])))
                / FULL_SCALE);
        }
        return;
    }
    interpolate(samples, from, count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t m = from + i;
        const float left = std::abs(float(samples[m * CHANNELS] / FULL_SCALE));
        const float right = std::abs(float(samples[m * CHANNELS + 1] / FULL_SCALE));
        out[i] = std::max({ left, right, between_[i], between_[i + 1] });
    }
}

double TruePeakScanner::scan(
    const std::vector<std::int16_t>& samples, std::size_t from, std::size_t count)
{
    float peak = 0.0f;
    for (std::size_t at = from; at < from + count; at += BLOCK) {
        const std::size_t n = std::min(BLOCK, from + count - at);
        peaks_.resize(n);
        frame_peaks(samples, at, n, peaks_.data(), peak);
        peak = std::max(peak, *std::max_element(peaks_.begin(), peaks_.end()));
    }
    return peak;
}

void scale_samples(std::vector<std::int16_t>& samples, double gain)
{
    const auto g = float(gain);
    for (std::int16_t& s : samples)
        s = std::int16_t(std::clamp(std::lrintf(float(s) * g), -32768L, 32767L));
}

namespace {

// The limiter's gain, frame by frame, trailing the frames it has seen by its look-ahead. Each
// frame's need (the gain that keeps it under the ceiling) goes in; the gain for the frame
// `LOOKAHEAD` - 1 frames back comes out, never above that frame's own need.
class LimiterGain
{
public:
    static constexpr std::size_t LOOKAHEAD = RATE / 200; // 5 ms
    static constexpr double RELEASE_SECONDS = 0.1;

    LimiterGain()
        : release_(1.0 - std::exp(-1.0 / (RELEASE_SECONDS * RATE)))
    {
        held_.fill(1.0f);
    }

    // Takes the need of the next frame; the gain of the frame LOOKAHEAD - 1 before it.
    float push(float need)
    {
        const std::size_t i = pushed_++;
        needs_[i % RING] = need;
        // The smallest need of the coming LOOKAHEAD frames, from a queue of candidates.
        while (count_ > 0 && needs_[queue_[(head_ + count_ - 1) % RING] % RING] >= need)
            --count_;
        queue_[(head_ + count_++) % RING] = i;
        const std::size_t frame = i + 1 - std::min(i + 1, LOOKAHEAD); // frame - LOOKAHEAD + 1
        while (queue_[head_] < frame) {
            head_ = (head_ + 1) % RING;
            --count_;
        }
        const float ahead = needs_[queue_[head_] % RING];
        // Down at once to what is coming, back up slowly.
        hold_ = std::min(ahead, hold_ + (1.0f - hold_) * float(release_));
        // Averaged over the look-ahead, the drop becomes a glide that still reaches the peak in
        // time: every value averaged is at most the need of the frame that comes out.
        sum_ += double(hold_) - double(held_[i % LOOKAHEAD]);
        held_[i % LOOKAHEAD] = hold_;
        if (i + 1 < LOOKAHEAD)
            return 1.0f; // a frame before the clip
        return std::min(float(sum_ / double(LOOKAHEAD)), needs_[(i + 1 - LOOKAHEAD) % RING]);
    }

private:
    static constexpr std::size_t RING = 512; // above LOOKAHEAD, a power of two
    double release_;
    std::array<float, RING> needs_ {};
    std::array<std::size_t, RING> queue_ {};
    std::size_t head_ = 0, count_ = 0, pushed_ = 0;
    std::array<float, LOOKAHEAD> held_ {};
    double sum_ = double(LOOKAHEAD);
    float hold_ = 1.0f;
};

} // namespace

bool limit_samples(std::vector<std::int16_t>& samples, double gain, double ceiling)
{
    const std::size_t frames = samples.size() / CHANNELS;
    const std::size_t lookahead = LimiterGain::LOOKAHEAD;
    LimiterGain limiter;
    TruePeakScanner scanner;
    std::vector<float> peaks(BLOCK);
    bool limited = false;
    // The limiter starts a look-ahead before the clip, in silence, so its first frames come
    // out already lowered for a peak at the very beginning.
    for (std::size_t i = 0; i + 1 < lookahead; ++i)
        limiter.push(1.0f);
    const auto g = float(gain);
    const auto top = float(ceiling);
    // Frame `next` is the next one to be written; the frames after it are read (for their
    // peaks, with the wave up to six frames on) before it is.
    std::size_t next = 0;
    const auto write_next = [&](float level) {
        const float f = g * level;
        for (int c = 0; c < CHANNELS; ++c) {
            std::int16_t& s = samples[next * CHANNELS + c];
            s = std::int16_t(std::clamp(std::lrintf(float(s) * f), -32768L, 32767L));
        }
        ++next;
    };
    for (std::size_t at = 0; at < frames; at += BLOCK) {
        const std::size_t n = std::min(BLOCK, frames - at);
        // Where even the wave stays under the ceiling once scaled, nothing is needed.
        scanner.frame_peaks(samples, at, n, peaks.data(), top / g);
        for (std::size_t i = 0; i < n; ++i) {
            const float loud = g * peaks[i];
            const float need = loud > top ? top / loud : 1.0f;
            limited = limited || need < 1.0f;
            const float level = limiter.push(need);
            if (at + i + 1 >= lookahead)
                write_next(level);
        }
    }
    while (next < frames)
        write_next(limiter.push(1.0f));
    return limited;
}

} // namespace tunelot
