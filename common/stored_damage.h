// A stored file that does not read whole: what its reader could not take from it, the file set
// aside untouched under a name that says so and when, and the words the host is told at start.
// A damaged file is never overwritten or deleted by the program: it is moved aside before
// anything could be saved over it, and only the host (or the master reset) deletes the copy.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tunelot {

// What a reader had to leave out of a file: bytes it could read no unit from, and units (a game,
// a song, a card, a phone's card) that were begun but broken, or of a shape the store cannot
// hold. A file that reads whole leaves it empty.
struct ReadDamage
{
    long long units_lost = 0;
    long long unreadable_bytes = 0;
    int places = 0; // runs of unreadable bytes
    std::optional<std::size_t> first_at; // the byte where the first damage begins
    bool cut_short = false; // the file ends part-way through its content
    bool malformed = false; // its text stops being of the file's form somewhere
    std::optional<QString> unreadable; // the file could not be read at all: the system's words

    bool any() const
    {
        return units_lost > 0 || places > 0 || cut_short || malformed || unreadable.has_value();
    }
    // The text stops being of the file's form at byte `at`.
    void failed_at(std::size_t at);
    // Bytes [from, to) that gave nothing; runs of only blanks and separators do not count.
    void skipped(const char* text, std::size_t from, std::size_t to);
    // A unit left out, found at byte `at`; somewhere in a text that reads as JSON (whose reader
    // gives no places).
    void lost(std::size_t at, long long units = 1);
    void lost_somewhere(long long units = 1) { units_lost += units; }
    void ends_early(std::size_t at);
    // A file of `size` bytes read only to byte `read` (it is past the reader's limit, or a read
    // failed): the rest is one run of unreadable bytes.
    void not_read_past(std::size_t read, std::int64_t size);
};

// The first `max_bytes` of a stored file, for its reader, and the file's whole size.
struct StoredText
{
    std::string bytes;
    std::int64_t size = 0;
    // Past the bytes read, nothing of ours stands: what lies there is told as unreadable.
    void tell_unread(ReadDamage* damage) const
    {
        if (damage)
            damage->not_read_past(bytes.size(), size);
    }
};
// The stored file at `path`; nothing when it cannot be opened, and then, when there is
// something by that name, why in damage->unreadable.
std::optional<StoredText> read_stored_text(
    const QString& path, std::int64_t max_bytes, ReadDamage* damage);

// The name a damaged file is kept under: "tavix_library.json" damaged at 21:30 on 3 January
// 2027 is "tavix_library.damaged-2027-01-03-2130.json" (with "-2", "-3", … when that is taken).
QString damaged_copy_path(const QString& path, const QDateTime& when);
// Whether a file name is that of a kept damaged copy of one of the stored files.
bool is_damaged_copy_name(const QString& file_name);

// One damaged file, as the host is told of it.
struct StoreDamage
{
    QString what; // "The library", "The issued cards", …
    QString file; // the stored file's path
    QString recovered; // what was kept, e.g. "19 games with 380 songs"
    QString lost; // what was not, e.g. "1 song; 24 unreadable bytes from byte 5,120"
    QString kept_as; // the copy's path; empty when it could not be made
    QString not_kept; // why it could not
};

// Moves the damaged file aside (renamed; copied when it cannot be renamed) and describes it.
StoreDamage set_damaged_file_aside(const QString& what, const QString& path, const QDateTime& when,
    const QString& recovered, const ReadDamage& damage, const char* unit_one,
    const char* unit_many);

// "1 card could not be read; 24 unreadable bytes at 1 place, from byte 5,120; the file ends
// part-way through", in words.
QString lost_text(const ReadDamage& damage, const char* unit_one, const char* unit_many);

// "{n} {unit}" with the unit made plural when n is not 1; n with thousands separated.
QString count_of(long long n, const char* unit_one, const char* unit_many);

// The title and the text of the one message at start that tells of every damaged file.
inline constexpr char DAMAGE_REPORT_TITLE[] = "Damaged Files";
QString damage_report_text(const std::vector<StoreDamage>& damaged);

} // namespace tunelot
