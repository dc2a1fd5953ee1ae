// Program start: the data folder and the stored files' paths, the resource folder, the check
// of the audio and PDF facilities, and the host manual's text.
#pragma once

#include <QString>
#include <functional>
#include <optional>

// Program-wide values, set once by tunelot::init_program_values before the application
// object exists.
extern QString USER_HOME;
extern QString DATA_FOLDER;
extern QString LIBRARY_FILE;
extern QString CARDS_FILE;
// The show journal: the round in progress, kept so that the next start can carry it on.
extern QString SHOW_STATE_FILE;
extern QString WIN_SOUND_PATH;
extern bool LIBRARIES_OK;
extern QString MISSING_LIB_ERROR;
extern bool TAG_READER_OK;
extern QString USER_MANUAL_TEXT;

namespace tunelot {

class HostDialogs;

// The data folder under home: Desktop/TAVIX_Music_Bingo, else Documents/TAVIX_Music_Bingo,
// each created with its parents when missing. Nothing when neither can be made.
std::optional<QString> settle_data_folder(const QString& home);

// Fills USER_HOME, DATA_FOLDER and the paths derived from it, and the manual text, from the
// current home folder. False when no data folder could be made (*failed_folder names the
// folder that could not be created).
bool init_program_values(QString* failed_folder = nullptr);

// Whether SDL2_mixer and the PDF writer can be used; the failure's text when not. The program
// links its libraries at load time, so a missing one stops it before main: only a PDF writer
// that cannot make its document fails here. run_program takes the check as an argument, so
// the "Missing Libraries" box stays tested.
std::optional<QString> check_facilities();

// Whether the audio-tag reader can be used: always, since TagLib is linked at load time.
// TAG_READER_OK still carries the answer, because the import falls back to titles made from
// file names without the reader; tests set it false to reach that path.
bool tag_reader_available();

// The host manual's 22 lines with the data folder filled in.
QString build_user_manual_text(const QString& data_folder);

// The folder the resources are installed in: "resources" beside the executable when it
// exists (a build folder), else "../share/tunelot" relative to the executable (an installed
// copy), else the current working directory.
QString resource_folder();

// A resource file's path inside the resource folder; the file is not tested or opened.
QString resource_path(const QString& name);

// Tests point the resource folder at a folder of their own; an empty text restores the lookup
// beside the executable. The program never calls this.
void set_resource_folder_override(const QString& folder);

// The whole program after QApplication exists: settles the folders, checks the facilities,
// shows the main window and runs the event loop. `facilities` and `dialogs` are seams for tests.
int run_program(const std::function<std::optional<QString>()>& facilities, HostDialogs& dialogs);

} // namespace tunelot
