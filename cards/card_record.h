// Issued cards: game name → card-number text → the card's 25 titles in row-major order.
#pragma once

#include "common/ordered_map.h"

#include <QStringList>

namespace tunelot {

// 25 titles, row-major. Only a hand-edited cards file can hold another length; every reader
// must check the size before indexing.
using CardRecord = QStringList;
using GameCards = OrderedMap<CardRecord>;
using CardDatabase = OrderedMap<GameCards>;

} // namespace tunelot
