// The sample-level steps of levelling a clip: finding its true peaks (the wave between the
// samples, not just the samples) and scaling it, plainly or through a look-ahead limiter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tunelot {

// Finds the peaks of interleaved stereo samples at 44.1 kHz as the EBU meter of libebur128
// does: its own interpolation filter (49 taps, Hann-windowed sinc) puts three points between
// every two samples. Holds only its scratch space; one per thread.
class TruePeakScanner
{
public:
    // For each frame m of [from, from + count): the largest magnitude of its two samples and of
    // the wave from the frame before it to the frame after it, 1.0 being full scale. Samples
    // outside the clip count as silence. A peak that cannot reach `below` may be given as any
    // value under it: the wave between samples is worked out only where it matters.
    void frame_peaks(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t count,
        float* out, float below = 0.0f);
    // The largest of those over [from, from + count).
    double scan(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t count);

private:
    std::vector<float> window_[2];
    std::vector<float> between_; // the wave's peak from frame m to m + 1, for m from `from` - 1
    std::vector<float> sums_;
    std::vector<float> peaks_;
};

// Multiplies every sample by `gain`, rounded to the nearest whole sample and held inside the
// 16-bit range.
void scale_samples(std::vector<std::int16_t>& samples, double gain);

// Multiplies the samples by `gain` and, wherever that would take the wave above `ceiling` (1.0
// being full scale), lowers the gain just enough: each peak is seen 5 ms ahead and the gain
// glides down to it over those 5 ms, then recovers with a 100 ms time constant. True when some
// peak was lowered.
bool limit_samples(std::vector<std::int16_t>& samples, double gain, double ceiling);

} // namespace tunelot
