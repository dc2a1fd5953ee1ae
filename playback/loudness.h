// Even loudness for the songs: a clip's integrated loudness (EBU R128, measured with
// libebur128) and true peak, and the gain, with a true-peak limiter, that brings it to the one
// level every song plays at. Pure functions over a clip's samples, safe on any thread.
#pragma once

#include "playback/clip.h"
#include "playback/true_peak.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tunelot {

// Every levelled song plays at this integrated loudness, the level of the streaming services,
// which leaves room below full scale for the peaks of most music.
constexpr double LEVEL_TARGET_LUFS = -14.0;
// A quiet song is raised by at most this much: beyond it the limiter would flatten the music,
// and the noise of an old master would come up with it.
constexpr double LEVEL_MAX_RAISE_DB = 9.0;
// No levelled sample, nor the wave between two samples, goes above this, as a meter with 16
// points per sample reads it.
constexpr double LEVEL_CEILING_DBTP = -1.0;
// The meter's absolute gate: a clip with nothing louder is silence to it.
constexpr double SILENCE_LUFS = -70.0;
// The meter's block: less audio than this has no loudness to speak of.
constexpr double MIN_MEASURED_SECONDS = 0.4;

struct LoudnessMeasure
{
    std::optional<double> integrated_lufs; // none: silent, or too short to measure
    double true_peak = 0; // of the whole clip, as the levelling finds it; 1.0 is full scale
    bool operator==(const LoudnessMeasure&) const = default;
};

// The integrated loudness of the first `loudness_frames` of a clip's samples (what is heard
// at full level) and the true peak of all of them. `stop` is asked after every second of audio;
// once it says yes the measurement ends without a result.
std::optional<LoudnessMeasure> measure_loudness(const std::vector<std::int16_t>& samples,
    std::size_t loudness_frames, const std::function<bool()>& stop = {});

// The gain that brings a clip of this loudness to the target: a loud clip is lowered as far as
// it takes, a quiet one raised by at most LEVEL_MAX_RAISE_DB. None for a clip with nothing to
// measure: silence stays as it is.
std::optional<double> level_gain_db(std::optional<double> integrated_lufs);

struct LevelOutcome
{
    double gain_db = 0; // how much louder (or quieter) the clip became
    bool limited = false; // the limiter lowered some of its peaks
};
// Brings a clip measured as `measure` (its loudness over the first `heard_frames`) to the
// common level: scaled by level_gain_db. When the scaled clip's true peak would pass the
// ceiling, a look-ahead limiter lowers just the peaks, so nothing clips and the true peak
// stays at or under LEVEL_CEILING_DBTP; what the limiter takes off the loudness is given back
// (within the raise's limit) by scaling and limiting again, unless `stop` says yes before such
// a pass. Nothing happens to a clip with no measurable loudness.
LevelOutcome apply_level(std::vector<std::int16_t>& samples, std::size_t heard_frames,
    const LoudnessMeasure& measure, const std::function<bool()>& stop = {});

// The integrated loudness of the first `frames` of a clip's samples; none when silent or too
// short.
std::optional<double> integrated_loudness(
    const std::vector<std::int16_t>& samples, std::size_t frames);

// The true peak of interleaved stereo samples; 1.0 is full scale. As the EBU meter finds it
// (libebur128's own interpolation, four points per sample at 44.1 kHz), or as the levelling
// finds it (playback/true_peak.h).
double true_peak(const std::vector<std::int16_t>& samples, PeakMeter meter = PeakMeter::Ebu);

// The loudness of a song played, and what was done to it, as the history's tooltip says it.
QString loudness_summary(const ClipLoudness& loudness);

} // namespace tunelot
