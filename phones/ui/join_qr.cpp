#include "phones/ui/join_qr.h"

#include <QPainter>
#include <memory>
#include <qrencode.h>

namespace tunelot::phones {

namespace {

struct QrFree
{
    void operator()(QRcode* code) const { QRcode_free(code); }
};

constexpr int QUIET_ZONE = 4;

} // namespace

QImage join_qr_image(const QString& text, int size)
{
    const QByteArray utf8 = text.toUtf8();
    // Level M: a TV seen from across a hall, a little glare, still reads.
    const std::unique_ptr<QRcode, QrFree> code(
        QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M));
    if (!code)
        return {};
    const int modules = code->width;
    const int module_px = size / (modules + 2 * QUIET_ZONE);
    if (module_px < 1)
        return {};
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Whole pixels a module, so the picture is crisp at any size; the spare pixels pad the
    // quiet zone evenly.
    const int origin = (size - modules * module_px) / 2;
    QPainter painter(&image);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            if (code->data[y * modules + x] & 1)
                painter.fillRect(origin + x * module_px, origin + y * module_px, module_px,
                    module_px, Qt::black);
        }
    }
    return image;
}

} // namespace tunelot::phones
