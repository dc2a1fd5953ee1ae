// The host's win board in the stats bar: it follows every change of the round and of the cards
// issued, indexes the selected game's cards (off the UI thread for a game of many cards), shows
// "AT BINGO: {a}   ONE AWAY: {b}", and answers which other cards are at bingo for a claim.
#pragma once

#include "common/job_watch.h"
#include "verify/win_board.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

class QLabel;

namespace tunelot {

class CardStore;
class Round;
class WorkerThreads;

class HostBoard final : public QObject
{
    Q_OBJECT

public:
    HostBoard(
        Round& round, const CardStore& cards, WorkerThreads& workers, QObject* parent = nullptr);
    ~HostBoard() override;

    void set_label(QLabel* label);
    // Brings the board to the selected game's cards, the titles played and the pattern; the
    // cards are indexed again when they changed (or `reindex`).
    void refresh(bool reindex);
    QStringList also_at_bingo(const QString& key);
    bool building() const { return indexing_job_.pending(); }
    // The selected game's cards as the board has indexed them; none while there are none, or
    // while they are being indexed.
    std::shared_ptr<const BoardIndex> judged_index() const;

Q_SIGNALS:
    // The board took another index of cards (or none).
    void index_changed();

private:
    using BoardPtr = std::shared_ptr<WinBoard>;
    void index_cards(const QString& game, const GameCards& cards);
    // The board of `game`, judged against the titles played and the pattern as they were
    // when it was made; brought up to date here, song by song.
    void take_board(const QString& game, BoardPtr board);
    void show();

    Round& round_;
    const CardStore& cards_;
    WorkerThreads& workers_;
    QLabel* label_ = nullptr;
    WinBoard board_;
    // The game the board holds, and whether it holds one at all.
    QString game_;
    bool shown_ = false;
    // The game whose cards are being indexed, and the job; a change of game leaves an older
    // one's result unused. Cards issued while the job runs are indexed by one more job once it
    // is done (`index_again_`), so that a hall's burst of joins keeps one job going, not one
    // begun afresh for each card.
    QString indexing_game_;
    std::uint64_t indexing_ = 0;
    bool index_again_ = false;
    JobWatch<BoardPtr> indexing_job_;
};

} // namespace tunelot
