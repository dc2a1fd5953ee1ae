// Keeping a game's cards apart: cells from distinct titles, no card repeating another.
#include "cards/card_repeats.h"

#include <QRandomGenerator>
#include <QSet>
#include <gtest/gtest.h>

using namespace tunelot;

namespace {

QStringList numbered(const QString& stem, int n)
{
    QStringList titles;
    for (int i = 0; i < n; ++i)
        titles.append(stem + QString::number(i));
    return titles;
}

QString set_of(CardRecord card)
{
    card.sort();
    return card.join(u'\n');
}

// Cards drawn one after another for a game, each recorded as the print batch records it.
std::vector<CardRecord> draw_cards(const QStringList& titles, int cards, quint32 seed)
{
    QRandomGenerator random(seed);
    FreshCardDraw draw(titles);
    CardRepeats repeats;
    std::vector<CardRecord> drawn;
    for (int i = 0; i < cards; ++i) {
        drawn.push_back(draw.next(repeats, random));
        repeats.add(drawn.back());
    }
    return drawn;
}

} // namespace

TEST(CardRepeats, CellsAreDrawnFromTheFirstSongOfEachDistinctTitle)
{
    QStringList titles = numbered(QStringLiteral("T"), 24);
    titles.insert(3, QStringLiteral("T1")); // a second T1 at 3
    titles.append(QStringLiteral("T0"));
    // 26 songs, 24 distinct titles: fewer than 25, so every song is drawn from.
    EXPECT_EQ(card_draw_positions(titles).size(), 26u);
    titles.append(QStringLiteral("Last"));
    // 27 songs, 25 distinct titles: the later T1 (row 3) and T0 (row 25) are passed over.
    const std::vector<size_t> positions = card_draw_positions(titles);
    ASSERT_EQ(positions.size(), 25u);
    EXPECT_EQ(std::count(positions.begin(), positions.end(), 3u), 0);
    EXPECT_EQ(std::count(positions.begin(), positions.end(), 25u), 0);
    EXPECT_EQ(positions.back(), 26u);
}

TEST(CardRepeats, NoCardHoldsATitleTwiceWhereTheGameHas25Titles)
{
    // 40 songs of 25 titles (15 repeated): every card holds each of the 25 once.
    QStringList titles = numbered(QStringLiteral("T"), 25);
    titles.append(numbered(QStringLiteral("T"), 15));
    for (const CardRecord& card : draw_cards(titles, 50, 7)) {
        ASSERT_EQ(card.size(), 25);
        EXPECT_EQ(QSet<QString>(card.begin(), card.end()).size(), 25);
    }
}

TEST(CardRepeats, NoTwoCardsShareTheirTitlesWhereSetsAreToSpare)
{
    // 27 titles make 351 sets of 25: 175 cards (as far as half of them) are all different
    // sets, drawn again and again where the sets fill up; past half, only the grids differ.
    struct Case
    {
        int titles;
        int cards;
        bool sets_apart;
    };
    const Case cases[]
        = { { 27, 175, true }, { 26, 200, false }, { 25, 200, false }, { 60, 400, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.titles);
        const std::vector<CardRecord> cards
            = draw_cards(numbered(QStringLiteral("S"), c.titles), c.cards, 11);
        QSet<QString> grids, sets;
        for (const CardRecord& card : cards) {
            EXPECT_EQ(QSet<QString>(card.begin(), card.end()).size(), 25);
            grids.insert(card.join(u'\n'));
            sets.insert(set_of(card));
        }
        EXPECT_EQ(grids.size(), c.cards) << "two cards share a grid";
        if (c.sets_apart) {
            EXPECT_EQ(sets.size(), c.cards) << "two cards share their titles";
        }
    }
}

TEST(CardRepeats, TheStoredCardsOfTheGameCountAndKeptOnesWithoutTitlesDoNot)
{
    const QStringList titles = numbered(QStringLiteral("S"), 25);
    GameCards stored;
    stored.insert_or_assign(QStringLiteral("1"), StoredCard(titles));
    StoredCard kept;
    kept.has_titles = false;
    stored.insert_or_assign(QStringLiteral("2"), kept);
    const CardRepeats repeats(stored);
    EXPECT_EQ(repeats.cards(), 1u);
    EXPECT_TRUE(repeats.repeats_grid(titles));
    QStringList turned = titles;
    std::reverse(turned.begin(), turned.end());
    EXPECT_FALSE(repeats.repeats_grid(turned));
    EXPECT_TRUE(repeats.repeats_titles(turned));
    QStringList other = turned;
    other[0] = QStringLiteral("Else");
    EXPECT_FALSE(repeats.repeats_titles(other));
    EXPECT_FALSE(repeats.repeats_titles(titles.mid(0, 24)));
}
