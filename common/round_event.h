// The changes of the round that other parts of the console follow: a journal that can resume
// the round at the next start, a board of the cards that win, a report of the songs played,
// the levelling of each song's loudness. Every such change goes through one operation of the
// application object, TavixBingoApp::round_changed, called by the commands at the moment the
// change has happened; a listener added with TavixBingoApp::add_round_listener is told of each
// one, in the order they happen.
//
// How to follow the round:
//   - A listener runs on the UI thread, inside the command that made the change, after the
//     change and before the command goes on: it reads the application's fields (they hold the
//     new state) and must not start a command itself, nor ask the host anything. It should be
//     quick: the TV's frames wait for it. Work that takes longer goes to a job of its own
//     (common/worker_threads.h).
//   - Files of its own go through the same writer as the stores (StoreWriter, in the data
//     folder) and are deleted by the master reset (RoundEvent::RoundEnded after a reset).
//   - Only what is listed here is told. A listener that needs more asks for a new event here,
//     called from the command where the change happens, rather than watching widgets.
#pragma once

#include <functional>

namespace tunelot {

enum class RoundEvent
{
    // The sound of current_song has begun (its clip is decoded and the mixer plays it): the
    // countdown and the reveal are armed, is_playing is set. A start that fails before its sound
    // begins tells nothing.
    SongStarted,
    // current_song is shown on the guest screen (song_revealed is set) and is in the history.
    SongRevealed,
    // The host paused (is_paused is set); also a pause before the sound began, which holds it.
    Paused,
    // The host resumed (is_paused is clear).
    Resumed,
    // current_song's play time is up: its fade-out begins (is_playing is clear). The automatic
    // advance, or the Stop question, follows. Also told for a song the round has left while it
    // sounded on (another game was chosen).
    PlayTimeEnded,
    // The round leaves current_song: the next song is about to be chosen, Stop was answered yes,
    // or another game was chosen (a song still sounding then belongs to no round). Told once per
    // song, while current_song still names it; nothing is told when there was none.
    SongLeft,
    // current_game_mode has changed.
    GameModeChanged,
    // A game was chosen: current_playlist, play_queue and the emptied history are the new round's.
    // Also told once when a round from an earlier run has been resumed (its queue, history and
    // titles played as they were), so that every listener reads the round anew.
    GameSelected,
    // A song was deleted from current_playlist and play_queue follows it.
    QueueChanged,
    // The round is over: Stop answered yes (the session is reset), "Done!" (the queue is empty;
    // the Stop question follows, so a yes tells it again), the selected game deleted, or the
    // master reset (the library and the cards are empty).
    RoundEnded,
    // A print batch's PDF is written; its cards are in card_database (and reach the cards file
    // with the save that follows).
    CardsPrinted,
    // The program is closing: the application object is about to go, with every field still in
    // place. Nothing may be started from here.
    Closing,
};

using RoundListener = std::function<void(RoundEvent event)>;

} // namespace tunelot
