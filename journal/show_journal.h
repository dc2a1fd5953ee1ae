// The show journal: the round in progress as one line of JSON in the data folder, so that a
// crash, a power cut or a closed window can be followed by the same round at the next start.
// This module is pure: it turns a round into its line, a line back into a round, and fits a
// round read back to the game as the library holds it now.
#pragma once

#include "common/settings.h"
#include "library/song_entry.h"
#include "playback/clip.h"
#include "round/history_entry.h"
#include "verify/game_mode.h"
#include "verify/round_stages.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tunelot {

struct ShowJournal
{
    QString game;
    std::vector<int> play_queue; // positions in the game's song list, next first
    QStringList played_song_titles; // in a stable (sorted) order
    History played_history; // newest first, "#{n}: {title}" in the line
    long long song_counter = 0;
    std::optional<QString> current_song;
    bool song_revealed = false;
    // The round's patterns and the stage it stood at. A round as it always was (one stage of a
    // described pattern, no prize) is written as it always was, as "current_game_mode" alone;
    // any other also lists its stages (a drawn pattern with its cells, so that it comes back
    // whatever became of the patterns file), the current one's pattern named in
    // "current_game_mode" for a reader that knows only that member.
    RoundStages stages;
    bool song_loaded = false; // the current song's sound had begun
    bool is_playing = false; // and its play time had not run out
    double remaining_play_time = 0; // seconds of play time left, as of the moment written
    double reveal_remaining_ms = 0;
    bool is_paused = false;
    bool is_muted = false;
    bool guest_screen_open = false;
    // The settings as the host left them; the entries' texts as typed.
    Settings settings;
    // The clip of the current song as it was asked for when its sound began: asked for again,
    // it gives the same samples (and the same levelling), from which the part already heard is
    // cut. Only with a loaded song.
    std::optional<ClipRequest> clip;
    bool operator==(const ShowJournal&) const = default;
};

// The most a journal file may hold to be read at all. A game of 100,000 songs with long titles,
// played to the end, writes well under a tenth of this; anything larger is not ours.
constexpr std::int64_t MAX_JOURNAL_BYTES = std::int64_t(64) << 20;

// The journal's one line (no line break), in the stores' one-line JSON form.
std::string show_journal_line(const ShowJournal& journal);

// The journal in a file's bytes; nothing when they are not a whole, well-formed journal. Any
// member of the wrong type, a missing required member or nesting deeper than a journal has
// refuses the whole file: a damaged journal is never half believed.
std::optional<ShowJournal> parse_show_journal(std::string_view bytes);

// From a file that does not read whole: the journal it begins with, when that stands whole and
// only other bytes follow it (appended to the file); nothing otherwise.
std::optional<ShowJournal> recover_show_journal(std::string_view bytes);

// The journal that fits the game as the library holds it now: queue positions that no longer
// exist (or repeat) are dropped, the current song keeps its clip only when a song of the game
// still has that file and that title, and the counter follows the queue. The titles played
// and the history stay as they were. Nothing when there is nothing to resume: no played title.
std::optional<ShowJournal> fit_journal_to_game(ShowJournal journal, const SongList& songs);

} // namespace tunelot
