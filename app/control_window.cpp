// The control window: every control of the host's working surface.
#include "app/tavix_bingo_app.h"

#include <QPushButton>

QPushButton* TavixBingoApp::create_mac_button(
    QWidget* parent, const QString& text, std::function<void()> command, const QString& bg)
{
    auto* button = new QPushButton(text, parent);
    QObject::connect(button, &QPushButton::clicked, button, [command] { command(); });
    (void)bg;
    return button;
}

void TavixBingoApp::setup_ui() { }
