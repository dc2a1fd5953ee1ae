// Folder import speed: 2,000 MP3 files in ten sub-folders, each with its own title written by
// TagLib, imported with every tag read. The cache is warmed by a first run; the best of five
// timed runs is reported.
#include "library/folder_import.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

using namespace tunelot;

namespace {

constexpr int FILES = 2000;
constexpr int FOLDERS = 10;

bool make_files(const QString& root)
{
    QFile source(QStringLiteral(TUNELOT_FIXTURES "/library/tree/03 - Neon Harbour.mp3"));
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray audio = source.readAll();
    for (int i = 0; i < FILES; ++i) {
        const QString folder = root + QStringLiteral("/disc %1").arg(i % FOLDERS);
        if (!QDir().mkpath(folder))
            return false;
        const QString path
            = folder + QStringLiteral("/%1 - Track.mp3").arg(i, 4, 10, QLatin1Char('0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(audio) != audio.size())
            return false;
        file.close();
        TagLib::MPEG::File tagged(QFile::encodeName(path).constData(), false);
        tagged.ID3v2Tag(true)->setTitle(TagLib::String(
            QStringLiteral("Bench Song %1").arg(i).toStdString(), TagLib::String::UTF8));
        if (!tagged.save(TagLib::MPEG::File::ID3v2))
            return false;
    }
    return true;
}

} // namespace

int main()
{
    QTemporaryDir dir;
    if (!dir.isValid() || !make_files(dir.path())) {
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
