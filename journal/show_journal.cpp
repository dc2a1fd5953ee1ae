/*
 * Writes and reads a ShowJournal through tables of Member entries, each joining a JSON name to a
 * writer and a reader, so that both directions share one list of names. show_journal_line walks
 * the main table, then the stage and clip tables when the round needs them. parse_show_journal
 * checks size and nesting, parses the bytes and lets journal_of walk the same tables; a reader
 * that meets a wrong value throws Malformed, which becomes an empty result there.
 * recover_show_journal cuts out a leading object and sends it through that same parse.
 * fit_journal_to_game is a separate, later step, because it needs the game's song list.
 */
#include "journal/show_journal.h"

#include "common/json_line.h"
#include "verify/drawn_pattern.h"

#include <QSet>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace tunelot {

namespace {

using Json = nlohmann::json;

// Writes the shortest text that reads back as the same double, whatever the locale. A font size of
// 100 comes out as 100, which whole_of accepts, but 100000 comes out as 1e+05, which it refuses:
// whole members that can grow large go through std::to_string instead.
void append_number(std::string& out, double value)
{
    // JSON has no spelling for infinity or NaN, and one such token would make the whole line
    // unreadable, so they are written as 0.
    if (!std::isfinite(value))
        value = 0;
    // The shortest form of a double takes at most 24 characters, so to_chars cannot run out of
    // room and its error code needs no test.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void append_bool(std::string& out, bool value)
{
    out += value ? "true" : "false";
}

void append_titles(std::string& out, const QStringList& titles)
{
    out += '[';
    for (qsizetype i = 0; i < titles.size(); ++i) {
        if (i > 0)
            out += ", ";
        json_line::append_string(out, titles[i]);
    }
    out += ']';
}

// A member of the wrong type, or a required one missing, ends the reading.
struct Malformed
{ };

QString text_of(const Json& value)
{
    // The type is tested first, so that a number or null in a text's place refuses the journal
    // instead of being converted.
    if (!value.is_string())
        throw Malformed {};
    return json_line::utf8_text(value.get_ref<const std::string&>());
}

bool bool_of(const Json& value)
{
    if (!value.is_boolean())
        throw Malformed {};
    return value.get<bool>();
}

double number_of(const Json& value)
{
    // Integers pass as well as fractions: append_number writes 30.0 as 30, which the parser holds
    // as an integer.
    if (!value.is_number())
        throw Malformed {};
    return value.get<double>();
}

long long whole_of(const Json& value)
{
    // The parser holds a non-negative integer as unsigned, so this case comes first. Read straight
    // into a long long, 9223372036854775808 would turn negative; here it stops at the largest long
    // long, 9223372036854775807.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        return v > std::uint64_t(std::numeric_limits<long long>::max())
            ? std::numeric_limits<long long>::max()
            : static_cast<long long>(v);
    }
    // What is left is negative integers and fractions. A number with a point or exponent is
    // refused even when its value is whole, such as 12.0.
    if (!value.is_number_integer())
        throw Malformed {};
    return value.get<long long>();
}

QStringList titles_of(const Json& value)
{
    // One element that is not a string refuses the whole list, since text_of throws out of the
    // loop.
    if (!value.is_array())
        throw Malformed {};
    QStringList titles;
    titles.reserve(static_cast<qsizetype>(value.size()));
    for (const Json& title : value)
        titles.append(text_of(title));
    return titles;
}

// Reads the queue without knowing how long the song list is. Positions that cannot exist become -1
// rather than an error, and fit_journal_to_game drops them later: [3, -7, 4294967296] gives 3, -1,
// -1. A bare cast could turn 4294967296 into 0, a real position.
std::vector<int> positions_of(const Json& value)
{
    if (!value.is_array())
        throw Malformed {};
    std::vector<int> positions;
    positions.reserve(value.size());
    for (const Json& position : value) {
        const long long p = whole_of(position);
        // A position no int can hold is one no game has: it is dropped with the others.
        positions.push_back(p < 0 || p > std::numeric_limits<int>::max() ? -1 : int(p));
    }
    return positions;
}

// The journal's members, each named once: the line is written in this order, and read back
// by these names in any order. A member marked optional may be absent from journals written
// before it came; every other one must be there.
template <class Record> struct Member
{
    // Appended between quotes without escaping, so a name must need none.
    const char* name;
    void (*write)(std::string& out, const Record& from);
    // Throws Malformed for a value it cannot accept; the target may by then be partly filled and
    // must be thrown away.
    void (*read)(const Json& value, Record& to);
    // Entries that leave out the fourth initializer are required.
    bool optional = false;
};

// Appends the table's members to an object already opened in `out`, leaving its closing brace to
// the caller. Several tables can therefore follow one another inside the same object.
template <class Record, std::size_t N>
void write_members(std::string& out, const Member<Record> (&members)[N], const Record& from)
{
    for (const Member<Record>& m : members) {
        // Right after an opening brace there is no comma. The test also serves the nested settings
        // object, and it needs `out` to be non-empty, so the brace must be appended before the
        // call.
        if (out.back() != '{')
            out += ", ";
        out += '"';
        out += m.name;
        out += "\": ";
        m.write(out, from);
    }
}

// Goes by the table's order, not the file's, so an entry may rely on those above it having been
// read. Names in the file that the table lacks are ignored.
template <class Record, std::size_t N>
void read_members(const Json& object, const Member<Record> (&members)[N], Record& to)
{
    if (!object.is_object())
        throw Malformed {};
    for (const Member<Record>& m : members) {
        const auto it = object.find(m.name);
        if (it != object.end())
            m.read(*it, to);
        else if (!m.optional)
            throw Malformed {};
    }
}

using S = Settings;
using C = ClipRequest;
using J = ShowJournal;

void write_text(std::string& out, const QString& text)
{
    json_line::append_string(out, text);
}

// The durations travel as text and are rebuilt with from_text. Font sizes are pulled into their
// range instead of refusing the journal: a tv_font_size of 500 reads as 100, a card_font_size of 3
// as 8.
const Member<S> SETTINGS_MEMBERS[] = {
    { "play_duration", [](std::string& o, const S& s) { write_text(o, s.play_duration.text); },
        [](const Json& v, S& s) { s.play_duration = WholeSetting::from_text(text_of(v)); } },
    { "start_offset", [](std::string& o, const S& s) { write_text(o, s.start_offset.text); },
        [](const Json& v, S& s) { s.start_offset = WholeSetting::from_text(text_of(v)); } },
    { "fade_in_time", [](std::string& o, const S& s) { write_text(o, s.fade_in_time.text); },
        [](const Json& v, S& s) { s.fade_in_time = RealSetting::from_text(text_of(v)); } },
    { "fade_out_time", [](std::string& o, const S& s) { write_text(o, s.fade_out_time.text); },
        [](const Json& v, S& s) { s.fade_out_time = RealSetting::from_text(text_of(v)); } },
    { "reveal_time", [](std::string& o, const S& s) { write_text(o, s.reveal_time.text); },
        [](const Json& v, S& s) { s.reveal_time = WholeSetting::from_text(text_of(v)); } },
    { "tv_font_size", [](std::string& o, const S& s) { append_number(o, s.tv_font_size); },
        [](const Json& v, S& s) { s.tv_font_size = int(std::clamp(whole_of(v), 30LL, 100LL)); } },
    { "card_font_size", [](std::string& o, const S& s) { append_number(o, s.card_font_size); },
        [](const Json& v, S& s) { s.card_font_size = int(std::clamp(whole_of(v), 8LL, 16LL)); } },
    { "auto_play_active", [](std::string& o, const S& s) { append_bool(o, s.auto_play_active); },
        [](const Json& v, S& s) { s.auto_play_active = bool_of(v); } },
    { "print_layout",
        [](std::string& o, const S& s) { write_text(o, layout_text(s.print_layout)); },
        [](const Json& v, S& s) {
            // A layout name that is not recognized falls back to two cards per sheet; only a value
            // that is not a string refuses the journal.
            s.print_layout = layout_from_text(text_of(v)).value_or(CardsPerSheet::two);
        } },
    { "level_active", [](std::string& o, const S& s) { append_bool(o, s.level_active); },
        [](const Json& v, S& s) { s.level_active = bool_of(v); }, true },
    // Absent from journals written before the paper could be chosen: Letter then.
    { "print_paper", [](std::string& o, const S& s) { write_text(o, paper_text(s.paper)); },
        [](const Json& v, S& s) { s.paper = paper_from_text(text_of(v)).value_or(Paper::letter); },
        true },
};

// A stage as the journal keeps it: the pattern by its name, a drawn one with its cells too,
// and the prize when there is one.
void write_stage(std::string& out, const Stage& stage)
{
    out += "{\"pattern\": ";
    write_text(out, stage.pattern.name);
    // stage_of makes the same test on the name, so the two must agree: a name that is not built in
    // needs its cells to be read back.
    if (!builtin_pattern(stage.pattern.name)) {
        out += ", \"cells\": [";
        // The first mask alone is written, as a list of cell indexes: with bits for cells 0 and 2
        // set, the list is [0, 2].
        const CellMask mask = stage.pattern.masks.empty() ? 0 : stage.pattern.masks.front();
        bool first = true;
        for (int cell = 0; cell < CARD_CELLS; ++cell) {
            if (!(mask & cell_bit(cell)))
                continue;
            out += first ? "" : ", ";
            out += std::to_string(cell);
            first = false;
        }
        out += ']';
    }
    // No prize means no member, and stage_of then leaves the prize as a new Stage has it.
    if (!stage.prize.isEmpty()) {
        out += ", \"prize\": ";
        write_text(out, stage.prize);
    }
    out += '}';
}

// A stage read back: a built-in pattern by its name, any other a drawn one by its cells.
Stage stage_of(const Json& value)
{
    // The object test must come first; looking up a member is meaningful only on an object.
    if (!value.is_object() || !value.contains("pattern"))
        throw Malformed {};
    Stage stage;
    const QString name = text_of(value.at("pattern"));
    if (const Pattern* builtin = builtin_pattern(name)) {
        stage.pattern = *builtin;
    } else {
        const auto cells = value.find("cells");
        if (cells == value.end() || !cells->is_array())
            throw Malformed {};
        CellMask mask = 0;
        for (const Json& cell : *cells) {
            // The range is checked before the index becomes a bit, since cell_bit is given an int
            // below CARD_CELLS. A cell listed twice sets the same bit again and does no harm.
            const long long c = whole_of(cell);
            if (c < 0 || c >= CARD_CELLS)
                throw Malformed {};
            mask |= cell_bit(static_cast<int>(c));
        }
        stage.pattern = drawn_pattern(name, mask);
        // A drawn pattern must have at least one cell, a name within the limit, and a name that
        // drawn_pattern hands back unchanged. Otherwise the stage would come back different from
        // the one written, so the journal is refused.
        if (mask == 0 || stage.pattern.name != name || name.size() > MAX_PATTERN_NAME)
            throw Malformed {};
    }
    if (const auto prize = value.find("prize"); prize != value.end())
        stage.prize = text_of(*prize);
    return stage;
}

// Written only for a round that is not as it always was, after the members above.
const Member<J> STAGE_MEMBERS[] = {
    { "stages",
        [](std::string& o, const J& j) {
            o += '[';
            for (size_t i = 0; i < j.stages.stages().size(); ++i) {
                if (i > 0)
                    o += ", ";
                write_stage(o, j.stages.stages()[i]);
            }
            o += ']';
        },
        [](const Json& v, J& j) {
            // A round has at least one stage, so an empty list is refused here rather than given
            // to RoundStages.
            if (!v.is_array() || v.empty())
                throw Malformed {};
            std::vector<Stage> stages;
            for (const Json& stage : v)
                stages.push_back(stage_of(stage));
            j.stages = RoundStages(std::move(stages));
        } },
    // After the stages, which it counts in.
    { "stage", [](std::string& o, const J& j) { o += std::to_string(j.stages.current_index()); },
        [](const Json& v, J& j) {
            const long long at = whole_of(v);
            // Checked before the loop below, which could otherwise be asked to advance to a stage
            // that does not exist. With three stages, 0 to 2 are accepted.
            if (at < 0 || at >= j.stages.count())
                throw Malformed {};
            // The stage reached is not set directly: the rebuilt round is advanced until its index
            // matches the one read.
            while (j.stages.current_index() < at)
                j.stages.advance();
        } },
};

// With a loaded song only, after the settings.
const Member<C> CLIP_MEMBERS[] = {
    { "song_file", [](std::string& o, const C& c) { write_text(o, c.path); },
        [](const Json& v, C& c) { c.path = text_of(v); } },
    // Whole, as it is read back.
    { "song_start_offset", [](std::string& o, const C& c) { o += std::to_string(c.start_seconds); },
        [](const Json& v, C& c) { c.start_seconds = whole_of(v); } },
    { "song_clip_seconds", [](std::string& o, const C& c) { append_number(o, c.seconds); },
        [](const Json& v, C& c) { c.seconds = number_of(v); } },
    { "song_play_time", [](std::string& o, const C& c) { append_number(o, c.measure_seconds); },
        [](const Json& v, C& c) { c.measure_seconds = number_of(v); } },
    { "song_level", [](std::string& o, const C& c) { append_bool(o, c.level); },
        [](const Json& v, C& c) { c.level = bool_of(v); } },
};

void write_queue(std::string& out, const std::vector<int>& queue)
{
    out += '[';
    for (std::size_t i = 0; i < queue.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += std::to_string(queue[i]);
    }
    out += ']';
}

// The entries as the history list shows them, newest first; each is numbered by its place when
// its own number cannot be read.
History history_of(const Json& value)
{
    // Newest first means the numbers fall: of three entries, the first gets 3 as its fallback
    // number, the next 2 and the last 1.
    const QStringList texts = titles_of(value);
    History history;
    history.reserve(texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i)
        history.append(history_entry_from_text(texts[i], texts.size() - i));
    return history;
}

// These members are written for every round. Order matters on reading for the round's pattern:
// current_game_mode builds a one-stage round, which journal_of replaces afterwards when the
// journal lists stages.
const Member<J> JOURNAL_MEMBERS[] = {
    { "game", [](std::string& o, const J& j) { write_text(o, j.game); },
        [](const Json& v, J& j) { j.game = text_of(v); } },
    { "play_queue", [](std::string& o, const J& j) { write_queue(o, j.play_queue); },
        [](const Json& v, J& j) { j.play_queue = positions_of(v); } },
    { "played_song_titles",
        [](std::string& o, const J& j) { append_titles(o, j.played_song_titles); },
        [](const Json& v, J& j) { j.played_song_titles = titles_of(v); } },
    { "played_history",
        [](std::string& o, const J& j) { append_titles(o, history_texts(j.played_history)); },
        [](const Json& v, J& j) { j.played_history = history_of(v); } },
    { "song_counter", [](std::string& o, const J& j) { o += std::to_string(j.song_counter); },
        [](const Json& v, J& j) { j.song_counter = whole_of(v); } },
    { "current_song",
        [](std::string& o, const J& j) {
            // The member is required, so having no current song is written as null rather than
            // left out.
            if (j.current_song)
                write_text(o, *j.current_song);
            else
                o += "null";
        },
        [](const Json& v, J& j) {
            // Null leaves current_song unset; any other value that is not a string refuses the
            // journal.
            if (!v.is_null())
                j.current_song = text_of(v);
        } },
    { "song_revealed", [](std::string& o, const J& j) { append_bool(o, j.song_revealed); },
        [](const Json& v, J& j) { j.song_revealed = bool_of(v); } },
    // A pattern the console does not know resumes as the first (unless the stages below name it).
    { "current_game_mode",
        [](std::string& o, const J& j) {
            // A pattern that is no known game mode is written under its own name. On reading, that
            // name yields GameMode::Single, until the stages table puts the real pattern back.
            const std::optional<GameMode> mode = game_mode_of(j.stages.pattern());
            write_text(o, mode ? game_mode_text(*mode) : j.stages.pattern().name);
        },
        [](const Json& v, J& j) {
            j.stages = RoundStages(
                pattern_of(game_mode_from_text(text_of(v)).value_or(GameMode::Single)));
        } },
    { "song_loaded", [](std::string& o, const J& j) { append_bool(o, j.song_loaded); },
        [](const Json& v, J& j) { j.song_loaded = bool_of(v); } },
    { "is_playing", [](std::string& o, const J& j) { append_bool(o, j.is_playing); },
        [](const Json& v, J& j) { j.is_playing = bool_of(v); } },
    { "remaining_play_time",
        [](std::string& o, const J& j) { append_number(o, j.remaining_play_time); },
        [](const Json& v, J& j) { j.remaining_play_time = number_of(v); } },
    { "reveal_remaining_ms",
        [](std::string& o, const J& j) { append_number(o, j.reveal_remaining_ms); },
        [](const Json& v, J& j) { j.reveal_remaining_ms = number_of(v); } },
    { "is_paused", [](std::string& o, const J& j) { append_bool(o, j.is_paused); },
        [](const Json& v, J& j) { j.is_paused = bool_of(v); } },
    { "is_muted", [](std::string& o, const J& j) { append_bool(o, j.is_muted); },
        [](const Json& v, J& j) { j.is_muted = bool_of(v); } },
    { "guest_screen_open", [](std::string& o, const J& j) { append_bool(o, j.guest_screen_open); },
        [](const Json& v, J& j) { j.guest_screen_open = bool_of(v); } },
    { "settings",
        [](std::string& o, const J& j) {
            // The brace comes first because write_members looks at the last character to decide on
            // a comma.
            o += '{';
            write_members(o, SETTINGS_MEMBERS, j.settings);
            o += '}';
        },
        [](const Json& v, J& j) { read_members(v, SETTINGS_MEMBERS, j.settings); } },
};

// Builds the round in two layers: the main table, then the groups whose first member is present.
// Once that first member is there, the others of its group are required, so a journal with
// "stages" but no "stage" is refused.
ShowJournal journal_of(const Json& o)
{
    ShowJournal j;
    read_members(o, JOURNAL_MEMBERS, j);
    // The stages' members come together, or not at all.
    if (o.contains("stages"))
        read_members(o, STAGE_MEMBERS, j);
    // The clip's members come together, or not at all.
    if (o.contains("song_file")) {
        // Without song_file the clip stays unset even if song_loaded was read as true;
        // fit_journal_to_game then clears that flag.
        ClipRequest clip;
        read_members(o, CLIP_MEMBERS, clip);
        j.clip = clip;
    }
    return j;
}
double finite_or_zero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

} // namespace

// The tables are written in the order journal_of reads them, all inside one object.
std::string show_journal_line(const ShowJournal& j)
{
    std::string out;
    // Only a first guess to save reallocations: a five-digit position with its comma and space
    // takes 7 bytes. The string still grows as needed.
    out.reserve(64 + j.play_queue.size() * 7);
    out += '{';
    write_members(out, JOURNAL_MEMBERS, j);
    if (!is_described_round(j.stages))
        write_members(out, STAGE_MEMBERS, j);
    if (j.clip)
        write_members(out, CLIP_MEMBERS, *j.clip);
    out += '}';
    return out;
}

// The nesting limit of 4 is reached by a drawn stage: the journal's object, the stages' array, a
// stage's object, its cells' array. A table that nests deeper needs a higher limit, or its own
// journals are refused.
std::optional<ShowJournal> parse_show_journal(std::string_view bytes)
{
    // Deeper than the journal ever nests (an object holding arrays, the settings' object and the
    // stages' objects with their cells): the parser is never handed thousands of nested brackets
    // to build and tear down.
    if (bytes.empty() || bytes.size() > std::size_t(MAX_JOURNAL_BYTES)
        || json_line::nests_deeper_than(bytes, 4))
        return std::nullopt;
    // A lone surrogate half in a title reads as U+FFFD, as in the other stored files.
    const std::optional<std::string> fixed = json_line::lone_surrogates_replaced(bytes);
    // From here `bytes` views the string inside `fixed`, which must therefore live until parsing
    // is done.
    if (fixed)
        bytes = *fixed;
    try {
        // With exceptions turned off, a syntax error gives a discarded value, tested next, instead
        // of a throw.
        const Json parsed = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (parsed.is_discarded())
            return std::nullopt;
        return journal_of(parsed);
    } catch (const Malformed&) {
        // Thrown by the readers in the tables; the partly filled journal is lost with the
        // unwinding.
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        // The library's own accessors can still throw, even though parsing does not.
        return std::nullopt;
    }
}

std::optional<ShowJournal> recover_show_journal(std::string_view bytes)
{
    size_t at = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0; // as the JSON reader skips it
    while (at < bytes.size()
        && (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\n' || bytes[at] == '\r'))
        ++at;
    // A journal is an object, so anything else at the start leaves nothing to recover.
    if (at >= bytes.size() || bytes[at] != '{')
        return std::nullopt;
    // The end of the first object: brackets counted outside strings.
    long long depth = 0;
    // Finds where the first object closes. For {"a": [1]} followed by other bytes, depth goes 1,
    // 2, 1, 0 and the object ends at index 9. Brace and bracket kinds are not matched against each
    // other here; the parse of the cut text refuses a mismatch.
    for (size_t i = at; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '"') {
            // Strings are skipped whole, so a bracket inside a title does not count. An unclosed
            // string means the object was cut short.
            i = json_line::string_end(bytes, i);
            if (i == std::string_view::npos)
                return std::nullopt;
            // Cancels the loop's ++i, so that scanning goes on exactly at the index string_end
            // gave.
            --i;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0) {
                if (i + 1 >= bytes.size())
                    return std::nullopt; // the whole text, which did not read
                // The cut starts at byte 0, not at the brace: the parser skips a leading mark and
                // blanks itself. The size and nesting limits apply again, to the shorter text.
                return parse_show_journal(bytes.substr(0, i + 1));
            }
        }
    }
    // The bytes ran out before the object closed, so no whole journal stands at the start.
    return std::nullopt;
}

// Takes the journal by value and corrects the copy. The result keeps song_loaded and clip in step:
// either both are set, or both are cleared.
std::optional<ShowJournal> fit_journal_to_game(ShowJournal j, const SongList& songs)
{
    if (j.played_song_titles.isEmpty())
        return std::nullopt;
    const auto n = static_cast<long long>(songs.size());
    // One flag per song, so repeats are found in a single pass. The range test in the loop must
    // come before the flag is looked up, as -1 from positions_of would index outside.
    std::vector<char> seen(songs.size(), 0);
    std::vector<int> queue;
    queue.reserve(j.play_queue.size());
    for (const int p : j.play_queue)
        if (p >= 0 && p < n && !seen[std::size_t(p)]) {
            seen[std::size_t(p)] = 1;
            queue.push_back(p);
        }
    j.play_queue = std::move(queue);
    // The counter read from the file is ignored. With 5 songs and a queue of 4, 1, 4, 9, the queue
    // becomes 4, 1 and the counter 3.
    j.song_counter = n - static_cast<long long>(j.play_queue.size());

    // Made finite before the comparison, so that NaN never reaches std::max; a negative remainder
    // becomes 0.
    j.reveal_remaining_ms = std::max(0.0, finite_or_zero(j.reveal_remaining_ms));
    j.remaining_play_time = finite_or_zero(j.remaining_play_time);

    // The song's sound comes back only from a file of the game that still carries its title;
    // otherwise the title stays current and played, and nothing is loaded.
    bool clip_fits = j.current_song && j.song_loaded && j.clip && std::isfinite(j.clip->seconds)
        && std::isfinite(j.clip->measure_seconds) && j.clip->start_seconds >= 0
        && j.clip->measure_seconds >= 0 && j.clip->seconds >= j.clip->measure_seconds;
    // The search reads the clip and the current title, so it may run only once the tests above
    // have shown that both are set. Those tests also want a clip at least as long as its play
    // time: 20 seconds for a play time of 30 is dropped.
    if (clip_fits)
        clip_fits = std::any_of(songs.begin(), songs.end(), [&](const SongEntry& song) {
            // File and title must match on the same song; a file now carrying another title would
            // bring back the wrong sound.
            return song.file == j.clip->path && song.title == *j.current_song;
        });
    if (!clip_fits) {
        j.clip.reset();
        j.song_loaded = false;
    } else {
        // The time left cannot exceed the clip's play time: 45 seconds left of a 30-second play
        // time becomes 30.
        j.remaining_play_time = std::min(j.remaining_play_time, j.clip->measure_seconds);
    }
    // With no current song there is no title to have been revealed.
    if (!j.current_song)
        j.song_revealed = false;
    return j;
}

} // namespace tunelot
