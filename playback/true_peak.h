// The sample-level steps of levelling a clip: finding its true peaks (the wave between the
// samples, not just the samples) and scaling it, plainly or through a look-ahead limiter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tunelot {

// How the wave between two samples is worked out.
enum class PeakMeter
{
    // As the EBU meter of libebur128 does: its own interpolation filter (49 taps, Hann-windowed
    // sinc) puts three points between every two samples, each from the 12 samples around it.
    // Its short filter reads bright music (cymbals, a tone near 19 kHz) up to a decibel and
    // more under what a finer meter reads.
    Ebu,
    // The levelling's own: the point halfway between two samples from the 64 samples around
    // it (a Kaiser-windowed sinc, flat to about 20 kHz), the points a quarter of a sample on
    // from the samples and halfway points around them, and the crest between points found by
    // a parabola through the three points around it. Reads within a few hundredths of a
    // decibel of a meter with 16 points per sample on music and tones, a little more on noise.
    Fine,
};

// Finds the peaks of interleaved stereo samples at 44.1 kHz. Holds only its scratch space; one
// per thread.
class TruePeakScanner
{
public:
    explicit TruePeakScanner(PeakMeter meter = PeakMeter::Fine);

    // For each frame m of [from, from + count): the largest magnitude of its two samples and of
    // the wave from the frame before it to the frame after it, 1.0 being full scale. Samples
    // outside the clip count as silence. A peak that cannot reach `below` may be given as any
    // value under it: the wave between samples is worked out only where it matters.
    void frame_peaks(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t count,
        float* out, float below = 0.0f);
    // The largest of those over [from, from + count).
    double scan(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t count);

    struct Interpolation;

private:
    void interpolate(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t count);
    void fill_grid(std::size_t stretches);

    const Interpolation& interpolation_;
    std::vector<float> window_; // one channel's samples around a block
    std::vector<float> sums_;
    std::vector<float> doubled_; // samples and the halfway points between them
    std::vector<float> quarters_;
    // The wave's magnitude at four points to a frame, from the frame two before the block (the
    // frame's own sample first); then the peak of the wave from frame m to m + 1, for m from
    // the frame before the block.
    std::vector<float> grid_;
    std::vector<float> crests_; // the grid with the crest around each point
    std::vector<float> between_;
    std::vector<float> peaks_;
};

// Multiplies every sample by `gain`, rounded to the nearest whole sample and held inside the
// 16-bit range.
void scale_samples(std::vector<std::int16_t>& samples, double gain);

// Multiplies the samples by `gain` and, wherever that would take the wave above `ceiling` (1.0
// being full scale, as the levelling's finer meter reads it), lowers the gain just enough: each
// peak is seen 5 ms ahead and the gain glides down to it over those 5 ms, then recovers with a
// 100 ms time constant. True when some peak was lowered.
bool limit_samples(std::vector<std::int16_t>& samples, double gain, double ceiling);

} // namespace tunelot
