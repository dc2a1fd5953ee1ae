#include "hooks/beats.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tunelot::hooks {

namespace {

// The tempo most songs are near; the estimate leans towards it by an octave's width.
constexpr double USUAL_BEAT = 0.5;
// How strongly the tracker keeps to the tempo (the weight of a beat off by a factor e).
constexpr double TIGHTNESS = 100.0;

// The envelope with its slow swell taken out (a moving mean over a second), above zero only
// where it rises over that, in units of its own spread.
std::vector<double> normalised(const std::vector<float>& onset, double frame_seconds)
{
    const int n = int(onset.size());
    const int half = std::max(1, int(std::lround(0.5 / frame_seconds)));
    std::vector<double> sums(std::size_t(n) + 1, 0.0);
    for (int i = 0; i < n; ++i)
        sums[i + 1] = sums[i] + onset[i];
    std::vector<double> out(std::size_t(n), 0.0);
    for (int i = 0; i < n; ++i) {
        const int a = std::max(0, i - half), b = std::min(n, i + half + 1);
        out[i] = std::max(0.0, onset[i] - (sums[b] - sums[a]) / (b - a));
    }
    double square = 0;
    for (double v : out)
        square += v * v;
    const double spread = n > 0 ? std::sqrt(square / n) : 0.0;
    if (spread > 1e-12)
        for (double& v : out)
            v /= spread;
    return out;
}

double autocorrelation(const std::vector<double>& e, int lag)
{
    double sum = 0;
    for (std::size_t i = std::size_t(lag); i < e.size(); ++i)
        sum += e[i] * e[i - std::size_t(lag)];
    return sum / double(e.size());
}

} // namespace

double estimate_beat_frames(const std::vector<float>& onset, double frame_seconds)
{
    const std::vector<double> e = normalised(onset, frame_seconds);
    const double usual = USUAL_BEAT / frame_seconds;
    // Lags from 200 down to 50 beats a minute, weighed by how near the usual tempo they are.
    const int low = std::max(2, int(std::floor(0.3 / frame_seconds)));
    const int high = int(std::ceil(1.2 / frame_seconds));
    if (int(e.size()) < 2 * high)
        return usual;
    std::vector<double> weighed(std::size_t(high) + 2, 0.0);
    int best = -1;
    for (int lag = low; lag <= high + 1; ++lag) {
        const double octaves = std::log2(lag / usual);
        weighed[lag] = autocorrelation(e, lag) * std::exp(-0.5 * octaves * octaves);
        if (lag <= high && (best < 0 || weighed[lag] > weighed[best]))
            best = lag;
    }
    if (best < 0 || weighed[best] <= 1e-9)
        return usual;
    // Between whole frames: the top of the parabola through the peak and its neighbours.
    double frames = best;
    if (best > low) {
        const double a = weighed[best - 1], b = weighed[best], c = weighed[best + 1];
        const double bend = a - 2 * b + c;
        if (bend < 0)
            frames += std::clamp(0.5 * (a - c) / bend, -0.5, 0.5);
    }
    while (frames * frame_seconds < SHORTEST_BEAT)
        frames *= 2;
    while (frames * frame_seconds > LONGEST_BEAT)
        frames /= 2;
    return frames;
}

std::vector<int> track_beats(const std::vector<float>& onset, double frame_seconds)
{
    const int n = int(onset.size());
    const double period = estimate_beat_frames(onset, frame_seconds);
    if (n == 0)
        return {};
    const std::vector<double> e = normalised(onset, frame_seconds);
    // score[t]: the best sum of onsets over a chain of beats ending at t, each step's length
    // charged for how far it strays from the period.
    std::vector<double> score(std::size_t(n), 0.0);
    std::vector<int> before(std::size_t(n), -1);
    const int nearest = std::max(1, int(std::floor(period / 2)));
    const int farthest = std::max(nearest, int(std::ceil(period * 2)));
    std::vector<double> charge(std::size_t(farthest) + 1, 0.0);
    for (int d = nearest; d <= farthest; ++d) {
        const double stray = std::log(d / period);
        charge[d] = TIGHTNESS * stray * stray;
    }
    for (int t = 0; t < n; ++t) {
        double best = 0;
        int from = -1;
        for (int p = std::max(0, t - farthest); p <= t - nearest; ++p) {
            const double value = score[p] - charge[t - p];
            if (from < 0 || value > best) {
                best = value;
                from = p;
            }
        }
        score[t] = e[t] + (from >= 0 ? best : 0.0);
        before[t] = from;
    }
    // The chain ends at the best score of the last beat's length.
    int last = n - 1;
    for (int t = std::max(0, n - int(std::ceil(period))); t < n; ++t)
        if (score[t] > score[last])
            last = t;
    std::vector<int> beats;
    for (int t = last; t >= 0; t = before[t])
        beats.push_back(t);
    std::reverse(beats.begin(), beats.end());
    // Where the chain breaks off (silence, a song too short), it goes on at the period.
    while (!beats.empty() && beats.front() >= period) {
        const int earlier = beats.front() - int(std::lround(period));
        beats.insert(beats.begin(), std::max(0, earlier));
        if (earlier <= 0)
            break;
    }
    while (!beats.empty() && n - 1 - beats.back() >= period)
        beats.push_back(beats.back() + int(std::lround(period)));
    if (beats.empty())
        beats.push_back(0);
    return beats;
}

} // namespace tunelot::hooks
