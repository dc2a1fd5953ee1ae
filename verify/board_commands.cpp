// The host's win board in the stats bar: it follows the round's changes, indexes the selected
// game's cards (off the UI thread for a game of many cards) and answers the verification
// dialog's question of which other cards are at bingo.
#include "app/tavix_bingo_app.h"
#include "common/worker_threads.h"
#include "verify/win_board.h"

#include <QComboBox>
#include <QFutureWatcher>
#include <QLabel>

using namespace tunelot;

namespace {

// Up to this many cards are indexed where the change happens (a few milliseconds); a larger
// game is indexed on a thread of its own, so that choosing it never holds the TV's frames.
constexpr size_t INDEX_HERE_UP_TO = 5000;

using IndexPtr = std::shared_ptr<const BoardIndex>;

} // namespace

struct TavixBingoApp::HostBoard
{
    WinBoard board;
    // The game the board holds, and whether it holds one at all.
    QString game;
    bool shown = false;
    // The game whose cards are being indexed, and the job's watcher; a newer indexing or a
    // change of game leaves an older one's result unused.
    QString indexing_game;
    std::uint64_t indexing = 0;
    std::unique_ptr<QFutureWatcher<IndexPtr>> watcher;
};

void TavixBingoApp::follow_round_for_host()
{
    board_ = std::make_shared<HostBoard>();
    add_round_listener([this](RoundEvent event) { follow_board(event); });
    add_round_listener([this](RoundEvent event) { follow_report(event); });
    refresh_board(true);
}

// Every change of the round brings the board to the titles played and the pattern: a song start
// adds a title, a Stop or another game empties them. A title enters as its song is chosen, even
// one whose sound never begins, and the change that follows (a pause, the next song) shows it,
// as a claim would judge it. Nothing changed costs a look at the titles played.
void TavixBingoApp::follow_board(RoundEvent event)
{
    if (event == RoundEvent::Closing) {
        board_->watcher.reset();
        return;
    }
    refresh_board(event == RoundEvent::GameSelected || event == RoundEvent::CardsPrinted);
}

void TavixBingoApp::refresh_board(bool reindex)
{
    HostBoard& host = *board_;
    // A game no longer in the library (deleted) counts as none selected.
    const QString game = game_selector ? game_selector->currentText() : QString();
    const GameCards* cards = games_library.contains(game) ? card_database.find(game) : nullptr;
    if (!cards || cards->empty()) {
        host.board = WinBoard();
        host.game.clear();
        host.shown = false;
        host.watcher.reset();
        ++host.indexing;
        show_board();
        return;
    }
    const BoardIndex* index = host.board.index();
    const bool current
        = host.shown && host.game == game && index && index->stored() == cards->size();
    if (reindex || !current) {
        if (!host.watcher || host.indexing_game != game || reindex)
            index_board_cards(game, *cards);
        return;
    }
    host.board.set_mode(current_game_mode);
    host.board.follow_played(played_song_titles);
    show_board();
}

void TavixBingoApp::index_board_cards(const QString& game, const GameCards& cards)
{
    HostBoard& host = *board_;
    const std::uint64_t number = ++host.indexing;
    host.watcher.reset();
    // The job reads its own copy of the game's cards (shared, not copied, until one changes).
    std::optional<QFuture<IndexPtr>> job;
    if (cards.size() > INDEX_HERE_UP_TO)
        job = workers_->start<IndexPtr>([cards = GameCards(cards)](QPromise<IndexPtr>& promise) {
            promise.addResult(std::make_shared<const BoardIndex>(cards));
        });
    // A small game, or no thread to be had: indexed here.
    if (!job) {
        host.board = WinBoard(
            std::make_shared<const BoardIndex>(cards), played_song_titles, current_game_mode);
        host.game = game;
        host.shown = true;
        show_board();
        return;
    }
    host.indexing_game = game;
    host.watcher = std::make_unique<QFutureWatcher<IndexPtr>>();
    QObject::connect(host.watcher.get(), &QFutureWatcherBase::finished, host.watcher.get(),
        [this, number, game] {
            HostBoard& now = *board_;
            if (now.indexing != number || !now.watcher)
                return;
            const QFuture<IndexPtr> done = now.watcher->future();
            now.watcher.release()->deleteLater();
            if (done.resultCount() == 0)
                return;
            now.board = WinBoard(done.result(), played_song_titles, current_game_mode);
            now.game = game;
            now.shown = true;
            // Songs, a pattern or another game may have come meanwhile.
            refresh_board(false);
        });
    host.watcher->setFuture(*job);
    show_board();
}

void TavixBingoApp::show_board()
{
    if (!lbl_win_board)
        return;
    const HostBoard& host = *board_;
    const bool judged = host.shown && host.board.has_cards() && !host.watcher;
    const QString text
        = board_label_text(judged ? std::optional(host.board.counts()) : std::nullopt);
    if (lbl_win_board->text() != text)
        lbl_win_board->setText(text);
}

bool TavixBingoApp::board_building() const
{
    return board_ && board_->watcher != nullptr;
}

QStringList TavixBingoApp::cards_also_at_bingo(const QString& key)
{
    refresh_board(false);
    HostBoard& host = *board_;
    if (host.watcher) {
        // A claim checked while a large game is still being indexed: the answer is worth the
        // few milliseconds the job has left.
        host.watcher->waitForFinished();
        const QFuture<IndexPtr> done = host.watcher->future();
        host.watcher.reset();
        ++host.indexing;
        if (done.resultCount() > 0) {
            host.board = WinBoard(done.result(), played_song_titles, current_game_mode);
            host.game = host.indexing_game;
            host.shown = true;
        }
        refresh_board(false);
    }
    const QString game = game_selector ? game_selector->currentText() : QString();
    if (!host.shown || host.watcher || host.game != game)
        return {};
    return host.board.at_bingo_keys(key);
}
