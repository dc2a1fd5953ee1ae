// The guest screen operations.
#include "app/tavix_bingo_app.h"

void TavixBingoApp::open_second_screen() { }
void TavixBingoApp::close_second_screen() { }
void TavixBingoApp::update_tv_frame() { }
void TavixBingoApp::draw_tv_static_elements() { }
