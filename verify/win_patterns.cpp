// The 12 lines, and the judgement of a card under the three described patterns.
#include "verify/win_patterns.h"

#include "common/brand.h"

#include <algorithm>

namespace tunelot {

// The indexes are used unchecked on the marked array, so each must stay below CARD_CELLS. Cell 12,
// the centre, lies on four lines: row 2, column 2 and both diagonals.
const std::array<CardLine, 12> CARD_LINES { {
    { 0, 1, 2, 3, 4 },
    { 5, 6, 7, 8, 9 },
    { 10, 11, 12, 13, 14 },
    { 15, 16, 17, 18, 19 },
    { 20, 21, 22, 23, 24 },
    { 0, 5, 10, 15, 20 },
    { 1, 6, 11, 16, 21 },
    { 2, 7, 12, 17, 22 },
    { 3, 8, 13, 18, 23 },
    { 4, 9, 14, 19, 24 },
    { 0, 6, 12, 18, 24 },
    { 4, 8, 12, 16, 20 },
} };

std::array<bool, CARD_CELLS> marked_cells(const QStringList& card, const QSet<QString>& played)
{
    std::array<bool, CARD_CELLS> marked {};
    // Bounds the loop for both card and array: 3 titles leave cells 3 to 24 false, and 30 titles
    // are read only up to index 24.
    const int present = static_cast<int>(std::min<qsizetype>(card.size(), CARD_CELLS));
    const QString free_space = QString::fromLatin1(FREE_SPACE);
    for (int i = 0; i < present; ++i) {
        const QString& title = card.at(i);
        marked[i] = title == free_space || played.contains(title);
    }
    return marked;
}

// A full top row and left column give 2 although they share cell 0; a full card gives 12.
int count_winning_lines(const std::array<bool, CARD_CELLS>& marked)
{
    return static_cast<int>(
        std::count_if(CARD_LINES.begin(), CARD_LINES.end(), [&](const CardLine& line) {
            return std::all_of(line.begin(), line.end(), [&](int cell) { return marked[cell]; });
        }));
}

bool card_wins(const QStringList& card, const QSet<QString>& played, GameMode mode)
{
    // WinBoard also gets its pattern from pattern_of when given a GameMode, so both judge a mode
    // by one definition.
    return pattern_wins(card, played, pattern_of(mode));
}

} // namespace tunelot
