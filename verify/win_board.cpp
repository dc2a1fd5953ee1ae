// The host's win board: how many of a game's issued cards satisfy the active pattern now and how
// many are one title away, kept up to date song by song without judging every card again.
#include "verify/win_board.h"

#include "cards/cards_file.h"
#include "common/brand.h"

#include <algorithm>
#include <array>

namespace tunelot {

namespace {

// Whether verification can reach the card under key: the digits a host types, read as a whole
// number, give exactly this text.
bool reachable_key(const QString& key)
{
    const std::optional<QString> typed = card_key_from_typed(key);
    bool fits = false;
    key.toLongLong(&fits);
    return typed && *typed == key && fits;
}

// The titles of a card numbered 0 to 24 in the order they first appear (free cells 0 too, never
// counted since they are always marked), for a card that holds a title twice.
std::shared_ptr<const std::vector<int>> local_numbers(const std::array<int, CARD_CELLS>& number)
{
    auto local = std::make_shared<std::vector<int>>(CARD_CELLS, 0);
    std::array<int, CARD_CELLS> seen {};
    int distinct = 0;
    for (int cell = 0; cell < CARD_CELLS; ++cell) {
        const int t = number[static_cast<size_t>(cell)];
        if (t < 0)
            continue;
        int l = 0;
        while (l < distinct && seen[static_cast<size_t>(l)] != t)
            ++l;
        if (l == distinct)
            seen[static_cast<size_t>(distinct++)] = t;
        (*local)[static_cast<size_t>(cell)] = l;
    }
    return local;
}

bool key_less(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

} // namespace

int titles_needed(
    std::uint32_t marked, std::uint32_t dead, GameMode mode, const std::vector<int>* title_numbers)
{
    return titles_needed(marked, dead, pattern_of(mode), title_numbers);
}

// Two passes: every cell's title number first, then each title's list made at its final size,
// so that no list grows by copying while tens of thousands of cards are indexed.
BoardIndex::BoardIndex(const GameCards& cards)
{
    stored_ = cards.size();
    cards_.reserve(cards.size());
    std::vector<std::array<int, CARD_CELLS>> numbers;
    numbers.reserve(cards.size());
    for (const auto& [key, card] : cards) {
        if (card.has_titles && reachable_key(key))
            numbers.push_back(add_card(key, card.titles));
    }
    std::vector<size_t> held(cells_.size(), 0);
    for (const auto& card : numbers)
        for (int t : card)
            if (t >= 0)
                ++held[static_cast<size_t>(t)];
    for (size_t t = 0; t < cells_.size(); ++t)
        cells_[t].reserve(held[t]);
    for (size_t c = 0; c < numbers.size(); ++c)
        index_cells(static_cast<int>(c), numbers[c]);
}

int BoardIndex::title_number(const QString& title)
{
    // The length too: two texts may start at one address and end apart.
    const StoredText text { title.constData(), title.size() };
    if (auto it = numbers_by_text_.constFind(text); it != numbers_by_text_.constEnd())
        return *it;
    int t;
    if (auto it = numbers_.constFind(title); it != numbers_.constEnd()) {
        t = *it;
    } else {
        t = static_cast<int>(cells_.size());
        numbers_.insert(title, t);
        cells_.emplace_back();
    }
    numbers_by_text_.insert(text, t);
    return t;
}

std::array<int, CARD_CELLS> BoardIndex::add_card(const QString& key, const CardRecord& titles)
{
    static const QString free_space = QString::fromLatin1(FREE_SPACE);
    Card card;
    card.key = key;
    const int present = static_cast<int>(std::min<qsizetype>(titles.size(), CARD_CELLS));
    card.dead_cells = ALL_CELLS & ~((1u << present) - 1);
    // Each cell's title number; -1 for a free cell or one the record lacks.
    std::array<int, CARD_CELLS> number;
    number.fill(-1);
    for (int cell = 0; cell < present; ++cell) {
        const QString& title = titles.at(cell);
        if (title.size() == free_space.size() && title == free_space)
            card.free_cells |= 1u << cell;
        else
            number[static_cast<size_t>(cell)] = title_number(title);
    }
    cards_.push_back(std::move(card));
    return number;
}

void BoardIndex::index_cells(int c, const std::array<int, CARD_CELLS>& number)
{
    bool repeats = false;
    for (int cell = 0; cell < CARD_CELLS; ++cell) {
        const int t = number[static_cast<size_t>(cell)];
        if (t < 0)
            continue;
        std::vector<Cells>& cells = cells_[static_cast<size_t>(t)];
        if (!cells.empty() && cells.back().card == c) {
            cells.back().cells |= 1u << cell; // the same title again on this card
            repeats = true;
        } else {
            cells.push_back({ c, 1u << cell });
        }
    }
    // A title held twice makes the card one of the rare ones whose titles are counted apart.
    if (repeats)
        cards_[static_cast<size_t>(c)].title_numbers = local_numbers(number);
}

const std::vector<BoardIndex::Cells>* BoardIndex::cells_of(const QString& title) const
{
    const int t = number_of(title);
    return t < 0 ? nullptr : &cells_[static_cast<size_t>(t)];
}

int BoardIndex::number_of(const QString& title) const
{
    auto it = numbers_.constFind(title);
    return it == numbers_.constEnd() ? -1 : *it;
}

WinBoard::WinBoard(
    std::shared_ptr<const BoardIndex> index, const QSet<QString>& played, GameMode mode)
    : WinBoard(std::move(index), played, pattern_of(mode))
{ }

WinBoard::WinBoard(
    std::shared_ptr<const BoardIndex> index, const QSet<QString>& played, Pattern pattern)
    : index_(std::move(index))
    , pattern_(std::move(pattern))
{
    remark(played);
}

void WinBoard::remark(const QSet<QString>& played)
{
    clear_marks();
    for (const QString& title : played)
        mark(title, false);
    judge_all();
}

void WinBoard::clear_marks()
{
    applied_.clear();
    marked_.clear();
    if (!index_)
        return;
    marked_.reserve(index_->cards().size());
    for (const BoardIndex::Card& card : index_->cards())
        marked_.push_back(card.free_cells);
    needed_.assign(marked_.size(), NEVER);
}

// Marks the cells of a newly played title and, with `judge`, moves the counts of the cards it
// touched; without, the judgement of every card follows.
void WinBoard::mark(const QString& title, bool judge)
{
    if (applied_.contains(title))
        return;
    applied_.insert(title);
    const std::vector<BoardIndex::Cells>* cells = index_ ? index_->cells_of(title) : nullptr;
    if (!cells)
        return;
    for (const BoardIndex::Cells& where : *cells) {
        const auto c = static_cast<size_t>(where.card);
        marked_[c] |= where.cells;
        if (judge)
            settle(c, titles_needed(c));
    }
}

void WinBoard::settle(size_t c, int needed)
{
    const int before = needed_[c];
    if (before == needed)
        return;
    at_bingo_ += (needed == 0) - (before == 0);
    one_away_ += (needed == 1) - (before == 1);
    if (needed == 0)
        bingo_cards_.push_back(static_cast<int>(c));
    needed_[c] = static_cast<std::uint8_t>(needed);
}

int WinBoard::titles_needed(size_t c) const
{
    const BoardIndex::Card& card = index_->cards()[c];
    return tunelot::titles_needed(marked_[c], card.dead_cells, pattern_, card.title_numbers.get());
}

void WinBoard::judge_all()
{
    at_bingo_ = 0;
    one_away_ = 0;
    bingo_cards_.clear();
    std::fill(needed_.begin(), needed_.end(), std::uint8_t(NEVER));
    for (size_t c = 0; c < marked_.size(); ++c)
        settle(c, titles_needed(c));
}

void WinBoard::follow_played(const QSet<QString>& played)
{
    if (played.size() < applied_.size()) {
        remark(played);
        return;
    }
    for (const QString& title : played)
        mark(title, true);
    // Grown past played: a title was taken away meanwhile as another came.
    if (applied_.size() > played.size())
        remark(played);
}

void WinBoard::set_mode(GameMode mode)
{
    set_pattern(pattern_of(mode));
}

void WinBoard::set_pattern(const Pattern& pattern)
{
    if (pattern == pattern_)
        return;
    pattern_ = pattern;
    judge_all();
}

BoardCounts WinBoard::counts() const
{
    BoardCounts counts;
    counts.at_bingo = at_bingo_;
    counts.one_away = one_away_;
    if (at_bingo_ >= 1 && at_bingo_ <= 5) {
        for (const QString& key : at_bingo_keys())
            counts.listed.append(QStringLiteral("#") + key);
    }
    return counts;
}

QStringList WinBoard::at_bingo_keys(const QString& except) const
{
    QStringList keys;
    for (int c : bingo_cards_) {
        const QString& key = index_->cards()[static_cast<size_t>(c)].key;
        if (needed_[static_cast<size_t>(c)] == 0 && key != except)
            keys.append(key);
    }
    sort_card_keys(keys);
    return keys;
}

void sort_card_keys(QStringList& keys)
{
    std::sort(keys.begin(), keys.end(), key_less);
}

QString board_label_text(const std::optional<BoardCounts>& counts)
{
    if (!counts)
        return QString();
    QString text = QStringLiteral("AT BINGO: ") + QString::number(counts->at_bingo);
    if (!counts->listed.isEmpty())
        text += QStringLiteral(" (") + counts->listed.join(QStringLiteral(", ")) + u')';
    return text + QStringLiteral("   ONE AWAY: ") + QString::number(counts->one_away);
}

QString also_at_bingo_text(const QStringList& keys)
{
    // A claim on a night of many winners still fits the dialog: the first numbers, then a count.
    constexpr qsizetype SHOWN = 12;
    if (keys.isEmpty())
        return QString();
    QStringList shown;
    for (qsizetype i = 0; i < std::min(SHOWN, keys.size()); ++i)
        shown.append(QStringLiteral("#") + keys.at(i));
    QString text = QStringLiteral("Also at bingo: ") + shown.join(QStringLiteral(", "));
    if (keys.size() > SHOWN)
        text += QStringLiteral(" and %1 more").arg(keys.size() - SHOWN);
    return text;
}

} // namespace tunelot
