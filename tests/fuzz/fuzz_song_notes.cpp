// The song-notes reader on any bytes: it never fails; every note it keeps has a file and keeps
// the bounds of a note; what it keeps is written as one line of printable ASCII that reads back
// whole as the same notes, and writing that again gives the same bytes.
#include "notes/song_notes.h"
#include "tests/fuzz/fuzz_checks.h"

#include <cmath>
#include <cstdint>

using namespace tunelot;
using tunelot::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ReadDamage damage;
    const SongNotes kept = parse_song_notes(bytes, &damage);
    for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
        const SongNote& note = it.value();
        require(!it.key().isEmpty(), "every note has its file");
        require(!note.empty(), "no note without anything in it");
        require(!note.start || (*note.start >= 0 && *note.start <= MAX_START_SECONDS),
            "a start within its bounds");
        require(!note.play || (*note.play >= 1 && *note.play <= MAX_PLAY_SECONDS),
            "a play time within its bounds");
        require(!note.found
                || (std::isfinite(*note.found) && *note.found >= 0
                    && *note.found <= double(MAX_START_SECONDS)),
            "a found start within its bounds");
        require(note.artist.size() <= MAX_ARTIST_CHARACTERS, "an artist of bounded length");
    }
    const std::string line = song_notes_text(kept);
    require(fuzz::printable_ascii(line), "the line is printable ASCII on one line");
    ReadDamage again_damage;
    const SongNotes again = parse_song_notes(line, &again_damage);
    require(!again_damage.any(), "what was written reads whole");
    require(again == kept, "what was read reads back the same");
    require(song_notes_text(again) == line, "writing it again gives the same bytes");
    return 0;
}
