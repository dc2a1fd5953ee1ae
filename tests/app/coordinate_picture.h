// A picture whose every pixel tells where it came from: red = x, green = y (blue carries the
// hundreds), so a test sees which pixels of the original a shrunk copy kept.
#pragma once

#include <QImage>

namespace tunelot::testing {

inline QImage coordinate_picture(int width, int height)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgba(x % 256, y % 256, (x / 256) * 16 + y / 256, 255));
    return picture;
}

} // namespace tunelot::testing
