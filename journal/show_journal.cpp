#include "journal/show_journal.h"

#include "common/json_line.h"

#include <QSet>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace tunelot {

namespace {

using Json = nlohmann::json;

void append_number(std::string& out, double value)
{
    if (!std::isfinite(value))
        value = 0;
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

// One member after the first: `, "name": `.
void key(std::string& out, const char* name)
{
    if (out.size() > 1)
        out += ", ";
    out += '"';
    out += name;
    out += "\": ";
}

void append_settings(std::string& out, const Settings& s)
{
    std::string inner = "{";
    key(inner, "play_duration");
    json_line::append_string(inner, s.play_duration.text);
    key(inner, "start_offset");
    json_line::append_string(inner, s.start_offset.text);
    key(inner, "fade_in_time");
    json_line::append_string(inner, s.fade_in_time.text);
    key(inner, "fade_out_time");
    json_line::append_string(inner, s.fade_out_time.text);
    key(inner, "reveal_time");
    json_line::append_string(inner, s.reveal_time.text);
    key(inner, "tv_font_size");
    append_number(inner, s.tv_font_size);
    key(inner, "card_font_size");
    append_number(inner, s.card_font_size);
    key(inner, "auto_play_active");
    append_bool(inner, s.auto_play_active);
    key(inner, "print_layout");
    json_line::append_string(inner, layout_text(s.print_layout));
    key(inner, "level_active");
    append_bool(inner, s.level_active);
    key(inner, "print_paper");
    json_line::append_string(inner, paper_text(s.paper));
    out += inner + '}';
}

void append_clip(std::string& out, const ClipRequest& clip)
{
    key(out, "song_file");
    json_line::append_string(out, clip.path);
    key(out, "song_start_offset");
    out += std::to_string(clip.start_seconds); // whole, as it is read back
    key(out, "song_clip_seconds");
    append_number(out, clip.seconds);
    key(out, "song_play_time");
    append_number(out, clip.measure_seconds);
    key(out, "song_level");
    append_bool(out, clip.level);
}

// A member of the wrong type, or a required one missing, ends the reading.
struct Malformed
{ };

const Json& member(const Json& object, const char* name)
{
    const auto it = object.find(name);
    if (it == object.end())
        throw Malformed {};
    return *it;
}

QString text_of(const Json& value)
{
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
    if (!value.is_number())
        throw Malformed {};
    return value.get<double>();
}

long long whole_of(const Json& value)
{
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        return v > std::uint64_t(std::numeric_limits<long long>::max())
            ? std::numeric_limits<long long>::max()
            : static_cast<long long>(v);
    }
    if (!value.is_number_integer())
        throw Malformed {};
    return value.get<long long>();
}

QStringList titles_of(const Json& value)
{
    if (!value.is_array())
        throw Malformed {};
    QStringList titles;
    titles.reserve(static_cast<qsizetype>(value.size()));
    for (const Json& title : value)
        titles.append(text_of(title));
    return titles;
}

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

Settings settings_of(const Json& value)
{
    if (!value.is_object())
        throw Malformed {};
    Settings s;
    s.play_duration = WholeSetting::from_text(text_of(member(value, "play_duration")));
    s.start_offset = WholeSetting::from_text(text_of(member(value, "start_offset")));
    s.fade_in_time = RealSetting::from_text(text_of(member(value, "fade_in_time")));
    s.fade_out_time = RealSetting::from_text(text_of(member(value, "fade_out_time")));
    s.reveal_time = WholeSetting::from_text(text_of(member(value, "reveal_time")));
    s.tv_font_size = int(std::clamp(whole_of(member(value, "tv_font_size")), 30LL, 100LL));
    s.card_font_size = int(std::clamp(whole_of(member(value, "card_font_size")), 8LL, 16LL));
    s.auto_play_active = bool_of(member(value, "auto_play_active"));
    s.print_layout
        = layout_from_text(text_of(member(value, "print_layout"))).value_or(CardsPerSheet::two);
    if (value.contains("level_active"))
        s.level_active = bool_of(value["level_active"]);
    // Absent from journals written before the paper could be chosen: Letter then.
    if (value.contains("print_paper"))
        s.paper = paper_from_text(text_of(value["print_paper"])).value_or(Paper::letter);
    return s;
}

std::optional<ClipRequest> clip_of(const Json& object)
{
    if (!object.contains("song_file"))
        return std::nullopt;
    ClipRequest clip;
    clip.path = text_of(member(object, "song_file"));
    clip.start_seconds = whole_of(member(object, "song_start_offset"));
    clip.seconds = number_of(member(object, "song_clip_seconds"));
    clip.measure_seconds = number_of(member(object, "song_play_time"));
    clip.level = bool_of(member(object, "song_level"));
    return clip;
}

ShowJournal journal_of(const Json& o)
{
    if (!o.is_object())
        throw Malformed {};
    ShowJournal j;
    j.game = text_of(member(o, "game"));
    j.play_queue = positions_of(member(o, "play_queue"));
    j.played_song_titles = titles_of(member(o, "played_song_titles"));
    j.played_history = titles_of(member(o, "played_history"));
    j.song_counter = whole_of(member(o, "song_counter"));
    const Json& current = member(o, "current_song");
    if (!current.is_null())
        j.current_song = text_of(current);
    j.song_revealed = bool_of(member(o, "song_revealed"));
    // A pattern the console does not know resumes as the first.
    j.current_game_mode
        = game_mode_from_text(text_of(member(o, "current_game_mode"))).value_or(GameMode::Single);
    j.song_loaded = bool_of(member(o, "song_loaded"));
    j.is_playing = bool_of(member(o, "is_playing"));
    j.remaining_play_time = number_of(member(o, "remaining_play_time"));
    j.reveal_remaining_ms = number_of(member(o, "reveal_remaining_ms"));
    j.is_paused = bool_of(member(o, "is_paused"));
    j.is_muted = bool_of(member(o, "is_muted"));
    j.guest_screen_open = bool_of(member(o, "guest_screen_open"));
    j.settings = settings_of(member(o, "settings"));
    j.clip = clip_of(o);
    return j;
}

double finite_or_zero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

} // namespace

std::string show_journal_line(const ShowJournal& j)
{
    std::string out = "{";
    out.reserve(64 + j.play_queue.size() * 7);
    key(out, "game");
    json_line::append_string(out, j.game);
    key(out, "play_queue");
    out += '[';
    for (std::size_t i = 0; i < j.play_queue.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += std::to_string(j.play_queue[i]);
    }
    out += ']';
    key(out, "played_song_titles");
    append_titles(out, j.played_song_titles);
    key(out, "played_history");
    append_titles(out, j.played_history);
    key(out, "song_counter");
    out += std::to_string(j.song_counter);
    key(out, "current_song");
    if (j.current_song)
        json_line::append_string(out, *j.current_song);
    else
        out += "null";
    key(out, "song_revealed");
    append_bool(out, j.song_revealed);
    key(out, "current_game_mode");
    json_line::append_string(out, game_mode_text(j.current_game_mode));
    key(out, "song_loaded");
    append_bool(out, j.song_loaded);
    key(out, "is_playing");
    append_bool(out, j.is_playing);
    key(out, "remaining_play_time");
    append_number(out, j.remaining_play_time);
    key(out, "reveal_remaining_ms");
    append_number(out, j.reveal_remaining_ms);
    key(out, "is_paused");
    append_bool(out, j.is_paused);
    key(out, "is_muted");
    append_bool(out, j.is_muted);
    key(out, "guest_screen_open");
    append_bool(out, j.guest_screen_open);
    key(out, "settings");
    append_settings(out, j.settings);
    if (j.clip)
        append_clip(out, *j.clip);
    out += '}';
    return out;
}

std::optional<ShowJournal> parse_show_journal(std::string_view bytes)
{
    // Deeper than the journal ever nests (an object holding arrays and the settings' object): the
    // parser is never handed thousands of nested brackets to build and tear down.
    if (bytes.empty() || bytes.size() > std::size_t(MAX_JOURNAL_BYTES)
        || json_line::nests_deeper_than(bytes, 2))
        return std::nullopt;
    // A lone surrogate half in a title reads as U+FFFD, as in the other stored files.
    const std::optional<std::string> fixed = json_line::lone_surrogates_replaced(bytes);
    if (fixed)
        bytes = *fixed;
    try {
        const Json parsed = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (parsed.is_discarded())
            return std::nullopt;
        return journal_of(parsed);
    } catch (const Malformed&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

std::optional<ShowJournal> recover_show_journal(std::string_view bytes)
{
    size_t at = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0; // as the JSON reader skips it
    while (at < bytes.size()
        && (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\n' || bytes[at] == '\r'))
        ++at;
    if (at >= bytes.size() || bytes[at] != '{')
        return std::nullopt;
    // The end of the first object: brackets counted outside strings.
    long long depth = 0;
    for (size_t i = at; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '"') {
            i = json_line::string_end(bytes, i);
            if (i == std::string_view::npos)
                return std::nullopt;
            --i;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0) {
                if (i + 1 >= bytes.size())
                    return std::nullopt; // the whole text, which did not read
                return parse_show_journal(bytes.substr(0, i + 1));
            }
        }
    }
    return std::nullopt;
}

std::optional<ShowJournal> fit_journal_to_game(ShowJournal j, const SongList& songs)
{
    if (j.played_song_titles.isEmpty())
        return std::nullopt;
    const auto n = static_cast<long long>(songs.size());
    std::vector<char> seen(songs.size(), 0);
    std::vector<int> queue;
    queue.reserve(j.play_queue.size());
    for (const int p : j.play_queue)
        if (p >= 0 && p < n && !seen[std::size_t(p)]) {
            seen[std::size_t(p)] = 1;
            queue.push_back(p);
        }
    j.play_queue = std::move(queue);
    j.song_counter = n - static_cast<long long>(j.play_queue.size());

    j.reveal_remaining_ms = std::max(0.0, finite_or_zero(j.reveal_remaining_ms));
    j.remaining_play_time = finite_or_zero(j.remaining_play_time);

    // The song's sound comes back only from a file of the game that still carries its title;
    // otherwise the title stays current and played, and nothing is loaded.
    bool clip_fits = j.current_song && j.song_loaded && j.clip && std::isfinite(j.clip->seconds)
        && std::isfinite(j.clip->measure_seconds) && j.clip->start_seconds >= 0
        && j.clip->measure_seconds >= 0 && j.clip->seconds >= j.clip->measure_seconds;
    if (clip_fits)
        clip_fits = std::any_of(songs.begin(), songs.end(), [&](const SongEntry& song) {
            return song.file == j.clip->path && song.title == *j.current_song;
        });
    if (!clip_fits) {
        j.clip.reset();
        j.song_loaded = false;
    } else {
        j.remaining_play_time = std::min(j.remaining_play_time, j.clip->measure_seconds);
    }
    if (!j.current_song)
        j.song_revealed = false;
    return j;
}

} // namespace tunelot
