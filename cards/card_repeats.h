// Keeping the cards of a game apart: a card's cells come from distinct titles, and a new card
// never repeats another card of its game.
#pragma once

#include "cards/card_batch.h"
#include "cards/card_record.h"

#include <QMultiHash>
#include <QStringList>
#include <vector>

class QRandomGenerator;

namespace tunelot {

// The positions of a game's songs a card's cells are drawn from: the first song of each
// distinct title, so that no card holds a title twice. A game with fewer than 25 distinct
// titles keeps the plain rule: every song, 25 distinct positions a card.
std::vector<size_t> card_draw_positions(const QStringList& titles);

// What the cards of one game hold, so that a new card can be told apart from every one of
// them: the 25 titles cell by cell, and as a set in whatever cells.
class CardRepeats
{
public:
    CardRepeats() = default;
    // The game's cards as stored (cards kept from the file without titles hold none).
    explicit CardRepeats(const GameCards& cards);

    void add(const CardRecord& card);
    // How many cards it knows, the stored ones and those added since.
    size_t cards() const { return known_; }
    // Another card holds the same titles in the same cells.
    bool repeats_grid(const CardRecord& card) const;
    // Another card holds the same titles, in whatever cells.
    bool repeats_titles(const CardRecord& card) const;

    // A card's keys in the two look-ups, its titles hashed once.
    struct Keys
    {
        quint64 grid = 0;
        quint64 set = 0;
    };
    static Keys keys_of(const CardRecord& card);
    // repeats_grid, and with `titles_too` repeats_titles, for keys already made.
    bool repeats(const CardRecord& card, const Keys& keys, bool titles_too) const;

private:
    QMultiHash<quint64, CardRecord> grids_;
    QMultiHash<quint64, CardRecord> sets_;
    size_t known_ = 0;
};

// Draws the titles of one new card after another for a game: cells from distinct titles, and
// no card the same as another of the game. No two cards ever share a grid. Where the game has
// titles enough that the cards so far take at most half of the sets of 25 it can make (a game
// of 30 distinct titles makes 142,506), no two cards share their set of titles either, in
// whatever cells; a game of 25 or 26 titles cannot, and there only the grids differ.
class FreshCardDraw
{
public:
    // `titles`: the game's song titles in list order; at least 25 of them.
    explicit FreshCardDraw(const QStringList& titles);
    // A new card's titles, row-major, told apart from every card `repeats` knows.
    CardRecord next(const CardRepeats& repeats, QRandomGenerator& random);

private:
    QStringList titles_;
    std::vector<size_t> positions_;
    CardTitleDraw draw_;
    double sets_possible_ = 0; // how many sets of 25 the distinct titles make
};

} // namespace tunelot
