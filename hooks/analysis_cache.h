// What the hook finder found, kept per song file in the data folder's
// "tavix_song_analysis.json", so that importing a song a second time costs nothing.
//
// A song is known by its content: the SHA-256 of its size and of three 64 KiB pieces of it (its
// start, its middle and its end), which a renamed, moved or copied file keeps and a re-encoded
// or cut one does not. Reading 192 KiB a song would still cost a folder of hundreds of songs a
// moment on a slow disk, so each entry also keeps the path, size and modification time it was
// last seen with: a file found again under all three is known without reading a byte of it.
//
// The file is a cache, not the host's data: one that cannot be read (damaged, from a newer
// program, of another analyser version) is taken as empty and rebuilt at the next save.
#pragma once

#include "hooks/hook_finder.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tunelot::hooks {

inline constexpr const char* SONG_ANALYSIS_FILE_NAME = "tavix_song_analysis.json";
// The cache in `data_folder`.
QString song_analysis_file(const QString& data_folder);

// Bumped whenever the finder's answers change: entries of another version are analysed again.
constexpr int ANALYSER_VERSION = 1;
// A cache file larger than this is not read (about 150,000 songs).
constexpr std::int64_t MAX_CACHE_BYTES = std::int64_t(48) << 20;

// What a song file looks like from outside, without opening it.
struct SongStamp
{
    QString path;
    std::int64_t size = 0;
    std::int64_t modified_ms = 0;
    bool operator==(const SongStamp&) const = default;
};

// The stamp of the regular file at `path`; none for anything else or nothing.
std::optional<SongStamp> stamp_song(const QString& path);
// The content fingerprint (64 hex digits) of the song at `path`; none when it cannot be read.
std::optional<QByteArray> fingerprint_song(const QString& path);

class SongAnalysisCache
{
public:
    // What load() found.
    enum class Loaded
    {
        Missing, // no file yet
        Read,
        Damaged, // unreadable, taken as empty
    };

    // Replaces what the cache holds with the file's entries.
    Loaded load(const QString& file);
    // The analysis of the file stamped so, when its path, size and time are known.
    std::optional<HookAnalysis> find_by_stamp(const SongStamp& stamp) const;
    // The analysis of a file with this content; the entry then remembers `stamp`.
    std::optional<HookAnalysis> find_by_fingerprint(
        const QByteArray& fingerprint, const SongStamp& stamp);
    void store(const QByteArray& fingerprint, const SongStamp& stamp, const HookAnalysis& analysis);
    void clear();
    std::size_t size() const;
    // Something was stored (or a stamp remembered) since the last load() or bytes().
    bool changed() const;

    // The file's content, for the stores' writer (or write_file_atomically); what the cache
    // holds counts as saved from then on.
    std::string bytes();
    // Writes the file through write_file_atomically.
    bool save(const QString& file, QString* error = nullptr);

private:
    struct Entry
    {
        SongStamp stamp;
        HookAnalysis analysis;
    };
    // Drops the path's entry in by_path_ when it still leads to `fingerprint`.
    void forget_path(const QString& path, const QByteArray& fingerprint);

    mutable std::mutex mutex_;
    std::map<QByteArray, Entry> by_fingerprint_;
    std::map<QString, QByteArray> by_path_;
    bool changed_ = false;
};

} // namespace tunelot::hooks
