// The show-journal reader on any bytes: it never fails, nor does recovering the journal that a
// damaged file begins with (a whole journal with bytes appended is recovered as itself); a
// journal it reads is written as one line of printable ASCII that reads back as the same journal
// (a number that is not finite is written as 0), and writing that again gives the same bytes.
// Fitting a journal read back to a game never fails either: the queue then holds each of the game's
// positions at most once, the counter follows it, and the clip stays only with a song of the game
// that has its file and title.
#include "journal/show_journal.h"
#include "tests/fuzz/fuzz_checks.h"

#include <cmath>
#include <cstdint>
#include <set>

using namespace tunelot;
using tunelot::fuzz::require;

namespace {

double as_written(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

// The journal as its line says it: what the writer cannot say, it says as 0.
ShowJournal as_written(ShowJournal j)
{
    j.remaining_play_time = as_written(j.remaining_play_time);
    j.reveal_remaining_ms = as_written(j.reveal_remaining_ms);
    if (j.clip) {
        j.clip->seconds = as_written(j.clip->seconds);
        j.clip->measure_seconds = as_written(j.clip->measure_seconds);
    }
    return j;
}

// A game for the journal: some of its own titles and clip file among made-up songs.
SongList game_for(const ShowJournal& j, std::size_t count)
{
    SongList songs;
    for (std::size_t i = 0; i < count; ++i) {
        QString title = i < std::size_t(j.played_song_titles.size())
            ? j.played_song_titles[qsizetype(i)]
            : QStringLiteral("Song %1").arg(i);
        if (i == 0 && j.current_song)
            title = *j.current_song;
        songs.push_back(
            { i == 0 && j.clip ? j.clip->path : QStringLiteral("/m/%1.mp3").arg(i), title });
    }
    return songs;
}

void check_fit(const ShowJournal& j, std::size_t count)
{
    const SongList songs = game_for(j, count);
    const std::optional<ShowJournal> fitted = fit_journal_to_game(j, songs);
    require(fitted.has_value() == !j.played_song_titles.isEmpty(),
        "a journal resumes exactly when a title was played");
    if (!fitted)
        return;
    std::set<int> seen;
    for (const int p : fitted->play_queue) {
        require(p >= 0 && std::size_t(p) < songs.size(), "the queue holds the game's positions");
        require(seen.insert(p).second, "the queue holds each position once");
    }
    require(fitted->song_counter == static_cast<long long>(songs.size() - seen.size()),
        "the counter follows the queue");
    require(fitted->played_song_titles == j.played_song_titles
            && fitted->played_history == j.played_history,
        "the titles played and the history stay");
    if (fitted->clip) {
        bool found = false;
        for (const SongEntry& song : songs)
            found
                = found || (song.file == fitted->clip->path && song.title == *fitted->current_song);
        require(found, "a clip stays only with a song of the game");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<ShowJournal> journal = parse_show_journal(bytes);
    if (!journal) {
        // A file that does not read whole gives back only a whole journal it begins with: one
        // that reads the same from those bytes alone.
        const std::optional<ShowJournal> begun = recover_show_journal(bytes);
        if (begun)
            require(show_journal_line(*begun).size() > 0
                    && parse_show_journal(show_journal_line(*begun)).has_value(),
                "a journal recovered from a damaged file is whole");
        return 0;
    }
    // A whole journal with bytes after it is recovered as itself.
    std::string appended(bytes);
    appended += " junk";
    const std::optional<ShowJournal> recovered = recover_show_journal(appended);
    require(recovered && *recovered == *journal,
        "a whole journal with bytes appended is recovered whole");
    const std::string line = show_journal_line(*journal);
    require(fuzz::printable_ascii(line), "the line is printable ASCII on one line");
    const std::optional<ShowJournal> again = parse_show_journal(line);
    require(again.has_value(), "a journal that was read is written so that it reads again");
    require(*again == as_written(*journal), "what was read reads back the same");
    require(show_journal_line(*again) == line, "writing it again gives the same bytes");
    for (const std::size_t count : { std::size_t(0), std::size_t(1), std::size_t(7) })
        check_fit(*again, count);
    return 0;
}
