// Every pattern, built in and drawn, judged against cell sets written out by hand: whether a card
// wins, how many titles it still needs, and what its picture draws.
#include "common/brand.h"
#include "verify/drawn_pattern.h"
#include "verify/game_mode.h"
#include "verify/pattern.h"
#include "verify/win_patterns.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace tunelot;

namespace {

// Cells are numbered row by row from the top left: 0 to 4 are the top row, 20 to 24 the bottom
// one. Bits are joined with |, so a cell listed twice counts once.
CellMask cells(std::initializer_list<int> list)
{
    CellMask mask = 0;
    for (int cell : list)
        mask |= cell_bit(cell);
    return mask;
}

CellMask all_but(std::initializer_list<int> missing)
{
    // ~ alone would also set the bits above cell 24; the & keeps the result within the card, so it
    // can be compared with ALL_CELLS.
    return ALL_CELLS & ~cells(missing);
}

// A card whose cell i holds "Song i".
QStringList numbered_card(int length = CARD_CELLS)
{
    // A length under CARD_CELLS makes a short record whose last cells are missing; a greater one
    // adds titles that belong to no cell.
    QStringList card;
    for (int i = 0; i < length; ++i)
        card << QStringLiteral("Song %1").arg(i);
    return card;
}

// The titles must be spelled as in numbered_card: only then does playing them mark exactly the
// cells of the mask on that card.
QSet<QString> played_of(CellMask mask)
{
    QSet<QString> played;
    for (int i = 0; i < CARD_CELLS; ++i)
        if (mask & cell_bit(i))
            played.insert(QStringLiteral("Song %1").arg(i));
    return played;
}

const Pattern& builtin(const char* name)
{
    const Pattern* p = builtin_pattern(QString::fromLatin1(name));
    EXPECT_NE(p, nullptr) << name;
    // EXPECT_NE records the failure but lets the test run on, so an unknown name must still give a
    // pattern to refer to, not a null pointer to follow.
    return p ? *p : single_bingo();
}

// A T across the top and down the middle, as a host would draw it.
const Pattern BIG_T
    = drawn_pattern(QStringLiteral("Big T"), cells({ 0, 1, 2, 3, 4, 7, 12, 17, 22 }));

} // namespace

TEST(Patterns, BuiltInNamesAndOrder)
{
    QStringList names;
    for (const Pattern& p : builtin_patterns())
        names << p.name;
    // The order is compared too, since the list is a sequence: the console's drop-down is expected
    // to offer the last six in this same order.
    EXPECT_EQ(names,
        (QStringList { "SINGLE BINGO", "DOUBLE BINGO", "BLACKOUT BINGO", "FOUR CORNERS", "X",
            "PLUS", "FRAME", "POSTAGE STAMP", "FIVE ANYWHERE" }));
    // A label can be shorter than the name; where there is no short form, as for FRAME, it is the
    // name itself.
    EXPECT_EQ(single_bingo().label(), QStringLiteral("LINE"));
    EXPECT_EQ(blackout_bingo().label(), QStringLiteral("BLACKOUT"));
    EXPECT_EQ(builtin("FRAME").label(), QStringLiteral("FRAME"));
    // The lookup minds upper and lower case, unlike the check on new names, which refuses "four
    // corners" because of FOUR CORNERS.
    EXPECT_EQ(builtin_pattern(QStringLiteral("frame")), nullptr);
    // Mode to pattern and back must end at the same mode. Patterns outside these three, built in
    // or drawn, have no mode, hence the empty results below.
    for (const GameMode mode : { GameMode::Single, GameMode::Double, GameMode::Blackout }) {
        EXPECT_EQ(pattern_of(mode).name, game_mode_text(mode));
        EXPECT_EQ(game_mode_of(pattern_of(mode)), mode);
    }
    EXPECT_FALSE(game_mode_of(builtin("X")).has_value());
    EXPECT_FALSE(game_mode_of(BIG_T).has_value());
}

// The table of the rules: each pattern, cells marked (FREE SPACE included), and the verdict
// with the titles still needed.
TEST(Patterns, JudgementTable)
{
    const struct
    {
        const char* pattern;
        const char* name;
        CellMask marked;
        // Counted for the placement nearest to completion. The four corners put at most two marks
        // on one line, so SINGLE BINGO still needs 3; a cross lacking just cell 12 needs 1,
        // because that cell completes both lines.
        int needed; // 0: wins
    } cases[] = {
        { "SINGLE BINGO", "nothing", 0, 5 },
        { "SINGLE BINGO", "row 2", cells({ 10, 11, 12, 13, 14 }), 0 },
        { "SINGLE BINGO", "diagonal up less its centre", cells({ 4, 8, 16, 20 }), 1 },
        { "SINGLE BINGO", "four corners are no line", cells({ 0, 4, 20, 24 }), 3 },
        { "DOUBLE BINGO", "row 2 alone", cells({ 10, 11, 12, 13, 14 }), 4 },
        { "DOUBLE BINGO", "row 0 and column 0 share cell 0",
            cells({ 0, 1, 2, 3, 4, 5, 10, 15, 20 }), 0 },
        { "DOUBLE BINGO", "a cross missing its shared centre",
            cells({ 10, 11, 13, 14, 2, 7, 17, 22 }), 1 },
        { "DOUBLE BINGO", "two rows four each", cells({ 0, 1, 2, 3, 5, 6, 7, 8 }), 2 },
        { "BLACKOUT BINGO", "24 of 25", all_but({ 13 }), 1 },
        { "BLACKOUT BINGO", "all 25", ALL_CELLS, 0 },
        { "FOUR CORNERS", "the corners", cells({ 0, 4, 20, 24 }), 0 },
        { "FOUR CORNERS", "three corners and the centre", cells({ 0, 4, 20, 12 }), 1 },
        { "FOUR CORNERS", "everything but one corner", all_but({ 24 }), 1 },
        { "X", "both diagonals", cells({ 0, 6, 12, 18, 24, 4, 8, 16, 20 }), 0 },
        { "X", "one diagonal", cells({ 0, 6, 12, 18, 24 }), 4 },
        { "X", "rows and columns all but the diagonals' cells",
            all_but({ 0, 6, 12, 18, 24, 4, 8, 16, 20 }), 9 },
        { "PLUS", "middle row and column", cells({ 10, 11, 12, 13, 14, 2, 7, 17, 22 }), 0 },
        { "PLUS", "middle row only", cells({ 10, 11, 12, 13, 14 }), 4 },
        { "PLUS", "row 1 and column 1 are not the middle", cells({ 5, 6, 7, 8, 9, 1, 11, 16, 21 }),
            7 },
        { "FRAME", "the 16 outer cells",
            cells({ 0, 1, 2, 3, 4, 5, 9, 10, 14, 15, 19, 20, 21, 22, 23, 24 }), 0 },
        { "FRAME", "the inner nine alone", cells({ 6, 7, 8, 11, 12, 13, 16, 17, 18 }), 16 },
        { "FRAME", "all but one edge cell", all_but({ 9 }), 1 },
        { "POSTAGE STAMP", "top left", cells({ 0, 1, 5, 6 }), 0 },
        { "POSTAGE STAMP", "bottom right", cells({ 18, 19, 23, 24 }), 0 },
        { "POSTAGE STAMP", "a 2 × 2 block in the middle is no corner", cells({ 6, 7, 11, 12 }), 3 },
        { "POSTAGE STAMP", "three of the top right", cells({ 3, 4, 8 }), 1 },
        { "FIVE ANYWHERE", "four", cells({ 0, 7, 13, 24 }), 1 },
        { "FIVE ANYWHERE", "five scattered", cells({ 0, 7, 13, 19, 21 }), 0 },
        { "FIVE ANYWHERE", "nothing", 0, 5 },
        { "Big T", "the T", cells({ 0, 1, 2, 3, 4, 7, 12, 17, 22 }), 0 },
        { "Big T", "the T less its foot", cells({ 0, 1, 2, 3, 4, 7, 12, 17 }), 1 },
        { "Big T", "an upside-down T", cells({ 20, 21, 22, 23, 24, 17, 12, 7, 2 }), 4 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + ": " + c.name);
        // BIG_T is not a built-in pattern, so looking it up through builtin() would record a
        // failure; it is picked by its name instead.
        const Pattern& p
            = QString::fromLatin1(c.pattern) == BIG_T.name ? BIG_T : builtin(c.pattern);
        // The 0 is the mask of dead cells: these cards are complete, so none of their cells is out
        // of reach.
        EXPECT_EQ(titles_needed(c.marked, 0, p), c.needed);
        EXPECT_EQ(pattern_filled(c.marked, p), c.needed == 0);
        // The same through a card's titles, once with the marked cells played and once with
        // them titled FREE SPACE and nothing played.
        EXPECT_EQ(pattern_wins(numbered_card(), played_of(c.marked), p), c.needed == 0);
        QStringList free_card = numbered_card();
        for (int i = 0; i < CARD_CELLS; ++i)
            if (c.marked & cell_bit(i))
                free_card[i] = QString::fromLatin1(FREE_SPACE);
        // Many cells now share one title, yet each counts as a mark of its own: FREE SPACE in 0,
        // 4, 20 and 24 fills FOUR CORNERS with no song played.
        EXPECT_EQ(pattern_wins(free_card, {}, p), c.needed == 0);
    }
}

// The three described patterns through GameMode judge as the 12 lines always did: at least one,
// at least two, all 25 cells.
TEST(Patterns, DescribedPatternsMatchTheLineCount)
{
    // A fixed seed gives the same marks on each run, so a failure can be repeated.
    QRandomGenerator random(3);
    for (int i = 0; i < 20000; ++i) {
        CellMask marked = 0;
        // From 40 to 99 percent, as bounded(60) stops at 59. Sparse cards seldom hold a line,
        // while at 99 percent most are full, so the range reaches no line, several lines and
        // blackout.
        const int density = 40 + random.bounded(60);
        for (int cell = 0; cell < CARD_CELLS; ++cell)
            if (random.bounded(100) < density)
                marked |= cell_bit(cell);
        // count_winning_lines takes one flag per cell, so the same marks are copied out of the
        // mask before the two ways of judging are compared.
        std::array<bool, CARD_CELLS> flags {};
        for (int cell = 0; cell < CARD_CELLS; ++cell)
            flags[cell] = marked & cell_bit(cell);
        const int lines = count_winning_lines(flags);
        // ASSERT ends the test at the first difference, with its card drawn in the message,
        // instead of reporting up to 20000 of them.
        ASSERT_EQ(pattern_filled(marked, single_bingo()), lines >= 1)
            << mask_rows(marked).toStdString();
        ASSERT_EQ(pattern_filled(marked, double_bingo()), lines >= 2)
            << mask_rows(marked).toStdString();
        ASSERT_EQ(pattern_filled(marked, blackout_bingo()), marked == ALL_CELLS);
    }
}

// For every pattern and random marks: a card needing k titles can get to k − 1 with one more
// cell, and no cell takes it further; 0 exactly when the pattern is filled.
TEST(Patterns, TitlesNeededFallOneCellAtATime)
{
    // A vector of the test's own, so that adding BIG_T leaves the built-in patterns as they are.
    std::vector<Pattern> patterns = builtin_patterns();
    patterns.push_back(BIG_T);
    QRandomGenerator random(9);
    for (const Pattern& p : patterns) {
        SCOPED_TRACE(p.name.toStdString());
        for (int i = 0; i < 400; ++i) {
            CellMask marked = 0;
            for (int cell = 0; cell < CARD_CELLS; ++cell)
                if (random.bounded(100) < 45)
                    marked |= cell_bit(cell);
            const int needed = titles_needed(marked, 0, p);
            ASSERT_EQ(needed == 0, pattern_filled(marked, p));
            // A filled pattern has nothing left to fall: the checks below would look for a count
            // of −1.
            if (needed == 0)
                continue;
            // Starts at the value for out of reach, so the first cell tried brings it down; if no
            // cell did, the last check of the loop would fail.
            int best_after = NEVER;
            for (int cell = 0; cell < CARD_CELLS; ++cell) {
                if (marked & cell_bit(cell))
                    continue;
                const int after = titles_needed(marked | cell_bit(cell), 0, p);
                // With just corner 0 marked, FOUR CORNERS needs 3: adding cell 4 gives 2, adding
                // cell 12 leaves 3. One cell can neither save two titles nor make the count rise.
                ASSERT_GE(after, needed - 1);
                ASSERT_LE(after, needed);
                best_after = std::min(best_after, after);
            }
            // At least one cell must bring the count down, or it would name a number of titles
            // that cannot be reached.
            ASSERT_EQ(best_after, needed - 1) << mask_rows(marked).toStdString();
        }
    }
}

// A record shorter than 25 titles never completes a placement through its missing cells; a title
// a hand-edited card holds twice is one song.
TEST(Patterns, DeadCellsAndTitlesHeldTwice)
{
    // Twenty titles fill cells 0 to 19, which leaves 20 to 24 dead.
    const CellMask dead = dead_mask(numbered_card(20)); // row 4 missing
    EXPECT_EQ(dead, cells({ 20, 21, 22, 23, 24 }));
    // Titles past the 25th have no cell and make none dead.
    EXPECT_EQ(dead_mask(numbered_card(30)), 0u);
    const struct
    {
        const char* pattern;
        CellMask marked;
        // NEVER means that each placement has a dead cell, as FOUR CORNERS has with 20 and 24. One
        // living placement is enough for a number: the top stamps keep POSTAGE STAMP at 2.
        int needed;
    } cases[] = {
        { "FOUR CORNERS", cells({ 0, 4 }), NEVER },
        { "POSTAGE STAMP", cells({ 0, 1 }), 2 }, // the two top corners remain
        { "FRAME", cells({}), NEVER }, { "FIVE ANYWHERE", cells({ 0, 1 }), 3 },
        { "BLACKOUT BINGO", cells({}), NEVER },
        { "SINGLE BINGO", cells({ 20 }), 5 }, // a marked dead cell cannot happen; still no line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        // Marks on dead cells are taken out first. That is why SINGLE BINGO with cell 20 marked
        // needs 5, not 4.
        EXPECT_EQ(titles_needed(c.marked & ~dead, dead, builtin(c.pattern)), c.needed);
    }
    // Only 3 cells on the record: five anywhere is out of reach, four corners too.
    EXPECT_EQ(titles_needed(0, dead_mask(numbered_card(3)), builtin("FIVE ANYWHERE")), NEVER);
    // pattern_wins is given no dead mask, yet the short record must still lose: with all 25 titles
    // played, three cells cannot make five.
    EXPECT_FALSE(pattern_wins(numbered_card(3), played_of(ALL_CELLS), builtin("FIVE ANYWHERE")));

    // Cells 0, 1 and 2 hold one title; 3 and 4 another: the top row needs two songs.
    std::vector<int> numbers(CARD_CELLS);
    // Cells 0 to 2 get song 0, cells 3 and 4 song 1, and from cell 5 on each has its own: 5 gets
    // 2, 24 gets 21.
    for (int cell = 0; cell < CARD_CELLS; ++cell)
        numbers[cell] = cell < 3 ? 0 : cell < 5 ? 1 : cell - 3;
    EXPECT_EQ(titles_needed(0, 0, single_bingo(), &numbers), 2);
    // Songs are counted here, not cells: song 0 marks three cells and song 1 two, which makes
    // five.
    EXPECT_EQ(titles_needed(0, 0, builtin("FIVE ANYWHERE"), &numbers), 2);
    // Cells 3 and 4 are marked already, and song 0 alone adds the three that remain.
    EXPECT_EQ(titles_needed(cells({ 3, 4 }), 0, builtin("FIVE ANYWHERE"), &numbers), 1);
    // The corners 0, 4, 20 and 24 hold songs 0, 1, 17 and 21, all different, so shared titles save
    // nothing.
    EXPECT_EQ(titles_needed(0, 0, builtin("FOUR CORNERS"), &numbers), 4);
}

TEST(Patterns, Pictures)
{
    const struct
    {
        const char* pattern;
        // Rows from top to bottom, parted by slashes, with # for a drawn cell. Frames may be a
        // mere choice of examples: DOUBLE BINGO shows five pairs of the 66 that 12 lines can form.
        std::vector<const char*> frames;
        // 5 tells that the drawn cells are an example and any five will do; 0 that the cells stand
        // where they are drawn.
        int anywhere;
    } cases[] = {
        { "FOUR CORNERS", { "#...#/...../...../...../#...#" }, 0 },
        { "X", { "#...#/.#.#./..#../.#.#./#...#" }, 0 },
        { "PLUS", { "..#../..#../#####/..#../..#.." }, 0 },
        { "FRAME", { "#####/#...#/#...#/#...#/#####" }, 0 },
        { "POSTAGE STAMP",
            { "##.../##.../...../...../.....", "...##/...##/...../...../.....",
                "...../...../...../##.../##...", "...../...../...../...##/...##" },
            0 },
        { "FIVE ANYWHERE", { ".#.../...#./#..../..#../....#" }, 5 },
        { "BLACKOUT BINGO", { "#####/#####/#####/#####/#####" }, 0 },
        { "DOUBLE BINGO",
            { "...../#####/...../#####/.....", ".#.#./.#.#./.#.#./.#.#./.#.#.",
                "#####/#..../#..../#..../#....", "#...#/.#.#./..#../.#.#./#...#",
                "..#../..#../#####/..#../..#.." },
            0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        const PatternPicture picture = pattern_picture(builtin(c.pattern));
        std::vector<std::string> drawn;
        for (CellMask frame : picture.frames)
            drawn.push_back(mask_rows(frame).toStdString());
        // The expected texts become std::string first, because comparing const char* values would
        // compare addresses, not letters.
        EXPECT_EQ(drawn, std::vector<std::string>(c.frames.begin(), c.frames.end()));
        EXPECT_EQ(picture.cells_anywhere, c.anywhere);
    }
    // The 12 lines in their order, one frame each; a drawn pattern is its own drawing.
    const PatternPicture lines = pattern_picture(single_bingo());
    // ASSERT, because frames 2 and 11 are read next and a shorter list would be read past its end.
    ASSERT_EQ(lines.frames.size(), 12u);
    EXPECT_EQ(mask_rows(lines.frames[2]), QStringLiteral("...../...../#####/...../....."));
    EXPECT_EQ(mask_rows(lines.frames[11]), QStringLiteral("....#/...#./..#../.#.../#...."));
    EXPECT_EQ(pattern_picture(BIG_T).frames,
        std::vector<CellMask> { cells({ 0, 1, 2, 3, 4, 7, 12, 17, 22 }) });
}

// Clicking cells on the grid draws them; the name rules keep every pattern apart on the TV.
TEST(DrawnPatterns, DrawingAndNames)
{
    CellMask drawing = 0;
    // A second click clears a cell, so 6 ends undrawn; 30 and -1 lie outside the grid and change
    // nothing.
    for (int cell : { 0, 6, 12, 6, 30, -1 })
        drawing = drawing_clicked(drawing, cell);
    EXPECT_EQ(drawing, cells({ 0, 12 }));

    // Tabs and line breaks count as spaces: runs inside shrink to one space, those at the ends go.
    EXPECT_EQ(cleaned_pattern_name(QStringLiteral("  Big\t\tT \n")), QStringLiteral("Big T"));
    // The zero-width space and the control character vanish without leaving a gap, so two names
    // that look alike cannot differ by them.
    EXPECT_EQ(cleaned_pattern_name(QString::fromUtf8("Caf\u00e9\u200b\x01 Corner")),
        QString::fromUtf8("Caf\u00e9 Corner"));

    const std::vector<Pattern> own { BIG_T, drawn_pattern(QStringLiteral("Arrow"), cells({ 2 })) };
    const struct
    {
        const char* name;
        CellMask drawing;
        // The name of the pattern being changed, empty for a new one. That pattern is left out of
        // the search for equal names, so "BIG T" may replace "Big T" but "Arrow" may not.
        const char* replacing;
        const char* problem; // empty: kept
    } cases[] = {
        { "Ladder", cells({ 0, 5 }), "", "" },
        { "   ", cells({ 0 }), "", "Give the pattern a name." },
        { "Nothing drawn", 0, "", "Click the cells of the pattern on the grid first." },
        { "A name of thirty-one characters", cells({ 0 }), "",
            "A pattern's name can have at most 30 characters." },
        { "A name of exactly thirty chars", cells({ 0 }), "", "" },
        { "four corners", cells({ 0 }), "",
            "\"FOUR CORNERS\" is the name of a pattern of the console's own." },
        { "Line", cells({ 0 }), "", "\"LINE\" is the name of a pattern of the console's own." },
        { "BIG T", cells({ 0 }), "", "There is already a pattern called \"Big T\"." },
        { "BIG T", cells({ 0 }), "Big T", "" }, // the pattern itself, renamed in case only
        { "Arrow", cells({ 0 }), "Big T", "There is already a pattern called \"Arrow\"." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(drawn_pattern_problem(QString::fromLatin1(c.name), c.drawing, own,
                      QString::fromLatin1(c.replacing)),
            QString::fromLatin1(c.problem));
    }
    std::vector<Pattern> full;
    for (int i = 0; i < MAX_OWN_PATTERNS; ++i)
        full.push_back(drawn_pattern(QStringLiteral("P%1").arg(i), cells({ 0 })));
    // The list holds P0 to P199, so the name and the drawing are fine and the count alone refuses
    // it.
    EXPECT_EQ(drawn_pattern_problem(QStringLiteral("One more"), cells({ 0 }), full),
        QStringLiteral("There can be at most 200 patterns of your own."));
    // Replacing P7 leaves the count at 200, so a full list can still be edited.
    EXPECT_EQ(
        drawn_pattern_problem(QStringLiteral("P7 again"), cells({ 0 }), full, "P7"), QString());

    // drawn_pattern cleans the name itself, so the spaces around it are gone from both name and
    // label.
    const Pattern kept = drawn_pattern(QStringLiteral(" Ladder "), cells({ 0, 5 }));
    EXPECT_EQ(kept.name, QStringLiteral("Ladder"));
    EXPECT_EQ(kept.label(), QStringLiteral("Ladder"));
    EXPECT_TRUE(is_drawn_shape(kept));
    // Neither a pattern with several placements nor a count of cells anywhere is a drawn shape,
    // which is one fixed set of cells.
    EXPECT_FALSE(is_drawn_shape(single_bingo()));
    EXPECT_FALSE(is_drawn_shape(builtin("FIVE ANYWHERE")));
}
