// Where the running console keeps its files and finds its resources: settled once at start-up
// and handed to every part that needs a path, rather than kept in globals.
#pragma once

#include <QString>

namespace tunelot {

struct ProgramPaths
{
    QString user_home; // the user's home folder (USER_HOME)
    QString data_folder; // Desktop/TAVIX_Music_Bingo, else Documents/… (DATA_FOLDER)
    QString library_file; // "tavix_library.json" in it (LIBRARY_FILE)
    QString cards_file; // "tavix_active_cards.json" in it (CARDS_FILE)
    QString show_state_file; // "tavix_show_state.json": the show journal
    QString card_numbers_file; // "tavix_card_numbers.json": the numbering's high-water marks
    QString win_sound_path; // "win.wav" in it: the second place for the win sound (WIN_SOUND_PATH)
    QString user_manual_text; // the host manual, naming the data folder (USER_MANUAL_TEXT)
    QString resource_folder; // the program's pictures and win sound
    bool tag_reader_ok = true; // the audio-tag reader can be used (TAG_READER_OK)

    // The paths in `data_folder` (which must exist), with the manual's text for it.
    static ProgramPaths in_data_folder(
        const QString& home, const QString& data_folder, const QString& resource_folder);
    // A resource file's path in the resource folder; the file is not tested or opened.
    QString resource_path(const QString& name) const;
};

// The resource pictures, where each would be, and whether each was there when the console
// started: a file added or removed later is not noticed.
struct ResourceFiles
{
    QString logo_path, qr_path, tv_bg_path, host_qr_path;
    bool has_logo = false, has_qr = false, has_tv_bg = false, has_host_qr = false;

    static ResourceFiles look_up(const ProgramPaths& paths);
};

// The host manual's 22 lines with the data folder filled in.
QString build_user_manual_text(const QString& data_folder);

} // namespace tunelot
