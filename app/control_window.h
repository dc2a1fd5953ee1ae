// The control window: every control of the host's working surface, laid out once in the main
// window from the sections the controllers make. It knows the controllers, not the application
// object that owns them.
#pragma once

#include <functional>

class QMainWindow;

namespace tunelot {

class CardsController;
class GuestController;
class LibraryController;
class PlayerSection;
class SongNotesController;
class VerifyController;
struct ResourceFiles;
namespace phones {
class PhonesController;
} // namespace phones

// What the window is laid out from, and the two commands of its own buttons.
struct ControlWindowParts
{
    QMainWindow* root;
    const ResourceFiles& resources;
    LibraryController& library;
    CardsController& cards;
    PlayerSection& player;
    VerifyController& verify;
    GuestController& guest;
    phones::PhonesController& phones;
    SongNotesController& notes;
    std::function<void()> show_manual; // "USER MANUAL"
    std::function<void()> master_reset; // "MASTER RESET"
};

void build_control_window(const ControlWindowParts& parts);

} // namespace tunelot
