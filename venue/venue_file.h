// The venue file, tavix_venue.json in the data folder: the venue's values as one line of JSON,
// only those chosen, in a fixed order:
//   {"name": "The Crown", "logo": "tavix_venue_logo_1.png", "accent": "#22c55e",
//    "tv_layout": "columns", "audio_device": "USB Audio CODEC",
//    "defaults": {"play": "42", "start": "30", "fade_in": "1.0", "fade_out": "1.0",
//    "reveal": "15", "tv_font": 60, "card_font": 11, "auto_play": true, "level": true,
//    "layout": "2", "paper": "Letter"}}
// It is replaced whole through the stores' writer. A damaged one gives every value it still
// holds whole, and says what it left out.
#pragma once

#include "common/stored_damage.h"
#include "venue/venue.h"

#include <QString>
#include <string>
#include <string_view>

namespace tunelot {

// The most bytes read: a venue file is well under two kilobytes.
inline constexpr long long VENUE_FILE_MAX_BYTES = 64 * 1024;
// How the host is told of the file when it is damaged.
inline constexpr char VENUE_FILE_WHAT[] = "The venue's settings";
inline constexpr char VENUE_UNIT_ONE[] = "venue setting";
inline constexpr char VENUE_UNIT_MANY[] = "venue settings";
// The most characters of a typed setting kept among the defaults.
inline constexpr int MAX_SETTING_TEXT = 32;

// What the reader had to leave out (values broken or against their rules, runs of bytes it
// could read nothing from): the account every stored file gives of its damage, which the
// start-up's report of damaged files takes as it is.
using VenueDamage = ReadDamage;

std::string venue_file_text(const Venue& venue);

// Never fails: every value of the text that keeps its rules (a name as venue_name_problem
// allows, picture names of the venue's copies, "#rrggbb", a known layout, settings within
// their controls' ranges); in a text that is not JSON, every value that stands whole, wherever
// it is. Members it does not know (a later console's) are passed over. `damage` (when given)
// is told what was left out.
Venue parse_venue_file(std::string_view bytes, VenueDamage* damage = nullptr);

// The venue of the file at path; nothing chosen when it is missing. Only its first
// VENUE_FILE_MAX_BYTES are read: a larger file is damaged.
Venue load_venue_file(const QString& path, VenueDamage* damage = nullptr);

// What a damaged file still gave, for the host's message: "the name, the logo and 11 saved
// settings", "nothing".
QString venue_recovered_text(const Venue& venue);

} // namespace tunelot
