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

std::unique_ptr<QRcode, QrFree> encoded(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // Level M: a TV seen from across a hall, a little glare, still reads.
    return std::unique_ptr<QRcode, QrFree>(
        QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M));
}

} // namespace

QStringList join_qr_rows(const QString& text)
{
    const std::unique_ptr<QRcode, QrFree> code = encoded(text);
    if (!code)
        return {};
    QStringList rows;
    const int modules = code->width;
    for (int y = 0; y < modules; ++y) {
        QString row(modules, QLatin1Char('0'));
        for (int x = 0; x < modules; ++x)
            if (code->data[y * modules + x] & 1)
                row[x] = QLatin1Char('1');
        rows.append(row);
    }
    return rows;
}

QImage join_qr_image(const QString& text, int size)
{
    const std::unique_ptr<QRcode, QrFree> code = encoded(text);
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
