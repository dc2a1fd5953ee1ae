// Levelling a clip's samples: the loudness measured, the gain, the true-peak limiter, the
// measurements kept for the run, and the clips that must be left as they are. Signals of a
// known loudness are made here and the result is read back with libebur128 itself.
#include "playback/clip_levelling.h"
#include "playback/loudness.h"
#include "playback/true_peak.h"
#include "tests/playback/loudness_signals.h"
#include "tests/playback/reference_peak.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <string>
#include <sys/time.h>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

const double CEILING_DB = LEVEL_CEILING_DBTP;
const double FULL_SCALE_CEILING = 32768.0 * std::pow(10.0, CEILING_DB / 20.0);

Clip clip_of(std::vector<std::int16_t> samples, bool level, double measure_seconds = 0)
{
    Clip clip;
    clip.samples = std::move(samples);
    const double seconds = double(clip.frames()) / Clip::RATE;
    clip.request = ClipRequest { QStringLiteral("/songs/test.wav"), 0, seconds + 3,
        measure_seconds > 0 ? measure_seconds : seconds, level };
    return clip;
}

const char* name_of(Signal s)
{
    return s == Signal::Noise ? "noise"
        : s == Signal::Music  ? "music"
        : s == Signal::Dense  ? "dense"
                              : "spiky";
}

// Every clip from -23 to -6 LUFS comes out at -14 LUFS within 1 LU, quieter ones raised by
// the full 9 dB; the true peak never passes -1 dBTP and no sample clips.
TEST(LevelClip, BringsEveryClipToTheCommonLoudness)
{
    struct Case
    {
        Signal signal;
        double lufs;
    };
    const Case cases[] = {
        { Signal::Dense, -6 },
        { Signal::Dense, -10 },
        { Signal::Noise, -14 },
        { Signal::Noise, -20 },
        { Signal::Music, -20 },
        { Signal::Noise, -23 },
        { Signal::Music, -23 },
        { Signal::Spiky, -23 },
        { Signal::Spiky, -26 },
        { Signal::Noise, -30 },
        { Signal::Music, -30 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(name_of(c.signal)) + " at " + std::to_string(c.lufs));
        auto samples = make_signal(c.signal, c.lufs, 5);
        const Meter before = measure(samples);
        ASSERT_NEAR(before.lufs, c.lufs, 0.05);
        Clip clip = clip_of(samples, true);
        level_clip(clip);
        const Meter after = measure(clip.samples);
        ASSERT_TRUE(clip.loudness.measured);
        ASSERT_TRUE(clip.loudness.integrated_lufs);
        EXPECT_NEAR(*clip.loudness.integrated_lufs, c.lufs, 0.05);
        EXPECT_TRUE(clip.loudness.levelled);
        const double expected = std::min(LEVEL_TARGET_LUFS, c.lufs + LEVEL_MAX_RAISE_DB);
        // Plain scaling lands on the mark; what the limiter takes is given back, but for a hair.
        EXPECT_NEAR(after.lufs, expected, clip.loudness.limited ? 0.1 : 0.02);
        EXPECT_NEAR(clip.loudness.gain_db, after.lufs - before.lufs, 0.02);
        EXPECT_LE(after.true_peak_db, CEILING_DB);
        EXPECT_LE(after.sample_peak, FULL_SCALE_CEILING);
    }
}

// What must not be touched: silence, a clip too short to measure, a clip of nothing, and any
// clip while LEVEL is off. Each is still measured where it can be, and said so.
TEST(LevelClip, LeavesAloneWhatItMustNotChange)
{
    struct Case
    {
        const char* name;
        std::vector<std::int16_t> samples;
        bool level;
        bool has_loudness;
    };
    const Case cases[] = {
        { "silence", std::vector<std::int16_t>(5 * 44100 * 2, 0), true, false },
        // Quieter than the meter's gate (-70 LUFS): a hum of a sample or two.
        { "under the gate", make_signal(Signal::Noise, -85, 5), true, false },
        { "0.3 s of sound", make_signal(Signal::Noise, -30, 0.3), true, false },
        { "one frame", { 12000, -12000 }, true, false },
        { "LEVEL off, quiet", make_signal(Signal::Noise, -30, 5), false, true },
        { "LEVEL off, loud", make_signal(Signal::Dense, -6, 5), false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clip clip = clip_of(c.samples, c.level);
        level_clip(clip);
        EXPECT_EQ(clip.samples, c.samples);
        EXPECT_TRUE(clip.loudness.measured);
        EXPECT_EQ(clip.loudness.integrated_lufs.has_value(), c.has_loudness);
        EXPECT_FALSE(clip.loudness.levelled);
        EXPECT_EQ(clip.loudness.gain_db, 0.0);
    }
    // A clip with nothing in it, and one whose request asks for no measuring (the win sound).
    Clip empty = clip_of({}, true);
    level_clip(empty);
    EXPECT_FALSE(empty.loudness.measured);
    Clip sound = clip_of(make_signal(Signal::Noise, -30, 2), true);
    sound.request.measure_seconds = 0;
    const auto before = sound.samples;
    level_clip(sound);
    EXPECT_FALSE(sound.loudness.measured);
    EXPECT_EQ(sound.samples, before);
}

// The loudness is that of the play time; the fade-out and the tail after it only count for the
// peaks. A loud tail neither lowers a quiet song nor clips once the song is raised.
TEST(LevelClip, MeasuresThePlayTimeAndGuardsThePeaksOfTheWholeClip)
{
    std::vector<std::int16_t> samples = make_signal(Signal::Noise, -30, 4);
    const std::vector<std::int16_t> tail = make_signal(Signal::Dense, -8, 2);
    samples.insert(samples.end(), tail.begin(), tail.end());
    Clip clip = clip_of(samples, true, 4.0);
    level_clip(clip);
    ASSERT_TRUE(clip.loudness.integrated_lufs);
    EXPECT_NEAR(*clip.loudness.integrated_lufs, -30, 0.05);
    EXPECT_NEAR(clip.loudness.gain_db, LEVEL_MAX_RAISE_DB, 0.02);
    const std::vector<std::int16_t> heard(
        clip.samples.begin(), clip.samples.begin() + 4 * 44100 * 2);
    EXPECT_NEAR(measure(heard).lufs, -21, 0.05);
    EXPECT_LE(measure(clip.samples).true_peak_db, CEILING_DB);
}

// The true peak as the EBU meter finds it, also where the wave between samples rises well
// above them: a tone at a quarter of the sample rate, sampled halfway between its crests.
TEST(TruePeak, AgreesWithTheReferenceMeter)
{
    std::vector<std::int16_t> quarter;
    for (int i = 0; i < 44100; ++i) {
        const auto v = std::int16_t(std::lrint(0.5 * 32767 * std::sin(M_PI / 2 * i + M_PI / 4)));
        quarter.insert(quarter.end(), { v, v });
    }
    struct Case
    {
        const char* name;
        std::vector<std::int16_t> samples;
    };
    const Case cases[] = {
        { "quarter-rate tone", quarter },
        { "noise", make_signal(Signal::Noise, -14, 2) },
        { "clicks", make_signal(Signal::Spiky, -23, 2) },
        { "one loud frame", { 0, 0, 0, 0, 30000, -30000, 0, 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double ours = 20 * std::log10(true_peak(c.samples));
        EXPECT_NEAR(ours, measure(c.samples).true_peak_db, 0.01);
    }
    // The tone's wave peaks 3 dB above its samples. Scaled so that its samples stay under the
    // ceiling but its wave would not, the limiter lowers it to the ceiling all the same.
    const double samples_db = 20 * std::log10(0.5 * std::sin(M_PI / 4));
    EXPECT_NEAR(20 * std::log10(true_peak(quarter)) - samples_db, 3.0, 0.2);
    const double ceiling = std::pow(10.0, CEILING_DB / 20.0);
    std::vector<std::int16_t> limited = quarter;
    EXPECT_TRUE(limit_samples(limited, 2.2, ceiling));
    const Meter after = measure(limited);
    EXPECT_LT(after.sample_peak, 0.8 * 32768);
    EXPECT_NEAR(after.true_peak_db, CEILING_DB, 0.05);
}

// `samples` with a tone of `hz` added to both channels at `amplitude` (1.0 full scale) over
// [from, from + seconds), under a Hann window, starting at `phase`.
std::vector<std::int16_t> with_tone(std::vector<std::int16_t> samples, double hz, double amplitude,
    double from, double seconds, double phase = 0)
{
    const auto first = std::size_t(from * SIGNAL_RATE);
    const auto count = std::size_t(seconds * SIGNAL_RATE);
    for (std::size_t i = 0; i < count && (first + i) * 2 + 1 < samples.size(); ++i) {
        const double window = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(count));
        const double v = amplitude * window
            * std::sin(2 * M_PI * hz * double(i) / SIGNAL_RATE + phase) * 32767.0;
        for (int c = 0; c < 2; ++c) {
            std::int16_t& s = samples[(first + i) * 2 + std::size_t(c)];
            s = std::int16_t(std::clamp(std::lrint(s + v), -32768L, 32767L));
        }
    }
    return samples;
}

// A 19 kHz burst over quiet noise, its phase the one among many that the EBU meter reads
// lowest, and its height such that raising the clip to the common loudness takes the EBU
// meter's reading of it to 0.05 dB under the ceiling: a clip plain scaling would have taken
// over the ceiling, as a finer meter reads it.
std::vector<std::int16_t> burst_just_under_the_ceiling()
{
    const auto base = make_signal(Signal::Noise, -22, 4);
    const double gain_db = LEVEL_TARGET_LUFS - measure(base).lufs;
    const ReferencePeakMeter finer;
    // The burst and a little around it, where the meters differ.
    const auto around_burst = [](const std::vector<std::int16_t>& s) {
        return std::vector<std::int16_t>(s.begin() + 2 * 87000, s.begin() + 2 * 90000);
    };
    double phase = 0, shortfall = -1;
    for (int i = 0; i < 16; ++i) {
        const auto tried = around_burst(with_tone(base, 19000, 0.2, 2.0, 0.004, i * M_PI / 16));
        const double lost = finer.peak_db(tried) - measure(tried).true_peak_db;
        if (lost > shortfall) {
            shortfall = lost;
            phase = i * M_PI / 16;
        }
    }
    double amplitude = 0.2;
    for (int i = 0; i < 3; ++i) {
        const auto tried = with_tone(base, 19000, amplitude, 2.0, 0.004, phase);
        const double read = measure(tried).true_peak_db;
        amplitude *= std::pow(10.0, (CEILING_DB - 0.05 - gain_db - read) / 20.0);
    }
    return with_tone(base, 19000, amplitude, 2.0, 0.004, phase);
}

// Bright clips levelled near the ceiling: a finer meter than the levelling's own (16 points per
// sample, 96 samples to a point) finds no peak above -1 dBTP, where the EBU meter's short
// filter, which the levelling used to steer by, reads up to a decibel and more low. Tones
// near the top of the band under music and clicks raised into the limiter, and a 19 kHz burst
// that plain scaling would have taken just over the ceiling.
TEST(LevelClip, NoFinerMeterFindsAPeakOverTheCeiling)
{
    struct Case
    {
        const char* name;
        std::vector<std::int16_t> samples;
    };
    const auto music = make_signal(Signal::Music, -22, 4);
    const Case cases[] = {
        { "19 kHz under music", with_tone(music, 19000, 0.08, 0, 4) },
        { "20.5 kHz under music", with_tone(music, 20500, 0.08, 0, 4) },
        { "21 kHz bursts under music",
            with_tone(with_tone(music, 21000, 0.3, 1, 0.01), 21000, 0.3, 3.2, 0.01, 1) },
        { "clicks", make_signal(Signal::Spiky, -23, 4) },
        { "a burst just under the ceiling", burst_just_under_the_ceiling() },
    };
    const ReferencePeakMeter finer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clip clip = clip_of(c.samples, true);
        level_clip(clip);
        ASSERT_TRUE(clip.loudness.levelled);
        const Meter after = measure(clip.samples);
        EXPECT_NEAR(after.lufs, LEVEL_TARGET_LUFS, 0.1);
        EXPECT_LE(after.true_peak_db, CEILING_DB);
        const double fine_db = finer.peak_db(clip.samples);
        EXPECT_LE(fine_db, CEILING_DB);
        std::printf("%-32s %.2f LUFS, EBU %.2f dBTP, 16x %.2f dBTP%s\n", c.name, after.lufs,
            after.true_peak_db, fine_db, clip.loudness.limited ? ", limited" : "");
    }
}

// A measurement no longer wanted (a start has waited long enough for it) ends without a
// result: the clip plays as it is, and nothing is kept for the next time.
TEST(LevelClip, AMeasurementGivenUpLeavesTheClipAsItIs)
{
    LoudnessCache cache;
    const auto samples = make_signal(Signal::Noise, -30, 3);
    Clip clip = clip_of(samples, true);
    LevelContext context;
    context.cache = &cache;
    context.stamp = FileStamp { 1000, 1 };
    int asked = 0;
    context.give_up = [&] { return ++asked > 1; }; // after the first second of measuring
    level_clip(clip, context);
    EXPECT_GT(asked, 1);
    EXPECT_FALSE(clip.loudness.measured);
    EXPECT_FALSE(clip.loudness.levelled);
    EXPECT_EQ(clip.samples, samples);
    EXPECT_EQ(cache.size(), 0u);
}

// Measurements are kept for the run per file (as it is on disk), start and play time: the
// same clip again is levelled from what was kept, a changed file or another stretch of it is
// measured anew, and a file that cannot be looked at is never kept.
TEST(LevelClip, KeepsMeasurementsPerFileAndStretch)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("song.wav"));
    const auto write = [&](std::size_t bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(qsizetype(bytes), 'x'));
    };
    write(100);
    LoudnessCache cache;
    int measured = 0;
    const auto samples = make_signal(Signal::Noise, -20, 2);
    const auto level = [&](long long start, double play) {
        Clip clip = clip_of(samples, true, play);
        clip.request.path = path;
        clip.request.start_seconds = start;
        LevelContext context;
        context.cache = &cache;
        context.stamp = file_stamp(path);
        context.before_measuring = [&](const std::function<bool()>&) { ++measured; };
        level_clip(clip, context);
        EXPECT_TRUE(clip.loudness.levelled);
        return clip;
    };
    const Clip first = level(30, 2);
    EXPECT_EQ(measured, 1);
    const Clip again = level(30, 2);
    EXPECT_EQ(measured, 1);
    EXPECT_EQ(again.samples, first.samples);
    EXPECT_EQ(again.loudness.integrated_lufs, first.loudness.integrated_lufs);
    level(31, 2);
    EXPECT_EQ(measured, 2);
    level(30, 1.5);
    EXPECT_EQ(measured, 3);
    write(200); // another size
    level(30, 2);
    EXPECT_EQ(measured, 4);
    // The same size, another modification time.
    const timeval times[2] = { { 1000000, 0 }, { 1000000, 0 } };
    ASSERT_EQ(utimes(QFile::encodeName(path).constData(), times), 0);
    level(30, 2);
    EXPECT_EQ(measured, 5);
    level(30, 2);
    EXPECT_EQ(measured, 5);
    QFile::remove(path);
    level(30, 2);
    level(30, 2);
    EXPECT_EQ(measured, 7);
}

TEST(LoudnessSummary, SaysWhatWasMeasuredAndDone)
{
    const auto summary = [](ClipLoudness l) { return loudness_summary(l).toStdString(); };
    ClipLoudness levelled { true, -21.26, true, 7.26, false };
    EXPECT_EQ(summary(levelled), "Loudness \u221221.3 LUFS, gain +7.3 dB");
    ClipLoudness lowered { true, -6.04, true, -7.96, false };
    EXPECT_EQ(summary(lowered), "Loudness \u22126.0 LUFS, gain \u22128.0 dB");
    ClipLoudness limited { true, -26.0, true, 8.9, true };
    EXPECT_EQ(summary(limited), "Loudness \u221226.0 LUFS, gain +8.9 dB, peaks limited");
    ClipLoudness unchanged { true, -14.02, true, 0.02, false };
    EXPECT_EQ(summary(unchanged), "Loudness \u221214.0 LUFS, gain +0.0 dB");
    ClipLoudness off { true, -9.0, false, 0, false };
    EXPECT_EQ(summary(off), "Loudness \u22129.0 LUFS, played as recorded");
    ClipLoudness silent { true, std::nullopt, false, 0, false };
    EXPECT_EQ(summary(silent), "No measurable loudness (silent or too short), played as recorded");
    EXPECT_EQ(summary(ClipLoudness {}), "Loudness not measured in time, played as recorded");
}

} // namespace
