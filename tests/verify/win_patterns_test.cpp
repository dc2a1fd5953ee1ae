// The judgement of a card against the titles played, and the reading of the host's card number.
#include "common/brand.h"
#include "verify/win_patterns.h"

#include <gtest/gtest.h>

using namespace tunelot;

namespace {

// A card whose cell i holds "Song i".
QStringList numbered_card(int cells = CARD_CELLS)
{
    // A count other than 25 gives a record that is too short or too long; the titles stay in step
    // with their cell numbers either way.
    QStringList card;
    for (int i = 0; i < cells; ++i)
        card << QStringLiteral("Song %1").arg(i);
    return card;
}

// Turns cell numbers into the titles numbered_card puts there. Both must build the text in the
// same way, or no played title would match a cell.
QSet<QString> played_cells(std::initializer_list<int> cells)
{
    QSet<QString> played;
    for (int i : cells)
        played.insert(QStringLiteral("Song %1").arg(i));
    return played;
}

// Passing -1 matches no cell, so all 25 titles are played; 7 leaves out "Song 7" alone. Titles
// from "Song 25" on are never in the set.
QSet<QString> all_but(int missing)
{
    QSet<QString> played;
    for (int i = 0; i < CARD_CELLS; ++i)
        if (i != missing)
            played.insert(QStringLiteral("Song %1").arg(i));
    return played;
}

// The tables fill this by position, so the order of the fields matters: { true, true, false } wins
// single and double but not blackout.
struct Verdicts
{
    bool single;
    bool doubled;
    bool blackout;
};

// Judges one card under all three patterns. EXPECT rather than ASSERT lets the later patterns run
// after a failure, and callers set a SCOPED_TRACE because a failure is reported at these shared
// lines.
void expect_verdicts(const QStringList& card, const QSet<QString>& played, Verdicts want)
{
    EXPECT_EQ(card_wins(card, played, GameMode::Single), want.single);
    EXPECT_EQ(card_wins(card, played, GameMode::Double), want.doubled);
    EXPECT_EQ(card_wins(card, played, GameMode::Blackout), want.blackout);
}

} // namespace

// The patterns' texts are the console's own, and only those exact texts name a pattern.
TEST(WinPatterns, ModeTextsReadBackExactly)
{
    for (const GameMode mode : { GameMode::Single, GameMode::Double, GameMode::Blackout })
        EXPECT_EQ(game_mode_from_text(game_mode_text(mode)), mode);
    EXPECT_EQ(game_mode_text(GameMode::Single), QStringLiteral("SINGLE BINGO"));
    EXPECT_EQ(game_mode_text(GameMode::Double), QStringLiteral("DOUBLE BINGO"));
    EXPECT_EQ(game_mode_text(GameMode::Blackout), QStringLiteral("BLACKOUT BINGO"));
    for (const char* other : { "single bingo", "", "SINGLE BINGO ", "QUADRUPLE BINGO" })
        EXPECT_FALSE(game_mode_from_text(QLatin1String(other)).has_value()) << other;
}

TEST(WinPatterns, JudgementTable)
{
    // Cells 10 to 14, the whole of row 2, lose their numbered titles. Column 0 then needs only
    // songs 0, 5, 15 and 20, since its cell 10 is free.
    QStringList free_row = numbered_card();
    for (int i = 10; i < 15; ++i)
        free_row[i] = QString::fromLatin1(FREE_SPACE);
    QStringList lower_free_row = numbered_card();
    for (int i = 10; i < 15; ++i)
        lower_free_row[i] = QStringLiteral("free space");
    QStringList spaced_free_row = numbered_card();
    for (int i = 10; i < 15; ++i)
        spaced_free_row[i] = QStringLiteral("FREE SPACE ");

    // Two lines may share a cell, and it counts for both: row 0 and column 0 make a double from
    // nine titles, not ten.
    const struct
    {
        const char* name;
        QStringList card;
        QSet<QString> played;
        Verdicts want;
    } cases[] = {
        { "row 2 only", numbered_card(), played_cells({ 10, 11, 12, 13, 14 }),
            { true, false, false } },
        { "row 0 and column 0 sharing cell 0", numbered_card(),
            played_cells({ 0, 1, 2, 3, 4, 5, 10, 15, 20 }), { true, true, false } },
        { "both diagonals sharing cell 12", numbered_card(),
            played_cells({ 0, 6, 12, 18, 24, 4, 8, 16, 20 }), { true, true, false } },
        { "row 4 and column 4", numbered_card(), played_cells({ 20, 21, 22, 23, 24, 4, 9, 14, 19 }),
            { true, true, false } },
        { "four cells of every row", numbered_card(),
            played_cells(
                { 0, 1, 2, 3, 5, 6, 7, 8, 10, 11, 12, 13, 15, 16, 17, 18, 20, 21, 22, 23 }),
            { true, true, false } }, // only column 4 is missing: columns 0 to 3 win
        { "all 25", numbered_card(), all_but(-1), { true, true, true } },
        { "nothing played (after Stop)", numbered_card(), {}, { false, false, false } },
        { "a row of FREE SPACE, nothing played", free_row, {}, { true, false, false } },
        { "FREE SPACE row and column 0 played", free_row, played_cells({ 0, 5, 15, 20 }),
            { true, true, false } },
        { "lower-case free space is just a title", lower_free_row, {}, { false, false, false } },
        { "FREE SPACE with a trailing blank is just a title", spaced_free_row, {},
            { false, false, false } },
        { "titles compare exactly: case", numbered_card(),
            { "song 10", "song 11", "song 12", "song 13", "song 14" }, { false, false, false } },
        { "titles compare exactly: blanks", numbered_card(),
            { "Song 10 ", "Song 11 ", " Song 12", "Song  13", "Song 14." },
            { false, false, false } },
        { "four of a line is not a line", numbered_card(), played_cells({ 0, 1, 2, 3 }),
            { false, false, false } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_verdicts(c.card, c.played, c.want);
    }
}

// A cell lies on two to four lines, so at least 8 of the 12 survive a missing one. That is why
// single and double win for every missing cell while blackout does not.
TEST(WinPatterns, TwentyFourOfTwentyFiveUnderEachPattern)
{
    for (int missing = 0; missing < CARD_CELLS; ++missing) {
        SCOPED_TRACE(missing);
        expect_verdicts(numbered_card(), all_but(missing), { true, true, false });
        // Every line through the missing cell is lost, the others still count.
        int through = 0;
        // A line holds a cell at most once, so each count adds 0 or 1. The centre, cell 12, gives
        // 4: row 2, column 2 and both diagonals.
        for (const CardLine& line : CARD_LINES)
            through += std::count(line.begin(), line.end(), missing);
        EXPECT_EQ(
            count_winning_lines(marked_cells(numbered_card(), all_but(missing))), 12 - through);
    }
}

TEST(WinPatterns, LinesInTheirOrderCountedApart)
{
    // Each line alone, in order; the centre cell lies on four of them.
    for (size_t i = 0; i < CARD_LINES.size(); ++i) {
        // The empty braces set every cell to false; without them the unmarked cells would hold
        // indeterminate values.
        std::array<bool, CARD_CELLS> marked {};
        for (int cell : CARD_LINES[i])
            marked[cell] = true;
        // Exactly 1, because two different lines share at most one cell, so the five cells of one
        // never complete another.
        EXPECT_EQ(count_winning_lines(marked), 1) << "line " << i + 1;
    }
    // Rows take indexes 0 to 4, columns 5 to 9 and the diagonals 10 and 11, so these check the
    // start of each later group and one row.
    EXPECT_EQ(CARD_LINES[2], (CardLine { 10, 11, 12, 13, 14 }));
    EXPECT_EQ(CARD_LINES[5], (CardLine { 0, 5, 10, 15, 20 }));
    EXPECT_EQ(CARD_LINES[10], (CardLine { 0, 6, 12, 18, 24 }));
    EXPECT_EQ(CARD_LINES[11], (CardLine { 4, 8, 12, 16, 20 }));
    std::array<bool, CARD_CELLS> all {};
    all.fill(true);
    EXPECT_EQ(count_winning_lines(all), 12);
}

TEST(WinPatterns, RecordsOfAnotherLengthOnlyWinWithTheCellsTheyHave)
{
    // Played titles without a cell in the record mark nothing. With 24 titles, row 4, column 4 and
    // the diagonal from cell 0 are lost, leaving nine lines: enough for double, but not blackout.
    // With 30, songs 25 to 29 are unplayed and blackout still wins.
    const struct
    {
        const char* name;
        int cells;
        QSet<QString> played;
        Verdicts want;
    } cases[] = {
        { "empty record", 0, all_but(-1), { false, false, false } },
        { "row 0 only, played", 5, all_but(-1), { true, false, false } },
        { "row 0 only, row 0 and column 0 played", 5, played_cells({ 0, 1, 2, 3, 4, 5, 10 }),
            { true, false, false } },
        { "24 titles all played: every line but those through cell 24", 24, all_but(-1),
            { true, true, false } },
        { "30 titles: the first 25 are the card", 30, all_but(-1), { true, true, true } },
        { "30 titles, cell 7 missing", 30, all_but(7), { true, true, false } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_verdicts(numbered_card(c.cells), c.played, c.want);
    }

    // A short record of FREE SPACE alone cannot fill the cells it lacks.
    const QStringList free_only(12, QString::fromLatin1(FREE_SPACE));
    // Twelve free titles fill cells 0 to 11. Row 2 stops after cell 11 and no column gets past its
    // third cell, so exactly two lines are complete.
    expect_verdicts(free_only, {}, { true, true, false }); // rows 0 and 1
    // Cell 11 is the last the record has and cell 12 the first it lacks, so the two checks sit on
    // either side of the boundary.
    const auto marked = marked_cells(free_only, {});
    EXPECT_TRUE(marked[11]);
    EXPECT_FALSE(marked[12]);
}

// All 12 lines against the table of lines as the host's rules give them: each one alone wins
// SINGLE BINGO, and one cell short of it nothing wins.
TEST(WinPatterns, TheTwelveLinesOfTheRules)
{
    // Written out by hand rather than computed, so it checks CARD_LINES independently. The second
    // pair of braces belongs to the array inside std::array.
    const std::array<CardLine, 12> table { {
        { 0, 1, 2, 3, 4 }, // row 0
        { 5, 6, 7, 8, 9 }, // row 1
        { 10, 11, 12, 13, 14 }, // row 2
        { 15, 16, 17, 18, 19 }, // row 3
        { 20, 21, 22, 23, 24 }, // row 4
        { 0, 5, 10, 15, 20 }, // column 0
        { 1, 6, 11, 16, 21 }, // column 1
        { 2, 7, 12, 17, 22 }, // column 2
        { 3, 8, 13, 18, 23 }, // column 3
        { 4, 9, 14, 19, 24 }, // column 4
        { 0, 6, 12, 18, 24 }, // diagonal from the top left
        { 4, 8, 12, 16, 20 }, // diagonal from the top right
    } };
    // Compares element by element, so the order of the lines and of the cells within each line
    // must match too.
    EXPECT_EQ(CARD_LINES, table);
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(i + 1);
        QSet<QString> played;
        for (int cell : table[i])
            played.insert(QStringLiteral("Song %1").arg(cell));
        EXPECT_TRUE(card_wins(numbered_card(), played, GameMode::Single));
        EXPECT_FALSE(card_wins(numbered_card(), played, GameMode::Double));
        for (int cell : table[i]) {
            // A fresh copy for each cell, so exactly one title is missing each time and four
            // remain; removing from played itself would shrink the line further on every pass.
            QSet<QString> short_one = played;
            short_one.remove(QStringLiteral("Song %1").arg(cell));
            EXPECT_FALSE(card_wins(numbered_card(), short_one, GameMode::Single))
                << "without " << cell;
        }
    }
}
