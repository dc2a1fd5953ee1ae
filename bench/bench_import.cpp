// Folder import speed: 2,000 songs in ten sub-folders, each with its own title written by TagLib,
// imported with every tag read: all MP3, all M4A, and half of each. The three folders are
// imported in turn, ten rounds after one that warms the cache, so that a busy machine weighs on
// each alike; the best round of each is reported, in time and in the importing thread's CPU time
// (which a busy machine disturbs far less), and how the M4A folder compares with the MP3.
#include "bench/tagged_folder.h"
#include "library/folder_import.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <memory>

using namespace tunelot;

namespace {

constexpr int FILES = 2000;
constexpr int FOLDERS = 10;
constexpr int ROUNDS = 10;

struct Folder
{
    const char* label;
    bench::SongKind kind;
    std::unique_ptr<QTemporaryDir> dir;
    double best_seconds = 1e9;
    double best_cpu_seconds = 1e9;
};

double thread_cpu_seconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// One import of the folder: its time and CPU time in seconds, or a negative time when a title
// was not read from its tag.
std::pair<double, double> import_once(const QString& folder)
{
    QElapsedTimer clock;
    clock.start();
    const double cpu_start = thread_cpu_seconds();
    const SongList songs = import_folder(folder, true);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const double cpu_seconds = thread_cpu_seconds() - cpu_start;
    int tagged = 0;
    for (const SongEntry& song : songs)
        tagged += song.title.startsWith(QStringLiteral("Bench Song ")) ? 1 : 0;
    if (tagged != FILES) {
        std::fprintf(stderr, "bench_import: %d of %d titles read from tags\n", tagged, FILES);
        return { -1, -1 };
    }
    return { seconds, cpu_seconds };
}

} // namespace

int main()
{
    std::array<Folder, 3> folders { { { "import_files_per_second", bench::SongKind::Mp3, {} },
        { "import_m4a_files_per_second", bench::SongKind::M4a, {} },
        { "import_mixed_files_per_second", bench::SongKind::Mixed, {} } } };
    for (Folder& f : folders) {
        f.dir = std::make_unique<QTemporaryDir>();
        if (!f.dir->isValid()
            || !bench::make_tagged_folder(f.dir->path(), FILES, FOLDERS, f.kind)) {
            std::fprintf(stderr, "bench_import: could not write the files\n");
            return 1;
        }
    }
    for (int round = 0; round <= ROUNDS; ++round) {
        for (Folder& f : folders) {
            const auto [seconds, cpu_seconds] = import_once(f.dir->path());
            if (seconds < 0)
                return 1;
            if (round > 0) {
                f.best_seconds = std::min(f.best_seconds, seconds);
                f.best_cpu_seconds = std::min(f.best_cpu_seconds, cpu_seconds);
            }
        }
    }
    for (const Folder& f : folders)
        std::printf("%s: %.0f files/s (CPU %.0f files/s)\n", f.label, FILES / f.best_seconds,
            FILES / f.best_cpu_seconds);
    std::printf("import_m4a_to_mp3: %.2f (CPU %.2f)\n",
        folders[0].best_seconds / folders[1].best_seconds,
        folders[0].best_cpu_seconds / folders[1].best_cpu_seconds);
    return 0;
}
