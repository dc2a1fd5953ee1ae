// The win board against hand-made card stores: the counts at bingo and one away in each pattern,
// the same judgement as a claim's, the label's texts, and cards only a hand edit makes.
#include "common/brand.h"
#include "verify/drawn_pattern.h"
#include "verify/win_board.h"
#include "verify/win_patterns.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace tunelot;

namespace {

constexpr GameMode SINGLE = GameMode::Single;
constexpr GameMode DOUBLE = GameMode::Double;
constexpr GameMode BLACKOUT = GameMode::Blackout;
const QString FREE = QString::fromLatin1(FREE_SPACE);

// A card whose cell i holds "{prefix}{i}": each card of a store can have titles of its own.
QStringList card(const QString& prefix = QStringLiteral("S"), int cells = CARD_CELLS)
{
    QStringList titles;
    for (int i = 0; i < cells; ++i)
        titles << prefix + QString::number(i);
    return titles;
}

QSet<QString> cells_of(const QString& prefix, std::initializer_list<int> cells)
{
    QSet<QString> played;
    for (int i : cells)
        played.insert(prefix + QString::number(i));
    return played;
}

QSet<QString> all_but(const QString& prefix, std::initializer_list<int> missing)
{
    QSet<QString> played;
    for (int i = 0; i < CARD_CELLS; ++i)
        if (std::find(missing.begin(), missing.end(), i) == missing.end())
            played.insert(prefix + QString::number(i));
    return played;
}

GameCards store(std::initializer_list<std::pair<const char*, QStringList>> cards)
{
    GameCards game;
    for (const auto& [key, titles] : cards)
        game.insert_or_assign(QString::fromLatin1(key), StoredCard(titles));
    return game;
}

BoardCounts counts_of(const GameCards& cards, const QSet<QString>& played, GameMode mode)
{
    return WinBoard(std::make_shared<const BoardIndex>(cards), played, mode).counts();
}

struct Case
{
    const char* name;
    QStringList card;
    QSet<QString> played;
    int single, doubled, blackout; // titles still needed in each pattern (NEVER: cannot win)
};

} // namespace

// One card at a time, in each pattern: the titles it still needs, at bingo exactly when a claim
// wins, and one away exactly when one title is missing.
TEST(WinBoard, TitlesNeededTable)
{
    const QString s = QStringLiteral("S");
    QStringList free_row = card();
    for (int i = 10; i < 15; ++i)
        free_row[i] = FREE;
    QStringList twice = card();
    twice[4] = QStringLiteral("S0"); // row 0 holds S0 twice: one song marks two cells
    QStringList free_centre = card();
    free_centre[12] = FREE;
    const Case cases[] = {
        { "nothing played", card(), {}, 5, 9, 25 },
        { "row 2", card(), cells_of(s, { 10, 11, 12, 13, 14 }), 0, 4, 20 },
        { "row 2 less one", card(), cells_of(s, { 10, 11, 12, 13 }), 1, 5, 21 },
        { "row 0 and column 0 share cell 0", card(), cells_of(s, { 0, 1, 2, 3, 4, 5, 10, 15 }), 0,
            1, 17 },
        { "both diagonals", card(), cells_of(s, { 0, 6, 12, 18, 24, 4, 8, 16, 20 }), 0, 0, 16 },
        { "two rows, the shared-cell pair is not cheaper", card(),
            cells_of(s, { 0, 1, 2, 3, 5, 6, 7, 8 }), 1, 2, 17 },
        { "a cross missing only its shared centre", card(),
            cells_of(s, { 10, 11, 13, 14, 2, 7, 17, 22 }), 1, 1, 17 },
        { "24 of 25", card(), all_but(s, { 7 }), 0, 0, 1 },
        { "all 25", card(), all_but(s, {}), 0, 0, 0 },
        { "a free row wins with nothing played", free_row, {}, 0, 4, 20 },
        { "a free centre", free_centre, cells_of(s, { 0, 6, 18 }), 1, 5, 21 },
        { "free space differing in case is a title",
            [] {
                QStringList c = card();
                c[0] = QStringLiteral("Free Space");
                return c;
            }(),
            cells_of(s, { 1, 2, 3, 4 }), 1, 5, 21 },
        { "a title held twice counts once", twice, cells_of(s, { 1, 2, 3 }), 1, 5, 21 },
        { "a short record: its missing cells never mark", card(s, 20), cells_of(s, { 0, 1, 2, 3 }),
            1, 6, NEVER },
        { "a long record: past the 25th are no cells", card(s, 30),
            cells_of(s, { 25, 26, 27, 28, 29 }), 5, 9, 25 },
        { "an empty record", QStringList {}, {}, NEVER, NEVER, NEVER },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GameCards cards = store({ { "1", c.card } });
        const int want[] = { c.single, c.doubled, c.blackout };
        const GameMode modes[] = { SINGLE, DOUBLE, BLACKOUT };
        for (int m = 0; m < 3; ++m) {
            SCOPED_TRACE(game_mode_text(modes[m]).toStdString());
            const BoardCounts counts = counts_of(cards, c.played, modes[m]);
            EXPECT_EQ(counts.at_bingo, want[m] == 0 ? 1 : 0);
            EXPECT_EQ(counts.one_away, want[m] == 1 ? 1 : 0);
            // The board and a claim never disagree.
            EXPECT_EQ(counts.at_bingo == 1, card_wins(c.card, c.played, modes[m]));
        }
    }
}

// A store of several cards: none, one and several at bingo; one away counted apart; the numbers
// listed ascending by value, and only while there are one to five.
TEST(WinBoard, CountsOverAStore)
{
    QStringList a = card(), b = card(), c = card(QStringLiteral("T"));
    std::swap(b[0], b[24]); // b: row 0 needs S24, not S0
    const GameCards cards = store({ { "40", a }, { "12", b }, { "9", c }, { "100", a } });
    const QString s = QStringLiteral("S");

    BoardCounts none = counts_of(cards, {}, SINGLE);
    EXPECT_EQ(none.at_bingo, 0);
    EXPECT_EQ(none.one_away, 0);
    EXPECT_TRUE(none.listed.isEmpty());

    // Row 0 of a (and of its copy under 100); b's row 0 holds S24 in place of S0.
    const BoardCounts some = counts_of(cards, cells_of(s, { 0, 1, 2, 3, 4 }), SINGLE);
    EXPECT_EQ(some.at_bingo, 2);
    EXPECT_EQ(some.listed, (QStringList { QStringLiteral("#40"), QStringLiteral("#100") }));
    EXPECT_EQ(some.one_away, 1); // b
    EXPECT_EQ(board_label_text(some), QStringLiteral("AT BINGO: 2 (#40, #100)   ONE AWAY: 1"));

    const BoardCounts one = counts_of(cards, cells_of(s, { 24, 1, 2, 3, 4 }), SINGLE);
    EXPECT_EQ(one.at_bingo, 1);
    EXPECT_EQ(board_label_text(one), QStringLiteral("AT BINGO: 1 (#12)   ONE AWAY: 2"));

    const BoardCounts blackout = counts_of(cards, all_but(s, { 3 }), BLACKOUT);
    EXPECT_EQ(blackout.at_bingo, 0);
    EXPECT_EQ(blackout.one_away, 3);
    EXPECT_EQ(board_label_text(blackout), QStringLiteral("AT BINGO: 0   ONE AWAY: 3"));
}

TEST(WinBoard, LabelTexts)
{
    EXPECT_EQ(board_label_text(std::nullopt), QString());
    BoardCounts five { 5, 0, { "#1", "#2", "#3", "#4", "#5" } };
    EXPECT_EQ(
        board_label_text(five), QStringLiteral("AT BINGO: 5 (#1, #2, #3, #4, #5)   ONE AWAY: 0"));
    EXPECT_EQ(board_label_text(BoardCounts { 6, 1234, {} }),
        QStringLiteral("AT BINGO: 6   ONE AWAY: 1234"));

    EXPECT_EQ(also_at_bingo_text({}), QString());
    EXPECT_EQ(also_at_bingo_text({ "40", "57" }), QStringLiteral("Also at bingo: #40, #57"));
    QStringList many;
    for (int n = 1; n <= 2000; ++n)
        many << QString::number(n);
    EXPECT_EQ(also_at_bingo_text(many),
        QStringLiteral("Also at bingo: #1, #2, #3, #4, #5, #6, #7, #8, #9, #10, #11, #12 and "
                       "1988 more"));
}

// Cards a claim can never reach are not on the board: a number with leading zeros or a sign, a
// number too large, a value without titles.
TEST(WinBoard, OnlyCardsAClaimCanReach)
{
    GameCards cards = store({ { "7", card() }, { "007", card() }, { "+8", card() },
        { "99999999999999999999", card() }, { "abc", card() } });
    StoredCard untitled;
    untitled.has_titles = false;
    cards.insert_or_assign(QStringLiteral("9"), untitled);
    const BoardCounts counts
        = counts_of(cards, cells_of(QStringLiteral("S"), { 0, 1, 2, 3, 4 }), SINGLE);
    EXPECT_EQ(counts.at_bingo, 1);
    EXPECT_EQ(counts.listed, QStringList { QStringLiteral("#7") });
    EXPECT_EQ(BoardIndex(cards).stored(), 6u);
}

// Song by song, after a Stop and across patterns, the board kept up to date agrees with one
// built afresh and with judging every card as a claim does.
TEST(WinBoard, UpdatesAgreeWithAFreshJudgement)
{
    QStringList titles;
    for (int i = 0; i < 40; ++i)
        titles << QStringLiteral("Title, \"%1\"\n").arg(i);
    titles[0] = FREE;
    QRandomGenerator random(5);
    GameCards cards;
    for (int n = 1; n <= 300; ++n) {
        QStringList c;
        const int length = n % 50 == 0 ? 20 : 25;
        for (int i = 0; i < length; ++i)
            c << titles.at(random.bounded(titles.size()));
        cards.insert_or_assign(QString::number(n), StoredCard(c));
    }
    auto index = std::make_shared<const BoardIndex>(cards);
    WinBoard board(index, {}, SINGLE);
    QSet<QString> played;
    const GameMode modes[] = { SINGLE, DOUBLE, BLACKOUT };
    for (int step = 0; step < 60; ++step) {
        played.insert(titles.at(random.bounded(titles.size())));
        if (step == 30)
            played.clear(); // a Stop
        const GameMode mode = modes[step % 7 == 0 ? (step / 7) % 3 : 0];
        board.set_mode(mode);
        board.follow_played(played);
        long long wins = 0;
        QStringList winners;
        for (const auto& [key, stored] : cards)
            if (card_wins(stored.titles, played, mode)) {
                ++wins;
                winners << key;
            }
        sort_card_keys(winners);
        const BoardCounts fresh = WinBoard(index, played, mode).counts();
        ASSERT_EQ(board.counts().at_bingo, wins) << step;
        ASSERT_EQ(board.counts().one_away, fresh.one_away) << step;
        ASSERT_EQ(board.at_bingo_keys(), winners) << step;
    }
    EXPECT_EQ(board.at_bingo_keys(QStringLiteral("1")).contains(QStringLiteral("1")), false);
}

// Every pattern, built in and drawn: after every song of random rounds (a Stop in one, the
// pattern switched in another), the board's counts are those of judging every card afresh. One
// away is judged here from its meaning: the card does not win, and one of its titles not yet
// played would make it win.
TEST(WinBoard, EveryPatternAgreesWithAFullJudgementAfterEverySong)
{
    QStringList titles;
    for (int i = 0; i < 40; ++i)
        titles << QStringLiteral("Song %1").arg(i);
    QRandomGenerator random(17);
    GameCards cards;
    for (int n = 1; n <= 250; ++n) {
        QStringList c;
        const int length = n % 40 == 0 ? 18 : n % 45 == 0 ? 27 : 25;
        for (int i = 0; i < length; ++i)
            c << (random.bounded(30) == 0 ? FREE : titles.at(random.bounded(titles.size())));
        cards.insert_or_assign(QString::number(n), StoredCard(c));
    }
    std::vector<Pattern> patterns = builtin_patterns();
    patterns.push_back(drawn_pattern(QStringLiteral("Corner L"),
        cell_bit(0) | cell_bit(5) | cell_bit(10) | cell_bit(11) | cell_bit(12)));
    const auto index = std::make_shared<const BoardIndex>(cards);

    // Each card as its distinct titles, each with the cells that hold it (the first 25 only).
    struct Held
    {
        QString key;
        std::vector<std::pair<QString, CellMask>> titles;
    };
    std::vector<Held> held;
    for (const auto& [key, stored] : cards) {
        Held h { key, {} };
        for (qsizetype i = 0; i < std::min<qsizetype>(stored.titles.size(), CARD_CELLS); ++i) {
            auto same = std::find_if(h.titles.begin(), h.titles.end(),
                [&](const auto& t) { return t.first == stored.titles.at(i); });
            if (same == h.titles.end())
                h.titles.push_back({ stored.titles.at(i), 0 });
            same = std::find_if(h.titles.begin(), h.titles.end(),
                [&](const auto& t) { return t.first == stored.titles.at(i); });
            same->second |= cell_bit(static_cast<int>(i));
        }
        held.push_back(std::move(h));
    }

    const auto check = [&](const WinBoard& board, const QSet<QString>& played, const Pattern& p) {
        long long at_bingo = 0, one_away = 0;
        QStringList winners;
        for (const Held& card : held) {
            CellMask marked = 0;
            for (const auto& [title, where] : card.titles)
                if (title == FREE || played.contains(title))
                    marked |= where;
            if (pattern_filled(marked, p)) {
                ++at_bingo;
                winners << card.key;
                continue;
            }
            one_away += std::any_of(card.titles.begin(), card.titles.end(),
                [&](const auto& t) { return pattern_filled(marked | t.second, p); });
        }
        sort_card_keys(winners);
        EXPECT_EQ(board.counts().at_bingo, at_bingo);
        EXPECT_EQ(board.counts().one_away, one_away);
        EXPECT_EQ(board.at_bingo_keys(), winners);
    };

    for (size_t p = 0; p < patterns.size(); ++p) {
        SCOPED_TRACE(patterns[p].name.toStdString());
        for (int round = 0; round < 2; ++round) {
            QStringList order = titles;
            std::shuffle(order.begin(), order.end(), random);
            WinBoard board(index, {}, patterns[p]);
            QSet<QString> played;
            const Pattern* pattern = &patterns[p];
            for (int song = 0; song < order.size(); ++song) {
                SCOPED_TRACE(song);
                if (round == 1 && song == 20)
                    played.clear(); // a Stop
                if (round == 0 && song == 25) {
                    pattern = &patterns[(p + 1) % patterns.size()]; // another pattern
                    board.set_pattern(*pattern);
                }
                played.insert(order.at(song));
                board.follow_played(played);
                check(board, played, *pattern);
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }
}
