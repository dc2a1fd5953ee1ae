/*
 * Scales by letting pixman read the source through a scaling transform and a Lanczos filter and
 * write straight into a QImage's pixels. Both sides use premultiplied ARGB32, matching pixman's
 * a8r8g8b8 layout. load_lanczos_scaled() only puts file reading in front, so a failed read passes
 * through as a null image.
 */
#include "common/lanczos.h"

#include <QImageReader>
#include <algorithm>
#include <memory>
#include <pixman.h>

namespace tunelot {

namespace {

struct PixmanImageDeleter
{
    void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};
using PixmanImage = std::unique_ptr<pixman_image_t, PixmanImageDeleter>;

// Lanczos rings around hard edges; in premultiplied colour a channel above alpha would be an
// invalid pixel, so clamp it.
void clamp_to_alpha(QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = row[x];
            const int a = qAlpha(p);
            row[x] = qRgba(std::min(qRed(p), a), std::min(qGreen(p), a), std::min(qBlue(p), a), a);
        }
    }
}

} // namespace

QImage lanczos_scaled(const QImage& src, int width, int height)
{
    if (src.isNull() || width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return {};
    QImage source = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage dest(width, height, QImage::Format_ARGB32_Premultiplied);
    if (source.isNull() || dest.isNull())
        return {};
    dest.fill(Qt::transparent);

    // The pixman images borrow the QImages' pixels rather than copying them, so source and dest
    // must outlive them.
    PixmanImage src_img(pixman_image_create_bits(PIXMAN_a8r8g8b8, source.width(), source.height(),
        reinterpret_cast<uint32_t*>(source.bits()), static_cast<int>(source.bytesPerLine())));
    PixmanImage dst_img(pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height,
        reinterpret_cast<uint32_t*>(dest.bits()), static_cast<int>(dest.bytesPerLine())));
    if (!src_img || !dst_img)
        return {};

    // The transform leads from destination to source, hence this order: 800 pixels shrunk to 200
    // give 4.0, so each step across dest moves four source pixels.
    const double sx = double(source.width()) / width;
    const double sy = double(source.height()) / height;
    pixman_transform_t transform;
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(sx), pixman_double_to_fixed(sy));
    pixman_image_set_transform(src_img.get(), &transform);
    // Near an edge the kernel reaches outside the picture; repeating the border pixel there keeps
    // transparent samples from fading the border.
    pixman_image_set_repeat(src_img.get(), PIXMAN_REPEAT_PAD);

    // When shrinking, the Lanczos window spans the destination pixel's footprint; when
    // enlarging, it interpolates at the source's own resolution.
    int n_params = 0;
    // The closing 4, 4 are subsample bits: 16 filter phases on each axis.
    pixman_fixed_t* params = pixman_filter_create_separable_convolution(&n_params,
        pixman_double_to_fixed(std::max(1.0, sx)), pixman_double_to_fixed(std::max(1.0, sy)),
        PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_LANCZOS3,
        PIXMAN_KERNEL_LANCZOS3, 4, 4);
    if (!params)
        return {};
    const bool filter_ok = pixman_image_set_filter(
        src_img.get(), PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n_params);
    // Freed whether or not the filter was accepted, as pixman keeps its own copy.
    free(params);
    if (!filter_ok)
        return {};

    pixman_image_composite32(
        PIXMAN_OP_SRC, src_img.get(), nullptr, dst_img.get(), 0, 0, 0, 0, 0, 0, width, height);
    // Ends pixman's use of the pixels before they are edited through QImage.
    dst_img.reset();
    clamp_to_alpha(dest);
    return dest;
}

QImage load_lanczos_scaled(const QString& path, int width, int height)
{
    QImageReader reader(path);
    // An orientation tag in the file is ignored: width and height apply to the pixels as stored.
    reader.setAutoTransform(false);
    QImage image = reader.read();
    return lanczos_scaled(image, width, height);
}

} // namespace tunelot
