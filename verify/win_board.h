// The host's win board: how many of a game's issued cards satisfy the active pattern (any
// pattern, built in or drawn) now and how many are one title away, kept up to date song by song
// without judging every card again.
#pragma once

#include "cards/card_record.h"
#include "verify/game_mode.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tunelot {

// The cards of one game as the board reads them: each card's number and the cells that can
// never be marked, and an index from each title to the cells that hold it. Built once for a set
// of cards (off the UI thread for a large game), then shared read-only by the board.
class BoardIndex
{
public:
    // Indexes every card of `cards` that verification can judge: a number typed digits can
    // reach (no leading zeros, fits a whole number) and a value with titles. Titles past the
    // 25th are not cells, and the cells a shorter record lacks are never marked.
    explicit BoardIndex(const GameCards& cards);

    struct Card
    {
        QString key; // the card-number text
        std::uint32_t free_cells = 0; // cells titled exactly "FREE SPACE": always marked
        std::uint32_t dead_cells = 0; // cells the record lacks: never marked
        // For the rare hand-edited card that holds a title twice: each cell's title number
        // (same number, same title), so one song counts once towards the titles still needed.
        std::shared_ptr<const std::vector<int>> title_numbers;
    };
    // Where a title stands: a card, and the cells of it that hold the title.
    struct Cells
    {
        int card = 0;
        std::uint32_t cells = 0;
    };

    const std::vector<Card>& cards() const { return cards_; }
    // The cells holding title, card by card; nothing for a title no card holds.
    const std::vector<Cells>* cells_of(const QString& title) const;
    // The cells of the title numbered t (an index into the titles seen, in first-seen order).
    const std::vector<Cells>& cells_of(int t) const { return cells_[static_cast<size_t>(t)]; }
    // The number of a title (see above); -1 for a title no card holds.
    int number_of(const QString& title) const;
    // How many distinct titles the cards hold: the numbers run from 0 to this less one.
    int titles() const { return static_cast<int>(cells_.size()); }
    // How many cards were stored for the game, judged or not (the board rebuilds when it grows).
    size_t stored() const { return stored_; }

private:
    // Adds the card and gives each of its cells' title numbers (-1: free, or not in the record).
    std::array<int, CARD_CELLS> add_card(const QString& key, const CardRecord& titles);
    void index_cells(int c, const std::array<int, CARD_CELLS>& number);

    // A title's number, found first by where its text is stored: the titles of a store read
    // from its file, or printed from one game, share one text each, and a pointer is hashed far
    // faster than the text.
    int title_number(const QString& title);

    std::vector<Card> cards_;
    QHash<QString, int> numbers_;
    using StoredText = std::pair<const QChar*, qsizetype>;
    QHash<StoredText, int> numbers_by_text_;
    std::vector<std::vector<Cells>> cells_;
    size_t stored_ = 0;
};

// The figures of the label: cards at bingo (their numbers ascending when at most five) and
// cards one title away.
struct BoardCounts
{
    long long at_bingo = 0;
    long long one_away = 0;
    QStringList listed; // "#12"-style numbers, when 1 ≤ at_bingo ≤ 5
};

// The board for one game: per card the 25-bit mask of marked cells and how many titles it
// still needs for the pattern. A played title updates only the cards that hold it.
class WinBoard
{
public:
    // A board of no cards: its label is empty.
    WinBoard() = default;
    // The cards of index, judged against `played` under the pattern (or `mode`'s).
    WinBoard(std::shared_ptr<const BoardIndex> index, const QSet<QString>& played, Pattern pattern);
    WinBoard(std::shared_ptr<const BoardIndex> index, const QSet<QString>& played, GameMode mode);

    // Brings the board to `played`: the new titles mark their cells; a set that lost a title
    // (a Stop, another game) starts the marks again from the free cells.
    void follow_played(const QSet<QString>& played);
    // Judges every card again under another pattern, from the marks it has.
    void set_pattern(const Pattern& pattern);
    void set_mode(GameMode mode);

    BoardCounts counts() const;
    // Every card at bingo now, ascending by number, other than `except`.
    QStringList at_bingo_keys(const QString& except = QString()) const;
    bool has_cards() const { return index_ && !index_->cards().empty(); }
    const BoardIndex* index() const { return index_.get(); }
    const std::shared_ptr<const BoardIndex>& shared_index() const { return index_; }
    const Pattern& pattern() const { return pattern_; }

private:
    void remark(const QSet<QString>& played);
    void clear_marks();
    void mark(const QString& title, bool judge);
    void judge_all();
    // Titles still needed by card c under the active pattern (capped; never reachable: NEVER).
    int titles_needed(size_t c) const;
    void settle(size_t c, int needed);

    std::shared_ptr<const BoardIndex> index_;
    Pattern pattern_ = single_bingo();
    std::vector<std::uint32_t> marked_;
    std::vector<std::uint8_t> needed_;
    QSet<QString> applied_;
    long long at_bingo_ = 0;
    long long one_away_ = 0;
    // Cards whose need reached 0, in the order they did (marks only grow between clears).
    std::vector<int> bingo_cards_;
};

// titles_needed (verify/pattern.h) under the pattern of `mode`.
int titles_needed(std::uint32_t marked, std::uint32_t dead, GameMode mode,
    const std::vector<int>* title_numbers = nullptr);

// The stats bar's label: "AT BINGO: {a}   ONE AWAY: {b}", the numbers after a when there are
// one to five; empty without a board of cards.
QString board_label_text(const std::optional<BoardCounts>& counts);

// The verification dialog's line naming the other cards at bingo: "Also at bingo: #40, #57";
// empty when there are none. A long list names the first few and how many more.
QString also_at_bingo_text(const QStringList& keys);

// Card-number texts in ascending numeric order.
void sort_card_keys(QStringList& keys);

} // namespace tunelot
