/*
 * Builds the set of file paths the console works with, then checks which of its pictures are
 * present. The data folder and the resource folder are kept apart: stored files are named in the
 * first, pictures in the second. in_data_folder must run before look_up, which finds the pictures
 * through the resource folder recorded there. The host manual is made in the same step, so its
 * text names the same data folder as the paths.
 */
#include "common/program_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace tunelot {

ProgramPaths ProgramPaths::in_data_folder(
    const QString& home, const QString& data_folder, const QString& resource_folder)
{
    // tag_reader_ok is not set here and keeps its default of true.
    ProgramPaths paths;
    paths.user_home = home;
    paths.data_folder = data_folder;
    const QDir data(data_folder);
    // Joins names without touching the disk, so a path is filled in whether or not its file exists
    // yet.
    const auto in_data = [&](const char* name) {
        return QDir::toNativeSeparators(data.filePath(QLatin1String(name)));
    };
    paths.library_file = in_data("tavix_library.json");
    paths.cards_file = in_data("tavix_active_cards.json");
    paths.show_state_file = in_data("tavix_show_state.json");
    paths.card_numbers_file = in_data("tavix_card_numbers.json");
    paths.win_sound_path = in_data("win.wav");
    paths.user_manual_text = build_user_manual_text(data_folder);
    paths.resource_folder = resource_folder;
    return paths;
}

QString ProgramPaths::resource_path(const QString& name) const
{
    return QDir::toNativeSeparators(QDir(resource_folder).filePath(name));
}

ResourceFiles ResourceFiles::look_up(const ProgramPaths& paths)
{
    ResourceFiles files;
    files.logo_path = paths.resource_path(QStringLiteral("logo.png"));
    files.qr_path = paths.resource_path(QStringLiteral("qrcode.png"));
    files.tv_bg_path = paths.resource_path(QStringLiteral("tv_background.jpg"));
    files.host_qr_path = paths.resource_path(QStringLiteral("Host_Check_In.png"));
    // isFile follows links and is false for a folder, so a folder named logo.png counts as absent.
    // The path stays filled in either way, so test the flag before using it.
    files.has_logo = QFileInfo(files.logo_path).isFile();
    files.has_qr = QFileInfo(files.qr_path).isFile();
    files.has_tv_bg = QFileInfo(files.tv_bg_path).isFile();
    files.has_host_qr = QFileInfo(files.host_qr_path).isFile();
    return files;
}

QString build_user_manual_text(const QString& data_folder)
{
    // The empty first entry makes the text begin with a blank line. The folder is joined on rather
    // than put in with arg(), so a percent sign in its name stays as it is.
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
    // join puts line feeds between the entries only; the added one ends the last line, giving 22
    // line feeds for 22 lines.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace tunelot
