// The hook finder at work: how often its proposed start lies within 2 s of a chorus's onset
// on songs of known form it was not tuned on (tools/structured_songs.h: seeds from 20001 on,
// short and full-length songs, mp3, m4a and Ogg in turn), the analysis time per minute of
// audio on one core (the analysing thread's CPU time), the peak memory of one song's analysis
// (a 4-, 10- and 20-minute song, each in a child process, above an idle one), and how soon a
// cancel ends an analysis (set at moments spread over the decoding and over the analysis of
// what was decoded), and a game of 200 songs analysed in the background while the thread that
// follows the job runs a 5 ms timer, then answered again from the cache.
//
//   bench_hook                       the whole measurement
//   bench_hook --songs FIRST COUNT [--full] [--keep DIR] [--verbose]
//                                    the hit rate alone over those seeds (DIR keeps the songs
//                                    made, for runs over the same seeds)
//   bench_hook --memory              the peak memory alone
//   bench_hook --analyse FILE...     what the finder proposes for each song file, and the
//                                    sections it saw
#include "bench/song_maker.h"
#include "hooks/beats.h"
#include "hooks/hook_analyser.h"
#include "hooks/hook_finder.h"
#include "playback/clip.h"
#include "tools/structured_songs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <future>
#include <malloc.h>
#include <new>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

using namespace tunelot;
using namespace tunelot::hooks;

// Every C++ allocation of the program is counted, so that the memory a song's analysis holds
// at its peak is known to the byte (FFmpeg's own allocations are not among them: its decoder's
// state is what the decoding of a clip costs too).
namespace {
std::atomic<std::size_t> heap_now { 0 }, heap_peak { 0 };
}

void* operator new(std::size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    const std::size_t now = heap_now += malloc_usable_size(p);
    std::size_t peak = heap_peak.load();
    while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) { }
    return p;
}
void operator delete(void* p) noexcept
{
    if (p)
        heap_now -= malloc_usable_size(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}

namespace {

constexpr double TOLERANCE_SECONDS = 2.0;

double thread_cpu_ms()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Made
{
    songs::SongPlan plan;
    std::string path;
    bool ok = false;
};

songs::Format format_of(std::uint32_t seed)
{
    return songs::Format(seed % 3);
}

// Makes the songs of `count` seeds from `first` on, four at a time; a song already in `folder`
// under its name is taken as it is.
std::vector<Made> make_songs(
    std::uint32_t first, int count, songs::Length length, const QString& folder)
{
    std::vector<Made> made { std::size_t(count) };
    std::atomic<int> next { 0 };
    const auto work = [&] {
        for (int i = next++; i < count; i = next++) {
            Made& m = made[std::size_t(i)];
            m.plan = songs::plan_song(first + std::uint32_t(i), length);
            const songs::Format format = format_of(m.plan.seed);
            m.path = QDir(folder)
                         .filePath(QStringLiteral("song_%1_%2.%3")
                                       .arg(m.plan.seed)
                                       .arg(length == songs::Length::Full ? "full" : "short")
                                       .arg(QLatin1String(songs::format_extension(format))))
                         .toStdString();
            m.ok = QFileInfo::exists(QString::fromStdString(m.path))
                || songs::write_song(m.plan, format, m.path, m.plan.seed % 2 ? 2 : 1);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(work);
    for (auto& t : threads)
        t.join();
    return made;
}

struct HitRate
{
    int songs = 0, hits = 0, failed = 0;
    double audio_minutes = 0, cpu_ms = 0, wall_ms = 0;
};

double nearest_onset_distance(const songs::SongPlan& plan, double at)
{
    double best = 1e9;
    for (double onset : plan.chorus_onsets())
        best = std::min(best, std::abs(onset - at));
    return best;
}

// The sections the finder saw in a song, with their families and loudness.
void explain(const std::string& path)
{
    const auto measured = measure_song(QString::fromStdString(path));
    const auto* features = std::get_if<SongFeatures>(&measured);
    if (!features)
        return;
    const auto beats = track_beats(features->onset, FRAME_SECONDS);
    const BeatGrid grid = beat_grid(*features, beats);
    const auto choice = choose_hook(grid, features->song_seconds);
    std::printf("    beat %.3f s;",
        beats.size() > 1 ? (grid.seconds.back() - grid.seconds.front()) / double(beats.size() - 1)
                         : 0.0);
    for (const SongSection& s : choice->sections)
        std::printf(
            " [%.1f %d %+.1f]", grid.seconds[std::size_t(s.first_beat)], s.family, s.loudness);
    std::printf("\n");
}

HitRate measure_hits(const std::vector<Made>& made, bool verbose)
{
    HitRate rate;
    for (const Made& m : made) {
        if (!m.ok) {
            ++rate.failed;
            continue;
        }
        QElapsedTimer clock;
        clock.start();
        const double cpu = thread_cpu_ms();
        const auto result = analyse_song(QString::fromStdString(m.path));
        rate.cpu_ms += thread_cpu_ms() - cpu;
        rate.wall_ms += clock.nsecsElapsed() / 1e6;
        const auto* analysis = std::get_if<HookAnalysis>(&result);
        if (!analysis || !analysis->start_seconds) {
            ++rate.failed;
            continue;
        }
        ++rate.songs;
        rate.audio_minutes += analysis->song_seconds / 60;
        const double off = nearest_onset_distance(m.plan, *analysis->start_seconds);
        const bool hit = off <= TOLERANCE_SECONDS;
        rate.hits += hit;
        if (verbose)
            std::printf("%s %5.1f s (%s, %.2f) %s\n    %s\n", hit ? "hit " : "MISS",
                *analysis->start_seconds, analysis->kind == HookKind::Chorus ? "chorus" : "loudest",
                analysis->confidence, songs::format_extension(format_of(m.plan.seed)),
                m.plan.describe().c_str());
        if (verbose && !hit)
            explain(m.path);
    }
    return rate;
}

void print_hits(const char* name, const HitRate& r)
{
    std::printf("hook_hits_%s: %d of %d songs within %.0f s of a chorus onset (%.1f %%), %d "
                "not analysed\n",
        name, r.hits, r.songs, TOLERANCE_SECONDS, r.songs ? 100.0 * r.hits / r.songs : 0.0,
        r.failed);
    if (r.audio_minutes > 0)
        std::printf("hook_analysis_%s: %.1f ms CPU per minute of audio (%.1f ms wall), over %.1f "
                    "minutes\n",
            name, r.cpu_ms / r.audio_minutes, r.wall_ms / r.audio_minutes, r.audio_minutes);
}

// Runs `work` in a child; its peak resident memory in kB.
template <class Work> long child_peak_kb(Work work)
{
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0)
        _exit(work() ? 0 : 1);
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

// A long song of the full form's sound, repeated to `minutes`.
std::string make_long_song(const QString& folder, int minutes)
{
    const songs::SongPlan plan = songs::plan_song(777, songs::Length::Full);
    const std::vector<float> sound = songs::render_song(plan, 44100);
    const std::string path
        = QDir(folder).filePath(QStringLiteral("long_%1.mp3").arg(minutes)).toStdString();
    const std::int64_t frames = std::int64_t(minutes) * 60 * 44100;
    const bool ok = bench::make_song(path, "mp3", "libmp3lame", frames,
        [&](std::int64_t f, int) { return double(sound[std::size_t(f) % sound.size()]); });
    return ok ? path : std::string();
}

// The memory of a song's analysis at its peak: the C++ allocations counted above, beyond what
// was held before it began; and the peak resident memory of the whole analysis (FFmpeg's state
// and code among it) in a child process, above that of an idle child.
void measure_memory(const QString& folder)
{
    for (int minutes : { 4, 10, 20 }) {
        const std::string path = make_long_song(folder, minutes);
        if (path.empty())
            continue;
        const std::size_t before = heap_now.load();
        heap_peak = before;
        const bool ok
            = std::holds_alternative<HookAnalysis>(analyse_song(QString::fromStdString(path)));
        const double own_mb = double(heap_peak.load() - before) / (1 << 20);
        // Forked now: a child starts with what its parent holds, and making the song grew it.
        const long idle_kb = child_peak_kb([] { return true; });
        const long peak = child_peak_kb([&] {
            return std::holds_alternative<HookAnalysis>(analyse_song(QString::fromStdString(path)));
        });
        std::printf("hook_memory_%d_min: %s%.1f MB held by the analysis at its peak; %.1f MB "
                    "resident above an idle process\n",
            minutes, ok ? "" : "(failed) ", own_mb, (peak - idle_kb) / 1024.0);
    }
}

// A game of 200 songs analysed by the background job while the thread that follows it (the
// UI thread, in the console) runs a 5 ms timer: the longest gap between its firings. Then the
// same game again, answered from the cache: by the songs' stamps, and once their times have
// changed, by their content.
void measure_game(const QString& folder)
{
    QDir().mkpath(folder + QStringLiteral("/game"));
    const auto made = make_songs(22001, 10, songs::Length::Short, folder);
    QStringList paths;
    for (int copy = 0; copy < 20; ++copy)
        for (const Made& m : made) {
            // Each copy is a song of its own: a different last byte changes its fingerprint.
            QFile in(QString::fromStdString(m.path));
            const QString path = QStringLiteral("%1/game/%2_%3")
                                     .arg(folder)
                                     .arg(copy)
                                     .arg(QFileInfo(in).fileName());
            QFile out(path);
            if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
                return;
            out.write(in.readAll() + QByteArray(1 + copy, char(copy)));
            paths << path;
        }
    auto cache = std::make_shared<SongAnalysisCache>();
    HookAnalyser analyser(cache);
    const auto run = [&](const char* name) {
        double longest = 0, minutes = 0;
        int from_cache = 0;
        QElapsedTimer clock, gap;
        QEventLoop loop;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            longest = std::max(longest, gap.nsecsElapsed() / 1e6);
            gap.restart();
        });
        QFutureWatcher<SongHook> watcher;
        QObject::connect(&watcher, &QFutureWatcher<SongHook>::resultReadyAt, [&](int i) {
            const SongHook hook = watcher.resultAt(i);
            from_cache += hook.from_cache;
            minutes += hook.analysis ? hook.analysis->song_seconds / 60 : 0;
        });
        QObject::connect(&watcher, &QFutureWatcher<SongHook>::finished, &loop, &QEventLoop::quit);
        clock.start();
        gap.start();
        probe.start(5);
        const auto job = analyser.analyse(paths);
        watcher.setFuture(job->future());
        loop.exec();
        std::printf("hook_game_%s: 200 songs (%.0f minutes of audio, %d from the cache) in %.0f "
                    "ms; the following thread's longest gap %.1f ms (timer of 5 ms)\n",
            name, minutes, from_cache, clock.nsecsElapsed() / 1e6, longest);
    };
    run("analysed");
    run("by_stamp");
    for (const QString& path : paths) {
        QFile file(path);
        file.open(QIODevice::ReadWrite);
        file.setFileTime(
            QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
    }
    run("by_content");
}

// The time from setting the cancel flag to the analysis's return, at `delays` after its start;
// the worst and the median, in ms.
void measure_cancel(const QString& folder)
{
    const std::string path = make_long_song(folder, 10);
    std::vector<double> decoding, analysing;
    for (int delay_ms : { 5, 20, 50, 100, 150, 200, 300, 400 }) {
        std::atomic<bool> cancel { false };
        auto done = std::async(std::launch::async, [&] {
            analyse_song(QString::fromStdString(path), &cancel);
            return std::chrono::steady_clock::now();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        const auto set = std::chrono::steady_clock::now();
        cancel = true;
        const auto ended = done.get();
        decoding.push_back(
            std::max(0.0, std::chrono::duration<double, std::milli>(ended - set).count()));
    }
    // The analysis of what was decoded, cancelled at moments through it.
    const auto measured = measure_song(QString::fromStdString(path));
    const auto& features = std::get<SongFeatures>(measured);
    for (int delay_ms : { 1, 3, 6, 10, 15, 20, 30 }) {
        std::atomic<bool> cancel { false };
        auto done = std::async(std::launch::async, [&] {
            analyse_features(features, &cancel);
            return std::chrono::steady_clock::now();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        const auto set = std::chrono::steady_clock::now();
        cancel = true;
        const auto ended = done.get();
        analysing.push_back(
            std::max(0.0, std::chrono::duration<double, std::milli>(ended - set).count()));
    }
    for (auto* list : { &decoding, &analysing }) {
        std::sort(list->begin(), list->end());
        std::printf("hook_cancel_%s: worst %.2f ms, median %.2f ms over %zu cancels\n",
            list == &decoding ? "while_decoding" : "while_analysing", list->back(),
            (*list)[list->size() / 2], list->size());
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    av_log_set_level(AV_LOG_QUIET);
    QTemporaryDir dir;
    if (argc >= 3 && std::strcmp(argv[1], "--analyse") == 0) {
        for (int i = 2; i < argc; ++i) {
            QElapsedTimer clock;
            clock.start();
            const auto result = analyse_song(QString::fromLocal8Bit(argv[i]));
            if (const auto* a = std::get_if<HookAnalysis>(&result))
                std::printf("%s: %.1f s of %.1f s (%s, %.2f) in %.0f ms\n", argv[i],
                    a->start_seconds.value_or(-1), a->song_seconds,
                    a->kind == HookKind::Chorus        ? "chorus"
                        : a->kind == HookKind::Loudest ? "loudest"
                                                       : "none",
                    a->confidence, clock.nsecsElapsed() / 1e6);
            else
                std::printf("%s: %s\n", argv[i], qPrintable(std::get<QString>(result)));
            explain(argv[i]);
        }
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--memory") == 0) {
        measure_memory(dir.path());
        return 0;
    }
    if (argc >= 4 && std::strcmp(argv[1], "--songs") == 0) {
        const auto first = std::uint32_t(std::stoul(argv[2]));
        const int count = std::stoi(argv[3]);
        bool full = false, verbose = false;
        QString folder = dir.path();
        for (int i = 4; i < argc; ++i) {
            full = full || std::strcmp(argv[i], "--full") == 0;
            verbose = verbose || std::strcmp(argv[i], "--verbose") == 0;
            if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc) {
                folder = QString::fromLocal8Bit(argv[++i]);
                QDir().mkpath(folder);
            }
        }
        const auto made
            = make_songs(first, count, full ? songs::Length::Full : songs::Length::Short, folder);
        print_hits(full ? "full" : "short", measure_hits(made, verbose));
        return 0;
    }
    // The held-out songs: seeds the finder was never tuned on.
    print_hits(
        "short", measure_hits(make_songs(20001, 90, songs::Length::Short, dir.path()), false));
    print_hits("full", measure_hits(make_songs(21001, 60, songs::Length::Full, dir.path()), false));
    measure_memory(dir.path());
    measure_cancel(dir.path());
    measure_game(dir.path());
    return 0;
}
