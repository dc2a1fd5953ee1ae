#include "app/startup.h"

#include "app/tavix_bingo_app.h"
#include "common/ui/host_dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <SDL_hints.h>
#include <SDL_mixer.h>
#include <hpdf.h>
#include <taglib/taglib.h>

namespace tunelot {

namespace {

bool make_folder(const QString& path)
{
    QFileInfo info(path);
    if (info.isDir())
        return true;
    return QDir().mkpath(path) && QFileInfo(path).isDir();
}

} // namespace

std::optional<QString> settle_data_folder(const QString& home)
{
    const QString desktop = QDir(home).filePath(QStringLiteral("Desktop/TAVIX_Music_Bingo"));
    if (make_folder(desktop))
        return QDir::toNativeSeparators(desktop);
    const QString documents = QDir(home).filePath(QStringLiteral("Documents/TAVIX_Music_Bingo"));
    if (make_folder(documents))
        return QDir::toNativeSeparators(documents);
    return std::nullopt;
}

std::optional<ProgramPaths> settle_program_paths(const QString& resources, QString* failed_folder)
{
    const QString home = QDir::homePath();
    const auto folder = settle_data_folder(home);
    if (!folder) {
        if (failed_folder)
            *failed_folder = QDir::toNativeSeparators(
                QDir(home).filePath(QStringLiteral("Documents/TAVIX_Music_Bingo")));
        return std::nullopt;
    }
    ProgramPaths paths = ProgramPaths::in_data_folder(home, *folder, resources);
    paths.tag_reader_ok = tag_reader_available();
    return paths;
}

std::optional<QString> check_facilities()
{
    // Never null here: SDL2_mixer is linked at load time, so without it the loader refuses to
    // start the program and this line is never reached. The question stays so that start-up
    // keeps its one path to the "Missing Libraries" box, which tests reach through
    // run_program's facilities argument.
    if (Mix_Linked_Version() == nullptr)
        return QStringLiteral("SDL2_mixer (audio playback) is not available.");
    // A document the PDF writer cannot make (no memory for it) is the one failure here that a
    // running program can meet.
    HPDF_Doc doc = HPDF_New(nullptr, nullptr);
    if (!doc)
        return QStringLiteral("libharu (the PDF writer) is not available.");
    HPDF_Free(doc);
    return std::nullopt;
}

bool tag_reader_available()
{
    // True wherever this compiles: the reader is part of the build, not found at run time.
    return TAGLIB_MAJOR_VERSION >= 1;
}

QString resource_folder()
{
    // The build copies resources/ beside the executable; an installed copy keeps them in
    // share/tunelot next to its bin folder, wherever the prefix is. applicationDirPath needs
    // the application object.
    if (QCoreApplication::instance()) {
        const QDir exe_dir(QCoreApplication::applicationDirPath());
        for (const QString& candidate :
            { QStringLiteral("resources"), QStringLiteral("../share/tunelot") }) {
            const QString folder = QDir::cleanPath(exe_dir.filePath(candidate));
            if (QFileInfo(folder).isDir())
                return folder;
        }
    }
    return QDir::currentPath();
}

int run_program(const std::function<std::optional<QString>()>& facilities, HostDialogs& dialogs,
    const QString& resources)
{
    QString failed_folder;
    const std::optional<ProgramPaths> paths = settle_program_paths(resources, &failed_folder);
    if (!paths) {
        const QString desktop = QDir::toNativeSeparators(
            QDir(QDir::homePath()).filePath(QStringLiteral("Desktop/TAVIX_Music_Bingo")));
        dialogs.error(nullptr, QStringLiteral("Error"),
            QStringLiteral("Tunelot cannot create its data folder:\n%1\n\nIt could not create "
                           "%2 either. Check that your home folder is writable, then start "
                           "Tunelot again.")
                .arg(failed_folder, desktop));
        return 1;
    }
    // LIBRARIES_OK, and MISSING_LIB_ERROR when it is not.
    const std::optional<QString> missing = facilities();
    if (missing) {
        dialogs.error(
            nullptr, QStringLiteral("Error"), QStringLiteral("Missing Libraries: ") + *missing);
        return 1;
    }
    // SDL would otherwise take SIGINT and SIGTERM for itself when the audio starts, turning
    // them into events nobody reads: a logout or a shutdown would have to kill the program.
    // Without its handlers they end the program as they end any other.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    QMainWindow window;
    TavixBingoApp app(&window, *paths, &dialogs);
    // The constructor asked for a maximised window; showing it honours that where the
    // platform can, and leaves it at 1280 x 950 where it cannot.
    window.show();
    return QApplication::exec();
}

} // namespace tunelot
