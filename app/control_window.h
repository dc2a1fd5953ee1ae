// The control window: every control of the host's working surface, laid out once in the main
// window from the sections the controllers make. It knows the controllers, not the application
// object that owns them.
#pragma once

#include <QString>
#include <functional>

class QImage;
class QMainWindow;
class QWidget;

namespace tunelot {

class CardsController;
class GuestController;
class LibraryController;
class PlayerSection;
class SongNotesController;
class SoundOutput;
class VenueController;
class VerifyController;
struct ResourceFiles;
namespace phones {
class PhonesController;
} // namespace phones

// What the window is laid out from, and the two commands of its own buttons.
struct ControlWindowParts
{
    QMainWindow* root;
    // The header's pictures: the program's own, or the venue's (its QR picture then in the
    // check-in block).
    const ResourceFiles& resources;
    // The header's title: "TAVIX GAMES MUSIC BINGO", or the venue's name.
    QString header_caption;
    LibraryController& library;
    CardsController& cards;
    PlayerSection& player;
    VerifyController& verify;
    GuestController& guest;
    phones::PhonesController& phones;
    SongNotesController& notes;
    VenueController& venue;
    SoundOutput& sound;
    std::function<void()> show_manual; // "USER MANUAL"
    std::function<void()> master_reset; // "MASTER RESET"
};

void build_control_window(const ControlWindowParts& parts);

// The header as the venue now stands: its title, and the logo and check-in pictures as they are
// to be shown (a null picture leaves that part out, as a missing resource does).
void show_header(
    QMainWindow* root, const QString& caption, const QImage& logo, const QImage& check_in);

} // namespace tunelot
