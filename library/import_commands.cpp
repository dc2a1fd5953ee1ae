// "+ ADD FOLDER": the folder import and title derivation.
#include "app/tavix_bingo_app.h"

void TavixBingoApp::add_new_game() { }
std::optional<QString> TavixBingoApp::get_audio_title(const QString&) const { return std::nullopt; }
QString TavixBingoApp::clean_filename(const QString& f) const { return f; }
