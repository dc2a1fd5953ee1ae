// The round in progress: the selected game's songs, the play queue, the current song and its
// play state, the history and the titles played, the reveal, the pattern and the winner check on
// the guest screen. This is the one owner of that state. Every change goes through one of its
// operations, which keeps the state consistent, and is told by a signal; the playback, the guest
// screen, the win board, the journal, the played-songs report and the phones follow the round
// through those signals and never write into it.
//
// How to follow the round: connect to the signals you need. A slot runs on the UI thread inside
// the operation that made the change, after the change: it reads the round through the getters
// (they hold the new state), must not change the round itself, nor ask the host anything, and
// should be quick (the TV's frames wait for it); longer work goes to a job of its own
// (common/worker_threads.h).
#pragma once

#include "library/song_entry.h"
#include "round/history_entry.h"
#include "verify/game_mode.h"
#include "verify/round_stages.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace tunelot {

// Why a round ended.
enum class RoundEnd
{
    Stopped, // "STOP" answered yes: the session starts again with a fresh order
    Done, // the queue ran out ("Done!"; the Stop question follows)
    GameDeleted, // the selected game was deleted from the library
    Reset, // the master reset wiped the library and the cards
};

// The card shown on the guest screen for a claim being checked.
struct WinnerCheck
{
    bool active = false;
    std::optional<long long> card_number;
    QStringList titles;
};

// A round as an earlier run left it (the show journal), to be put back whole.
struct RestoredRound
{
    QString game;
    SongListPtr songs;
    std::deque<int> play_queue;
    History played_history;
    QSet<QString> played_song_titles;
    std::optional<QString> current_song;
    QString current_song_file;
    bool song_revealed = false;
    bool is_playing = false;
    bool is_paused = false;
    // The round's patterns in order and the stage it stood at.
    RoundStages stages;
};

class Round final : public QObject
{
    Q_OBJECT

public:
    explicit Round(QObject* parent = nullptr);

    // ---- The state ----
    // The selected game's name (empty when none), and its songs: the list the library holds
    // for it, shared, so a rename or a deletion in the library is seen here. When the game is
    // deleted the list stays with the round.
    const QString& game() const { return game_; }
    const SongListPtr& songs() const { return songs_; }
    long long song_total() const { return songs_ ? static_cast<long long>(songs_->size()) : 0; }
    // Positions in songs() still to play, the next first.
    const std::deque<int>& play_queue() const { return queue_; }
    // "Song: {k} / {n}": k songs taken off the queue of n.
    long long song_counter() const { return song_total() - static_cast<long long>(queue_.size()); }
    // The history entries, newest first.
    const History& played_history() const { return history_; }
    // Titles of the songs chosen since the last game selection or Stop.
    const QSet<QString>& played_song_titles() const { return titles_; }
    // The song chosen last and its file; none when idle.
    const std::optional<QString>& current_song() const { return current_song_; }
    const QString& current_song_file() const { return current_song_file_; }
    // A number from 1000 to 9999 drawn for every song chosen.
    int current_song_id() const { return song_id_; }
    // The current song still belongs to the round (chosen and not left since).
    bool song_in_round() const { return song_in_round_; }
    // Its sound began and its play time has not run out (a pause does not change it).
    bool is_playing() const { return playing_; }
    bool is_paused() const { return paused_; }
    bool song_revealed() const { return revealed_; }
    // The stages of the round (one, of SINGLE BINGO, at every start) and the pattern of the
    // stage played now: what a claim is judged by.
    const RoundStages& stages() const { return stages_; }
    const Pattern& pattern() const { return stages_.pattern(); }
    // The pattern when it is one of the three described ones; nothing for any other.
    std::optional<GameMode> game_mode() const { return game_mode_of(stages_.pattern()); }
    const WinnerCheck& winner_check() const { return check_; }

    // ---- The changes ----
    // Another game: its songs in a fresh order; the history and the titles played start empty.
    // A song still sounding is left (song_left) and plays on outside the round.
    void select_game(const QString& name, SongListPtr songs);
    // Takes the next valid position off the queue and makes its song the current one: a new
    // song id, not revealed, its title among the titles played. Nothing when the queue holds
    // no valid position (it is then empty).
    std::optional<SongEntry> take_next_song();
    // The round leaves the current song (the next song, Stop, another game): told once per song.
    void leave_song();
    // The current song's sound has begun (its countdown and reveal are armed).
    void song_started();
    // The current song's sound could not begin (its file would not play): nobody heard it, so
    // it leaves the round uncounted. Its title is no longer among the titles played (unless an
    // earlier song of that title was heard), it never enters the history, and the round has no
    // current song again. Told by song_failed.
    void fail_song();
    // The host paused or resumed; also a pause before the sound began.
    void set_paused(bool paused);
    // The current song's play time is up.
    void end_play_time();
    // The current title enters the history unless it is there already (by its title). A song
    // the round has left for another game belongs to that game's round, not this one: it is
    // not entered.
    void enter_history();
    // The current title is shown on the guest screen, and enters the history; nothing for a
    // song the round has left.
    void reveal();
    // The song at `row` of the game's list is deleted from the list; the queue follows.
    void remove_song(int row);
    // The songs at these rows are deleted from the list at once; the queue follows.
    void remove_songs(std::vector<int> rows);
    // The song at the front of the queue goes to its end: it is played last, after every other
    // song still queued. Nothing when fewer than two songs are queued.
    void play_next_last();
    // "STOP" answered yes: nothing plays, nothing is played, the queue in a fresh order.
    void stop();
    // The round is over for another reason, told to the followers. The state stays as it is,
    // but after GameDeleted and Reset the round belongs to no game (its songs stay with it).
    void end(RoundEnd why);
    // The stage played now is played for another pattern (its prize kept): the pattern buttons,
    // the patterns offered beside them and the continue buttons that switch the pattern.
    void set_pattern(const Pattern& pattern);
    void set_game_mode(GameMode mode) { set_pattern(pattern_of(mode)); }
    // The round's patterns become these stages, from the first (or from the stage of the same
    // place, when `keep_place` and there is one).
    void set_stages(const RoundStages& stages, bool keep_place = false);
    // After a win, the next stage is played; false (and nothing changes) at the last one.
    bool advance_stage();
    // The winner check on the guest screen: a card shown, or cleared.
    void show_winner_check(long long card_number, const QStringList& titles);
    void clear_winner_check();
    // Puts back a round an earlier run left; told as a game selected.
    void restore(const RestoredRound& round);

    // The order a game's songs are queued in: every position once, uniformly shuffled, unless
    // a test asks for its own.
    using PlayOrder = std::function<std::deque<int>(int songs)>;
    void set_play_order(PlayOrder order) { order_ = std::move(order); }

    // ---- The hold ----
    // While the host reads a question that the round must wait for, nothing of the round
    // advances by itself: the end of a play time, the automatic advance and a song start wait.
    // Holds nest; the last release tells `released`, then runs the steps that waited, each from
    // the event loop in the order they came (a step finding the round held again waits again).
    void hold();
    void release();
    bool held() const { return holds_ > 0; }
    // Runs step now, or once the round is released. A step checks for itself that it still
    // applies when it runs.
    void when_free(std::function<void()> step);

Q_SIGNALS:
    void game_selected();
    void song_chosen();
    void song_left();
    void song_started_playing();
    void song_failed();
    void paused();
    void resumed();
    void play_time_ended();
    void history_entered(const tunelot::HistoryEntry& entry);
    void song_revealed_on_screen();
    void queue_changed();
    // The pattern or the stages changed (a stage advanced, another list of stages).
    void game_mode_changed();
    void winner_check_changed();
    void round_ended(tunelot::RoundEnd why);
    void hold_began();
    void released();

private:
    void draw_song_id();

    QString game_;
    SongListPtr songs_;
    std::deque<int> queue_;
    History history_;
    QSet<QString> titles_;
    std::optional<QString> current_song_;
    QString current_song_file_;
    int song_id_ = 0;
    bool song_in_round_ = false;
    bool playing_ = false;
    bool paused_ = false;
    bool revealed_ = false;
    RoundStages stages_;
    WinnerCheck check_;
    PlayOrder order_;
    int holds_ = 0;
    std::vector<std::function<void()>> held_steps_;
};

// Holds the round for as long as it lives.
class HeldRound
{
public:
    explicit HeldRound(Round& round)
        : round_(round)
    {
        round_.hold();
    }
    ~HeldRound() { round_.release(); }
    HeldRound(const HeldRound&) = delete;
    HeldRound& operator=(const HeldRound&) = delete;

private:
    Round& round_;
};

} // namespace tunelot
