// Card store commands and the PDF card sheets.
#include "app/tavix_bingo_app.h"

void TavixBingoApp::load_cards_memory() { }
bool TavixBingoApp::save_cards_memory() { return true; }
void TavixBingoApp::generate_cards() { }
void TavixBingoApp::draw_card(void*, double, double, double, double, long long, const QString&) { }
