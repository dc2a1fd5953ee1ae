#include "playback/loudness.h"

#include "playback/true_peak.h"

#include <algorithm>
#include <cmath>
#include <ebur128.h>
#include <memory>

namespace tunelot {

namespace {

struct MeterFreer
{
    void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};

// What another true-peak meter may read above the levelling's own: meters differ in how far
// around a point they look and how they treat the top of the band (one with 16 points per
// sample and 96 samples to a point reads music with a tone at 19 kHz up to 0.05 dB higher,
// clicks of white noise up to 0.15 dB). The ceiling is kept this much lower, so that no meter
// finds a levelled song above it.
constexpr double METER_MARGIN_DB = 0.2;
// How far under the ceiling the limiter aims, and how it gives back the loudness it takes.
constexpr double LIMITER_MARGIN_DB = 0.1;
constexpr int MAKE_UP_PASSES = 2;
constexpr double MAKE_UP_MIN_LU = 0.05;
constexpr double MAKE_UP_MAX_DB = 6.0;

double from_db(double db)
{
    return std::pow(10.0, db / 20.0);
}

// What a meter holds: none for silence (all of it under the absolute gate).
std::optional<double> meter_reading(ebur128_state* meter)
{
    double lufs = -HUGE_VAL;
    if (ebur128_loudness_global(meter, &lufs) != EBUR128_SUCCESS || !std::isfinite(lufs)
        || lufs <= SILENCE_LUFS)
        return std::nullopt;
    return lufs;
}

// A tenth of a decibel with its sign, the minus as the typographic one; "+0.0" for nothing.
QString signed_tenths(double value, bool plus)
{
    const double shown = std::round(value * 10.0) / 10.0;
    const QString sign = shown < 0 ? QString(QChar(0x2212))
        : plus                     ? QStringLiteral("+")
                                   : QString();
    return sign + QString::number(std::abs(shown), 'f', 1);
}

// The ceiling the levelling keeps, as its own meter reads the wave. Rounding to whole samples
// may lift the true peak by a hair; the last factor keeps it under anyway.
double levelling_ceiling()
{
    return from_db(LEVEL_CEILING_DBTP - METER_MARGIN_DB) * (1.0 - 1e-3);
}

// Scales the levelled samples down where a meter still finds a peak over its ceiling: the
// levelling's own (when `limited`: the limiter's gain, gliding between samples, may leave one)
// and the EBU meter, whose short filter reads some tones a hair higher than the finer one. The
// factor applied, 1.0 for none.
double keep_under_the_ceiling(std::vector<std::int16_t>& samples, bool limited)
{
    double trim = 1.0;
    if (limited) {
        const double fine = true_peak(samples, PeakMeter::Fine);
        if (fine > levelling_ceiling())
            trim = levelling_ceiling() / fine;
    }
    const double ebu_ceiling = from_db(LEVEL_CEILING_DBTP) * (1.0 - 1e-3);
    const double ebu = true_peak(samples, PeakMeter::Ebu);
    if (ebu * trim > ebu_ceiling)
        trim = ebu_ceiling / ebu;
    if (trim < 1.0)
        scale_samples(samples, trim);
    return trim;
}

} // namespace

std::optional<LoudnessMeasure> measure_loudness(const std::vector<std::int16_t>& samples,
    std::size_t loudness_frames, const std::function<bool()>& stop)
{
    const std::size_t frames = samples.size() / Clip::CHANNELS;
    loudness_frames = std::min(loudness_frames, frames);
    LoudnessMeasure measure;
    TruePeakScanner peaks;
    std::unique_ptr<ebur128_state, MeterFreer> meter;
    if (double(loudness_frames) >= MIN_MEASURED_SECONDS * Clip::RATE) {
        meter.reset(ebur128_init(Clip::CHANNELS, Clip::RATE, EBUR128_MODE_I));
        if (!meter)
            return std::nullopt;
    }
    // A second of audio at a time, so that a measurement that is no longer wanted ends soon.
    const std::size_t step = Clip::RATE;
    for (std::size_t at = 0; at < frames; at += step) {
        if (stop && stop())
            return std::nullopt;
        const std::size_t count = std::min(step, frames - at);
        measure.true_peak = std::max(measure.true_peak, peaks.scan(samples, at, count));
        if (meter && at < loudness_frames) {
            const std::size_t heard = std::min(count, loudness_frames - at);
            if (ebur128_add_frames_short(meter.get(), samples.data() + at * Clip::CHANNELS, heard)
                != EBUR128_SUCCESS)
                return std::nullopt;
        }
    }
    if (meter)
        measure.integrated_lufs = meter_reading(meter.get());
    return measure;
}

std::optional<double> integrated_loudness(
    const std::vector<std::int16_t>& samples, std::size_t frames)
{
    frames = std::min(frames, samples.size() / Clip::CHANNELS);
    if (double(frames) < MIN_MEASURED_SECONDS * Clip::RATE)
        return std::nullopt;
    std::unique_ptr<ebur128_state, MeterFreer> meter(
        ebur128_init(Clip::CHANNELS, Clip::RATE, EBUR128_MODE_I));
    if (!meter || ebur128_add_frames_short(meter.get(), samples.data(), frames) != EBUR128_SUCCESS)
        return std::nullopt;
    return meter_reading(meter.get());
}

std::optional<double> level_gain_db(std::optional<double> integrated_lufs)
{
    if (!integrated_lufs || !std::isfinite(*integrated_lufs) || *integrated_lufs <= SILENCE_LUFS)
        return std::nullopt;
    return std::min(LEVEL_TARGET_LUFS - *integrated_lufs, LEVEL_MAX_RAISE_DB);
}

LevelOutcome apply_level(std::vector<std::int16_t>& samples, std::size_t heard_frames,
    const LoudnessMeasure& measure, const std::function<bool()>& stop)
{
    LevelOutcome outcome;
    const std::optional<double> gain_db = level_gain_db(measure.integrated_lufs);
    if (!gain_db)
        return outcome;
    const double before = *measure.integrated_lufs;
    const double target = before + *gain_db;
    outcome.gain_db = *gain_db;
    const double gain = from_db(*gain_db);
    const double ceiling = levelling_ceiling();
    // The true peak grows with the gain exactly: when the scaled peak stays under the ceiling,
    // scaling is all there is to do.
    if (gain * measure.true_peak <= ceiling) {
        scale_samples(samples, gain);
        if (const double trim = keep_under_the_ceiling(samples, false); trim < 1.0)
            outcome.gain_db += 20.0 * std::log10(trim);
        return outcome;
    }
    // The limiter aims a little lower: it judges each sample's own neighbourhood while its
    // gain glides between samples, which may leave a peak a hair higher than it aimed.
    const double aim = ceiling * from_db(-LIMITER_MARGIN_DB);
    outcome.limited = limit_samples(samples, gain, aim);
    // Lowering the peaks lowers the loudness too, the more so the sharper the music's peaks
    // (by 4 LU for a click on every beat): the shortfall is given back by raising and limiting
    // again. A pass loses a fifth to a third of what it adds; the share lost by one pass tells
    // the next how much more to add, which lands within a few hundredths of the mark. Music
    // that would need more than MAKE_UP_MAX_DB of it stays a little short rather than crushed.
    std::optional<double> now = integrated_loudness(samples, heard_frames);
    double added = 0, lost_share = 0, made_up = 0;
    for (int pass = 0; pass < MAKE_UP_PASSES && now && target - *now > MAKE_UP_MIN_LU; ++pass) {
        if (stop && stop())
            break;
        const double shortfall = target - *now;
        if (added > 0)
            lost_share = std::clamp(shortfall / added, 0.0, 0.5);
        added = std::min(shortfall / (1.0 - lost_share), MAKE_UP_MAX_DB - made_up);
        if (added <= 0)
            break;
        made_up += added;
        limit_samples(samples, from_db(added), aim);
        now = integrated_loudness(samples, heard_frames);
    }
    const double trim = keep_under_the_ceiling(samples, true);
    if (now)
        outcome.gain_db = *now + 20.0 * std::log10(trim) - before;
    return outcome;
}

double true_peak(const std::vector<std::int16_t>& samples, PeakMeter meter)
{
    TruePeakScanner peaks(meter);
    return peaks.scan(samples, 0, samples.size() / Clip::CHANNELS);
}

QString loudness_summary(const ClipLoudness& loudness)
{
    const QString as_recorded = QStringLiteral("played as recorded");
    if (!loudness.measured)
        return QStringLiteral("Loudness not measured in time, ") + as_recorded;
    if (!loudness.integrated_lufs)
        return QStringLiteral("No measurable loudness (silent or too short), ") + as_recorded;
    const QString measured = QStringLiteral("Loudness ")
        + signed_tenths(*loudness.integrated_lufs, false) + QStringLiteral(" LUFS");
    if (!loudness.levelled)
        return measured + QStringLiteral(", ") + as_recorded;
    QString text = measured + QStringLiteral(", gain ") + signed_tenths(loudness.gain_db, true)
        + QStringLiteral(" dB");
    if (loudness.limited)
        text += QStringLiteral(", peaks limited");
    return text;
}

} // namespace tunelot
