// The venue file: its one-line JSON, and a reader that keeps every value that stands whole.
#include "venue/venue_file.h"

#include "common/json_entries.h"
#include "common/json_line.h"
#include "common/regular_file.h"
#include "venue/venue_picture.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

namespace tunelot {

using json = nlohmann::json;

namespace {

// The blanks and the marks between JSON values, which is where value_end stops a bare word. The
// double quote is not among them; value_end tests for it itself.
bool is_glue(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ':' || c == '['
        || c == ']' || c == '{' || c == '}';
}

// The value as text, or nothing when it is another JSON type, empty, too long or holds a control
// character such as a tab. Length is counted in UTF-16 units, so an emoji beyond the basic plane
// takes two of max_chars. An empty string is refused because the writer leaves such a value out
// altogether.
std::optional<QString> text_of(const json& value, int max_chars)
{
    if (!value.is_string())
        return std::nullopt;
    const std::string& s = value.get_ref<const std::string&>();
    const QString text = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    if (text.isEmpty() || text.size() > max_chars)
        return std::nullopt;
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
    return text;
}

// ---- The values, one taker each: false when the value breaks its rules ----

bool take_name(const json& value, Venue& venue)
{
    const std::optional<QString> name = text_of(value, MAX_VENUE_NAME);
    if (!name || !venue_name_problem(*name).isEmpty())
        return false;
    // Set only once every check has passed, so a refused value leaves what the venue held. The
    // other takers keep the same order, and both readers rely on it.
    venue.name = *name;
    return true;
}

// The picture is a template argument so that each instance is a plain function that fits the
// TopField table. The name must be of that same picture: "tavix_venue_qr_1.png" under "logo" is
// refused.
template <VenuePicture WHICH> bool take_picture(const json& value, Venue& venue)
{
    const std::optional<QString> name = text_of(value, 64);
    if (!name || !is_venue_picture_name(*name, WHICH))
        return false;
    venue.picture(WHICH) = *name;
    return true;
}

bool take_accent(const json& value, Venue& venue)
{
    // The $ also matches before a final newline, but text_of has already refused control
    // characters, and its limit of 7 leaves room for just the # and six digits.
    static const QRegularExpression rgb(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    const std::optional<QString> text = text_of(value, 7);
    if (!text || !rgb.match(*text).hasMatch())
        return false;
    venue.accent = QColor(*text);
    return true;
}

bool take_layout(const json& value, Venue& venue)
{
    const std::optional<QString> text = text_of(value, 16);
    const std::optional<TvLayout> layout = text ? tv_layout_from_text(*text) : std::nullopt;
    if (!layout)
        return false;
    venue.tv_layout = *layout;
    return true;
}

// Only the text is judged here. Whether such a display is connected is not asked, so the choice
// survives a start without it; the same goes for the audio device.
bool take_display(const json& value, Venue& venue)
{
    const std::optional<QString> text = text_of(value, MAX_DEVICE_NAME);
    if (!text)
        return false;
    venue.tv_display = *text;
    return true;
}

bool take_audio(const json& value, Venue& venue)
{
    const std::optional<QString> text = text_of(value, MAX_DEVICE_NAME);
    if (!text)
        return false;
    venue.audio_device = *text;
    return true;
}

// One row for each key of the outer object, with the taker that checks and stores its value. Both
// readers go through these rows, so a value meets the same rules in a whole text and in a damaged
// one.
struct TopField
{
    const char* key;
    bool (*take)(const json&, Venue&);
};
// No key here may also stand in DEFAULT_FIELDS: recover_values looks a key up in both tables and
// would give it to the venue. "defaults" has no row because both readers handle it before the
// lookup.
constexpr TopField TOP_FIELDS[] = {
    { "name", take_name },
    { "logo", take_picture<VenuePicture::logo> },
    { "qr", take_picture<VenuePicture::qr> },
    { "tv_background", take_picture<VenuePicture::tv_background> },
    { "accent", take_accent },
    { "tv_layout", take_layout },
    { "tv_display", take_display },
    { "audio_device", take_audio },
};

template <class Entry> bool take_entry_text(const json& value, Entry& entry)
{
    const std::optional<QString> text = text_of(value, MAX_SETTING_TEXT);
    if (!text)
        return false;
    entry = Entry::from_text(*text);
    return true;
}

// Both ends of the range are allowed, and a number outside it is refused, not clamped: with 30 to
// 100, 101 leaves the slider as it was. 60.0 and "60" are refused too, as they are not JSON
// integers.
bool take_slider(const json& value, int low, int high, int& slider)
{
    if (!value.is_number_integer())
        return false;
    // Compared while still wide. 4294967356 is 2^32 + 60, and narrowed to int first it could pass
    // for 60.
    const long long n = value.get<long long>();
    if (n < low || n > high)
        return false;
    slider = static_cast<int>(n);
    return true;
}

// Takes just the JSON words true and false; 1 or "true" counts as broken.
bool take_flag(const json& value, bool& flag)
{
    if (!value.is_boolean())
        return false;
    flag = value.get<bool>();
    return true;
}

// The same kind of row as TopField, but its taker writes into a Settings, so the readers can
// gather the settings apart and hand them to the venue together.
struct DefaultField
{
    const char* key;
    bool (*take)(const json&, Settings&);
};
// The lambdas capture nothing, which is what lets them turn into the plain function pointers of
// the table.
constexpr DefaultField DEFAULT_FIELDS[] = {
    { "play", [](const json& v, Settings& s) { return take_entry_text(v, s.play_duration); } },
    { "start", [](const json& v, Settings& s) { return take_entry_text(v, s.start_offset); } },
    { "fade_in", [](const json& v, Settings& s) { return take_entry_text(v, s.fade_in_time); } },
    { "fade_out", [](const json& v, Settings& s) { return take_entry_text(v, s.fade_out_time); } },
    { "reveal", [](const json& v, Settings& s) { return take_entry_text(v, s.reveal_time); } },
    { "tv_font",
        [](const json& v, Settings& s) { return take_slider(v, 30, 100, s.tv_font_size); } },
    { "card_font",
        [](const json& v, Settings& s) { return take_slider(v, 8, 16, s.card_font_size); } },
    { "auto_play", [](const json& v, Settings& s) { return take_flag(v, s.auto_play_active); } },
    { "level", [](const json& v, Settings& s) { return take_flag(v, s.level_active); } },
    { "layout",
        [](const json& v, Settings& s) {
            // The layout is stored as a string, so the number 2 in place of "2" is refused by
            // text_of before any lookup.
            const std::optional<QString> text = text_of(v, 4);
            const auto layout = text ? layout_from_text(*text) : std::nullopt;
            if (layout)
                s.print_layout = *layout;
            return layout.has_value();
        } },
    { "paper",
        [](const json& v, Settings& s) {
            const std::optional<QString> text = text_of(v, 8);
            const auto paper = text ? paper_from_text(*text) : std::nullopt;
            if (paper)
                s.paper = *paper;
            return paper.has_value();
        } },
};

// The row for the key, or null for an unknown one, which the readers pass over without calling it
// damage. Whole contents are compared and case counts, so "Name" is not "name".
const TopField* top_field(std::string_view key)
{
    for (const TopField& field : TOP_FIELDS)
        if (key == field.key)
            return &field;
    return nullptr;
}

const DefaultField* default_field(std::string_view key)
{
    for (const DefaultField& field : DEFAULT_FIELDS)
        if (key == field.key)
            return &field;
    return nullptr;
}

// ---- Writing ----

class Writer
{
public:
    // Keeps a reference, so the string must outlive the writer. One Writer serves one JSON object,
    // since it remembers whether that object has had a key yet.
    explicit Writer(std::string& out)
        : out_(out)
    { }
    // Writes the comma when one is due, then the key and its colon; the caller must append the
    // value next. The name goes in unescaped, so it has to be free of quotes and backslashes.
    void key(const char* name)
    {
        out_ += first_ ? "\"" : ", \"";
        first_ = false;
        out_ += name;
        out_ += "\": ";
    }
    void text(const char* name, const QString& value)
    {
        // An empty value loses its key as well: text_of would refuse "" on the next read and
        // report it as damage.
        if (value.isEmpty())
            return;
        key(name);
        json_line::append_string(out_, value);
    }
    void number(const char* name, int value)
    {
        key(name);
        out_ += std::to_string(value);
    }
    void flag(const char* name, bool value)
    {
        key(name);
        out_ += value ? "true" : "false";
    }

private:
    std::string& out_;
    bool first_ = true;
};

void write_defaults(std::string& out, const Settings& s)
{
    out += '{';
    // A writer of its own, so the first setting gets no comma although the outer object already
    // has keys.
    Writer w(out);
    w.text("play", s.play_duration.text);
    w.text("start", s.start_offset.text);
    w.text("fade_in", s.fade_in_time.text);
    w.text("fade_out", s.fade_out_time.text);
    w.text("reveal", s.reveal_time.text);
    w.number("tv_font", s.tv_font_size);
    w.number("card_font", s.card_font_size);
    w.flag("auto_play", s.auto_play_active);
    w.flag("level", s.level_active);
    w.text("layout", layout_text(s.print_layout));
    w.text("paper", paper_text(s.paper));
    out += '}';
}

// ---- Reading a text that is JSON ----

void read_object(const json& doc, VenueDamage& damage, Venue& venue)
{
    for (const auto& [key, value] : doc.items()) {
        if (key == "defaults") {
            if (!value.is_object()) {
                // Parsed values no longer carry their place in the text, so losses in this
                // function are all told at 0.
                damage.lost(0);
                continue;
            }
            // Begins with the built-in settings, so one that is absent or refused keeps its
            // built-in value while its neighbours are still taken.
            Settings defaults;
            for (const auto& [name, setting] : value.items()) {
                const DefaultField* field = default_field(name);
                if (field && !field->take(setting, defaults))
                    damage.lost(0);
            }
            // Set even when no setting was taken: an empty "defaults" object still counts as saved
            // settings. recover_values differs and wants at least one good setting.
            venue.defaults = defaults;
        } else if (const TopField* field = top_field(key)) {
            if (!field->take(value, venue))
                damage.lost(0);
        }
    }
}

// ---- Reading a text that is not JSON ----

size_t skip_blanks(std::string_view text, size_t at)
{
    // Returns the size of the text when nothing but blanks is left, so callers must check before
    // they index with the result.
    while (at < text.size()
        && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
        ++at;
    return at;
}

// The end of the string or the bare word (number, true, false, null) that begins at `at`;
// npos when there is none or the string is not closed.
size_t value_end(std::string_view text, size_t at)
{
    if (at >= text.size())
        return std::string_view::npos;
    if (text[at] == '"')
        return json_line::string_end(text, at);
    // A value that opens with a brace or bracket gives an empty word and so npos. A word may also
    // end with the text: a number cut short there is caught by its range, as 60 cut to 6 falls
    // below the 30 of "tv_font".
    size_t end = at;
    while (end < text.size() && !is_glue(text[end]) && text[end] != '"')
        ++end;
    return end > at ? end : std::string_view::npos;
}

// Every "key": value of a known key that stands whole, wherever it is: a venue file holds one
// object of plain values and one of the settings, whose keys are all different, so each is
// known by its key alone.
void recover_values(std::string_view text, size_t failed, VenueDamage& damage, Venue& venue)
{
    std::vector<std::pair<size_t, size_t>> read; // spans of the values taken, in order
    // Keys that already have a good value. A refused value is not entered, so a later occurrence
    // of its key can still fill it, while a repeat after a good one is ignored.
    std::vector<std::string> taken;
    Settings defaults;
    bool any_default = false;
    size_t at = 0;
    while ((at = text.find('"', at)) != std::string_view::npos) {
        const size_t key_end = json_line::string_end(text, at);
        if (key_end == std::string_view::npos)
            break;
        const size_t colon = skip_blanks(text, key_end);
        const json key = json::parse(text.substr(at, key_end - at), nullptr, false);
        if (colon >= text.size() || text[colon] != ':' || !key.is_string()) {
            // Not a key, so go on behind its closing quote. Moving by one character would take
            // that closing quote for the opening of another string.
            at = key_end;
            continue;
        }
        const std::string name = key.get<std::string>();
        const size_t value_at = skip_blanks(text, colon + 1);
        if (name == "defaults") {
            // Just the key and its colon count as read. The search goes on inside the object,
            // where each setting is found as a key of its own, even if the closing brace is lost.
            read.emplace_back(at, value_at);
            at = value_at;
            continue;
        }
        const TopField* top = top_field(name);
        const DefaultField* setting = default_field(name);
        const size_t end = value_end(text, value_at);
        if ((!top && !setting) || end == std::string_view::npos) {
            if (top || setting)
                damage.lost(at);
            // Resume at the value itself, not behind it: an unknown key may hold an object, and
            // known keys inside are still found.
            at = std::max(key_end, value_at);
            continue;
        }
        if (std::find(taken.begin(), taken.end(), name) == taken.end()) {
            // Parsed alone and without exceptions, so a broken word such as tru gives a discarded
            // value and costs only itself.
            const json value = json::parse(text.substr(value_at, end - value_at), nullptr, false);
            const bool ok = !value.is_discarded()
                && (top ? top->take(value, venue) : setting->take(value, defaults));
            if (ok) {
                taken.push_back(name);
                read.emplace_back(at, end);
                any_default = any_default || setting != nullptr;
            } else {
                damage.lost(at);
            }
        }
        at = end;
    }
    if (any_default)
        venue.defaults = defaults;

    // What lies between the values taken, from the damage on, gave nothing.
    size_t from = failed;
    // Everything before the failure was well formed, so gaps count only from there. With the
    // failure at 40, spans 10–30, 35–60 and 70–90 and a text of 100 bytes, the first span is
    // passed over, the second moves the start to 60, and 60–70 and 90–100 are told as skipped.
    for (const auto& [begin, end] : read) {
        if (end <= from)
            continue;
        if (begin > from)
            damage.skipped(text.data(), from, begin);
        from = std::max(from, end);
    }
    if (from < text.size())
        damage.skipped(text.data(), from, text.size());
}

} // namespace

// A value that is not chosen gets no key, so a venue with nothing chosen gives "{}".
std::string venue_file_text(const Venue& venue)
{
    std::string out = "{";
    Writer w(out);
    w.text("name", venue.name);
    w.text("logo", venue.logo);
    w.text("qr", venue.qr);
    w.text("tv_background", venue.tv_background);
    // HexRgb drops any alpha and gives # with six digits, the one form take_accent accepts.
    if (venue.accent)
        w.text("accent", venue.accent->name(QColor::HexRgb));
    if (venue.tv_layout != TvLayout::described)
        w.text("tv_layout", tv_layout_text(venue.tv_layout));
    w.text("tv_display", venue.tv_display);
    w.text("audio_device", venue.audio_device);
    if (venue.defaults) {
        w.key("defaults");
        write_defaults(out, *venue.defaults);
    }
    out += '}';
    return out;
}

Venue parse_venue_file(std::string_view bytes, VenueDamage* damage)
{
    // Takes the reports when the caller wants none, so the code below need not test for null.
    VenueDamage untold;
    VenueDamage& told = damage ? *damage : untold;
    Venue venue;
    if (bytes.empty())
        return venue;
    // nlohmann rejects a whole text for one unpaired surrogate escape, so these are replaced
    // first. The mended string must live as long as the view of it, which recovery reads too.
    const std::optional<std::string> mended = json_line::lone_surrogates_replaced(bytes);
    const std::string_view text = mended ? std::string_view(*mended) : bytes;
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        const size_t failed = json_error_at(text);
        // An error at the very end means that the text stopped too soon, which is told as well as
        // the place.
        told.failed_at(failed);
        if (failed >= text.size())
            told.ends_early(text.size());
        recover_values(text, failed, told, venue);
        return venue;
    }
    if (!doc.is_object()) {
        told.lost(0); // a whole text of another shape
        return venue;
    }
    read_object(doc, told, venue);
    return venue;
}

Venue load_venue_file(const QString& path, VenueDamage* damage)
{
    const std::optional<StoredText> stored = read_stored_text(path, VENUE_FILE_MAX_BYTES, damage);
    if (!stored)
        return {};
    Venue venue = parse_venue_file(stored->bytes, damage);
    stored->tell_unread(damage);
    return venue;
}

QString venue_recovered_text(const Venue& venue)
{
    QStringList parts;
    const auto add = [&](bool chosen, const char* what) {
        if (chosen)
            parts << QString::fromLatin1(what);
    };
    add(!venue.name.isEmpty(), "the name");
    add(!venue.logo.isEmpty(), "the logo");
    add(!venue.qr.isEmpty(), "the QR picture");
    add(!venue.tv_background.isEmpty(), "the TV background");
    add(venue.accent.has_value(), "the accent colour");
    add(venue.tv_layout != TvLayout::described, "the TV layout");
    add(!venue.tv_display.isEmpty(), "the TV display");
    add(!venue.audio_device.isEmpty(), "the sound output");
    add(venue.defaults.has_value(), "the saved settings");
    if (parts.isEmpty())
        return QStringLiteral("nothing");
    // Taken off so it can follow "and": one part stands alone, two give "the name and the logo",
    // three "the name, the logo and the accent colour". The saved settings are one part, however
    // many were read.
    const QString last = parts.takeLast();
    return parts.isEmpty() ? last
                           : parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

} // namespace tunelot
