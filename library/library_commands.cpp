// Library commands: load and save, game selection, renaming and deleting.
#include "app/tavix_bingo_app.h"

void TavixBingoApp::load_library() { }
bool TavixBingoApp::save_library() { return true; }
void TavixBingoApp::on_game_selected(const void*) { }
void TavixBingoApp::rename_song_permanent(const void*) { }
void TavixBingoApp::delete_single_track() { }
void TavixBingoApp::delete_game() { }
