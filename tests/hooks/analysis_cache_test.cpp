// The hook finder's cache: a song imported again is answered without decoding it (by its path,
// size and time, or by its content once renamed or copied); a changed song is analysed again;
// a damaged cache file is taken as empty and written anew; and the background jobs that fill
// it, with their cancel.
#include "hooks/analysis_cache.h"
#include "hooks/hook_analyser.h"
#include "tests/hooks/wav_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace tunelot;
using namespace tunelot::hooks;

namespace {

// A WAV of `seconds`: a tone whose pitch steps every two seconds, `seed` choosing the steps.
QString write_song(const QString& path, double seconds, int seed)
{
    EXPECT_TRUE(tunelot::testing::write_wav(path, seconds, [seed](double t) {
        const double hz = 200 + 40 * ((int(t / 2) * 7 + seed) % 6);
        return float(0.3 * std::sin(2 * M_PI * hz * t));
    }));
    return path;
}

void write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

HookAnalysis sample_analysis(double start)
{
    HookAnalysis a;
    a.song_seconds = 200;
    a.kind = HookKind::Chorus;
    a.start_seconds = start;
    a.confidence = 0.75;
    return a;
}

// Waits for the job and gives its results.
std::vector<SongHook> results_of(const std::shared_ptr<HookJob>& job)
{
    QFuture<SongHook> future = job->future();
    future.waitForFinished();
    const QList<SongHook> results = future.results();
    return std::vector<SongHook>(results.begin(), results.end());
}

} // namespace

TEST(SongAnalysisCache, KeepsItsEntriesAcrossASaveAndALoad)
{
    QTemporaryDir dir;
    const QString a = write_song(dir.filePath(QStringLiteral("a.wav")), 1, 0);
    const QString b = write_song(dir.filePath(QStringLiteral("b.wav")), 1, 1);
    SongAnalysisCache cache;
    EXPECT_EQ(cache.load(song_analysis_file(dir.path())), SongAnalysisCache::Loaded::Missing);
    cache.store(*fingerprint_song(a), *stamp_song(a), sample_analysis(42.5));
    HookAnalysis none;
    none.song_seconds = 7;
    cache.store(*fingerprint_song(b), *stamp_song(b), none);
    EXPECT_TRUE(cache.changed());
    ASSERT_TRUE(cache.save(song_analysis_file(dir.path())));
    EXPECT_FALSE(cache.changed());

    SongAnalysisCache again;
    EXPECT_EQ(again.load(song_analysis_file(dir.path())), SongAnalysisCache::Loaded::Read);
    EXPECT_EQ(again.size(), 2u);
    EXPECT_EQ(again.find_by_stamp(*stamp_song(a)), sample_analysis(42.5));
    EXPECT_EQ(again.find_by_stamp(*stamp_song(b)), none);
    // The same entries always make the same bytes.
    EXPECT_EQ(again.bytes(), cache.bytes());
}

TEST(SongAnalysisCache, KnowsASongByItsContentOnceItIsRenamedAndForgetsAChangedOne)
{
    QTemporaryDir dir;
    const QString a = write_song(dir.filePath(QStringLiteral("a.wav")), 2, 0);
    SongAnalysisCache cache;
    cache.store(*fingerprint_song(a), *stamp_song(a), sample_analysis(12));

    const QString moved = dir.filePath(QStringLiteral("moved.wav"));
    ASSERT_TRUE(QFile::rename(a, moved));
    EXPECT_FALSE(cache.find_by_stamp(*stamp_song(moved)).has_value());
    EXPECT_EQ(cache.find_by_fingerprint(*fingerprint_song(moved), *stamp_song(moved)),
        sample_analysis(12));
    // And from then on it is known under its new name without reading it.
    EXPECT_EQ(cache.find_by_stamp(*stamp_song(moved)), sample_analysis(12));

    // The same size, other sound in the middle: another song.
    write_song(moved, 2, 3);
    EXPECT_FALSE(cache.find_by_stamp(*stamp_song(moved)).has_value());
    EXPECT_FALSE(
        cache.find_by_fingerprint(*fingerprint_song(moved), *stamp_song(moved)).has_value());
    EXPECT_FALSE(fingerprint_song(dir.filePath(QStringLiteral("none.wav"))).has_value());
    EXPECT_FALSE(stamp_song(dir.path()).has_value());
}

// Whatever the file holds, the cache never breaks on it: what cannot be read is taken as
// empty, entries that are damaged one by one are left out, and the next save writes a good file.
TEST(SongAnalysisCache, TakesADamagedFileAsEmptyAndWritesItAnew)
{
    QTemporaryDir dir;
    const QString file = song_analysis_file(dir.path());
    const std::string hex(64, 'a');
    const auto entry = [&](const std::string& fields) {
        return "{\"fingerprint\": \"" + hex
            + "\", \"path\": \"/m/a.mp3\", \"size\": 10, "
              "\"modified_ms\": 5, \"seconds\": 200, \"cut_short\": false, \"confidence\": 0.5, "
            + fields + "}";
    };
    const auto doc = [](const std::string& songs, int version = 1, int format = 1) {
        std::string text = "{\"tavix_song_analysis\": ";
        text += std::to_string(format);
        text += ", \"analyser\": ";
        text += std::to_string(version);
        text += ", \"songs\": [";
        text += songs;
        text += "]}";
        return text;
    };
    struct Case
    {
        const char* name;
        std::string bytes;
        SongAnalysisCache::Loaded loaded;
        std::size_t entries;
    };
    const Case cases[] = {
        { "empty", "", SongAnalysisCache::Loaded::Damaged, 0 },
        { "not JSON", "tunelot", SongAnalysisCache::Loaded::Damaged, 0 },
        { "cut short", doc(entry("\"kind\": \"chorus\", \"start\": 30")).substr(0, 60),
            SongAnalysisCache::Loaded::Damaged, 0 },
        { "an array", "[1, 2]", SongAnalysisCache::Loaded::Damaged, 0 },
        { "songs not a list", "{\"tavix_song_analysis\": 1, \"analyser\": 1, \"songs\": 3}",
            SongAnalysisCache::Loaded::Damaged, 0 },
        { "a newer format", doc("", 1, 2), SongAnalysisCache::Loaded::Damaged, 0 },
        { "bytes that are not UTF-8", "{\"tavix_song_analysis\": 1, \"songs\": [\"\xff\xfe\"]}",
            SongAnalysisCache::Loaded::Damaged, 0 },
        { "another analyser's answers",
            doc(entry("\"kind\": \"chorus\", \"start\": 30"), ANALYSER_VERSION + 1),
            SongAnalysisCache::Loaded::Read, 0 },
        { "one good entry", doc(entry("\"kind\": \"chorus\", \"start\": 30")),
            SongAnalysisCache::Loaded::Read, 1 },
        { "a start near the beginning", doc(entry("\"kind\": \"chorus\", \"start\": 2")),
            SongAnalysisCache::Loaded::Read, 0 },
        { "a start near the end", doc(entry("\"kind\": \"chorus\", \"start\": 199")),
            SongAnalysisCache::Loaded::Read, 0 },
        { "no start", doc(entry("\"kind\": \"chorus\"")), SongAnalysisCache::Loaded::Read, 0 },
        { "an unknown kind", doc(entry("\"kind\": \"bridge\", \"start\": 30")),
            SongAnalysisCache::Loaded::Read, 0 },
        { "a start that is text", doc(entry("\"kind\": \"chorus\", \"start\": \"30\"")),
            SongAnalysisCache::Loaded::Read, 0 },
        { "a huge size",
            doc("{\"fingerprint\": \"" + hex
                + "\", \"path\": \"/a\", \"size\": 1e300, \"modified_ms\": 5, \"seconds\": 200, "
                  "\"cut_short\": false, \"confidence\": 0.5, \"kind\": \"none\"}"),
            SongAnalysisCache::Loaded::Read, 0 },
        { "a fingerprint that is not one",
            doc("{\"fingerprint\": \"xyz\", \"path\": \"/a\", \"size\": 1, \"modified_ms\": 5, "
                "\"seconds\": 200, \"cut_short\": false, \"confidence\": 0.5, \"kind\": \"none\"}"),
            SongAnalysisCache::Loaded::Read, 0 },
        { "a bad entry beside a good one",
            doc("7, " + entry("\"kind\": \"loudest\", \"start\": 30")),
            SongAnalysisCache::Loaded::Read, 1 },
    };
    for (const Case& c : cases) {
        write_file(file, QByteArray::fromStdString(c.bytes));
        SongAnalysisCache cache;
        EXPECT_EQ(cache.load(file), c.loaded) << c.name;
        EXPECT_EQ(cache.size(), c.entries) << c.name;
        ASSERT_TRUE(cache.save(file)) << c.name;
        SongAnalysisCache again;
        EXPECT_EQ(again.load(file), SongAnalysisCache::Loaded::Read) << c.name;
        EXPECT_EQ(again.size(), c.entries) << c.name;
    }
    // A folder where the file should be is no cache either.
    const QString folder = song_analysis_file(dir.filePath(QStringLiteral("sub")));
    ASSERT_TRUE(QDir().mkpath(folder));
    SongAnalysisCache cache;
    EXPECT_EQ(cache.load(folder), SongAnalysisCache::Loaded::Damaged);
    EXPECT_FALSE(cache.save(folder));
}

// A game imported a second time, in this run or the next, and with a song renamed: nothing is
// decoded again.
TEST(HookAnalyser, AnswersASecondImportFromTheCache)
{
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 3; ++i)
        paths << write_song(dir.filePath(QStringLiteral("song%1.wav").arg(i)), 16, i);
    paths << dir.filePath(QStringLiteral("missing.wav"));
    auto cache = std::make_shared<SongAnalysisCache>();
    int decoded = 0;
    {
        HookAnalyser analyser(cache);
        analyser.set_before_decoding([&](const QString&) { ++decoded; });
        const auto first = results_of(analyser.analyse(paths));
        ASSERT_EQ(first.size(), 4u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(first[std::size_t(i)].from_cache);
            ASSERT_TRUE(first[std::size_t(i)].analysis.has_value())
                << first[std::size_t(i)].failure.toStdString();
        }
        EXPECT_FALSE(first[3].analysis.has_value());
        EXPECT_TRUE(first[3].failure.startsWith(QStringLiteral("Could not play 'missing.wav'")));
        EXPECT_EQ(decoded, 4);

        const auto second = results_of(analyser.analyse(paths));
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(second[std::size_t(i)].from_cache);
            EXPECT_EQ(second[std::size_t(i)].analysis, first[std::size_t(i)].analysis);
            EXPECT_EQ(analyser.look_up(paths[i]), first[std::size_t(i)].analysis);
        }
        EXPECT_EQ(decoded, 5); // only the missing song was tried again
        ASSERT_TRUE(cache->save(song_analysis_file(dir.path())));
    }
    // The next run, with one song renamed.
    const QString renamed = dir.filePath(QStringLiteral("renamed.wav"));
    ASSERT_TRUE(QFile::rename(paths[1], renamed));
    paths[1] = renamed;
    paths.removeLast();
    auto next = std::make_shared<SongAnalysisCache>();
    ASSERT_EQ(next->load(song_analysis_file(dir.path())), SongAnalysisCache::Loaded::Read);
    HookAnalyser analyser(next);
    analyser.set_before_decoding([&](const QString&) { ++decoded; });
    for (const SongHook& hook : results_of(analyser.analyse(paths)))
        EXPECT_TRUE(hook.from_cache) << hook.path.toStdString();
    EXPECT_EQ(decoded, 5);
}

// A cancelled job ends during the song it is on, and gives only the songs it finished.
TEST(HookAnalyser, ACancelledJobEndsWithWhatItFound)
{
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 4; ++i)
        paths << write_song(dir.filePath(QStringLiteral("song%1.wav").arg(i)), 60, i);
    HookAnalyser analyser(std::make_shared<SongAnalysisCache>());
    std::shared_ptr<HookJob> job;
    std::mutex m;
    analyser.set_before_decoding([&](const QString& path) {
        if (path != paths[1])
            return;
        std::lock_guard lock(m); // the job is in place before its first song ends
        job->cancel();
    });
    {
        std::lock_guard lock(m);
        job = analyser.analyse(paths);
        ASSERT_TRUE(job);
    }
    const auto results = results_of(job);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].path, paths[0]);
    EXPECT_TRUE(results[0].analysis.has_value());
    EXPECT_EQ(analyser.cache()->size(), 1u);
}
