// The 12 lines of a card, and the judgement of a card's titles against the titles played under
// the three described patterns (verify/pattern.h judges every pattern; these speak of them by
// GameMode).
#pragma once

#include "cards/card_record.h"
#include "verify/game_mode.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <array>

namespace tunelot {

// The 12 lines of a card in their fixed order: rows 0–4, columns 0–4, then the diagonal from
// the top left and the one from the top right. Cells are numbered row-major, 5·r + c.
using CardLine = std::array<int, 5>;
extern const std::array<CardLine, 12> CARD_LINES;

// Which of the 25 cells are marked: a title among `played`, or exactly "FREE SPACE". A record
// shorter than 25 leaves its missing cells unmarked; titles past the 25th are not cells.
std::array<bool, CARD_CELLS> marked_cells(const QStringList& card, const QSet<QString>& played);

// How many of the 12 lines have all five cells marked; lines that share cells count apart.
int count_winning_lines(const std::array<bool, CARD_CELLS>& marked);

// Whether the card wins under `mode` (Single: a line, Double: two lines, Blackout: all 25
// cells): pattern_wins with pattern_of(mode).
bool card_wins(const QStringList& card, const QSet<QString>& played, GameMode mode);

} // namespace tunelot
