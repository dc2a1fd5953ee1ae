// What the console knows of each song beyond the library's file and title: its artist (read from
// its tags at import), a start point and a play time of its own, whether it plays to its end, and
// the start the hook finder proposes for it until the host accepts or clears it. Kept in the data
// folder's "tavix_song_notes.json", one line of JSON in the stores' form:
//   {"songs": [{"file": "/music/a.mp3", "artist": "ABBA", "start": 65, "play": 20,
//               "full": true, "found": 64.5}]}
// with only the members a song has. A song is known by its file's path: the library never
// changes a song's path after import, so a renamed title keeps its notes, the same file in two
// games is the same song, and a note is found without reading the file (a game of 20,000 songs
// is shown at once). The library file itself never holds any of it.
#pragma once

#include "common/stored_damage.h"

#include <QHash>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace tunelot {

inline constexpr char SONG_NOTES_FILE_NAME[] = "tavix_song_notes.json";
// The most bytes read: a note is well under a kilobyte, so this holds tens of thousands.
inline constexpr long long SONG_NOTES_MAX_BYTES = 64LL * 1024 * 1024;
// How the host is told of the file when it is damaged.
inline constexpr char SONG_NOTES_WHAT[] = "The songs' start points and artists";
inline constexpr char SONG_NOTE_UNIT_ONE[] = "song's notes";
inline constexpr char SONG_NOTE_UNIT_MANY[] = "songs' notes";
// The bounds of what a note holds, as the player's own entries bound Start(s) and Play(s).
inline constexpr long long MAX_START_SECONDS = 3600;
inline constexpr long long MAX_PLAY_SECONDS = 3600;
// A song that plays to its end is heard for at most this long (its clip is held in memory).
inline constexpr long long FULL_SONG_SECONDS = 600;
// The longest artist kept (as a title is kept).
inline constexpr qsizetype MAX_ARTIST_CHARACTERS = 300;

struct SongNote
{
    QString artist; // empty: none known
    std::optional<long long> start; // the host's own start point, whole seconds into the song
    std::optional<long long> play; // a play time of its own, whole seconds
    bool full = false; // "PLAY FULL SONG": to its end instead of the play time
    std::optional<double> found; // the hook finder's proposal, to the tenth, waiting for the host

    bool empty() const { return artist.isEmpty() && !start && !play && !full && !found; }
    bool operator==(const SongNote&) const = default;
};

// The notes by file path. A song without notes has no entry.
using SongNotes = QHash<QString, SongNote>;

// The file's one line, the songs in the order of their paths (so the same notes give the same
// bytes). Songs without notes are left out.
std::string song_notes_text(const SongNotes& notes);

// Never fails: every song's entry of the text that keeps the rules (a file path; an artist of
// text; a start of 0 to MAX_START_SECONDS, a play time of 1 to MAX_PLAY_SECONDS, whole; "full"
// true or false; a found start of 0 to MAX_START_SECONDS); in a text that is not JSON, every
// entry that stands whole, wherever it is. Members it does not know (a later console's) are
// passed over. A path given twice keeps its last entry. `damage` is told what was left out.
SongNotes parse_song_notes(std::string_view bytes, ReadDamage* damage = nullptr);

// The notes of the file at path; none when it is missing. Only its first SONG_NOTES_MAX_BYTES
// are read: a larger file is damaged.
SongNotes load_song_notes(const QString& path, ReadDamage* damage = nullptr);

// ---- Times as the host reads and types them ----

// "1:05" for 65 seconds, "0:07", "61:40"; whole seconds, never below 0.
QString minutes_text(long long seconds);
// A start as the host types it: whole seconds ("65") or minutes and seconds ("1:05", "1:5"),
// blanks around it allowed; nothing for any other text or a negative time.
std::optional<long long> parse_minutes(const QString& text);
// The start a found one becomes when the host accepts it: the whole second at or before it, so
// the song's fade-in comes just ahead of its chorus.
long long accepted_start(double found);

} // namespace tunelot
