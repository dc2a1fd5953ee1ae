#include "library/library_store.h"

#include "common/atomic_write.h"
#include "common/json_line.h"

#include <QFile>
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
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Builds the library straight from the parser's events rather than from a JSON tree: a venue's
// library runs to megabytes, and building and freeing the tree took twice as long as the parse.
// The parser is the same one, so what counts as JSON does not change; and the outcome is the
// tree's: a member named twice keeps its first place and takes its last value, in the top
// level and in a song alike.
class LibraryReader final : public nlohmann::json_sax<Json>
{
public:
    // The games, once the whole text has parsed; empty when its top level is not an object.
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
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        return false;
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
            break;
        case TOP_DEPTH:
            if (!root_is_object_)
                break;
            // A game must be a non-empty name holding an array; an empty name could be neither
            // selected nor deleted by the host. Anything else marks the name's place as unused.
            in_game_ = kind == Kind::Array && !game_name_.isEmpty();
            songs_ = in_game_ ? std::make_shared<SongList>() : nullptr;
            games_.insert_or_assign(game_name_, songs_);
            break;
        case GAME_DEPTH:
            if (in_game_ && kind == Kind::Object) {
                in_song_ = true;
                file_.reset();
                title_.reset();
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

GamesLibrary library_from_json(std::string_view text)
{
    const std::optional<std::string> fixed = json_line::lone_surrogates_replaced(text);
    if (fixed)
        text = *fixed;
    LibraryReader reader;
    // The reader's parse_error answer ends the parse without an exception.
    if (!Json::sax_parse(text.begin(), text.end(), &reader))
        return {};
    return reader.take();
}

GamesLibrary load_library_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {};
    return library_from_json(
        std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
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
