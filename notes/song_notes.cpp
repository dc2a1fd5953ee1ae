// The song notes file: its one-line JSON, and a reader that keeps every song's entry that stands
// whole; the times as the host reads and types them.
#include "notes/song_notes.h"

#include "common/json_entries.h"
#include "common/json_line.h"
#include "common/regular_file.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

namespace tunelot {

using json = nlohmann::json;

namespace {

// Starts with a comma because the callers have already written the "file" member, so something
// always stands before it. With "start" and 65 it adds , "start": 65 to the line. The name goes in
// unescaped and must be a plain literal.
void append_whole(std::string& out, const char* name, long long value)
{
    out += ", \"";
    out += name;
    out += "\": ";
    out += std::to_string(value);
}

// A found start to the tenth of a second, as the finder gives it.
double to_tenth(double seconds)
{
    return std::round(seconds * 10.0) / 10.0;
}

// A number written with a fraction, such as 65.0, is no integer to the JSON library and is
// refused. An unsigned value too large for long long turns negative in the conversion, so a lowest
// bound of 0 or 1 still refuses it.
std::optional<long long> whole_in(const json& value, long long lowest, long long highest)
{
    if (!value.is_number_integer())
        return std::nullopt;
    const long long n = value.get<long long>();
    if (n < lowest || n > highest)
        return std::nullopt;
    return n;
}

// get_ref throws when the value is not a string, so callers test is_string() first.
QString text_of(const json& value)
{
    const std::string& text = value.get_ref<const std::string&>();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// One entry as the file holds it, into `notes`; false when it breaks a rule and is left out.
bool take_entry(const json& item, SongNotes& notes)
{
    if (!item.is_object())
        return false;
    const auto file = item.find("file");
    if (file == item.end() || !file->is_string() || file->get_ref<const std::string&>().empty())
        return false;
    // Filled apart from `notes`, so an entry that breaks a rule at its last member leaves nothing
    // of itself behind.
    SongNote note;
    for (const auto& [name, value] : item.items()) {
        if (name == "artist") {
            if (!value.is_string())
                return false;
            // A longer artist is cut, not refused: the rest of the entry is still good.
            note.artist = text_of(value).left(MAX_ARTIST_CHARACTERS);
        } else if (name == "start" || name == "play") {
            const bool start = name == "start";
            const auto n
                = whole_in(value, start ? 0 : 1, start ? MAX_START_SECONDS : MAX_PLAY_SECONDS);
            if (!n)
                return false;
            (start ? note.start : note.play) = n;
        } else if (name == "full") {
            if (!value.is_boolean())
                return false;
            note.full = value.get<bool>();
        } else if (name == "found") {
            if (!value.is_number())
                return false;
            const double seconds = value.get<double>();
            // The bounds are tested before rounding: 3600.04 is refused although it would round to
            // 3600.0, while 64.46 passes and is kept as 64.5.
            if (!std::isfinite(seconds) || seconds < 0 || seconds > double(MAX_START_SECONDS))
                return false;
            note.found = to_tenth(seconds);
        }
    }
    const QString path = text_of(*file);
    // An entry that says nothing beyond its path, or just "full": false, still counts as the
    // latest for that path: it removes what an earlier entry gave and is not reported as broken.
    if (note.empty())
        notes.remove(path);
    else
        notes.insert(path, note);
    return true;
}

} // namespace

std::string song_notes_text(const SongNotes& notes)
{
    // Pointers to the hash's own keys, which stay valid because `notes` is not changed here. The
    // hash has no fixed order, hence the sort.
    std::vector<const QString*> paths;
    paths.reserve(static_cast<size_t>(notes.size()));
    for (auto it = notes.cbegin(); it != notes.cend(); ++it)
        if (!it.value().empty())
            paths.push_back(&it.key());
    std::sort(
        paths.begin(), paths.end(), [](const QString* a, const QString* b) { return *a < *b; });
    std::string out = "{\"songs\": [";
    bool first = true;
    for (const QString* path : paths) {
        // The lookup on a const hash returns a copy and inserts nothing; the reference keeps that
        // copy alive for this pass.
        const SongNote& note = notes[*path];
        out += first ? "{\"file\": " : ", {\"file\": ";
        first = false;
        json_line::append_string(out, *path);
        if (!note.artist.isEmpty()) {
            out += ", \"artist\": ";
            json_line::append_string(out, note.artist);
        }
        if (note.start)
            append_whole(out, "start", *note.start);
        if (note.play)
            append_whole(out, "play", *note.play);
        // Written just when true, as a missing member reads back as false.
        if (note.full)
            out += ", \"full\": true";
        if (note.found) {
            char tenth[32];
            std::snprintf(tenth, sizeof tenth, "%.1f", *note.found);
            out += ", \"found\": ";
            out += tenth;
        }
        out += '}';
    }
    out += "]}";
    return out;
}

SongNotes parse_song_notes(std::string_view bytes, ReadDamage* damage)
{
    // Takes the report when the caller passed no `damage`, so the code below need not test for
    // null.
    ReadDamage untold;
    ReadDamage& told = damage ? *damage : untold;
    SongNotes notes;
    // Empty text means no notes, not damage: `told` is left as it was.
    if (bytes.empty())
        return notes;
    // Three deep at most ({"songs": [{…}]}).
    read_entry_list(bytes, "songs", EntryLists::none, 3, told,
        [&](const json& item) { return take_entry(item, notes); });
    return notes;
}

SongNotes load_song_notes(const QString& path, ReadDamage* damage)
{
    const std::optional<StoredText> stored = read_stored_text(path, SONG_NOTES_MAX_BYTES, damage);
    // A missing file and an empty one both give no notes, so the returned value alone does not
    // tell them apart.
    if (!stored)
        return {};
    SongNotes notes = parse_song_notes(stored->bytes, damage);
    stored->tell_unread(damage);
    return notes;
}

QString minutes_text(long long seconds)
{
    // Without this a negative time would give a negative remainder and a text such as "0:-5".
    seconds = std::max(0LL, seconds);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

std::optional<long long> parse_minutes(const QString& text)
{
    // The digit limits keep the sum far from overflow: at most 9999:59, which is 599999 seconds.
    // Signs and decimal points do not match.
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*(?:([0-9]{1,4}):)?([0-9]{1,5})\s*$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const long long seconds = match.captured(2).toLongLong();
    // Without minutes the number may pass 59: "90" is 90 seconds, while "1:90" is refused below.
    // The upper bound is left to the caller.
    if (!match.hasCaptured(1) || match.captured(1).isEmpty())
        return seconds;
    // Minutes and seconds: the seconds are those of a minute.
    if (seconds >= 60)
        return std::nullopt;
    return match.captured(1).toLongLong() * 60 + seconds;
}

long long accepted_start(double found)
{
    // Infinity and NaN have no whole value to convert to, so they end here as 0.
    if (!std::isfinite(found) || found <= 0)
        return 0;
    // The small addition keeps a value a hair under a whole second, such as 64.9999999999, from
    // dropping to 64; 64.5 still gives 64.
    return static_cast<long long>(std::floor(found + 1e-9));
}

} // namespace tunelot
