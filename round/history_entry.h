// A history entry, the line that records a song played: "#{n}: {title}", n counting the
// entries from 1 in the order they were made. The console's history list and the guest
// screen's title list both show these; the title is read back out of them in one way only.
#pragma once

#include <QString>
#include <optional>

namespace tunelot {

// The entry for the n-th song entered in the history.
QString history_entry(qsizetype n, const QString& title);

// The title an entry records: the text after its first ": "; nothing when it has none.
std::optional<QString> history_entry_title(const QString& entry);

} // namespace tunelot
