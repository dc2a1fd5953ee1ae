// The games of the library: each a name and an ordered list of songs.
#pragma once

#include "common/ordered_map.h"

#include <QString>
#include <memory>
#include <vector>

namespace tunelot {

struct SongEntry
{
    QString file; // absolute path as found by the folder walk
    QString title; // tag title or cleaned file name; may be empty
    bool operator==(const SongEntry&) const = default;
};

using SongList = std::vector<SongEntry>;
// The library owns each game's list; the current playlist shares it, and keeps it alive after
// its game has been deleted.
using SongListPtr = std::shared_ptr<SongList>;
using GamesLibrary = OrderedMap<SongListPtr>;

} // namespace tunelot
