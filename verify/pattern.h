// A win pattern as data: the sets of cells of which a card must fill one, or a count of cells
// anywhere. Every pattern, built in or drawn by the host, is judged, counted on the board,
// forecast and pictured by the same few functions below.
#pragma once

#include "cards/card_record.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace tunelot {

// Cells of a card as bits: bit 5·r + c is the cell in row r, column c.
using CellMask = std::uint32_t;
inline constexpr CellMask ALL_CELLS = (CellMask(1) << CARD_CELLS) - 1;

constexpr CellMask cell_bit(int cell)
{
    return CellMask(1) << cell;
}

struct Pattern
{
    QString name; // as the host reads it: "SINGLE BINGO", "FOUR CORNERS", a drawn one's name
    // The short form where several patterns share a line ("LINE", "BLACKOUT"); empty: the name.
    QString short_name;
    // A card wins when all the cells of one of these are marked ...
    std::vector<CellMask> masks;
    // ... or, for a pattern of no masks, when at least this many of its cells are.
    int cells_anywhere = 0;
    // The placements a picture shows in turn; empty: the masks themselves.
    std::vector<CellMask> shown;

    const QString& label() const { return short_name.isEmpty() ? name : short_name; }
    bool operator==(const Pattern&) const = default;
};

// ---- The built-in patterns ----

// The three described patterns, judged exactly as they always were.
const Pattern& single_bingo(); // "SINGLE BINGO": any of the 12 lines
const Pattern& double_bingo(); // "DOUBLE BINGO": two distinct lines (a shared cell counts once)
const Pattern& blackout_bingo(); // "BLACKOUT BINGO": all 25 cells

// Every built-in pattern in the order the host is offered them: the three described ones, then
// FOUR CORNERS, X, PLUS, FRAME, POSTAGE STAMP and FIVE ANYWHERE.
const std::vector<Pattern>& builtin_patterns();

// The built-in pattern of exactly this name; null for any other text.
const Pattern* builtin_pattern(const QString& name);

// ---- Judgement ----

// A card's cells as the judgement reads them: marked (a title among the played, or exactly
// "FREE SPACE") and dead (a cell the record lacks, which nothing can mark). Titles past the
// 25th are not on the card.
CellMask marked_mask(const QStringList& card, const QSet<QString>& played);
CellMask dead_mask(const QStringList& card);

// The fewest titles still to be played for the card to fill the pattern: 0 when it wins now,
// NEVER when it cannot (every placement needs a dead cell). `title_numbers` (or null) gives each
// cell a number shared by the cells of one title, for a hand-edited card holding a title twice:
// one song marks all its cells, so it counts once.
inline constexpr int NEVER = 255;
int titles_needed(CellMask marked, CellMask dead, const Pattern& pattern,
    const std::vector<int>* title_numbers = nullptr);

// Whether marked cells fill the pattern.
bool pattern_filled(CellMask marked, const Pattern& pattern);

// Whether the card wins under the pattern against the titles played.
bool pattern_wins(const QStringList& card, const QSet<QString>& played, const Pattern& pattern);

// The fewest cells any placement of the pattern takes (its count for a count pattern); 0 for a
// pattern of no cells.
int smallest_placement(const Pattern& pattern);

// ---- Pictures ----

// What a picture of the pattern draws: the cells of each frame filled, the frames shown in
// turn when there are several (the 12 lines of SINGLE BINGO, the four corners' stamps); for a
// count pattern one example frame and the count itself, to be written over the grid.
struct PatternPicture
{
    std::vector<CellMask> frames;
    int cells_anywhere = 0;
    bool operator==(const PatternPicture&) const = default;
};
PatternPicture pattern_picture(const Pattern& pattern);

// A mask as the rows of a grid, "#" for a filled cell and "." for an empty one, top row first
// ("#...#/...../...../...../#...#"): for messages and tests.
QString mask_rows(CellMask mask);

} // namespace tunelot
