// Stereo test signals of a known loudness, made in the test, and the reference meter
// (libebur128 itself, loudness and true peak) that judges what comes out.
#pragma once

#include <QFile>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ebur128.h>
#include <random>
#include <vector>

namespace tunelot::testing {

constexpr int SIGNAL_RATE = 44100;

enum class Signal
{
    Noise, // white noise: peaks about 12 dB above its level
    Music, // a chord on the beat with a kick and hi-hats: sharp, high peaks
    Dense, // saturated noise, as a loud modern master: its peaks sit close to its level
    Spiky, // a soft chord with a sharp click on every beat: peaks 20 dB above its level
};

struct Meter
{
    double lufs = -HUGE_VAL;
    double true_peak_db = -HUGE_VAL;
    double sample_peak = 0; // the largest magnitude of a sample, in sample units
};

template <class T> Meter meter_of(const std::vector<T>& interleaved, double scale)
{
    Meter m;
    ebur128_state* st = ebur128_init(2, SIGNAL_RATE, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    if (!st)
        return m;
    std::vector<double> frames(interleaved.size());
    for (std::size_t i = 0; i < interleaved.size(); ++i) {
        frames[i] = double(interleaved[i]) / scale;
        m.sample_peak = std::max(m.sample_peak, std::abs(double(interleaved[i])));
    }
    ebur128_add_frames_double(st, frames.data(), frames.size() / 2);
    ebur128_loudness_global(st, &m.lufs);
    double left = 0, right = 0;
    ebur128_true_peak(st, 0, &left);
    ebur128_true_peak(st, 1, &right);
    m.true_peak_db = 20 * std::log10(std::max({ left, right, 1e-12 }));
    ebur128_destroy(&st);
    return m;
}

// The reference meter on 16-bit samples.
inline Meter measure(const std::vector<std::int16_t>& samples)
{
    return meter_of(samples, 32768.0);
}

// `seconds` of the signal, in 16-bit stereo, at `lufs` as the reference meter reads it.
inline std::vector<std::int16_t> make_signal(
    Signal kind, double lufs, double seconds, unsigned seed = 1)
{
    const auto frames = std::size_t(seconds * SIGNAL_RATE);
    std::vector<double> x(frames * 2);
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / SIGNAL_RATE;
        for (int c = 0; c < 2; ++c) {
            double v = 0;
            switch (kind) {
            case Signal::Noise:
                v = gauss(random);
                break;
            case Signal::Dense:
                v = std::tanh(3.0 * gauss(random));
                break;
            case Signal::Music: {
                const double beat = std::fmod(t, 0.5); // 120 beats a minute
                const double chord = (std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 277.2 * t)
                                         + std::sin(2 * M_PI * 329.6 * t + c))
                    * std::exp(-beat / 0.35);
                const double kick = std::sin(2 * M_PI * 55 * beat) * std::exp(-beat / 0.08) * 3;
                const double half = std::fmod(t + 0.25, 0.5);
                const double hat = gauss(random) * std::exp(-half / 0.01) * 2.5;
                v = chord + kick + hat;
                break;
            }
            case Signal::Spiky: {
                const double beat = std::fmod(t, 0.5);
                v = 0.1 * (std::sin(2 * M_PI * 196 * t) + std::sin(2 * M_PI * 293.7 * t + c))
                    + (beat < 0.002 ? gauss(random) : 0.0);
                break;
            }
            }
            x[i * 2 + c] = v;
        }
    }
    const double peak = std::abs(*std::max_element(
        x.begin(), x.end(), [](double a, double b) { return std::abs(a) < std::abs(b); }));
    for (double& v : x)
        v /= peak;
    const double gain = std::pow(10.0, (lufs - meter_of(x, 1.0).lufs) / 20.0);
    std::vector<std::int16_t> out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        out[i] = std::int16_t(std::clamp(std::lrint(x[i] * gain * 32767.0), -32768L, 32767L));
    return out;
}

// A 16-bit stereo PCM WAV file of the samples.
inline bool write_wav(const QString& path, const std::vector<std::int16_t>& samples)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const auto data_bytes = std::uint32_t(samples.size() * 2);
    QByteArray h;
    const auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            h.append(char((v >> (8 * i)) & 0xff));
    };
    h.append("RIFF");
    put(36 + data_bytes, 4);
    h.append("WAVEfmt ");
    put(16, 4);
    put(1, 2);
    put(2, 2);
    put(SIGNAL_RATE, 4);
    put(SIGNAL_RATE * 4, 4);
    put(4, 2);
    put(16, 2);
    h.append("data");
    put(data_bytes, 4);
    file.write(h);
    file.write(reinterpret_cast<const char*>(samples.data()), qint64(data_bytes));
    return file.error() == QFile::NoError;
}

} // namespace tunelot::testing
