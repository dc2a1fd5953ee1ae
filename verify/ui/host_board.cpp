#include "verify/ui/host_board.h"

#include "cards/card_store.h"
#include "common/worker_threads.h"
#include "round/round.h"

#include <QLabel>
#include <utility>

namespace tunelot {

namespace {

// Up to this many cards are indexed where the change happens (a few milliseconds); a larger
// game is indexed on a thread of its own, so that choosing it never holds the TV's frames.
constexpr size_t INDEX_HERE_UP_TO = 5000;

} // namespace

// Every change of the round brings the board to the titles played and the pattern: a song
// chosen adds a title, a song whose sound never began takes it out again, a Stop or another
// game empties them. A title counts as a claim would judge it. Nothing changed costs a look at
// the titles played.
HostBoard::HostBoard(Round& round, const CardStore& cards, WorkerThreads& workers, QObject* parent)
    : QObject(parent)
    , round_(round)
    , cards_(cards)
    , workers_(workers)
{
    const auto follow = [this] { refresh(false); };
    connect(&round_, &Round::game_selected, this, [this] { refresh(true); });
    for (const auto signal :
        { &Round::song_chosen, &Round::song_left, &Round::song_started_playing, &Round::paused,
            &Round::resumed, &Round::play_time_ended, &Round::song_revealed_on_screen,
            &Round::queue_changed, &Round::game_mode_changed, &Round::song_failed })
        connect(&round_, signal, this, follow);
    connect(&round_, &Round::round_ended, this, follow);
    refresh(true);
}

HostBoard::~HostBoard() = default;

void HostBoard::set_label(QLabel* label)
{
    label_ = label;
    show();
}

void HostBoard::refresh(bool reindex)
{
    const QString game = round_.game();
    const GameCards* cards = game.isEmpty() ? nullptr : cards_.cards().find(game);
    if (!cards || cards->empty()) {
        board_ = WinBoard();
        game_.clear();
        shown_ = false;
        indexing_job_.reset();
        ++indexing_;
        show();
        Q_EMIT index_changed();
        return;
    }
    const BoardIndex* index = board_.index();
    const bool current = shown_ && game_ == game && index && index->stored() == cards->size();
    if (reindex || !current) {
        if (indexing_job_.pending() && indexing_game_ == game) {
            index_again_ = index_again_ || reindex;
            return;
        }
        index_cards(game, *cards);
        return;
    }
    board_.set_pattern(round_.pattern());
    board_.follow_played(round_.played_song_titles());
    show();
}

void HostBoard::index_cards(const QString& game, const GameCards& cards)
{
    const std::uint64_t number = ++indexing_;
    indexing_job_.reset();
    index_again_ = false;
    // The job reads its own copy of the game's cards (shared, not copied, until one changes),
    // and judges every card against the titles played so far: for a large game that pass is
    // as long as the index's own, and the songs played meanwhile are only a few to add here.
    std::optional<QFuture<BoardPtr>> job;
    if (cards.size() > INDEX_HERE_UP_TO)
        job = workers_.start<BoardPtr>(
            [cards = GameCards(cards), played = round_.played_song_titles(),
                pattern = round_.pattern()](QPromise<BoardPtr>& promise) {
                promise.addResult(std::make_shared<WinBoard>(
                    std::make_shared<const BoardIndex>(cards), played, pattern));
            });
    // A small game, or no thread to be had: indexed here.
    if (!job) {
        take_board(game,
            std::make_shared<WinBoard>(std::make_shared<const BoardIndex>(cards),
                round_.played_song_titles(), round_.pattern()));
        show();
        return;
    }
    indexing_game_ = game;
    indexing_job_.follow(*job, this, [this, number, game](const QFuture<BoardPtr>& done) {
        if (indexing_ != number || done.resultCount() == 0)
            return;
        take_board(game, done.result());
        // Cards issued meanwhile, or songs, a pattern or another game.
        refresh(std::exchange(index_again_, false));
    });
    show();
}

void HostBoard::take_board(const QString& game, BoardPtr board)
{
    board_ = std::move(*board);
    board_.set_pattern(round_.pattern());
    board_.follow_played(round_.played_song_titles());
    game_ = game;
    shown_ = true;
    Q_EMIT index_changed();
}

std::shared_ptr<const BoardIndex> HostBoard::judged_index() const
{
    if (!shown_ || indexing_job_.pending() || !board_.has_cards() || game_ != round_.game())
        return nullptr;
    return board_.shared_index();
}

void HostBoard::show()
{
    if (!label_)
        return;
    const bool judged = shown_ && board_.has_cards() && !indexing_job_.pending();
    const QString text = board_label_text(judged ? std::optional(board_.counts()) : std::nullopt);
    if (label_->text() != text)
        label_->setText(text);
}

QStringList HostBoard::also_at_bingo(const QString& key)
{
    refresh(false);
    // A claim checked while a large game is still being indexed: the answer is worth the few
    // milliseconds the job has left, and those of the one more job for the cards issued
    // while it ran.
    for (int jobs = 0; jobs < 2 && indexing_job_.pending(); ++jobs) {
        const QFuture<BoardPtr> done = indexing_job_.wait_here();
        ++indexing_;
        if (done.resultCount() > 0)
            take_board(indexing_game_, done.result());
        refresh(std::exchange(index_again_, false));
    }
    if (!shown_ || indexing_job_.pending() || game_ != round_.game())
        return {};
    return board_.at_bingo_keys(key);
}

} // namespace tunelot
