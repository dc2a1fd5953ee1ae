// A second true-peak meter for the tests, finer than the levelling's own and built apart from
// it: 16 points per sample, each from the 96 samples around it weighted by a Kaiser-windowed
// sinc (weights worked out in double precision, sums in single). Its passband is flat to about 21
// kHz, where the EBU meter's short filter (libebur128's, 4 points per sample) reads bright music up
// to half a decibel low.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tunelot::testing {

class ReferencePeakMeter
{
public:
    static constexpr int FACTOR = 16;
    static constexpr int HALF = 48; // samples on each side of a point

    ReferencePeakMeter()
    {
        const double beta = 9.0;
        for (int p = 1; p < FACTOR; ++p) {
            const double tau = double(p) / FACTOR;
            for (int k = -HALF + 1; k <= HALF; ++k) {
                const double d = tau - k;
                const double r = d / HALF;
                const double window = std::abs(r) < 1
                    ? bessel_i0(beta * std::sqrt(1 - r * r)) / bessel_i0(beta)
                    : 0.0;
                weights_[p - 1][std::size_t(k + HALF - 1)]
                    = float(std::sin(M_PI * d) / (M_PI * d) * window);
            }
        }
    }

    // The largest magnitude of interleaved stereo 16-bit samples and of the wave between them,
    // in dB of full scale (dBTP). Before the samples there is silence; after them, when
    // `cut_short` says so, the sound goes on unknown (a recording stopped mid-song), and the
    // wave is read only as far as the samples tell it.
    double peak_db(const std::vector<std::int16_t>& samples, bool cut_short = false) const
    {
        const std::size_t all = samples.size() / 2;
        const std::size_t frames = cut_short ? all - std::min<std::size_t>(all, HALF) : all;
        double peak = 1e-12;
        std::vector<float> x(all + 2 * HALF, 0.0f), sums;
        for (int c = 0; c < 2; ++c) {
            for (std::size_t m = 0; m < all; ++m) {
                x[m + HALF] = float(samples[m * 2 + std::size_t(c)] / 32768.0);
                if (m < frames)
                    peak = std::max(peak, double(std::abs(x[m + HALF])));
            }
            // Point p / 16 after frame m: samples m - HALF + 1 to m + HALF. Weight by weight
            // over all the points of a phase, which the compiler vectorises.
            const std::size_t points = frames > 0 ? frames - 1 : 0;
            for (const auto& phase : weights_) {
                sums.assign(points, 0.0f);
                for (std::size_t t = 0; t < phase.size(); ++t) {
                    const float w = phase[t];
                    const float* around = x.data() + 1 + t;
                    for (std::size_t m = 0; m < points; ++m)
                        sums[m] += w * around[m];
                }
                for (float v : sums)
                    peak = std::max(peak, double(std::abs(v)));
            }
        }
        return 20 * std::log10(peak);
    }

private:
    static double bessel_i0(double x)
    {
        double sum = 1, term = 1;
        for (int k = 1; term > 1e-15 * sum; ++k) {
            term *= (x / (2 * k)) * (x / (2 * k));
            sum += term;
        }
        return sum;
    }

    std::array<std::array<float, 2 * HALF>, FACTOR - 1> weights_ {};
};

} // namespace tunelot::testing
