#include "library/library_store.h"

#include "common/atomic_write.h"
#include "common/json_line.h"
#include "common/stored_damage.h"

#include <QFile>
#include <QFileInfo>
#include <nlohmann/json.hpp>
#include <optional>

namespace tunelot {

std::string library_to_json(const GamesLibrary& library)
{
    std::string out;
    out += '{';
    bool first_game = true;
    for (const auto& [name, songs] : library) {
        if (!first_game)
            out += ", ";
        first_game = false;
        json_line::append_string(out, name);
        out += ": [";
        if (songs) {
            bool first_song = true;
            for (const SongEntry& song : *songs) {
                if (!first_song)
                    out += ", ";
                first_song = false;
                out += "{\"file\": ";
                json_line::append_string(out, song.file);
                out += ", \"title\": ";
                json_line::append_string(out, song.title);
                out += '}';
            }
        }
        out += ']';
    }
    out += '}';
    return out;
}

namespace {

using Json = nlohmann::ordered_json;

QString to_qstring(const std::string& s)
{
    return json_line::utf8_text(s);
}

// Builds the library straight from the parser's events rather than from a JSON tree: a venue's
// library runs to megabytes, and building and freeing the tree took twice as long as the parse.
// The parser is the same one, so what counts as JSON does not change; and the outcome is the
// tree's: a member named twice keeps its first place and takes its last value, in the top
// level and in a song alike.
class LibraryReader final : public nlohmann::json_sax<Json>
{
public:
    explicit LibraryReader(ReadDamage& damage)
        : damage_(damage)
    { }

    // The games read so far; empty when the top level is not an object.
    GamesLibrary take()
    {
        GamesLibrary library;
        if (!root_is_object_)
            return library;
        library.reserve(games_.size());
        for (auto& [name, songs] : games_) {
            if (songs)
                library.insert_or_assign(name, std::move(songs));
        }
        return library;
    }

    bool null() override { return value(Kind::Other); }
    bool boolean(bool) override { return value(Kind::Other); }
    bool number_integer(number_integer_t) override { return value(Kind::Other); }
    bool number_unsigned(number_unsigned_t) override { return value(Kind::Other); }
    bool number_float(number_float_t, const string_t&) override { return value(Kind::Other); }
    bool binary(binary_t&) override { return value(Kind::Other); }
    bool string(string_t& text) override
    {
        text_ = &text;
        return value(Kind::String);
    }
    bool start_object(std::size_t) override
    {
        value(Kind::Object);
        ++depth_;
        return true;
    }
    bool start_array(std::size_t) override
    {
        value(Kind::Array);
        ++depth_;
        return true;
    }
    bool end_object() override
    {
        if (depth_ == SONG_DEPTH && in_song_) {
            in_song_ = false;
            if (file_ && title_)
                songs_->push_back(SongEntry { std::move(*file_), std::move(*title_) });
            else
                damage_.units_lost += 1; // a song without a text file and title
        }
        --depth_;
        return true;
    }
    bool end_array() override
    {
        if (depth_ == GAME_DEPTH && in_game_)
            in_game_ = false;
        --depth_;
        return true;
    }
    bool key(string_t& name) override
    {
        if (depth_ == TOP_DEPTH)
            game_name_ = to_qstring(name);
        else if (depth_ == SONG_DEPTH && in_song_)
            member_ = name == "file" ? Member::File
                : name == "title"    ? Member::Title
                                     : Member::Other;
        return true;
    }
    bool parse_error(std::size_t position, const std::string& last_token,
        const nlohmann::detail::exception&) override
    {
        failed_at_ = position > last_token.size() ? position - last_token.size() : 0;
        return false;
    }

    // After a parse error: where the text stopped being JSON, and what was being read then.
    std::size_t failed_at() const { return failed_at_; }
    bool in_song() const { return in_song_; }
    // The song list that the text was filling when it stopped, if any.
    SongListPtr open_game() const { return in_game_ ? songs_ : nullptr; }
    bool root_is_object() const { return root_is_object_; }
    // A game read on after damage; replaces one of the same name, as a name given twice does.
    void add_game(const QString& name, SongListPtr songs)
    {
        if (const SongListPtr* before = games_.find(name); before && *before)
            damage_.units_lost += 1;
        games_.insert_or_assign(name, std::move(songs));
        root_is_object_ = true; // whatever the damage hid, a game was found
    }

private:
    enum class Kind
    {
        String,
        Object,
        Array,
        Other
    };
    enum class Member
    {
        File,
        Title,
        Other
    };
    // Containers open around a value: the top-level object's members are at 1, a game's songs
    // at 2, a song's members at 3.
    static constexpr int TOP_DEPTH = 1;
    static constexpr int GAME_DEPTH = 2;
    static constexpr int SONG_DEPTH = 3;

    // A value of the given kind where the parser stands now.
    bool value(Kind kind)
    {
        switch (depth_) {
        case 0:
            root_is_object_ = kind == Kind::Object;
            if (!root_is_object_)
                damage_.units_lost += 1; // the whole text is of another shape
            break;
        case TOP_DEPTH:
            if (!root_is_object_)
                break;
            // A game must be a non-empty name holding an array; an empty name could be neither
            // selected nor deleted by the host. Anything else marks the name's place as unused.
            in_game_ = kind == Kind::Array && !game_name_.isEmpty();
            if (!in_game_)
                damage_.units_lost += 1;
            if (const SongListPtr* before = games_.find(game_name_); before && *before)
                damage_.units_lost += 1; // a name given twice keeps its last game only
            songs_ = in_game_ ? std::make_shared<SongList>() : nullptr;
            games_.insert_or_assign(game_name_, songs_);
            break;
        case GAME_DEPTH:
            if (in_game_ && kind == Kind::Object) {
                in_song_ = true;
                file_.reset();
                title_.reset();
            } else if (in_game_) {
                damage_.units_lost += 1; // a song that is not an object
            }
            break;
        case SONG_DEPTH:
            if (!in_song_ || member_ == Member::Other)
                break;
            {
                std::optional<QString>& field = member_ == Member::File ? file_ : title_;
                field = kind == Kind::String ? std::optional<QString>(to_qstring(*text_))
                                             : std::nullopt;
            }
            break;
        default:
            break;
        }
        return true;
    }

    ReadDamage& damage_;
    std::size_t failed_at_ = 0;
    int depth_ = 0;
    bool root_is_object_ = false;
    // Every top-level name in first-seen order with its last value: a song list, or none.
    OrderedMap<SongListPtr> games_;
    QString game_name_;
    bool in_game_ = false;
    SongListPtr songs_;
    bool in_song_ = false;
    Member member_ = Member::Other;
    std::optional<QString> file_, title_;
    const std::string* text_ = nullptr;
};

} // namespace

namespace {

// A string's raw text between its quotes, when it is valid JSON (no raw control character,
// every escape complete); its decoded text, or nothing.
std::optional<QString> string_text(std::string_view raw)
{
    for (size_t i = 0; i < raw.size(); ++i) {
        const auto c = static_cast<unsigned char>(raw[i]);
        if (c < 0x20)
            return std::nullopt;
        if (c != '\\')
            continue;
        if (i + 1 >= raw.size())
            return std::nullopt;
        const char e = raw[i + 1];
        if (e == 'u') {
            if (!json_line::u_escape_at(raw, i))
                return std::nullopt;
            i += 5;
        } else if (std::string_view("\"\\/bfnrt").find(e) != std::string_view::npos) {
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return json_line::decode_string(raw);
}

// Reading a damaged library on from where it stopped being JSON: every song object that stands
// whole, {"file": "…", "title": "…"}, goes to the game whose name came last before it, and every
// game name ("…": [) that stands whole begins a game. Nothing else in this file's shape is
// followed so, which is what makes them places to start again.
class LibraryRecovery
{
public:
    LibraryRecovery(std::string_view text, LibraryReader& reader, ReadDamage& damage)
        : text_(text)
        , reader_(reader)
        , damage_(damage)
    { }

    void run(size_t from, SongListPtr game)
    {
        size_t glue_from = from;
        for (size_t q = text_.find('"', from); q != std::string_view::npos;
             q = text_.find('"', q + 1)) {
            if (!opening_quote(q))
                continue;
            if (q > 0 && text_[q - 1] == '{' && text_.compare(q, 6, "\"file\"") == 0) {
                damage_.skipped(text_.data(), glue_from, q - 1);
                const size_t end = song(q - 1, game);
                glue_from = end;
                q = end - 1;
                continue;
            }
            const size_t close = json_line::string_end(text_, q);
            if (close == std::string_view::npos)
                break;
            const size_t colon = after_ws(close);
            if (colon < text_.size() && text_[colon] == ':') {
                const size_t bracket = after_ws(colon + 1);
                if (bracket < text_.size() && text_[bracket] == '[') {
                    const std::optional<QString> name
                        = string_text(text_.substr(q + 1, close - q - 2));
                    if (name && !name->isEmpty()) {
                        damage_.skipped(text_.data(), glue_from, q);
                        game = std::make_shared<SongList>();
                        reader_.add_game(*name, game);
                        glue_from = bracket + 1;
                        q = bracket;
                    }
                }
            }
        }
        damage_.skipped(text_.data(), glue_from, text_.size());
    }

private:
    bool opening_quote(size_t q) const
    {
        size_t backslashes = 0;
        for (size_t b = q; b > 0 && text_[b - 1] == '\\'; --b)
            ++backslashes;
        return backslashes % 2 == 0;
    }
    size_t after_ws(size_t at) const
    {
        while (at < text_.size()
            && (text_[at] == ' ' || text_[at] == '\t' || text_[at] == '\n' || text_[at] == '\r'))
            ++at;
        return at;
    }
    // The string at `at` (its opening quote); its text and the position past it.
    std::optional<QString> string_at(size_t& at) const
    {
        if (at >= text_.size() || text_[at] != '"')
            return std::nullopt;
        const size_t close = json_line::string_end(text_, at);
        if (close == std::string_view::npos)
            return std::nullopt;
        std::optional<QString> s = string_text(text_.substr(at + 1, close - at - 2));
        at = close;
        return s;
    }
    bool take(size_t& at, char c) const
    {
        at = after_ws(at);
        if (at < text_.size() && text_[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    bool member(size_t& at, std::string_view name) const
    {
        at = after_ws(at);
        if (text_.compare(at, name.size(), name) != 0)
            return false;
        at += name.size();
        return take(at, ':');
    }

    // The song object whose brace is at `at`: kept in `game` when it stands whole (else lost);
    // the position reading goes on from.
    size_t song(size_t at, const SongListPtr& game)
    {
        size_t p = at + 1;
        std::optional<QString> file, title;
        const bool whole = member(p, "\"file\"") && (p = after_ws(p), file = string_at(p))
            && take(p, ',') && member(p, "\"title\"") && (p = after_ws(p), title = string_at(p))
            && take(p, '}');
        if (!whole || !game) {
            damage_.lost(at);
            return std::max(p, at + 2);
        }
        game->push_back(SongEntry { std::move(*file), std::move(*title) });
        return p;
    }

    std::string_view text_;
    LibraryReader& reader_;
    ReadDamage& damage_;
};

} // namespace

GamesLibrary library_from_json(std::string_view text, ReadDamage* damage)
{
    ReadDamage untold;
    ReadDamage& told = damage ? *damage : untold;
    const std::optional<std::string> fixed = json_line::lone_surrogates_replaced(text);
    if (fixed)
        text = *fixed;
    if (text.empty())
        return {}; // an empty file: no library, and nothing to lose
    LibraryReader reader(told);
    // The reader's parse_error answer ends the parse without an exception.
    if (Json::sax_parse(text.begin(), text.end(), &reader))
        return reader.take();
    // Damage: what was read before it is kept, and reading goes on after it.
    const size_t at = std::min(reader.failed_at(), text.size());
    told.failed_at(at);
    if (reader.in_song())
        told.lost(at);
    if (at >= text.size())
        told.ends_early(text.size());
    else
        LibraryRecovery(text, reader, told).run(at, reader.open_game());
    return reader.take();
}

GamesLibrary load_library_file(const QString& path, ReadDamage* damage)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (damage && QFileInfo(path).isFile())
            damage->unreadable = file.errorString();
        return {};
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (damage)
            damage->unreadable = file.errorString();
        return {};
    }
    return library_from_json(
        std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), damage);
}

GamesLibrary copy_library(const GamesLibrary& library)
{
    GamesLibrary copy;
    copy.reserve(library.size());
    for (const auto& [name, songs] : library)
        copy.insert_or_assign(name, std::make_shared<SongList>(songs ? *songs : SongList {}));
    return copy;
}

bool save_library_file(const QString& path, const GamesLibrary& library)
{
    return write_file_atomically(path, library_to_json(library));
}

} // namespace tunelot
