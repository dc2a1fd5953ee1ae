// Game modes and the winner verification dialog.
#include "app/tavix_bingo_app.h"

void TavixBingoApp::set_game_mode(const GameMode& mode) { current_game_mode = mode; }
bool TavixBingoApp::check_pattern_win(const QStringList&) const { return false; }
void TavixBingoApp::show_bingo_popup() { }
void TavixBingoApp::process_popup_verify() { }
void TavixBingoApp::clear_tv_verification() { }
void TavixBingoApp::close_pop_and_continue(std::optional<GameMode>) { }
