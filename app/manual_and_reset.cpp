// "USER MANUAL" and "MASTER RESET".
#include "app/tavix_bingo_app.h"

void TavixBingoApp::show_manual() { }
void TavixBingoApp::wipe_all_memory() { }
