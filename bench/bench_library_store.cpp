// The library file of a venue with 20,000 songs in 200 games: the time to save it and to load
// it back (each the best of several runs, wall clock and the thread's CPU time), the parse alone
// from text in memory, and the file's size. Target: each under 0.2 s.
#include "bench/large_stores.h"
#include "library/library_store.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tunelot;
using namespace tunelot::bench;

namespace {

double best(const std::vector<double>& runs)
{
    return *std::min_element(runs.begin(), runs.end());
}

size_t song_count(const GamesLibrary& library)
{
    size_t n = 0;
    for (const auto& game : library)
        n += game.second ? game.second->size() : 0;
    return n;
}

} // namespace

int main()
{
    constexpr int RUNS = 7;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tavix_library.json"));
    const GamesLibrary library = large_library();
    const std::string text = library_to_json(library);

    std::vector<double> saves, save_cpu, loads, load_cpu, parses;
    for (int i = 0; i < RUNS; ++i) {
        QElapsedTimer clock;
        clock.start();
        const double cpu = thread_cpu_ms();
        if (!save_library_file(path, library)) {
            std::fprintf(stderr, "save failed\n");
            return 1;
        }
        saves.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        save_cpu.push_back(thread_cpu_ms() - cpu);
    }
    size_t loaded_songs = 0;
    bool same = true;
    for (int i = 0; i < RUNS; ++i) {
        QElapsedTimer clock;
        clock.start();
        const double cpu = thread_cpu_ms();
        const GamesLibrary loaded = load_library_file(path);
        loads.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        load_cpu.push_back(thread_cpu_ms() - cpu);
        loaded_songs = song_count(loaded);
        same = same && loaded.size() == library.size() && loaded_songs == song_count(library);
    }
    for (int i = 0; i < RUNS; ++i) {
        QElapsedTimer clock;
        clock.start();
        const GamesLibrary parsed = library_from_json(text);
        parses.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }

    std::printf("library_songs: %zu songs\n", loaded_songs);
    std::printf("library_save_20k: %.1f ms\n", best(saves));
    std::printf("library_load_20k: %.1f ms\n", best(loads));
    std::printf("library_save_20k_cpu: %.1f ms\n", best(save_cpu));
    std::printf("library_load_20k_cpu: %.1f ms\n", best(load_cpu));
    std::printf("library_parse_only_20k: %.1f ms\n", best(parses));
    std::printf("library_file_size: %.2f MB\n", QFileInfo(path).size() / 1048576.0);
    return same ? 0 : 1;
}
