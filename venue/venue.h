// The venue's own night: its name, its pictures, its colour, how its TV and its sound are set
// up, and the settings it starts from. Nothing chosen means the console as it always was: the
// described caption, the program's own pictures, the pink accent, the described TV layout, the
// system's default sound output and the described settings.
#pragma once

#include "common/program_paths.h"
#include "common/settings.h"

#include <QColor>
#include <QString>
#include <optional>

namespace tunelot {

// How the guest screen lays the round out: as it always did, or the titles in columns beside
// the pattern and the phones' join code.
enum class TvLayout
{
    described,
    columns,
};
// "described" or "columns", and back (nothing for another text).
QString tv_layout_text(TvLayout layout);
std::optional<TvLayout> tv_layout_from_text(const QString& text);

// The three pictures a venue may have of its own.
enum class VenuePicture
{
    logo, // the cards' and the TV's logo, the window's header
    qr, // the QR picture of the cards and the TV (e.g. the venue's page)
    tv_background,
};

// The most characters of a venue's name: it is printed in a card's header beside the game.
inline constexpr int MAX_VENUE_NAME = 60;
// The most characters of a display's or a sound device's name kept.
inline constexpr int MAX_DEVICE_NAME = 200;

struct Venue
{
    QString name; // empty: the described captions
    // The venue's copies of its pictures in the data folder, by file name; empty: the
    // program's own picture.
    QString logo, qr, tv_background;
    std::optional<QColor> accent; // none: TAVIX_PINK
    TvLayout tv_layout = TvLayout::described;
    QString tv_display; // the screen's name; empty: any display other than the console's
    QString audio_device; // the output device's name; empty: the system's default
    // "Save as venue defaults": the settings every start begins from. None: the described ones.
    std::optional<Settings> defaults;

    QString& picture(VenuePicture which);
    const QString& picture(VenuePicture which) const;
    // Nothing is chosen: every screen, card and sound as described.
    bool empty() const { return *this == Venue {}; }
    bool operator==(const Venue&) const = default;
};

// The caption of the cards, the TV and the phones: the venue's name, else BRAND_CAPTION.
QString venue_caption(const Venue& venue);
// The control window's header: the venue's name, else "TAVIX GAMES MUSIC BINGO".
inline constexpr char DESCRIBED_WINDOW_HEADER[] = "TAVIX GAMES MUSIC BINGO";
QString window_header_caption(const Venue& venue);
// The accent of the TV (the revealed title, the pattern, the winner check's heading): the
// venue's colour, else TAVIX_PINK.
QColor venue_accent(const Venue& venue);
// The settings a start begins from: the venue's defaults, else the described ones.
Settings settings_at_start(const Venue& venue);

// The pictures every screen and card uses: the venue's copies in the data folder where it has
// them, the program's resource pictures otherwise (and their flags as found at start).
ResourceFiles venue_pictures(
    const Venue& venue, const QString& data_folder, const ResourceFiles& described);

// Whether a text is a venue name the console keeps: at most MAX_VENUE_NAME characters, not
// only blanks, no control characters. Empty when it is; the host's message otherwise.
QString venue_name_problem(const QString& name);

} // namespace tunelot
