// A picture the host chooses for the venue (logo, QR picture, TV background), checked before it
// is taken: only a whole PNG or JPEG that decodes, within the sizes below; anything else is
// refused with the reason, so nothing the host chose is ever drawn half. A taken picture is
// copied, as its own bytes, into the data folder: the venue's copy stays when the host's file
// moves, is renamed or sat on a stick that went home, and the master reset deletes it with the
// venue file.
#pragma once

#include "venue/venue.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <variant>

namespace tunelot {

// The largest picture file taken, and the largest picture: a TV background of a 4K screen is
// 8.3 million pixels; a phone's photo of 48 million is four times what any screen shows.
inline constexpr qint64 MAX_PICTURE_FILE_BYTES = 32 * 1024 * 1024;
inline constexpr int MAX_PICTURE_SIDE = 8192;
inline constexpr qint64 MAX_PICTURE_PIXELS = 40'000'000;

struct CheckedPicture
{
    QByteArray bytes; // the file as it is
    QString suffix; // "png" or "jpg", from its content
    QSize size;
};

// The picture, or the host's message: "The picture could not be used: it is cut short or
// damaged."
using PictureCheck = std::variant<CheckedPicture, QString>;

// Reads and checks the file at path (only a regular file is opened). Decodes it whole: for a
// large photo that takes a good part of a second, so the dialog runs it off the UI thread.
PictureCheck check_venue_picture(const QString& path);
// The same for bytes already read.
PictureCheck check_picture_bytes(QByteArray bytes);

// Whether the bytes hold a PNG that reaches its end chunk, or a JPEG that reaches its end
// marker: what a file cut short in copying lacks, and what decoders forgive by drawing the
// rest grey.
bool png_complete(const QByteArray& bytes);
bool jpeg_complete(const QByteArray& bytes);

// The file names of the venue's copies: "tavix_venue_logo_3.png", "tavix_venue_qr_1.jpg",
// "tavix_venue_tv_background_2.jpg".
bool is_venue_picture_name(const QString& name, VenuePicture which);
// The name a new copy takes: the smallest number for which the data folder has no file, so a
// copy is never written over another file (not over one set aside as damaged either).
QString new_picture_name(const QString& data_folder, VenuePicture which, const QString& suffix);

// The venue file name, and every file of the venue in the data folder (the file, the copies of
// its pictures, damaged copies set aside): what the master reset deletes.
inline constexpr char VENUE_FILE_NAME[] = "tavix_venue.json";
QStringList venue_files(const QString& data_folder);

} // namespace tunelot
