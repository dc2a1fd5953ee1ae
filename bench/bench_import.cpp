// Folder import speed: 2,000 songs in ten sub-folders, each with its own title written by TagLib,
// imported with every tag read: all MP3, all M4A, and half of each. The three folders are
// imported in turn, ten rounds after one that warms the cache, so that a busy machine weighs on
// each alike; the best round of each is reported, and how the M4A folder compares with the MP3.
#include "bench/tagged_folder.h"
#include "library/folder_import.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <array>
#include <cstdio>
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
};

// One import of the folder: its time in seconds, or a negative number when a title was not
// read from its tag.
double import_once(const QString& folder)
{
    QElapsedTimer clock;
    clock.start();
    const SongList songs = import_folder(folder, true);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    int tagged = 0;
    for (const SongEntry& song : songs)
        tagged += song.title.startsWith(QStringLiteral("Bench Song ")) ? 1 : 0;
    if (tagged != FILES) {
        std::fprintf(stderr, "bench_import: %d of %d titles read from tags\n", tagged, FILES);
        return -1;
    }
    return seconds;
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
            const double seconds = import_once(f.dir->path());
            if (seconds < 0)
                return 1;
            if (round > 0 && seconds < f.best_seconds)
                f.best_seconds = seconds;
        }
    }
    for (const Folder& f : folders)
        std::printf("%s: %.0f files/s\n", f.label, FILES / f.best_seconds);
    std::printf("import_m4a_to_mp3: %.2f\n", folders[0].best_seconds / folders[1].best_seconds);
    return 0;
}
