// Folder import speed: 2,000 MP3 files in ten sub-folders, each with its own title written by
// TagLib, imported with every tag read. The cache is warmed by a first run; the best of five
// timed runs is reported.
#include "bench/tagged_folder.h"
#include "library/folder_import.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

using namespace tunelot;

namespace {

constexpr int FILES = 2000;
constexpr int FOLDERS = 10;

} // namespace

int main()
{
    QTemporaryDir dir;
    if (!dir.isValid() || !bench::make_tagged_folder(dir.path(), FILES, FOLDERS)) {
        std::fprintf(stderr, "bench_import: could not write the files\n");
        return 1;
    }
    double best_seconds = 1e9;
    for (int run = 0; run < 6; ++run) {
        QElapsedTimer clock;
        clock.start();
        const SongList songs = import_folder(dir.path(), true);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        int tagged = 0;
        for (const SongEntry& song : songs)
            tagged += song.title.startsWith(QStringLiteral("Bench Song ")) ? 1 : 0;
        if (tagged != FILES) {
            std::fprintf(stderr, "bench_import: %d of %d titles read from tags\n", tagged, FILES);
            return 1;
        }
        if (run > 0 && seconds < best_seconds)
            best_seconds = seconds;
    }
    std::printf("import_files_per_second: %.0f files/s\n", FILES / best_seconds);
    return 0;
}
