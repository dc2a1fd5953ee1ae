// The header logo's size rule: a picture wider than 100 pixels is shrunk by the whole factor
// k = width / 100, keeping every k-th pixel in each direction (no filtering).
#pragma once

#include <QImage>

namespace tunelot {

// The shrink factor for a picture of this width: 1 (unchanged) up to 199 pixels.
int logo_shrink_factor(int width);

// The picture as the header shows it; a null image stays null.
QImage header_logo(const QImage& picture);

} // namespace tunelot
