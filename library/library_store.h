// The library file: the games and their songs as one line of printable-ASCII JSON, read back in
// the same order. Loading never fails: what cannot be read is left out.
#pragma once

#include "library/song_entry.h"

#include <QString>
#include <string>
#include <string_view>

namespace tunelot {

struct ReadDamage;

// The whole library in the stored one-line form, e.g.
// {"Game": [{"file": "C:\\m\\a.mp3", "title": "Caf\u00e9"}], "Empty": []}
std::string library_to_json(const GamesLibrary& library);

// The games of a stored text. In JSON of another shape every well-formed game and song is kept
// and the rest skipped: a game must be a non-empty name holding an array, a song an object
// whose "file" and "title" are strings (other members are dropped). Where the text stops being
// JSON (cut short, a damaged byte, not UTF-8), what was read before is kept and reading goes on
// from the next song or game name that stands whole; songs read on so go to the game named last
// before them. `damage` (when given) is told what was left out; a text that reads whole leaves
// it empty.
GamesLibrary library_from_json(std::string_view text, ReadDamage* damage = nullptr);

// The library stored at path; empty when the file is missing or unreadable (which `damage` is
// told of, for a file that is there).
GamesLibrary load_library_file(const QString& path, ReadDamage* damage = nullptr);

// A library with lists of its own, holding the same songs (whose texts are shared, not copied).
GamesLibrary copy_library(const GamesLibrary& library);

// Replaces the file at path whole with the library; false when that failed, the old file then
// being untouched.
bool save_library_file(const QString& path, const GamesLibrary& library);

} // namespace tunelot
