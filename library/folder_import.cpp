#include "library/folder_import.h"

#include "library/tag_reader.h"
#include "library/title_cleaner.h"
#include "library/title_text.h"

#include <QDir>
#include <QFile>
#include <filesystem>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace tunelot {

bool is_audio_file_name(QStringView name)
{
    if (name.size() < 4)
        return false;
    const QString ending = name.right(4).toString().toLower();
    return ending == u".mp3" || ending == u".m4a" || ending == u".wav" || ending == u".ogg"
        || ending == u".mp4";
}

namespace {

fs::path native_path(const QString& path)
{
#ifdef _WIN32
    return fs::path(path.toStdWString());
#else
    const QByteArray bytes = QFile::encodeName(path);
    return fs::path(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
#endif
}

// The entry's name as text, or nothing when the text would not name the same file again.
std::optional<QString> stored_name(const fs::path& name)
{
#ifdef _WIN32
    QString text = QString::fromStdWString(name.native());
#else
    const std::string& bytes = name.native();
    const QByteArray raw
        = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QString text = QFile::decodeName(raw);
    if (QFile::encodeName(text) != raw)
        return std::nullopt;
#endif
    // A lone surrogate cannot be written to the library file.
    if (!QStringView(text).isValidUtf16())
        return std::nullopt;
    return text;
}

QString joined(const QString& folder, const QString& name)
{
    const QChar separator = QDir::separator();
    if (folder.endsWith(u'/') || folder.endsWith(separator))
        return folder + name;
    return folder + separator + name;
}

struct Folder
{
    fs::path native;
    QString shown; // as it goes into the stored paths
};

struct Listing
{
    std::vector<QString> files; // names of the audio files
    std::vector<Folder> folders;
};

// The audio files and the sub-folders of one folder in listing order; nothing when the folder
// cannot be listed to its end.
std::optional<Listing> list_folder(const Folder& folder)
{
    std::error_code error;
    fs::directory_iterator it(folder.native, error);
    if (error)
        return std::nullopt;
    Listing listing;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error)
            return std::nullopt;
        const fs::directory_entry& entry = *it;
        const std::optional<QString> name = stored_name(entry.path().filename());
        if (!name)
            continue;
        std::error_code ignored;
        if (entry.is_symlink(ignored)) {
            if (fs::is_directory(entry.status(ignored)))
                continue; // links to folders are not followed
        } else if (entry.is_directory(ignored)) {
            listing.folders.push_back({ entry.path(), joined(folder.shown, *name) });
            continue;
        }
        if (!is_audio_file_name(*name) || !entry.is_regular_file(ignored))
            continue;
        listing.files.push_back(*name);
    }
    if (error)
        return std::nullopt;
    return listing;
}

bool stopped(const ImportState* state)
{
    return state && state->stop.load(std::memory_order_relaxed);
}

} // namespace

SongList import_folder(const QString& folder, bool read_tags, ImportState* state,
    const ImportProgress& progress, QStringList* artists)
{
    SongList songs;
    // Depth first without recursion, so a very deep tree cannot exhaust the stack.
    std::vector<Folder> pending { { native_path(folder), folder } };
    while (!pending.empty() && !stopped(state)) {
        const Folder here = std::move(pending.back());
        pending.pop_back();
        if (progress)
            progress(static_cast<long long>(songs.size()), here.shown);
        std::optional<Listing> listing = list_folder(here);
        if (!listing)
            continue;
        for (const QString& name : listing->files) {
            if (state && state->before_file)
                state->before_file(state->stop);
            if (stopped(state))
                return songs;
            SongEntry song { joined(here.shown, name), QString() };
            SongTags tags;
            if (read_tags) {
                tags = read_song_tags(song.file, state ? &state->stop : nullptr);
                if (tags.title)
                    song.title = readable_title(*tags.title);
            }
            if (song.title.isEmpty())
                song.title = readable_title(clean_filename(name));
            songs.push_back(std::move(song));
            if (artists)
                artists->append(tags.artist ? readable_title(*tags.artist) : QString());
            if (state)
                state->found.fetch_add(1, std::memory_order_relaxed);
            if (progress)
                progress(static_cast<long long>(songs.size()), here.shown);
        }
        // Pushed in reverse so that the first listed sub-folder is walked next.
        for (auto it = listing->folders.rbegin(); it != listing->folders.rend(); ++it)
            pending.push_back(std::move(*it));
    }
    return songs;
}

} // namespace tunelot
