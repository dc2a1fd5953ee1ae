#include "library/library_store.h"

#include "common/atomic_write.h"
#include "common/json_line.h"

#include <QFile>
#include <nlohmann/json.hpp>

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

QString to_qstring(const nlohmann::ordered_json& value)
{
    const auto& s = value.get_ref<const std::string&>();
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::optional<SongEntry> song_from(const nlohmann::ordered_json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto file = value.find("file");
    const auto title = value.find("title");
    if (file == value.end() || title == value.end() || !file->is_string() || !title->is_string())
        return std::nullopt;
    return SongEntry { to_qstring(*file), to_qstring(*title) };
}

} // namespace

GamesLibrary library_from_json(std::string_view text)
{
    GamesLibrary library;
    // No exceptions: a parse failure gives a discarded value.
    const auto root = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
    if (!root.is_object())
        return library;
    library.reserve(root.size());
    for (const auto& [name, value] : root.items()) {
        // An empty name could be neither selected nor deleted by the host.
        if (name.empty() || !value.is_array())
            continue;
        auto songs = std::make_shared<SongList>();
        songs->reserve(value.size());
        for (const auto& item : value) {
            if (auto song = song_from(item))
                songs->push_back(std::move(*song));
        }
        library.insert_or_assign(
            QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), std::move(songs));
    }
    return library;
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

bool save_library_file(const QString& path, const GamesLibrary& library)
{
    return write_file_atomically(path, library_to_json(library));
}

} // namespace tunelot
