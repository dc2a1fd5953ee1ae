/*
 * Thins a wide picture by copying every k-th pixel: a width of 250 gives k = 2 and 125 columns,
 * while 199 gives k = 1 and the picture comes back untouched.
 */
#include "common/logo_rule.h"

namespace tunelot {

int logo_shrink_factor(int width)
{
    return width > 100 ? width / 100 : 1;
}

QImage header_logo(const QImage& picture)
{
    const int k = logo_shrink_factor(picture.width());
    if (picture.isNull() || k == 1)
        return picture;
    // Pixels 0, k, 2k, … of each row and column: the copy is ceil(size / k) across.
    const int width = (picture.width() + k - 1) / k;
    // Rounding up keeps the last sample in range: 301 rows with k = 3 give 101, ending at row 300.
    const int height = (picture.height() + k - 1) / k;
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32);
    QImage shrunk(width, height, QImage::Format_ARGB32);
    if (source.isNull() || shrunk.isNull())
        return {};
    for (int y = 0; y < height; ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(source.constScanLine(y * k));
        auto* to = reinterpret_cast<QRgb*>(shrunk.scanLine(y));
        for (int x = 0; x < width; ++x)
            to[x] = from[x * k];
    }
    return shrunk;
}

} // namespace tunelot
