// The hook finder: its start lies on a chorus of songs of known form it was never tuned on,
// never near either end of a song, the same on every run; the decoding in pieces it hears
// through gives the player's very samples; the beats of a steady pulse; a cancel ends it.
#include "hooks/beats.h"
#include "hooks/hook_finder.h"
#include "playback/clip.h"
#include "tests/hooks/wav_file.h"
#include "tools/structured_songs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace tunelot;
using namespace tunelot::hooks;

namespace {

constexpr double TOLERANCE_SECONDS = 2.0;

double off_chorus(const songs::SongPlan& plan, double at)
{
    double best = 1e9;
    for (double onset : plan.chorus_onsets())
        best = std::min(best, std::abs(onset - at));
    return best;
}

// A WAV file of `seconds` of mono sound, each sample from `sample`.
QString write_wav(const QString& path, double seconds, const std::function<float(double t)>& sample)
{
    EXPECT_TRUE(tunelot::testing::write_wav(path, seconds, sample));
    return path;
}

} // namespace

// The held-out set: 24 short songs (45 s to 1½ min) from seeds the finder was not tuned on,
// eight in each of mp3, m4a and Ogg, one in four in stereo. The songs are made here, four at
// a time, and each analysed twice.
TEST(HookFinder, StartsWithinTwoSecondsOfAChorusInNineOfTenHeldOutSongs)
{
    QTemporaryDir dir;
    constexpr int SONGS = 24;
    std::vector<songs::SongPlan> plans;
    std::vector<QString> paths;
    for (int i = 0; i < SONGS; ++i) {
        plans.push_back(songs::plan_song(10001 + std::uint32_t(i), songs::Length::Short));
        paths.push_back(
            dir.filePath(QStringLiteral("song_%1.%2")
                             .arg(i)
                             .arg(QLatin1String(songs::format_extension(songs::Format(i % 3))))));
    }
    std::vector<std::future<bool>> made;
    for (int t = 0; t < 4; ++t)
        made.push_back(std::async(std::launch::async, [&, t] {
            bool ok = true;
            for (int i = t; i < SONGS; i += 4)
                ok = songs::write_song(plans[std::size_t(i)], songs::Format(i % 3),
                         paths[std::size_t(i)].toStdString(), i % 4 == 3 ? 2 : 1)
                    && ok;
            return ok;
        }));
    for (auto& m : made)
        ASSERT_TRUE(m.get());

    int hits = 0;
    for (int i = 0; i < SONGS; ++i) {
        const auto result = analyse_song(paths[std::size_t(i)]);
        ASSERT_TRUE(std::holds_alternative<HookAnalysis>(result))
            << std::get<QString>(result).toStdString();
        const HookAnalysis& analysis = std::get<HookAnalysis>(result);
        ASSERT_TRUE(analysis.start_seconds.has_value()) << plans[std::size_t(i)].describe();
        const double at = *analysis.start_seconds;
        EXPECT_GE(at, EDGE_SECONDS);
        EXPECT_LE(at, analysis.song_seconds - EDGE_SECONDS);
        const bool hit = off_chorus(plans[std::size_t(i)], at) <= TOLERANCE_SECONDS;
        hits += hit;
        if (!hit)
            std::printf(
                "off a chorus: %.1f s in %s\n", at, plans[std::size_t(i)].describe().c_str());
    }
    EXPECT_GE(hits * 10, SONGS * 9) << hits << " of " << SONGS << " songs";
}

// The same song gives the same answer, again after another song.
TEST(HookFinder, GivesTheSameStartOnEveryRun)
{
    QTemporaryDir dir;
    const QString song = dir.filePath(QStringLiteral("song.ogg"));
    ASSERT_TRUE(songs::write_song(
        songs::plan_song(10101, songs::Length::Short), songs::Format::Ogg, song.toStdString()));
    const QString other = write_wav(dir.filePath(QStringLiteral("other.wav")), 20,
        [](double t) { return float(0.5 * std::sin(2 * M_PI * (300 + 100 * int(t) % 3) * t)); });
    const auto first = analyse_song(song);
    analyse_song(other);
    const auto again = analyse_song(song);
    ASSERT_TRUE(std::holds_alternative<HookAnalysis>(first));
    EXPECT_EQ(std::get<HookAnalysis>(first), std::get<HookAnalysis>(again));
}

// Whatever a song holds, the start keeps 5 s from both ends; a song of less than 10 s has none.
TEST(HookFinder, NeverProposesAStartWithinFiveSecondsOfEitherEnd)
{
    QTemporaryDir dir;
    struct Case
    {
        const char* name;
        double seconds;
        std::function<float(double)> sound;
    };
    const auto loud_at = [](double from, double to) {
        return [from, to](double t) {
            const float level = t >= from && t < to ? 0.8f : 0.05f;
            return level
                * float(std::sin(2 * M_PI * 220 * t) * (std::fmod(t, 0.5) < 0.1 ? 1 : 0.3));
        };
    };
    const Case cases[] = {
        { "silence", 30, [](double) { return 0.0f; } },
        { "loud only in the first 5 s", 40, loud_at(0, 5) },
        { "loud only in the last 5 s", 40, loud_at(35, 40) },
        { "a pulse throughout", 20, loud_at(0, 20) },
        { "just over 10 s", 10.5, loud_at(0, 10.5) },
        { "white noise", 25,
            [state = std::uint32_t(1)](double) mutable {
                state = state * 1664525u + 1013904223u;
                return float(state >> 8) / 8388608.0f - 1.0f;
            } },
    };
    for (const Case& c : cases) {
        const QString path
            = write_wav(dir.filePath(QStringLiteral("case.wav")), c.seconds, c.sound);
        const auto result = analyse_song(path);
        ASSERT_TRUE(std::holds_alternative<HookAnalysis>(result)) << c.name;
        const HookAnalysis& analysis = std::get<HookAnalysis>(result);
        ASSERT_TRUE(analysis.start_seconds.has_value()) << c.name;
        EXPECT_GE(*analysis.start_seconds, EDGE_SECONDS) << c.name;
        EXPECT_LE(*analysis.start_seconds, c.seconds - EDGE_SECONDS + 0.05) << c.name;
    }
    for (double seconds : { 0.3, 4.0, 9.5 }) {
        const QString path = write_wav(dir.filePath(QStringLiteral("short.wav")), seconds,
            [](double t) { return float(0.5 * std::sin(2 * M_PI * 330 * t)); });
        const auto result = analyse_song(path);
        ASSERT_TRUE(std::holds_alternative<HookAnalysis>(result)) << seconds;
        EXPECT_EQ(std::get<HookAnalysis>(result).kind, HookKind::None) << seconds;
        EXPECT_FALSE(std::get<HookAnalysis>(result).start_seconds.has_value()) << seconds;
    }
}

// A file that is no song is told in the player's words, and nothing breaks.
TEST(HookFinder, TellsWhyAFileCannotBeAnalysed)
{
    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("junk.mp3"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(5000, 'x'));
    file.close();
    for (const QString& path : { junk, dir.filePath(QStringLiteral("missing.ogg")), dir.path() }) {
        const auto result = analyse_song(path);
        ASSERT_TRUE(std::holds_alternative<QString>(result)) << path.toStdString();
        EXPECT_TRUE(std::get<QString>(result).startsWith(QStringLiteral("Could not play '")))
            << std::get<QString>(result).toStdString();
    }
}

// The finder hears exactly what the player plays: decoding in pieces hands on the same
// samples, in the same order, as one whole clip holds, from any start, for every format.
TEST(HookFinder, DecodingInPiecesGivesTheClipsOwnSamples)
{
    for (const char* name :
        { "steps.mp3", "steps.ogg", "steps.wav", "steps.m4a", "steps_alac.m4a", "steps_aac.mp4" }) {
        for (long long start : { 0LL, 1LL }) {
            const ClipRequest request {
                QDir(QStringLiteral(TUNELOT_FIXTURES "/playback")).filePath(QLatin1String(name)),
                start, 2.5
            };
            const ClipResult whole = decode_clip(request);
            ASSERT_TRUE(std::holds_alternative<Clip>(whole)) << name;
            std::vector<std::int16_t> pieces;
            std::vector<std::int64_t> sizes;
            const auto failure = decode_clip_in_pieces(
                request, 1000, [&](const std::int16_t* s, std::int64_t frames) {
                    pieces.insert(pieces.end(), s, s + frames * Clip::CHANNELS);
                    sizes.push_back(frames);
                    return true;
                });
            ASSERT_FALSE(failure.has_value()) << name << ": " << failure->toStdString();
            EXPECT_EQ(pieces, std::get<Clip>(whole).samples) << name << " from " << start;
            for (std::size_t i = 0; i + 1 < sizes.size(); ++i)
                EXPECT_EQ(sizes[i], 1000) << name;
        }
    }
}

// A piece taker that says no ends the decoding as a cancel does.
TEST(HookFinder, DecodingInPiecesStopsWhenThePiecesAreRefused)
{
    const ClipRequest request { QStringLiteral(TUNELOT_FIXTURES "/playback/steps.ogg"), 0, 3 };
    int pieces = 0;
    const auto failure = decode_clip_in_pieces(
        request, 500, [&](const std::int16_t*, std::int64_t) { return ++pieces < 3; });
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->endsWith(QStringLiteral("its decoding was cancelled")))
        << failure->toStdString();
    EXPECT_EQ(pieces, 3);
}

// A steady pulse of 90, 120 and 150 beats a minute: the tracker's beats lie a beat apart.
TEST(HookFinder, FindsTheBeatsOfASteadyPulse)
{
    for (double bpm : { 90.0, 120.0, 150.0 }) {
        const double beat = 60.0 / bpm;
        std::vector<float> mono(std::size_t(30 * ANALYSIS_RATE));
        for (std::size_t i = 0; i < mono.size(); ++i) {
            const double t = double(i) / ANALYSIS_RATE, since = std::fmod(t, beat);
            mono[i] = float(0.6 * std::exp(-since * 30) * std::sin(2 * M_PI * 180 * t));
        }
        const SongFeatures features = measure_samples(mono);
        const std::vector<int> beats = track_beats(features.onset, FRAME_SECONDS);
        ASSERT_GT(beats.size(), 10u) << bpm;
        const double found
            = (beats.back() - beats.front()) * FRAME_SECONDS / double(beats.size() - 1);
        EXPECT_NEAR(found, beat, beat * 0.02) << bpm;
    }
}

// A cancel ends the work: before it starts, during the decoding of a long song, and during the
// analysis of what was decoded.
TEST(HookFinder, ACancelEndsTheAnalysis)
{
    QTemporaryDir dir;
    const QString path = write_wav(dir.filePath(QStringLiteral("long.wav")), 240,
        [](double t) { return float(0.4 * std::sin(2 * M_PI * (200 + 50 * int(t / 4) % 5) * t)); });
    std::atomic<bool> cancel { true };
    auto result = analyse_song(path, &cancel);
    ASSERT_TRUE(std::holds_alternative<QString>(result));
    EXPECT_TRUE(std::get<QString>(result).endsWith(QStringLiteral("its decoding was cancelled")));

    cancel = false;
    auto running = std::async(std::launch::async, [&] { return analyse_song(path, &cancel); });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    cancel = true;
    result = running.get();
    ASSERT_TRUE(std::holds_alternative<QString>(result));
    EXPECT_TRUE(std::get<QString>(result).endsWith(QStringLiteral("its decoding was cancelled")));

    const auto measured = measure_song(path);
    ASSERT_TRUE(std::holds_alternative<SongFeatures>(measured));
    EXPECT_FALSE(analyse_features(std::get<SongFeatures>(measured), &cancel).has_value());
    cancel = false;
    EXPECT_TRUE(analyse_features(std::get<SongFeatures>(measured), &cancel).has_value());
}
