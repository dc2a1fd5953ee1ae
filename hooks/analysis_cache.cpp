/*
 * Keeps each song's hook analysis in memory and turns it into JSON and back. Two maps work
 * together: one leads from a content fingerprint to a stamp and an analysis, the other from a path
 * to the fingerprint last recorded for it. Lookup by stamp needs both to agree; lookup by
 * fingerprint needs only the first, and moves the stamp so that the cheaper lookup succeeds next
 * time. One mutex guards both maps and the changed flag, while reading and writing the file happen
 * outside it.
 */
#include "hooks/analysis_cache.h"

#include "common/atomic_write.h"
#include "common/regular_file.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

namespace tunelot::hooks {

namespace {

constexpr std::int64_t PIECE_BYTES = 64 * 1024;
constexpr const char* FORMAT_KEY = "tavix_song_analysis";

const char* kind_text(HookKind kind)
{
    switch (kind) {
    case HookKind::Chorus:
        return "chorus";
    case HookKind::Loudest:
        return "loudest";
    case HookKind::None:
        break;
    }
    return "none";
}

// Must accept every word kind_text() writes; any other word makes read_entry() drop the whole
// entry.
std::optional<HookKind> kind_of(const std::string& text)
{
    if (text == "chorus")
        return HookKind::Chorus;
    if (text == "loudest")
        return HookKind::Loudest;
    if (text == "none")
        return HookKind::None;
    return std::nullopt;
}

// Capitals are refused because fingerprint_song() writes lower case and the map compares keys byte
// for byte.
bool is_hex_fingerprint(const std::string& text)
{
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

// Goes through double whatever T is. The 9e15 limit lies below 2^53 (about 9.007e15), so whole
// numbers up to it arrive exact and the cast to a 64-bit integer cannot overflow. A fraction is
// truncated for integer types: 1.9 becomes 1.
template <class T> std::optional<T> number(const nlohmann::json& entry, const char* key)
{
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_number())
        return std::nullopt;
    const double value = it->get<double>();
    if (!std::isfinite(value) || std::abs(value) > 9e15)
        return std::nullopt;
    return T(value);
}

// One entry of the file, or none when any part of it is missing or out of range.
struct ReadEntry
{
    QByteArray fingerprint;
    SongStamp stamp;
    HookAnalysis analysis;
};

std::optional<ReadEntry> read_entry(const nlohmann::json& e)
{
    if (!e.is_object())
        return std::nullopt;
    const auto fingerprint = e.find("fingerprint");
    const auto path = e.find("path");
    const auto kind = e.find("kind");
    const auto cut = e.find("cut_short");
    if (fingerprint == e.end() || !fingerprint->is_string() || path == e.end() || !path->is_string()
        || kind == e.end() || !kind->is_string() || cut == e.end() || !cut->is_boolean())
        return std::nullopt;
    ReadEntry r;
    const std::string hex = fingerprint->get<std::string>();
    const auto k = kind_of(kind->get<std::string>());
    const auto size = number<std::int64_t>(e, "size");
    const auto modified = number<std::int64_t>(e, "modified_ms");
    const auto seconds = number<double>(e, "seconds");
    const auto confidence = number<double>(e, "confidence");
    if (!is_hex_fingerprint(hex) || !k || !size || !modified || !seconds || !confidence
        || *seconds < 0 || *size < 0)
        return std::nullopt;
    r.fingerprint = QByteArray::fromStdString(hex);
    r.stamp = { QString::fromStdString(path->get<std::string>()), *size, *modified };
    r.analysis.kind = *k;
    r.analysis.song_seconds = *seconds;
    r.analysis.cut_short = cut->get<bool>();
    r.analysis.confidence = std::clamp(*confidence, 0.0, 1.0);
    // A start is compulsory for every kind but none, and ignored for none. The upper bound is
    // waived for a song cut short, since its real end lies beyond the seconds recorded.
    if (*k != HookKind::None) {
        const auto start = number<double>(e, "start");
        // A start the finder could never have proposed is no answer to trust.
        if (!start || *start < EDGE_SECONDS
            || (!r.analysis.cut_short && *start > *seconds - EDGE_SECONDS))
            return std::nullopt;
        r.analysis.start_seconds = *start;
    }
    return r;
}

std::optional<std::string> read_bounded(const QString& file, bool* missing)
{
    RegularFile::Refusal refusal {};
    // Counts as missing only when the refusal says so and nothing is found at the path, so load()
    // can tell a first run from a file it could not read.
    auto opened = RegularFile::open(file, &refusal);
    *missing = !opened && refusal == RegularFile::Refusal::Missing && !QFileInfo::exists(file);
    // The size is checked before the buffer is allocated, so an oversized file costs no memory;
    // load() reports it as damaged.
    if (!opened || opened->size() > MAX_CACHE_BYTES)
        return std::nullopt;
    std::string bytes(std::size_t(opened->size()), '\0');
    std::int64_t got = 0;
    // A read may return fewer bytes than asked for, so it goes on from where the last one stopped.
    // Reaching the end early fails the whole read, rather than leaving zero bytes at the tail.
    while (got < opened->size()) {
        const std::int64_t n = opened->read_at(bytes.data() + got, opened->size() - got, got);
        if (n <= 0)
            return std::nullopt;
        got += n;
    }
    return bytes;
}

} // namespace

QString song_analysis_file(const QString& data_folder)
{
    return QDir(data_folder).filePath(QString::fromLatin1(SONG_ANALYSIS_FILE_NAME));
}

// The path is kept as given, not made absolute: the same file under another spelling misses by
// stamp and has to be recognised by its fingerprint.
std::optional<SongStamp> stamp_song(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    return SongStamp { path, info.size(), info.lastModified().toMSecsSinceEpoch() };
}

std::optional<QByteArray> fingerprint_song(const QString& path)
{
    auto file = RegularFile::open(path);
    if (!file)
        return std::nullopt;
    const std::int64_t size = file->size();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The size goes in first, so two files whose three pieces match but whose lengths differ still
    // get different fingerprints.
    hash.addData(QByteArray::number(qint64(size)));
    std::vector<char> piece(static_cast<std::size_t>(PIECE_BYTES));
    // For 1,000,000 bytes the pieces start at 0, 467,232 and 934,464. In a file of 10,000 bytes
    // both later offsets would be negative and become 0, so the same bytes are hashed three times,
    // which is still repeatable. Changing the offsets or the piece size would orphan every stored
    // fingerprint.
    const std::int64_t starts[3] = { 0, std::max<std::int64_t>(0, size / 2 - PIECE_BYTES / 2),
        std::max<std::int64_t>(0, size - PIECE_BYTES) };
    for (std::int64_t start : starts) {
        const std::int64_t n = file->read_at(piece.data(), PIECE_BYTES, start);
        if (n < 0)
            return std::nullopt;
        hash.addData(QByteArrayView(piece.data(), qsizetype(n)));
    }
    return hash.result().toHex();
}

SongAnalysisCache::Loaded SongAnalysisCache::load(const QString& file)
{
    bool missing = false;
    const auto bytes = read_bounded(file, &missing);
    // Taken only after the file has been read, so lookups on other threads do not wait for the
    // disk. The old contents are dropped even when the read failed.
    std::lock_guard lock(mutex_);
    by_fingerprint_.clear();
    by_path_.clear();
    changed_ = false;
    if (!bytes)
        return missing ? Loaded::Missing : Loaded::Damaged;
    // With exceptions turned off, malformed text gives a discarded value, which the checks below
    // turn into Damaged.
    const nlohmann::json doc = nlohmann::json::parse(*bytes, nullptr, false);
    const auto format = doc.is_object() ? doc.find(FORMAT_KEY) : doc.end();
    const auto version = doc.is_object() ? doc.find("analyser") : doc.end();
    const auto songs = doc.is_object() ? doc.find("songs") : doc.end();
    if (doc.is_discarded() || !doc.is_object() || format == doc.end() || *format != 1
        || version == doc.end() || songs == doc.end() || !songs->is_array())
        return Loaded::Damaged;
    // Another version's answers are not this finder's: they are found again, one by one.
    if (*version != ANALYSER_VERSION)
        return Loaded::Read;
    // A bad entry is skipped and the others kept. If two entries share a fingerprint the later one
    // wins; the earlier path still leads to it, but the stamp comparison in find_by_stamp() then
    // turns that path away.
    for (const auto& e : *songs) {
        auto entry = read_entry(e);
        if (!entry)
            continue;
        by_path_[entry->stamp.path] = entry->fingerprint;
        by_fingerprint_[entry->fingerprint] = { entry->stamp, entry->analysis };
    }
    return Loaded::Read;
}

std::optional<HookAnalysis> SongAnalysisCache::find_by_stamp(const SongStamp& stamp) const
{
    std::lock_guard lock(mutex_);
    const auto path = by_path_.find(stamp.path);
    if (path == by_path_.end())
        return std::nullopt;
    const auto entry = by_fingerprint_.find(path->second);
    // The path alone proves nothing: a changed size or time means the content may differ, and the
    // caller has to fingerprint the file.
    if (entry == by_fingerprint_.end() || !(entry->second.stamp == stamp))
        return std::nullopt;
    return entry->second.analysis;
}

std::optional<HookAnalysis> SongAnalysisCache::find_by_fingerprint(
    const QByteArray& fingerprint, const SongStamp& stamp)
{
    std::lock_guard lock(mutex_);
    const auto entry = by_fingerprint_.find(fingerprint);
    if (entry == by_fingerprint_.end())
        return std::nullopt;
    // Each content keeps one stamp, the latest it was asked for with. After a rename from a to b,
    // the link from a is dropped and b leads here, which also marks the cache as needing a save.
    if (!(entry->second.stamp == stamp)) {
        forget_path(entry->second.stamp.path, fingerprint);
        entry->second.stamp = stamp;
        by_path_[stamp.path] = fingerprint;
        changed_ = true;
    }
    return entry->second.analysis;
}

void SongAnalysisCache::store(
    const QByteArray& fingerprint, const SongStamp& stamp, const HookAnalysis& analysis)
{
    std::lock_guard lock(mutex_);
    const auto old = by_fingerprint_.find(fingerprint);
    if (old != by_fingerprint_.end())
        forget_path(old->second.stamp.path, fingerprint);
    // What the path held before (the song was changed in place) is gone from the folder.
    const auto before = by_path_.find(stamp.path);
    // If the path led to content A and now holds B, A's entry is erased, but only while A's stamp
    // still names this path. Had A since been found elsewhere, its entry stays.
    if (before != by_path_.end() && before->second != fingerprint) {
        const auto replaced = by_fingerprint_.find(before->second);
        if (replaced != by_fingerprint_.end() && replaced->second.stamp.path == stamp.path)
            by_fingerprint_.erase(replaced);
    }
    by_fingerprint_[fingerprint] = { stamp, analysis };
    by_path_[stamp.path] = fingerprint;
    changed_ = true;
}

// The caller must already hold mutex_, which is not recursive. The fingerprint is compared because
// the path may since have been given to other content, whose link must survive.
void SongAnalysisCache::forget_path(const QString& path, const QByteArray& fingerprint)
{
    const auto it = by_path_.find(path);
    if (it != by_path_.end() && it->second == fingerprint)
        by_path_.erase(it);
}

void SongAnalysisCache::clear()
{
    std::lock_guard lock(mutex_);
    // Clearing an empty cache changes nothing worth saving, but an earlier unsaved change stays
    // pending.
    changed_ = changed_ || !by_fingerprint_.empty();
    by_fingerprint_.clear();
    by_path_.clear();
}

std::size_t SongAnalysisCache::size() const
{
    std::lock_guard lock(mutex_);
    return by_fingerprint_.size();
}

bool SongAnalysisCache::changed() const
{
    std::lock_guard lock(mutex_);
    return changed_;
}

std::string SongAnalysisCache::bytes()
{
    std::lock_guard lock(mutex_);
    nlohmann::ordered_json songs = nlohmann::ordered_json::array();
    // In the order of the fingerprints, so that the same cache always writes the same bytes.
    for (const auto& [fingerprint, entry] : by_fingerprint_) {
        nlohmann::ordered_json e;
        e["fingerprint"] = fingerprint.toStdString();
        e["path"] = entry.stamp.path.toStdString();
        e["size"] = entry.stamp.size;
        e["modified_ms"] = entry.stamp.modified_ms;
        e["seconds"] = entry.analysis.song_seconds;
        e["cut_short"] = entry.analysis.cut_short;
        e["kind"] = kind_text(entry.analysis.kind);
        // Left out when there is no start; read_entry() demands the key for every kind but none.
        if (entry.analysis.start_seconds)
            e["start"] = *entry.analysis.start_seconds;
        e["confidence"] = entry.analysis.confidence;
        songs.push_back(std::move(e));
    }
    nlohmann::ordered_json doc;
    doc[FORMAT_KEY] = 1;
    doc["analyser"] = ANALYSER_VERSION;
    doc["songs"] = std::move(songs);
    // Reset under the same lock as the snapshot, so a store() that comes while the bytes are being
    // written marks the cache changed again and is not lost.
    changed_ = false;
    // Names that are not UTF-8 are written with the replacement character rather than refused.
    return doc.dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

bool SongAnalysisCache::save(const QString& file, QString* error)
{
    // bytes() locks and unlocks by itself, so the mutex must not be held here. It has already
    // cleared the changed flag, which a failed write therefore has to set again.
    if (write_file_atomically(file, bytes(), error))
        return true;
    std::lock_guard lock(mutex_);
    changed_ = true;
    return false;
}

} // namespace tunelot::hooks
