// Program start: the data folder and the stored files' paths, the resource folder, the check
// of the audio and PDF facilities, and the run of the console.
#pragma once

#include "common/program_paths.h"

#include <QString>
#include <functional>
#include <optional>

namespace tunelot {

class HostDialogs;

// The data folder under home: Desktop/TAVIX_Music_Bingo, else Documents/TAVIX_Music_Bingo,
// each created with its parents when missing. Nothing when neither can be made.
std::optional<QString> settle_data_folder(const QString& home);

// The console's paths under the current home folder, its data folder made, with the resources
// in `resources`. Nothing when no data folder could be made (*failed_folder then names the
// folder that could not be created).
std::optional<ProgramPaths> settle_program_paths(
    const QString& resources, QString* failed_folder = nullptr);

// Whether SDL2_mixer and the PDF writer can be used; the failure's text when not. The program
// links its libraries at load time, so a missing one stops it before main: only a PDF writer
// that cannot make its document fails here. run_program takes the check as an argument, so
// the "Missing Libraries" box stays tested.
std::optional<QString> check_facilities();

// Whether the audio-tag reader can be used: always, since TagLib is linked at load time.
// The paths still carry the answer, because the import falls back to titles made from file
// names without the reader; tests turn it off to reach that path.
bool tag_reader_available();

// The folder the resources are installed in: "resources" beside the executable when it
// exists (a build folder), else "../share/tunelot" relative to the executable (an installed
// copy), else the current working directory.
QString resource_folder();

// The whole program after QApplication exists: settles the folders, checks the facilities,
// shows the main window and runs the event loop. `facilities`, `dialogs` and `resources` are
// seams for tests.
int run_program(const std::function<std::optional<QString>()>& facilities, HostDialogs& dialogs,
    const QString& resources = resource_folder());

} // namespace tunelot
