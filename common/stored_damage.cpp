/*
 * Gathers what a reader could not take from a stored file, moves the damaged file aside and words
 * the result for the host. Readers report into a ReadDamage, whose counts add up while first_at
 * keeps the lowest offset. set_damaged_file_aside then turns it into text through lost_text and
 * picks a free name for the copy, and damage_report_text joins the resulting entries into one
 * message. The copy must be made before a new file is saved at the same path, since the rename
 * takes whatever lies there.
 */
#include "common/stored_damage.h"

#include "common/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <limits>

namespace tunelot {

namespace {

bool is_glue(char c)
{
    // What stands between units in a stored file: blanks, separators and brackets.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == '[' || c == ']'
        || c == '{' || c == '}';
}

QString number_text(long long n)
{
    // A fixed English locale with grouping gives the same text whatever the host's system uses:
    // 5120 becomes "5,120".
    QLocale english(QLocale::English);
    english.setNumberOptions(QLocale::DefaultNumberOptions);
    return english.toString(n);
}

} // namespace

// One call adds at most one place, even when blanks or separators split the bad bytes. For "],x y"
// starting at offset 100 it counts 2 bytes and 1 place, with the damage at 102. A range of glue
// alone changes nothing.
void ReadDamage::skipped(const char* text, std::size_t from, std::size_t to)
{
    long long bad = 0;
    std::size_t first = to;
    for (std::size_t i = from; i < to; ++i) {
        if (!is_glue(text[i])) {
            ++bad;
            first = std::min(first, i);
        }
    }
    if (bad == 0)
        return;
    unreadable_bytes += bad;
    ++places;
    if (!first_at || first < *first_at)
        first_at = first;
}

void ReadDamage::lost(std::size_t at, long long units)
{
    // Compares with the room left rather than adding first, since a signed sum past the maximum is
    // undefined; the count stops at the maximum instead.
    units_lost = units > std::numeric_limits<long long>::max() - units_lost
        ? std::numeric_limits<long long>::max()
        : units_lost + units;
    // Damage may be reported in any order, so only a lower offset replaces the one held.
    if (!first_at || at < *first_at)
        first_at = at;
}

void ReadDamage::failed_at(std::size_t at)
{
    malformed = true;
    if (!first_at || at < *first_at)
        first_at = at;
}

void ReadDamage::ends_early(std::size_t at)
{
    cut_short = true;
    if (!first_at || at < *first_at)
        first_at = at;
}

void ReadDamage::not_read_past(std::size_t read, std::int64_t size)
{
    if (size <= static_cast<std::int64_t>(read))
        return;
    // With 600 of 1000 bytes read, the damage begins at 600 unless an earlier one is known, and
    // 400 bytes in one more place are added.
    failed_at(read);
    unreadable_bytes += size - static_cast<std::int64_t>(read);
    places += 1;
}

std::optional<StoredText> read_stored_text(
    const QString& path, std::int64_t max_bytes, ReadDamage* damage)
{
    RegularFile::Refusal refusal = RegularFile::Refusal::Missing;
    std::unique_ptr<RegularFile> file = RegularFile::open(path, &refusal);
    if (!file) {
        // A file that is simply absent leaves the damage empty, so a missing store is not reported
        // as a damaged one.
        if (damage && (QFileInfo::exists(path) || refusal == RegularFile::Refusal::NotAFile))
            damage->unreadable = refusal_reason(refusal);
        return std::nullopt;
    }
    return StoredText { file->read_start(max_bytes), file->size() };
}

QString damaged_copy_path(const QString& path, const QDateTime& when)
{
    const QFileInfo info(path);
    const QString stamp = when.toString(QStringLiteral("yyyy-MM-dd-HHmm"));
    // The stem runs to the last dot, so "a.b.json" splits into "a.b" and ".json" and the mark goes
    // between them.
    const QString stem = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    const QDir folder = info.dir();
    for (int n = 1;; ++n) {
        const QString name = stem + QStringLiteral(".damaged-") + stamp
            + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + suffix;
        const QString candidate = folder.filePath(name);
        // exists() follows links and is false for one whose target is gone, so the link itself is
        // asked about too. The stamp stops at the minute; a second copy within the same minute
        // gets "-2".
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return QDir::toNativeSeparators(candidate);
    }
}

bool is_damaged_copy_name(const QString& file_name)
{
    // Must go on matching what damaged_copy_path makes of the stored files' names, the "-2" ending
    // included; a change to the stamp there needs the same change here.
    static const QRegularExpression copy(
        QStringLiteral(R"(^tavix_[a-z_]+\.damaged-\d{4}-\d{2}-\d{2}-\d{4}(-\d+)?\.json$)"));
    return copy.match(file_name).hasMatch();
}

QString count_of(long long n, const char* unit_one, const char* unit_many)
{
    return number_text(n) + u' ' + QString::fromUtf8(n == 1 ? unit_one : unit_many);
}

// A file that could not be read at all hides every other count. With 1 card lost, 24 bad bytes in
// 1 place and first_at 5120 it gives "1 card that could not be read; 24 unreadable bytes at 1
// place (the damage begins at byte 5,120)".
QString lost_text(const ReadDamage& damage, const char* unit_one, const char* unit_many)
{
    if (damage.unreadable)
        return QStringLiteral("the whole file: it could not be read (%1)").arg(*damage.unreadable);
    QStringList parts;
    if (damage.units_lost > 0)
        parts.append(count_of(damage.units_lost, unit_one, unit_many)
            + QStringLiteral(" that could not be read"));
    if (damage.unreadable_bytes > 0)
        parts.append(count_of(damage.unreadable_bytes, "unreadable byte", "unreadable bytes")
            + QStringLiteral(" at ") + count_of(damage.places, "place", "places"));
    if (damage.cut_short)
        parts.append(QStringLiteral("the file ends part-way through"));
    // Malformed text gets words of its own only when no count or early end has already described
    // the damage.
    if (parts.isEmpty())
        parts.append(damage.malformed
                ? QStringLiteral("a few bytes that are not of the file's form")
                : QStringLiteral("nothing"));
    QString text = parts.join(QStringLiteral("; "));
    if (damage.first_at)
        text += QStringLiteral(" (the damage begins at byte %1)")
                    .arg(number_text(static_cast<long long>(*damage.first_at)));
    return text;
}

StoreDamage set_damaged_file_aside(const QString& what, const QString& path, const QDateTime& when,
    const QString& recovered, const ReadDamage& damage, const char* unit_one, const char* unit_many)
{
    // The last two fields start empty and one of them is filled below; an empty kept_as is how
    // damage_report_text knows that no copy was made.
    StoreDamage told { what, QDir::toNativeSeparators(path), recovered,
        lost_text(damage, unit_one, unit_many), {}, {} };
    const QString copy = damaged_copy_path(path, when);
    // A rename never overwrites here (the name is free) and keeps the very bytes; a copy is the
    // way left where the folder allows no rename (the file is then left where it is as well).
    if (QFile::rename(path, copy)) {
        told.kept_as = copy;
        return told;
    }
    // An object rather than the static copy, because the reason for a failure is read from it
    // afterwards.
    QFile original(path);
    if (original.copy(copy)) {
        told.kept_as = copy;
        return told;
    }
    told.not_kept = original.errorString();
    return told;
}

QString damage_report_text(const std::vector<StoreDamage>& damaged)
{
    QStringList text;
    text.append(damaged.size() == 1
            ? QStringLiteral("A stored file could not be read whole. It was set aside "
                             "untouched, and everything that could be read from it is kept:")
            : QStringLiteral("Some stored files could not be read whole. Each was set aside "
                             "untouched, and everything that could be read from them is kept:"));
    for (const StoreDamage& d : damaged) {
        // All four values go into one arg call, so a "%2" inside a file name or an earlier value
        // is not taken for a placeholder.
        QString block = QStringLiteral("%1 (%2)\nRecovered: %3.\nLost: %4.\n")
                            .arg(d.what, QFileInfo(d.file).fileName(), d.recovered, d.lost);
        if (!d.kept_as.isEmpty())
            block += QStringLiteral("The original is kept as:\n%1").arg(d.kept_as);
        else
            block += QStringLiteral("The original could not be set aside (%1); it is left "
                                    "where it is:\n%2")
                         .arg(d.not_kept, d.file);
        text.append(block);
    }
    text.append(QStringLiteral("Card numbers already given are never given again. Delete the "
                               "kept copies when you no longer need them; MASTER RESET deletes "
                               "them too."));
    return text.join(QStringLiteral("\n\n"));
}

} // namespace tunelot
