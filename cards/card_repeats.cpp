#include "cards/card_repeats.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>

namespace tunelot {

namespace {

// A draw that repeats a card is made again; a guard against a loop, never reached in
// practice (a second try is needed about once in a thousand cards at the fullest).
constexpr int MAX_DRAWS = 200;

CardRecord sorted(CardRecord card)
{
    std::sort(card.begin(), card.end());
    return card;
}

// n choose 25, as a real number (large games give astronomical counts).
double sets_of_25(size_t n)
{
    if (n < static_cast<size_t>(CARD_CELLS))
        return 0;
    double sets = 1;
    for (int i = 0; i < CARD_CELLS; ++i)
        sets = sets * double(n - static_cast<size_t>(i)) / double(i + 1);
    return sets;
}

} // namespace

// Each title is hashed once; the grid's key follows the cells in order, the set's key is the
// same for every order of the titles (a sum of the titles' mixed hashes).
CardRepeats::Keys CardRepeats::keys_of(const CardRecord& card)
{
    Keys keys;
    for (const QString& title : card) {
        quint64 h = qHash(title, 0x2545f4914f6cdd1dULL);
        keys.grid = (keys.grid ^ h) * 0x100000001b3ULL + 0x9e3779b97f4a7c15ULL;
        h ^= h >> 31;
        h *= 0xbf58476d1ce4e5b9ULL;
        h ^= h >> 29;
        keys.set += h;
    }
    return keys;
}

std::vector<size_t> card_draw_positions(const QStringList& titles)
{
    std::vector<size_t> first_of_title;
    QSet<QString> seen;
    seen.reserve(titles.size());
    for (qsizetype i = 0; i < titles.size(); ++i)
        if (!seen.contains(titles[i])) {
            seen.insert(titles[i]);
            first_of_title.push_back(static_cast<size_t>(i));
        }
    if (first_of_title.size() >= static_cast<size_t>(CARD_CELLS))
        return first_of_title;
    std::vector<size_t> every(static_cast<size_t>(titles.size()));
    for (size_t i = 0; i < every.size(); ++i)
        every[i] = i;
    return every;
}

CardRepeats::CardRepeats(const GameCards& cards)
{
    grids_.reserve(static_cast<qsizetype>(cards.size()));
    sets_.reserve(static_cast<qsizetype>(cards.size()));
    for (const auto& [key, card] : cards)
        if (card.has_titles)
            add(card.titles);
}

void CardRepeats::add(const CardRecord& card)
{
    const Keys keys = keys_of(card);
    grids_.insert(keys.grid, card);
    sets_.insert(keys.set, card);
    ++known_;
}

bool CardRepeats::repeats(const CardRecord& card, const Keys& keys, bool titles_too) const
{
    for (auto it = grids_.constFind(keys.grid); it != grids_.cend() && it.key() == keys.grid; ++it)
        if (it.value() == card)
            return true;
    if (!titles_too)
        return false;
    const auto found = sets_.constFind(keys.set);
    if (found == sets_.cend())
        return false;
    const CardRecord mine = sorted(card);
    for (auto it = found; it != sets_.cend() && it.key() == keys.set; ++it)
        if (it.value().size() == card.size() && sorted(it.value()) == mine)
            return true;
    return false;
}

bool CardRepeats::repeats_grid(const CardRecord& card) const
{
    return repeats(card, keys_of(card), false);
}

bool CardRepeats::repeats_titles(const CardRecord& card) const
{
    CardRecord sorted_card = sorted(card);
    // A grid of the same titles in other cells: the sets' look-up alone, without the grids'.
    const Keys keys = keys_of(card);
    const auto found = sets_.constFind(keys.set);
    for (auto it = found; it != sets_.cend() && it.key() == keys.set; ++it)
        if (it.value().size() == card.size() && sorted(it.value()) == sorted_card)
            return true;
    return false;
}

FreshCardDraw::FreshCardDraw(const QStringList& titles)
    : titles_(titles)
    , positions_(card_draw_positions(titles))
    , draw_(positions_.size())
{
    QSet<QString> distinct(titles.begin(), titles.end());
    sets_possible_ = sets_of_25(static_cast<size_t>(distinct.size()));
}

CardRecord FreshCardDraw::next(const CardRepeats& repeats, QRandomGenerator& random)
{
    const bool sets_to_spare = sets_possible_ >= 2.0 * double(repeats.cards() + 1);
    CardRecord card;
    for (int attempt = 0; attempt < MAX_DRAWS; ++attempt) {
        card.clear();
        card.reserve(CARD_CELLS);
        for (size_t i : draw_.next(random))
            card.append(titles_[static_cast<qsizetype>(positions_[i])]);
        if (!repeats.repeats(card, CardRepeats::keys_of(card), sets_to_spare))
            break;
    }
    return card;
}

} // namespace tunelot
