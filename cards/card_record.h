// Issued cards: game name → card-number text → the card's 25 titles in row-major order.
#pragma once

#include "common/ordered_map.h"

#include <QStringList>
#include <memory>
#include <string>

namespace tunelot {

// Titles per card: a 5 × 5 grid.
inline constexpr int CARD_CELLS = 25;

// 25 titles, row-major. Only a hand-edited cards file can hold another length; every reader
// must check the size before indexing.
using CardRecord = QStringList;

// One card of the store. A card this program printed is its titles alone. A member of the
// cards file whose value is not 25 texts (a hand edit, another program) is kept as the file had
// it, name and value byte for byte, and written back so: its number stays issued and the next
// save does not drop it. Its titles are those of an array of texts of another length; a value
// of any other kind has no titles at all and cannot be verified.
struct StoredCard
{
    CardRecord titles;
    // The member's text in the file ("name": value, exactly as read) when it is kept as it was.
    std::shared_ptr<const std::string> kept;
    // False for a kept value that is not an array of texts.
    bool has_titles = true;

    StoredCard() = default;
    StoredCard(CardRecord t) // a printed card
        : titles(std::move(t))
    { }
    bool operator==(const StoredCard& other) const
    {
        return titles == other.titles && has_titles == other.has_titles
            && (kept ? other.kept && *kept == *other.kept : !other.kept);
    }
};

using GameCards = OrderedMap<StoredCard>;
using CardDatabase = OrderedMap<GameCards>;

} // namespace tunelot
