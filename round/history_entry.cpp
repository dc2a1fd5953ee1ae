// A history entry, the line that records a song played: "#{n}: {title}".
#include "round/history_entry.h"

namespace tunelot {

namespace {
const QString SEPARATOR = QStringLiteral(": ");
} // namespace

QString history_entry(qsizetype n, const QString& title)
{
    return QStringLiteral("#") + QString::number(n) + SEPARATOR + title;
}

std::optional<QString> history_entry_title(const QString& entry)
{
    const qsizetype separator = entry.indexOf(SEPARATOR);
    if (separator < 0)
        return std::nullopt;
    return entry.mid(separator + SEPARATOR.size());
}

} // namespace tunelot
