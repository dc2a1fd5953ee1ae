// The join address as a QR code picture, for the guest screen (libqrencode).
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

namespace tunelot::phones {

// text as a QR code, black modules on white with the standard four-module quiet zone, each
// module a whole number of pixels, centred on a white square of size × size px. A null image
// when the text cannot be encoded or the square is too small for one pixel a module.
QImage join_qr_image(const QString& text, int size = 150);

// The same code as rows of modules, "1" for a dark one, without the quiet zone: for a page
// that draws it itself. Empty when the text cannot be encoded.
QStringList join_qr_rows(const QString& text);

} // namespace tunelot::phones
