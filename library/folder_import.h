// Turning a folder tree into a game's songs: the walk, the audio-file test and the titles.
#pragma once

#include "library/song_entry.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <atomic>
#include <functional>

namespace tunelot {

// Whether a file name counts as audio: ".mp3", ".m4a", ".wav", ".ogg" or ".mp4" at its end, in
// any letter case. Only the name is looked at.
bool is_audio_file_name(QStringView name);

// Shared between a walk on a worker thread and the command that waits for it.
struct ImportState
{
    std::atomic<bool> stop { false }; // set to end the walk early
    std::atomic<long long> found { 0 }; // audio files taken so far
    // Runs on the walking thread before each audio file is read (a seam for tests).
    std::function<void(const std::atomic<bool>& stop)> before_file;
};

// Told on the walking thread how far the walk has come: as it enters a folder and after each
// audio file it takes, the files taken so far and the folder being walked.
using ImportProgress = std::function<void(long long found, const QString& folder)>;

// One song per audio file below folder, in walk order: a folder's files in the order the file
// system lists them, then each sub-folder with its whole subtree, nothing sorted. Links to
// folders are not followed, folders that cannot be listed are skipped whole, and a name that the
// stored text could not give back faithfully (not valid UTF-8 on Linux) is skipped with all
// below it. Only regular files (or links to them) are taken, so a FIFO cannot stall the walk.
// A song's file is folder, the sub-folder names and the file name joined with the platform's
// separator; its title is the file's tag title when read_tags, else the cleaned file name, each
// made readable (readable_title); a tag title that is empty then gives way to the file name.
// With state, stops early once state->stop is set (the songs found so far are returned).
// With artists, each song's artist tag (read_song_tags; empty when it has none) is added there,
// one for each song, in the same order.
SongList import_folder(const QString& folder, bool read_tags, ImportState* state = nullptr,
    const ImportProgress& progress = {}, QStringList* artists = nullptr);

} // namespace tunelot
