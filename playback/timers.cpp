// The countdown and reveal operations of the application object.
#include "app/tavix_bingo_app.h"

void TavixBingoApp::start_timer_thread() { }
void TavixBingoApp::timer_worker(double, int) { }
void TavixBingoApp::update_second_screen_reveal(std::optional<double>) { }
void TavixBingoApp::reveal() { }
