// Lanczos-3 resampling of pictures to an exact size, through pixman.
#pragma once

#include <QImage>
#include <QString>

namespace tunelot {

// src scaled to exactly width × height (aspect ratio not kept), as ARGB32 premultiplied.
// Gives a null image when src is null, a size is not positive or the scaling fails.
QImage lanczos_scaled(const QImage& src, int width, int height);

// Reads a picture file and scales it; a null image when the file cannot be read.
QImage load_lanczos_scaled(const QString& path, int width, int height);

} // namespace tunelot
