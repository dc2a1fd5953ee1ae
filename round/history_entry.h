// A history entry, the record of a song played: its number, counting the entries from 1 in the
// order they were made, and its title. The console's history list shows it as "#{n}: {title}",
// and the show journal keeps it so; the guest screen and the phones show the title alone.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tunelot {

struct HistoryEntry
{
    qsizetype number = 0;
    QString title;
    bool operator==(const HistoryEntry&) const = default;
};

// The entries of a round, newest first.
using History = QList<HistoryEntry>;

// "#{n}: {title}".
QString history_entry_text(const HistoryEntry& entry);
QStringList history_texts(const History& history);

// The entry a stored line "#{n}: {title}" records: the title is the text after the first ": ".
// A line the console did not write is kept whole as a title, or with its own title when only
// its number is unreadable; it then takes `number`, the place the entry holds in its history.
HistoryEntry history_entry_from_text(const QString& text, qsizetype number);

} // namespace tunelot
