// Songs of a game that share their title with another song. A card holds each title once, so
// the host is told at import which titles the game has more than once.
#pragma once

#include "library/song_entry.h"

#include <QString>
#include <vector>

namespace tunelot {

struct SharedTitle
{
    QString title;
    long long songs = 0; // two or more
    bool operator==(const SharedTitle&) const = default;
};

// Every title that two or more songs have, with their number, in the order the titles first
// come in the list. Titles compare exactly, as everywhere else.
std::vector<SharedTitle> shared_titles(const SongList& songs);

// What the import tells of them: one line per title ("3 songs are titled 'Hello'."), the
// first five, then how many more; empty when no two songs share a title.
QString shared_titles_text(const std::vector<SharedTitle>& shared);

} // namespace tunelot
