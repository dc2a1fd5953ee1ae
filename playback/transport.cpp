// The transport commands: next song, play/pause, stop, talk-over and the history.
#include "app/tavix_bingo_app.h"

void TavixBingoApp::play_next_song() { }
void TavixBingoApp::toggle_play_pause(bool) { }
void TavixBingoApp::stop_audio_logic() { }
void TavixBingoApp::stop_audio() { }
void TavixBingoApp::handle_timer_expiry() { }
void TavixBingoApp::toggle_mute() { }
void TavixBingoApp::force_register_history() { }
