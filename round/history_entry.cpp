// A history entry, the record of a song played, and its text "#{n}: {title}".
#include "round/history_entry.h"

namespace tunelot {

namespace {
// Shared by writing and reading, so a change here leaves lines already stored unsplittable.
const QString SEPARATOR = QStringLiteral(": ");
} // namespace

QString history_entry_text(const HistoryEntry& entry)
{
    return QStringLiteral("#") + QString::number(entry.number) + SEPARATOR + entry.title;
}

QStringList history_texts(const History& history)
{
    QStringList texts;
    texts.reserve(history.size());
    for (const HistoryEntry& entry : history)
        texts.append(history_entry_text(entry));
    return texts;
}

HistoryEntry history_entry_from_text(const QString& text, qsizetype number)
{
    // The first separator ends the number; later ones belong to the title: "#3: Live: Part 2"
    // gives 3 and "Live: Part 2".
    const qsizetype separator = text.indexOf(SEPARATOR);
    if (separator < 0)
        return { number, text };
    const QStringView label = QStringView(text).left(separator);
    bool digits = label.size() > 1 && label.front() == u'#';
    // Checked digit by digit because toLongLong would also take a sign, as in "#-3".
    for (qsizetype i = 1; digits && i < label.size(); ++i)
        digits = label[i] >= u'0' && label[i] <= u'9';
    // Stays false for digits too large for qlonglong too, and the entry then takes `number`.
    bool fits = false;
    const qlonglong stored = digits ? label.mid(1).toLongLong(&fits) : 0;
    return { fits ? qsizetype(stored) : number, text.mid(separator + SEPARATOR.size()) };
}

} // namespace tunelot
