// What the mixer really plays: songs of every format rendered to the disk audio driver, the
// mix captured after the mixer and measured.
#include "tests/playback/sound_fixture.h"

using namespace tunelot::testing;
using tunelot::Clip;
using tunelot::ClipRequest;

namespace {

TEST_F(SoundTest, EveryFormatStartsAtTheStartOffset)
{
    struct Case
    {
        const char* file;
        int offset;
    };
    const Case cases[] = {
        { "steps.mp3", 1 },
        { "steps.mp3", 2 },
        { "steps.ogg", 1 },
        { "steps.ogg", 2 },
        { "steps.wav", 1 },
        { "steps.wav", 2 },
        { "steps.m4a", 1 },
        { "steps.m4a", 2 },
        { "steps_aac.mp4", 1 },
        { "steps_alac.m4a", 1 },
        { "steps.ogg", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " from " + std::to_string(c.offset) + " s");
        const auto out = record(fixture(c.file), c.offset, 0, 0.9);
        // The first stretch plays the second the offset names, not the song's beginning.
        EXPECT_NEAR(
            frequency(out, 0.2, 0.7), tone_at(c.offset + 0.45), 0.06 * tone_at(c.offset + 0.45));
        EXPECT_NEAR(rms(out, 0.2, 0.7), FULL_RMS, 0.2 * FULL_RMS);
    }
}

TEST_F(SoundTest, FadeInRampsUpOverTheFadeTime)
{
    const auto out = record(fixture("steps.ogg"), 0, 1000, 1.6);
    const double early = rms(out, 0.05, 0.15), middle = rms(out, 0.45, 0.55),
                 late = rms(out, 0.85, 0.95), after = rms(out, 1.2, 1.5);
    EXPECT_LT(early, 0.2 * FULL_RMS);
    EXPECT_NEAR(middle, 0.5 * FULL_RMS, 0.15 * FULL_RMS);
    EXPECT_NEAR(late, 0.9 * FULL_RMS, 0.15 * FULL_RMS);
    EXPECT_NEAR(after, FULL_RMS, 0.15 * FULL_RMS);
    EXPECT_LT(early, middle);
    EXPECT_LT(middle, late);
}

// Paused at 0.5 s for 0.3 s: silence, then the song goes on from where it stopped, so its
// step from 300 to 600 Hz (one second into the song) arrives 0.3 s late in the output.
TEST_F(SoundTest, PauseIsSilentAndResumeContinuesWhereItStopped)
{
    for (const char* file : { "steps.wav", "steps.m4a" }) {
        SCOPED_TRACE(file);
        const auto out = record(fixture(file), 0, 0, 2.0,
            { { 0.5, [&] { player.pause(); } }, { 0.8, [&] { player.resume(); } } });
        EXPECT_NEAR(frequency(out, 0.1, 0.45), 300, 20);
        EXPECT_LT(rms(out, 0.53, 0.78), 0.001);
        EXPECT_NEAR(frequency(out, 0.85, 1.25), 300, 20);
        EXPECT_NEAR(frequency(out, 1.35, 1.75), 600, 30);
        EXPECT_NEAR(rms(out, 0.85, 1.25), FULL_RMS, 0.2 * FULL_RMS);
    }
}

TEST_F(SoundTest, TalkOverPlaysAtATenthAndStaysSetForTheNextSong)
{
    const auto out
        = record(fixture("steps.mp3"), 0, 0, 1.0, { { 0.5, [&] { player.set_volume(0.1); } } });
    const double full = rms(out, 0.1, 0.45), quiet = rms(out, 0.6, 0.95);
    EXPECT_NEAR(quiet / full, 0.1, 0.02);

    // The next song loads and starts at the same low volume.
    const auto next = record(fixture("steps.ogg"), 1, 0, 0.6);
    EXPECT_NEAR(rms(next, 0.1, 0.5) / FULL_RMS, 0.1, 0.025);

    player.set_volume(1.0);
    const auto restored = record(fixture("steps.ogg"), 1, 0, 0.6);
    EXPECT_NEAR(rms(restored, 0.1, 0.5), FULL_RMS, 0.2 * FULL_RMS);
}

TEST_F(SoundTest, FadeOutRampsDownAndStopsTheSong)
{
    const auto out
        = record(fixture("steps.wav"), 0, 0, 1.4, { { 0.5, [&] { player.fade_out(400); } } });
    const double before = rms(out, 0.3, 0.48), during = rms(out, 0.65, 0.75),
                 after = rms(out, 1.0, 1.4);
    EXPECT_NEAR(before, FULL_RMS, 0.2 * FULL_RMS);
    EXPECT_NEAR(during / before, 0.5, 0.2);
    EXPECT_LT(after, 0.001);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
}

TEST_F(SoundTest, HaltStopsAtOnce)
{
    const auto out = record(fixture("steps.ogg"), 0, 0, 0.8, { { 0.3, [&] { player.halt(); } } });
    EXPECT_NEAR(rms(out, 0.1, 0.28), FULL_RMS, 0.2 * FULL_RMS);
    EXPECT_LT(rms(out, 0.33, 0.8), 0.001);
}

// A file that does not play gives a message naming it and the reason; the player then plays
// the next song as if nothing had happened.
TEST_F(SoundTest, FilesThatDoNotPlayGiveAReadableMessage)
{
    QTemporaryDir dir;
    const auto head = [](const char* name, int bytes) {
        QFile file(fixture(name));
        return file.open(QIODevice::ReadOnly) ? file.read(bytes) : QByteArray();
    };
    const QByteArray text = QByteArray("These are the notes, not the song.\n").repeated(40);
    struct Case
    {
        const char* name;
        QByteArray bytes;
        bool create = true;
        int offset = 0;
    };
    const Case cases[] = {
        { "missing.mp3", {}, false },
        { "empty.mp3", {} },
        { "empty.ogg", {} },
        { "empty.wav", {} },
        { "empty.m4a", {} },
        { "notes.mp3", text },
        { "notes.ogg", text },
        { "notes.wav", text },
        { "notes.m4a", text },
        { "cut.m4a", head("steps.m4a", 2000) },
        { "cut.mp4", head("steps_aac.mp4", 5000) },
        { "cut.ogg", head("steps.ogg", 300) },
        { "cut.wav", head("steps.wav", 30) },
        // A start offset past the song's end (every fixture lasts 4 s or less).
        { "late.mp3", head("steps.mp3", 1 << 20), true, 10 },
        { "late.ogg", head("steps.ogg", 1 << 20), true, 4 },
        { "late.wav", head("steps.wav", 1 << 20), true, 30 },
        { "late.m4a", head("steps_alac.m4a", 1 << 20), true, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        if (c.create) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.bytes);
        }
        auto message = load_now(player, ClipRequest { path, c.offset, 2 });
        if (!message)
            message = player.play(0);
        ASSERT_TRUE(message.has_value());
        const QString prefix
            = QStringLiteral("Could not play '%1': ").arg(QString::fromLatin1(c.name));
        EXPECT_TRUE(message->startsWith(prefix)) << message->toStdString();
        EXPECT_GT(message->size(), prefix.size() + 5) << message->toStdString();
        EXPECT_EQ(Mix_PlayingMusic(), 0);
    }
    const auto out = record(fixture("steps.m4a"), 1, 0, 0.5);
    EXPECT_NEAR(frequency(out, 0.1, 0.45), 600, 36);
}

} // namespace

namespace {

Clip decoded(const char* name, long long offset, double seconds)
{
    auto result = tunelot::decode_clip(ClipRequest { fixture(name), offset, seconds });
    if (auto* failure = std::get_if<QString>(&result)) {
        ADD_FAILURE() << failure->toStdString();
        return {};
    }
    return std::move(std::get<Clip>(result));
}

// The largest difference between a clip from an offset and the same stretch of the whole song
// decoded from its start, past the first few milliseconds (where a decoder that begins
// mid-song and a resampler without history may still differ slightly).
int largest_difference(const Clip& from_offset, const Clip& whole, long long offset)
{
    const std::size_t shift = std::size_t(offset) * Clip::RATE * Clip::CHANNELS;
    const std::size_t settle = 256 * Clip::CHANNELS;
    int worst = 0;
    for (std::size_t i = settle; i < from_offset.samples.size(); ++i) {
        if (shift + i >= whole.samples.size())
            break;
        worst = std::max(worst, std::abs(from_offset.samples[i] - whole.samples[shift + i]));
    }
    return worst;
}

// Where a clip of the start offset matches the whole song best, in frames from the offset's
// own place: 0 when the clip starts at the exact sample.
long best_lag(const Clip& from_offset, const Clip& whole, long long offset)
{
    const long base = long(offset) * Clip::RATE;
    long best = 0;
    double best_error = 1e300;
    for (long lag = -300; lag <= 300; ++lag) {
        double error = 0;
        for (long i = 512; i < 8192; ++i) {
            const long at = base + lag + i;
            if (at < 0 || std::size_t(at) >= whole.frames())
                continue;
            const double d
                = from_offset.samples[std::size_t(i) * 2] - whole.samples[std::size_t(at) * 2];
            error += d * d;
        }
        if (error < best_error) {
            best_error = error;
            best = lag;
        }
    }
    return best;
}

// Every format, decoded from a start offset, begins at the sample that offset names: the clip
// equals the same stretch of the song decoded from its beginning.
TEST_F(SoundTest, ClipsStartAtTheExactSampleOfTheOffset)
{
    struct Case
    {
        const char* file;
        long long offset;
        int tolerance; // AAC decoded mid-song differs from the whole by a hair; the rest match
    };
    const Case cases[] = {
        { "steps.wav", 1, 2 },
        { "steps.wav", 3, 2 },
        { "steps_alac.m4a", 1, 2 },
        { "steps.mp3", 1, 2 },
        { "steps.mp3", 2, 2 },
        { "steps.ogg", 1, 2 },
        { "steps.ogg", 3, 2 },
        { "steps.m4a", 2, 128 },
        { "steps_aac.mp4", 1, 128 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " from " + std::to_string(c.offset) + " s");
        const Clip whole = decoded(c.file, 0, 10);
        const Clip clip = decoded(c.file, c.offset, 0.5);
        ASSERT_EQ(clip.frames(), std::size_t(0.5 * Clip::RATE));
        EXPECT_EQ(best_lag(clip, whole, c.offset), 0);
        EXPECT_LE(largest_difference(clip, whole, c.offset), c.tolerance);
    }
}

// The mixer plays the clip as it is, from its first sample: the capture holds the clip's own
// samples, unchanged, once the first buffer with music in it begins.
TEST_F(SoundTest, TheMixerPlaysTheClipSampleForSample)
{
    for (const char* name : { "steps.m4a", "steps.wav" }) {
        SCOPED_TRACE(name);
        const Clip clip = decoded(name, 1, 2);
        std::vector<double> expected;
        expected.reserve(clip.frames());
        for (std::size_t i = 0; i < clip.frames(); ++i)
            expected.push_back((clip.samples[2 * i] + clip.samples[2 * i + 1]) / 65536.0);
        const auto out = record(fixture(name), 1, 0, 0.5);
        // The recording starts with the buffer in which the music was started.
        std::size_t lead = 0;
        while (lead < 2048 && lead < out.size() && out[lead] == 0.0 && expected[0] != 0.0)
            ++lead;
        bool same = false;
        for (std::size_t k = 0; k <= 2048 && !same; ++k) {
            same = true;
            for (std::size_t i = 0; i < 4000 && same; ++i)
                same = k + i < out.size() && out[k + i] == expected[i];
        }
        EXPECT_TRUE(same);
    }
}

// A clip asks for no more than it needs: one that the song cannot fill ends with the song, and
// its memory follows the clip, not the song.
TEST_F(SoundTest, AClipHoldsOnlyWhatWasAskedFor)
{
    const Clip tail = decoded("steps.mp3", 3, 30);
    EXPECT_NEAR(double(tail.frames()) / Clip::RATE, 1.0, 0.05);
    const Clip part = decoded("steps.ogg", 0, 1.5);
    EXPECT_EQ(part.frames(), std::size_t(1.5 * Clip::RATE));
    EXPECT_LE(part.samples.capacity(), std::size_t(Clip::RATE) * 2 * 2);
}

} // namespace
