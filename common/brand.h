// The palette, the heading font and the brand caption shared by every window and the printed
// cards.
#pragma once

namespace tunelot {

inline constexpr char TAVIX_NAVY[] = "#0f172a";
inline constexpr char TAVIX_PURPLE[] = "#9333EA";
inline constexpr char TAVIX_PINK[] = "#EC4899";
inline constexpr char TAVIX_GREEN[] = "#00ff00";
inline constexpr char TAVIX_RED[] = "#ff0000";
inline constexpr char TAVIX_BLUE[] = "#00ffff"; // a cyan, kept under its historical name
inline constexpr char TAVIX_YELLOW[] = "#ffff00";
inline constexpr char TAVIX_ORANGE[] = "#ff9900";
inline constexpr char LIGHT_HEADER[] = "#e2e8f0";

// Section headings of the control window: Helvetica 16 bold.
inline constexpr char FONT_HEADER_FAMILY[] = "Helvetica";
inline constexpr int FONT_HEADER_SIZE = 16;

// Printed in every card header and shown at the top right of the guest screen.
inline constexpr char BRAND_CAPTION[] = "TUNELOT MUSIC BINGO";

// The three win patterns.
inline constexpr char MODE_SINGLE[] = "SINGLE BINGO";
inline constexpr char MODE_DOUBLE[] = "DOUBLE BINGO";
inline constexpr char MODE_BLACKOUT[] = "BLACKOUT BINGO";

// A card cell with exactly this title counts as marked without being played.
inline constexpr char FREE_SPACE[] = "FREE SPACE";

} // namespace tunelot
