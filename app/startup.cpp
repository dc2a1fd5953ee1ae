#include "app/startup.h"

#include "app/host_dialogs.h"
#include "app/platform.h"
#include "app/tavix_bingo_app.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <SDL_hints.h>
#include <SDL_mixer.h>
#include <hpdf.h>
#include <taglib/taglib.h>

QString USER_HOME;
QString DATA_FOLDER;
QString LIBRARY_FILE;
QString CARDS_FILE;
QString SHOW_STATE_FILE;
QString WIN_SOUND_PATH;
bool LIBRARIES_OK = false;
QString MISSING_LIB_ERROR;
bool TAG_READER_OK = false;
QString USER_MANUAL_TEXT;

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

bool init_program_values(QString* failed_folder)
{
    USER_HOME = QDir::homePath();
    const auto folder = settle_data_folder(USER_HOME);
    if (!folder) {
        if (failed_folder)
            *failed_folder = QDir::toNativeSeparators(
                QDir(USER_HOME).filePath(QStringLiteral("Documents/TAVIX_Music_Bingo")));
        return false;
    }
    DATA_FOLDER = *folder;
    const QDir data(DATA_FOLDER);
    LIBRARY_FILE = QDir::toNativeSeparators(data.filePath(QStringLiteral("tavix_library.json")));
    CARDS_FILE = QDir::toNativeSeparators(data.filePath(QStringLiteral("tavix_active_cards.json")));
    SHOW_STATE_FILE
        = QDir::toNativeSeparators(data.filePath(QStringLiteral("tavix_show_state.json")));
    WIN_SOUND_PATH = QDir::toNativeSeparators(data.filePath(QStringLiteral("win.wav")));
    TAG_READER_OK = tag_reader_available();
    USER_MANUAL_TEXT = build_user_manual_text(DATA_FOLDER);
    return true;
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

QString build_user_manual_text(const QString& data_folder)
{
    const QStringList lines {
        QString(),
        QStringLiteral("\U0001F3A4 TUNELOT - HOST OPERATIONS GUIDE (v6.1.1)"),
        QString(),
        QStringLiteral("1. BEFORE THE SHOW STARTS"),
        QStringLiteral("   - Data Folder: ") + data_folder,
        QStringLiteral("   - Connect HDMI and ensure 'Extended Display' mode."),
        QStringLiteral("   - Click 'OPEN TV SCREEN' and drag it to the venue TV."),
        QString(),
        QStringLiteral("2. PRINTING TICKETS"),
        QStringLiteral("   - Choose Layout (1 or 2 cards per sheet)."),
        QStringLiteral("   - Click 'GENERATE PDF CARDS'."),
        QStringLiteral("   - Cards are automatically saved to 'Desktop/TAVIX_Bingo_Cards'."),
        QString(),
        QStringLiteral("3. STARTING THE ROUND"),
        QStringLiteral("   - Set current pattern (SINGLE, DOUBLE, or BLACKOUT)."),
        QString(),
        QStringLiteral("4. HANDLING A WINNER (BINGO / PAUSE)"),
        QStringLiteral("   - Click the PINK 'BINGO / PAUSE' button."),
        QStringLiteral("   - Type the Card ID and click 'VERIFY CARD'."),
        QString(),
        QStringLiteral("5. CONTINUING OR ADVANCING"),
        QStringLiteral("   - 'CONTINUE CURRENT': Resumes exactly where you left off."),
    };
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

namespace {
QString& resource_folder_override()
{
    static QString folder;
    return folder;
}
} // namespace

void set_resource_folder_override(const QString& folder)
{
    resource_folder_override() = folder;
}

QString resource_folder()
{
    if (!resource_folder_override().isEmpty())
        return resource_folder_override();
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

QString resource_path(const QString& name)
{
    return QDir::toNativeSeparators(QDir(resource_folder()).filePath(name));
}

int run_program(const std::function<std::optional<QString>()>& facilities, HostDialogs& dialogs)
{
    QString failed_folder;
    if (!init_program_values(&failed_folder)) {
        const QString desktop = QDir::toNativeSeparators(
            QDir(USER_HOME).filePath(QStringLiteral("Desktop/TAVIX_Music_Bingo")));
        dialogs.error(nullptr, QStringLiteral("Error"),
            QStringLiteral("Tunelot cannot create its data folder:\n%1\n\nIt could not create "
                           "%2 either. Check that your home folder is writable, then start "
                           "Tunelot again.")
                .arg(failed_folder, desktop));
        return 1;
    }
    const auto missing = facilities();
    LIBRARIES_OK = !missing.has_value();
    TAG_READER_OK = tag_reader_available();
    if (!LIBRARIES_OK) {
        MISSING_LIB_ERROR = *missing;
        dialogs.error(nullptr, QStringLiteral("Error"),
            QStringLiteral("Missing Libraries: ") + MISSING_LIB_ERROR);
        return 1;
    }
    // SDL would otherwise take SIGINT and SIGTERM for itself when the audio starts, turning
    // them into events nobody reads: a logout or a shutdown would have to kill the program.
    // Without its handlers they end the program as they end any other.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    QMainWindow window;
    TavixBingoApp app(&window, &dialogs);
    // The constructor asked for a maximised window; showing it honours that where the
    // platform can, and leaves it at 1280 x 950 where it cannot.
    window.show();
    return QApplication::exec();
}

} // namespace tunelot
