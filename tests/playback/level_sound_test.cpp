// Even loudness as the room hears it: songs of a known loudness, made here as WAV files, played
// by the real mixer (disk driver) with LEVEL on and off, and the mix measured with libebur128.
#include "tests/playback/loudness_signals.h"
#include "tests/playback/reference_peak.h"
#include "tests/playback/sound_fixture.h"

#include "playback/loudness.h"

#include <random>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

constexpr long long PLAY_SECONDS = 4;

class LevelSoundTest : public SoundTest
{
protected:
    QString song(const QString& name, const std::vector<std::int16_t>& samples)
    {
        const QString path = dir_.filePath(name + QStringLiteral(".wav"));
        EXPECT_TRUE(write_wav(path, samples));
        return path;
    }

    // Plays the song as a song start does (4 s of play time, no fade-out, LEVEL as given) and
    // returns `seconds` of the mix as it left the mixer.
    std::vector<std::int16_t> play(const QString& path, bool level, double seconds,
        int fade_in_ms = 0, std::vector<Capture::Action> actions = {})
    {
        const auto loaded = load_now(player, song_clip_request(path, 0, PLAY_SECONDS, 0.0, level));
        EXPECT_FALSE(loaded) << loaded->toStdString();
        capture_.arm(seconds, std::move(actions));
        const auto played = player.play(fade_in_ms);
        EXPECT_FALSE(played) << played->toStdString();
        return capture_.wait_stereo();
    }

    QTemporaryDir dir_;
};

// Every song from -23 to -6 LUFS comes out of the mixer within 1 LU of -14 LUFS, a quieter one
// 9 dB louder than it was; nothing clips and the true peak stays at or under -1 dBTP. With
// LEVEL off each comes out as loud as it went in.
TEST_F(LevelSoundTest, EverySongPlaysAtTheCommonLoudness)
{
    struct Case
    {
        const char* name;
        Signal signal;
        double lufs;
    };
    const Case cases[] = {
        { "dense -6", Signal::Dense, -6 },
        { "noise -14", Signal::Noise, -14 },
        { "music -20", Signal::Music, -20 },
        { "noise -23", Signal::Noise, -23 },
        { "clicks -23", Signal::Spiky, -23 },
        { "noise -30", Signal::Noise, -30 },
        { "music -30", Signal::Music, -30 },
    };
    const double ceiling = 32768.0 * std::pow(10.0, LEVEL_CEILING_DBTP / 20.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path
            = song(QString::fromLatin1(c.name), make_signal(c.signal, c.lufs, PLAY_SECONDS + 1));
        const Meter levelled = measure(play(path, true, PLAY_SECONDS));
        const Meter as_recorded = measure(play(path, false, PLAY_SECONDS));
        EXPECT_NEAR(as_recorded.lufs, c.lufs, 0.05);
        if (c.lufs >= -23) {
            EXPECT_NEAR(levelled.lufs, LEVEL_TARGET_LUFS, 1.0);
        }
        if (c.lufs + LEVEL_MAX_RAISE_DB <= LEVEL_TARGET_LUFS) {
            EXPECT_NEAR(levelled.lufs - as_recorded.lufs, LEVEL_MAX_RAISE_DB, 0.1);
        }
        EXPECT_LE(levelled.sample_peak, ceiling);
        EXPECT_LE(levelled.true_peak_db, LEVEL_CEILING_DBTP);
    }
}

// On a levelled song the fade-in ramps up to the levelled volume, talk-over plays at a tenth
// of it and the fade-out ramps down from it, as they always have.
TEST_F(LevelSoundTest, FadesAndTalkOverWorkOnTheLevelledSound)
{
    const QString path = song(QStringLiteral("quiet"), make_signal(Signal::Noise, -30, 6));
    const auto mono = [](const std::vector<std::int16_t>& stereo) {
        std::vector<double> out;
        for (std::size_t i = 0; i + 1 < stereo.size(); i += 2)
            out.push_back((stereo[i] + stereo[i + 1]) / 65536.0);
        return out;
    };
    const auto plain = mono(play(path, false, 1.0));
    const auto out = mono(play(path, true, 3.8, 1000,
        { { 2.0, [&] { player.set_volume(0.1); } }, { 2.6, [&] { player.set_volume(1.0); } },
            { 3.2, [&] { player.fade_out(400); } } }));
    player.set_volume(1.0);
    const double levelled = rms(out, 1.2, 1.9);
    // Raised by 9 dB: 2.8 times the amplitude.
    EXPECT_NEAR(levelled / rms(plain, 0.2, 0.9), std::pow(10.0, 9.0 / 20.0), 0.06);
    EXPECT_LT(rms(out, 0.05, 0.15), 0.2 * levelled);
    EXPECT_NEAR(rms(out, 0.45, 0.55) / levelled, 0.5, 0.15);
    EXPECT_NEAR(rms(out, 2.1, 2.5) / levelled, 0.1, 0.02);
    EXPECT_NEAR(rms(out, 2.8, 3.15) / levelled, 1.0, 0.05);
    EXPECT_NEAR(rms(out, 3.37, 3.43) / levelled, 0.5, 0.2);
    EXPECT_LT(rms(out, 3.65, 3.8), 0.001);
}

// The win sound is never levelled: a quiet one plays over a (silent) song as quietly as it is.
TEST_F(LevelSoundTest, TheWinSoundIsNeverLevelled)
{
    const auto quiet = make_signal(Signal::Noise, -30, 1);
    const QString sound_path = song(QStringLiteral("win"), quiet);
    QString error;
    const auto win = SoundEffect::load(sound_path, &error);
    ASSERT_TRUE(win) << error.toStdString();
    const QString silence
        = song(QStringLiteral("silence"), std::vector<std::int16_t>(5 * 44100 * 2, 0));
    const auto out = play(silence, true, 0.9, 0, { { 0.0, [&] { win->play_once(); } } });
    const std::vector<std::int16_t> heard(out.begin() + 2 * 4410, out.end());
    EXPECT_NEAR(measure(heard).lufs, -30, 0.5);
}

// Songs that cannot be levelled play as they are, or give their message as before: a song too
// short to measure, a silent one, a damaged one, and a start offset past the end.
TEST_F(LevelSoundTest, SongsThatCannotBeLevelledPlayAsTheyAre)
{
    const auto short_song = make_signal(Signal::Noise, -20, 0.3);
    const auto short_out = play(song(QStringLiteral("short"), short_song), true, 0.25);
    const auto peak = [](const std::vector<std::int16_t>& s) {
        int largest = 0;
        for (std::int16_t v : s)
            largest = std::max(largest, std::abs(int(v)));
        return largest;
    };
    EXPECT_EQ(peak(short_out),
        peak(std::vector<std::int16_t>(short_song.begin(), short_song.begin() + short_out.size())));

    const auto silent_out = play(
        song(QStringLiteral("silent"), std::vector<std::int16_t>(3 * 44100 * 2, 0)), true, 1.0);
    EXPECT_EQ(peak(silent_out), 0);

    // The first half of a song, cut off mid-frame: what decodes plays, levelled.
    QFile whole(fixture("steps.mp3"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QString cut_path = dir_.filePath(QStringLiteral("cut.mp3"));
    QFile cut(cut_path);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(whole.read(whole.size() / 2 + 7));
    cut.close();
    const auto cut_out = play(cut_path, true, 1.0);
    EXPECT_NEAR(measure(cut_out).lufs, LEVEL_TARGET_LUFS, 1.0);

    const QString five = song(QStringLiteral("five"), make_signal(Signal::Noise, -20, 5));
    const auto late = load_now(player, song_clip_request(five, 10, PLAY_SECONDS, 0.0, true));
    ASSERT_TRUE(late);
    EXPECT_TRUE(late->startsWith(QStringLiteral("Could not play 'five.wav': ")))
        << late->toStdString();
}

// Music bright to the top of the band, as stereo samples from -1 to 1 at `rate` Hz: the chord,
// kick and hi-hats of Signal::Music over a steady hiss, the hi-hats and the hiss white noise
// (so up to half the rate), and a tone of `tone_hz` under it all (0: none). Its sample peak is
// 0.95 of full scale.
std::vector<double> bright_music(int rate, double seconds, double tone_hz)
{
    const auto frames = std::size_t(seconds * rate);
    std::vector<double> x(frames * 2);
    std::mt19937 random(7);
    std::normal_distribution<double> gauss(0.0, 1.0);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double beat = std::fmod(t, 0.5);
        const double half = std::fmod(t + 0.25, 0.5);
        for (int c = 0; c < 2; ++c) {
            const double chord = (std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 277.2 * t)
                                     + std::sin(2 * M_PI * 329.6 * t + c))
                * std::exp(-beat / 0.35);
            const double kick = std::sin(2 * M_PI * 55 * beat) * std::exp(-beat / 0.08) * 3;
            const double hat = gauss(random) * (std::exp(-half / 0.01) * 2.5 + 0.15);
            x[i * 2 + std::size_t(c)]
                = chord + kick + hat + 0.8 * std::sin(2 * M_PI * tone_hz * t + c);
        }
    }
    double peak = 0;
    for (double v : x)
        peak = std::max(peak, std::abs(v));
    for (double& v : x)
        v *= 0.95 / peak;
    return x;
}

// A PCM WAV file of stereo samples from -1 to 1, in 16 or 24 bits at any rate.
bool write_pcm_wav(const QString& path, const std::vector<double>& x, int rate, int bits)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const int bytes = bits / 8;
    const auto data_bytes = std::uint32_t(x.size() * std::size_t(bytes));
    QByteArray out;
    const auto put = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            out.append(char((v >> (8 * i)) & 0xff));
    };
    out.append("RIFF");
    put(36 + data_bytes, 4);
    out.append("WAVEfmt ");
    put(16, 4);
    put(1, 2);
    put(2, 2);
    put(std::uint32_t(rate), 4);
    put(std::uint32_t(rate * 2 * bytes), 4);
    put(std::uint32_t(2 * bytes), 2);
    put(std::uint32_t(bits), 2);
    out.append("data");
    put(data_bytes, 4);
    const double top = double((1 << (bits - 1)) - 1);
    for (double v : x)
        put(std::uint32_t(std::int32_t(std::lrint(std::clamp(v, -1.0, 1.0) * top))), bytes);
    return file.write(out) == out.size();
}

// A finer meter than the levelling's own reads every levelled song at or under -1 dBTP, also
// where the EBU meter's short filter reads half a decibel low: a 19 kHz tone under music, music
// recorded at 96 kHz in 24 bits (bright to the top of the band once resampled), and music
// raised into the limiter. Measured on the mix the mixer plays, into the tail after the play
// time.
TEST_F(LevelSoundTest, NoFinerMeterReadsAPeakOverTheCeiling)
{
    struct Case
    {
        const char* name;
        std::vector<double> music;
        int rate;
        int bits;
    };
    const auto from_16 = [](const std::vector<std::int16_t>& s) {
        std::vector<double> x(s.size());
        for (std::size_t i = 0; i < s.size(); ++i)
            x[i] = s[i] / 32767.0;
        return x;
    };
    const double seconds = PLAY_SECONDS + 2;
    const Case cases[] = {
        { "19 kHz under music", bright_music(44100, seconds, 19000), 44100, 16 },
        { "bright music at 96 kHz", bright_music(96000, seconds, 0), 96000, 24 },
        { "19 kHz under music at 96 kHz", bright_music(96000, seconds, 19000), 96000, 24 },
        { "music raised into the limiter", from_16(make_signal(Signal::Music, -23, seconds)), 44100,
            16 },
    };
    const ReferencePeakMeter finer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir_.filePath(QString::fromLatin1(c.name) + QStringLiteral(".wav"));
        ASSERT_TRUE(write_pcm_wav(path, c.music, c.rate, c.bits));
        const std::vector<std::int16_t> out = play(path, true, PLAY_SECONDS + 1.5);
        const Meter levelled = measure(out);
        EXPECT_NEAR(levelled.lufs, LEVEL_TARGET_LUFS, 1.0);
        EXPECT_LE(levelled.true_peak_db, LEVEL_CEILING_DBTP);
        const double fine_db = finer.peak_db(out, true);
        EXPECT_LE(fine_db, LEVEL_CEILING_DBTP);
        std::printf("%-32s %.2f LUFS, EBU %.2f dBTP, 16x %.2f dBTP\n", c.name, levelled.lufs,
            levelled.true_peak_db, fine_db);
    }
}

} // namespace
