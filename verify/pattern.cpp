// A win pattern as data, the built-in patterns, and the one judgement and picture of them all.
#include "verify/pattern.h"

#include "common/brand.h"

#include <algorithm>
#include <array>
#include <functional>

namespace tunelot {

namespace {

// Set bits of a mask, inline: std::popcount becomes a call into the compiler's library on
// processors the build does not assume have the instruction, and the board runs this millions
// of times.
constexpr int bits(CellMask v)
{
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    return static_cast<int>((((v + (v >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
}

constexpr CellMask row(int r)
{
    return CellMask(0x1F) << (5 * r);
}

constexpr CellMask column(int c)
{
    return CellMask(0x108421) << c; // cells c, c + 5, …, c + 20
}

constexpr CellMask DIAGONAL_DOWN = 0x1041041; // 0, 6, 12, 18, 24
constexpr CellMask DIAGONAL_UP = 0x111110; // 4, 8, 12, 16, 20

constexpr CellMask cells(std::initializer_list<int> list)
{
    CellMask mask = 0;
    for (int cell : list)
        mask |= cell_bit(cell);
    return mask;
}

// The 12 lines in their fixed order: rows 0–4, columns 0–4, the diagonal from the top left,
// the one from the top right.
std::vector<CellMask> the_twelve_lines()
{
    std::vector<CellMask> lines;
    for (int r = 0; r < 5; ++r)
        lines.push_back(row(r));
    for (int c = 0; c < 5; ++c)
        lines.push_back(column(c));
    lines.push_back(DIAGONAL_DOWN);
    lines.push_back(DIAGONAL_UP);
    return lines;
}

// Two distinct lines are filled exactly when the cells of some pair of them are: the 66 pairs,
// each as the cells of both, so that a cell two lines share is needed once.
std::vector<CellMask> pairs_of_lines()
{
    const std::vector<CellMask> lines = the_twelve_lines();
    std::vector<CellMask> pairs;
    for (size_t a = 0; a < lines.size(); ++a)
        for (size_t b = a + 1; b < lines.size(); ++b)
            pairs.push_back(lines[a] | lines[b]);
    return pairs;
}

// An order of the 25 cells that spreads any first few over the grid (no two of the first five
// share a row or a column), for the example picture of a count pattern.
constexpr std::array<int, CARD_CELLS> SPREAD { 1, 8, 10, 17, 24, 3, 5, 12, 19, 21, 0, 7, 14, 16, 23,
    2, 9, 11, 18, 20, 4, 6, 13, 15, 22 };

Pattern make(const char* name, std::vector<CellMask> masks, const char* short_name = "")
{
    Pattern p;
    p.name = QString::fromUtf8(name);
    p.short_name = QString::fromUtf8(short_name);
    p.masks = std::move(masks);
    return p;
}

std::vector<Pattern> make_builtins()
{
    std::vector<Pattern> all;
    all.push_back(make(MODE_SINGLE, the_twelve_lines(), "LINE"));
    Pattern two = make(MODE_DOUBLE, pairs_of_lines(), "TWO LINES");
    two.shown = { row(1) | row(3), column(1) | column(3), row(0) | column(0),
        DIAGONAL_DOWN | DIAGONAL_UP, row(2) | column(2) };
    all.push_back(std::move(two));
    all.push_back(make(MODE_BLACKOUT, { ALL_CELLS }, "BLACKOUT"));
    all.push_back(make("FOUR CORNERS", { cells({ 0, 4, 20, 24 }) }));
    all.push_back(make("X", { DIAGONAL_DOWN | DIAGONAL_UP }));
    all.push_back(make("PLUS", { row(2) | column(2) }));
    all.push_back(make("FRAME", { row(0) | row(4) | column(0) | column(4) }));
    all.push_back(make("POSTAGE STAMP",
        { cells({ 0, 1, 5, 6 }), cells({ 3, 4, 8, 9 }), cells({ 15, 16, 20, 21 }),
            cells({ 18, 19, 23, 24 }) }));
    Pattern five = make("FIVE ANYWHERE", {});
    five.cells_anywhere = 5;
    all.push_back(std::move(five));
    return all;
}

// Titles among the cells of `missing`: one per cell, or one per distinct title number.
int titles_in(CellMask missing, const std::vector<int>* title_numbers)
{
    if (!title_numbers)
        return bits(missing);
    CellMask seen = 0;
    for (int cell = 0; cell < CARD_CELLS; ++cell)
        if (missing & cell_bit(cell))
            seen |= cell_bit((*title_numbers)[static_cast<size_t>(cell)]);
    return bits(seen);
}

// A count pattern: the cells still short of the count, or, on a card holding a title twice,
// the fewest titles that bring that many cells (those of most cells first).
int titles_for_count(CellMask marked, CellMask dead, int count, const std::vector<int>* numbers)
{
    const CellMask alive = ALL_CELLS & ~dead;
    if (count <= 0 || bits(alive) < count)
        return NEVER;
    const int short_by = count - bits(marked & alive);
    if (short_by <= 0)
        return 0;
    if (!numbers)
        return short_by;
    std::array<int, CARD_CELLS> cells_of_title {};
    const CellMask open = alive & ~marked;
    for (int cell = 0; cell < CARD_CELLS; ++cell)
        if (open & cell_bit(cell))
            ++cells_of_title[static_cast<size_t>((*numbers)[static_cast<size_t>(cell)])];
    std::sort(cells_of_title.begin(), cells_of_title.end(), std::greater<>());
    int titles = 0;
    for (int gained = 0; gained < short_by; ++titles)
        gained += cells_of_title[static_cast<size_t>(titles)];
    return titles;
}

} // namespace

const std::vector<Pattern>& builtin_patterns()
{
    static const std::vector<Pattern> all = make_builtins();
    return all;
}

const Pattern& single_bingo()
{
    return builtin_patterns()[0];
}

const Pattern& double_bingo()
{
    return builtin_patterns()[1];
}

const Pattern& blackout_bingo()
{
    return builtin_patterns()[2];
}

const Pattern* builtin_pattern(const QString& name)
{
    for (const Pattern& p : builtin_patterns())
        if (p.name == name)
            return &p;
    return nullptr;
}

CellMask marked_mask(const QStringList& card, const QSet<QString>& played)
{
    static const QString free_space = QString::fromLatin1(FREE_SPACE);
    CellMask marked = 0;
    const int present = static_cast<int>(std::min<qsizetype>(card.size(), CARD_CELLS));
    for (int i = 0; i < present; ++i) {
        const QString& title = card.at(i);
        if (title == free_space || played.contains(title))
            marked |= cell_bit(i);
    }
    return marked;
}

CellMask dead_mask(const QStringList& card)
{
    const int present = static_cast<int>(std::min<qsizetype>(card.size(), CARD_CELLS));
    return ALL_CELLS & ~((CellMask(1) << present) - 1);
}

int titles_needed(
    CellMask marked, CellMask dead, const Pattern& pattern, const std::vector<int>* title_numbers)
{
    if (pattern.masks.empty())
        return titles_for_count(marked, dead, pattern.cells_anywhere, title_numbers);
    int best = NEVER;
    for (const CellMask mask : pattern.masks) {
        if (mask & dead)
            continue;
        best = std::min(best, titles_in(mask & ~marked, title_numbers));
        if (best == 0)
            break;
    }
    return best;
}

bool pattern_filled(CellMask marked, const Pattern& pattern)
{
    if (pattern.masks.empty())
        return pattern.cells_anywhere > 0 && bits(marked & ALL_CELLS) >= pattern.cells_anywhere;
    return std::any_of(pattern.masks.begin(), pattern.masks.end(),
        [&](CellMask mask) { return (mask & ~marked) == 0; });
}

bool pattern_wins(const QStringList& card, const QSet<QString>& played, const Pattern& pattern)
{
    // Marks never fall on the cells a record lacks, so a placement needing one is never filled.
    return pattern_filled(marked_mask(card, played), pattern);
}

int smallest_placement(const Pattern& pattern)
{
    if (pattern.masks.empty())
        return std::max(pattern.cells_anywhere, 0);
    int fewest = CARD_CELLS;
    for (const CellMask mask : pattern.masks)
        fewest = std::min(fewest, bits(mask & ALL_CELLS));
    return fewest;
}

PatternPicture pattern_picture(const Pattern& pattern)
{
    PatternPicture picture;
    if (pattern.masks.empty()) {
        picture.cells_anywhere = std::clamp(pattern.cells_anywhere, 0, CARD_CELLS);
        CellMask example = 0;
        for (int i = 0; i < picture.cells_anywhere; ++i)
            example |= cell_bit(SPREAD[static_cast<size_t>(i)]);
        picture.frames = { example };
        return picture;
    }
    picture.frames = pattern.shown.empty() ? pattern.masks : pattern.shown;
    return picture;
}

QString mask_rows(CellMask mask)
{
    QString text;
    for (int cell = 0; cell < CARD_CELLS; ++cell) {
        if (cell > 0 && cell % 5 == 0)
            text += u'/';
        text += (mask & cell_bit(cell)) ? u'#' : u'.';
    }
    return text;
}

} // namespace tunelot
