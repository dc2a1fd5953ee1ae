#include "playback/true_peak.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tunelot {

namespace {

constexpr int CHANNELS = 2;
constexpr int RATE = 44100;
constexpr double FULL_SCALE = 32768.0;

// libebur128's interpolator below 96 kHz: 49 taps, four points per sample. The point at a
// sample is the sample itself; each of the three between frame m and m + 1 is a sum over
// the samples m - 5 to m + 6.
constexpr int FACTOR = 4;
constexpr int TAPS = 49;
constexpr int SPAN = 12; // samples that shape one point between two samples
constexpr int BEFORE = 5; // of them, before the first of the two

// COEFF[f - 1][t]: the weight of sample m - BEFORE + t for the point f / 4 after frame m.
using Coefficients = std::array<std::array<float, SPAN>, FACTOR - 1>;

Coefficients make_coefficients()
{
    Coefficients c {};
    for (int j = 0; j < TAPS; ++j) {
        const int phase = j % FACTOR;
        if (phase == 0)
            continue; // the sample itself, and zeros
        const double m = double(j) - double(TAPS - 1) / 2.0;
        const double x = m * M_PI / FACTOR;
        const double window = 0.5 * (1.0 - std::cos(2.0 * M_PI * j / (TAPS - 1)));
        // Tap j weighs sample n - j / 4 for the output at n - 6 + phase / 4; with the point
        // placed after frame m = n - 6, that is sample m + 6 - j / 4.
        const int t = BEFORE + 6 - j / FACTOR;
        c[phase - 1][t] = float(std::sin(x) / x * window);
    }
    return c;
}

const Coefficients COEFF = make_coefficients();

// How far the wave between samples can rise above the samples around it: the largest sum of
// the weights' magnitudes over the three points.
float make_overshoot()
{
    float largest = 0.0f;
    for (const auto& phase : COEFF) {
        float sum = 0.0f;
        for (float c : phase)
            sum += std::abs(c);
        largest = std::max(largest, sum);
    }
    return largest;
}

const float OVERSHOOT = make_overshoot();

constexpr std::size_t BLOCK = 1024;

// The largest magnitude of a sample in frames [from, to), both channels, 1.0 being full scale.
float sample_peak(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to)
{
    int largest = 0;
    for (std::size_t i = from * CHANNELS; i < to * CHANNELS; ++i)
        largest = std::max(largest, std::abs(int(samples[i])));
    return float(largest / FULL_SCALE);
}

} // namespace

void TruePeakScanner::frame_peaks(const std::vector<std::int16_t>& samples, std::size_t from,
    std::size_t count, float* out, float below)
{
    const std::size_t frames = samples.size() / CHANNELS;
    // Most of a song lies far under any peak that matters: there the samples say enough.
    const std::size_t around = BEFORE + 1;
    const float near = sample_peak(
        samples, from > around ? from - around : 0, std::min(frames, from + count + around));
    if (near * OVERSHOOT < below) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t m = from + i;
            out[i] = float(std::max(std::abs(int(samples[m * CHANNELS])),
                               std::abs(int(samples[m * CHANNELS + 1])))
                / FULL_SCALE);
        }
        return;
    }
    // The wave between frames `from` - 1 and `from` + count: samples `from` - 1 - BEFORE on.
    const std::size_t points = count + 1;
    const std::size_t width = points + SPAN - 1;
    between_.assign(points, 0.0f);
    for (int c = 0; c < CHANNELS; ++c) {
        std::vector<float>& w = window_[c];
        w.resize(width);
        const auto first = static_cast<std::ptrdiff_t>(from) - 1 - BEFORE;
        for (std::size_t k = 0; k < width; ++k) {
            const std::ptrdiff_t at = first + static_cast<std::ptrdiff_t>(k);
            w[k] = at >= 0 && std::size_t(at) < frames
                ? float(samples[std::size_t(at) * CHANNELS + c] / FULL_SCALE)
                : 0.0f;
        }
        // Weight by weight over the whole block rather than point by point: each point's sum
        // keeps its order, and the loop runs over consecutive points, which vectorises.
        for (const auto& phase : COEFF) {
            sums_.assign(points, 0.0f);
            for (int t = 0; t < SPAN; ++t) {
                const float weight = phase[t];
                const float* from_w = w.data() + t;
                for (std::size_t i = 0; i < points; ++i)
                    sums_[i] += weight * from_w[i];
            }
            for (std::size_t i = 0; i < points; ++i)
                between_[i] = std::max(between_[i], std::abs(sums_[i]));
        }
    }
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
