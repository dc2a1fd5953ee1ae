// Checking a picture the host chose, and the names of the venue's copies.
#include "venue/venue_picture.h"

#include "common/regular_file.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <cstring>

namespace tunelot {

namespace {

// The reason lands in the middle of a sentence, so reasons are written in lower case and without a
// full stop.
QString refused(const QString& reason)
{
    return QStringLiteral("The picture could not be used: %1.").arg(reason);
}

// Reads through unsigned char because a plain char may be signed and would spread its sign over
// the higher bytes. The bytes 00 00 01 02 give 258. The caller makes sure that four bytes are
// there.
quint32 big_endian_32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | quint32(u[3]);
}

bool starts_png(const QByteArray& bytes)
{
    return bytes.startsWith(QByteArray::fromRawData("\x89PNG\r\n\x1a\n", 8));
}

bool starts_jpeg(const QByteArray& bytes)
{
    // The size is tested before any byte is touched. Without the casts a signed char holding FF
    // would be -1 and never equal 0xFF.
    return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF
        && static_cast<unsigned char>(bytes[1]) == 0xD8
        && static_cast<unsigned char>(bytes[2]) == 0xFF;
}

// These words are part of the copies' file names and must match the alternatives in
// is_venue_picture_name. With a changed word, copies already on disk would no longer be
// recognised.
const char* kind_name(VenuePicture which)
{
    switch (which) {
    case VenuePicture::logo:
        return "logo";
    case VenuePicture::qr:
        return "qr";
    case VenuePicture::tv_background:
        break;
    }
    return "tv_background";
}

} // namespace

bool png_complete(const QByteArray& bytes)
{
    if (!starts_png(bytes))
        return false;
    // Chunk after chunk (length, type, data, CRC) up to the end chunk; a length that runs past
    // the file is a file cut short.
    qsizetype at = 8;
    // Twelve bytes are the least a chunk takes: four each for length, type and CRC.
    while (at + 12 <= bytes.size()) {
        const quint32 length = big_endian_32(bytes.constData() + at);
        // PNG allows lengths up to 2^31 - 1. The loop condition keeps the subtraction from going
        // below zero.
        if (length > 0x7FFFFFFFu || qsizetype(length) > bytes.size() - at - 12)
            return false;
        // Tested after the length, so the end chunk's own CRC is known to be there. The CRCs are
        // not verified here, and bytes behind this chunk are ignored.
        if (std::memcmp(bytes.constData() + at + 4, "IEND", 4) == 0)
            return true;
        // From 8, a header chunk with 13 bytes of data leads to 33.
        at += 12 + qsizetype(length);
    }
    return false;
}

bool jpeg_complete(const QByteArray& bytes)
{
    if (!starts_jpeg(bytes))
        return false;
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    qsizetype at = 2;
    bool in_scan = false; // inside entropy-coded data, where markers are found by scanning
    while (at + 1 < bytes.size()) {
        if (byte(at) != 0xFF) {
            if (!in_scan)
                return false; // a segment should begin here
            ++at;
            continue;
        }
        const unsigned char marker = byte(at + 1);
        if (marker == 0xD9)
            return true;
        // Stuffed zeros, fill bytes and restart markers belong to the scan.
        if (marker == 0x00 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD7)) {
            // A fill byte moves by one because the next FF may begin the real marker: in FF FF D9
            // the second FF opens the end marker.
            at += marker == 0xFF ? 1 : 2;
            continue;
        }
        if (at + 3 >= bytes.size())
            return false;
        const qsizetype length = (qsizetype(byte(at + 2)) << 8) | byte(at + 3);
        // The length counts its own two bytes, so less than 2 is impossible, and the segment must
        // end within the file.
        if (length < 2 || length > bytes.size() - at - 2)
            return false;
        // Jumping the whole segment keeps the end marker of an embedded preview from passing for
        // the picture's own. A length of 16 moves on by 18, the marker included.
        at += 2 + length;
        // Any other segment ends the scan, so tables between the scans of a progressive picture
        // are again held to strict segment order.
        in_scan = marker == 0xDA; // start of scan: its data follows the header
    }
    return false;
}

// The checks run from cheap to costly: size, first bytes, structure, dimensions and only then the
// decoding. The first that fails gives the message.
PictureCheck check_picture_bytes(QByteArray bytes)
{
    if (bytes.size() > MAX_PICTURE_FILE_BYTES)
        return refused(QStringLiteral("the file is larger than %1 MB")
                           .arg(MAX_PICTURE_FILE_BYTES / (1024 * 1024)));
    const bool png = starts_png(bytes);
    if (!png && !starts_jpeg(bytes))
        return refused(QStringLiteral("it is not a PNG or JPEG picture"));
    if (png ? !png_complete(bytes) : !jpeg_complete(bytes))
        return refused(QStringLiteral("it is cut short or damaged"));

    // The buffer works on these very bytes, so they must stay unchanged and in place until it is
    // closed, before the move into the result.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, png ? "png" : "jpeg");
    // Comes from the picture's header, so an oversized picture is refused before memory is taken
    // for its pixels.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return refused(QStringLiteral("it is cut short or damaged"));
    // Both limits are needed: 8192 × 8192 keeps to the side limit but has over 67 million pixels.
    // The product is taken in 64 bits.
    if (size.width() > MAX_PICTURE_SIDE || size.height() > MAX_PICTURE_SIDE
        || qint64(size.width()) * size.height() > MAX_PICTURE_PIXELS)
        return refused(QStringLiteral("it is %1 × %2 pixels; at most %3 on a side and %4 "
                                      "million pixels in all will do")
                           .arg(size.width())
                           .arg(size.height())
                           .arg(MAX_PICTURE_SIDE)
                           .arg(MAX_PICTURE_PIXELS / 1'000'000));
    // Enough for the largest picture taken, whatever Qt's own limit is.
    reader.setAllocationLimit(int(MAX_PICTURE_PIXELS * 8 / (1024 * 1024)) + 1);
    const QImage image = reader.read();
    // The decoded picture must also have the size its header announced.
    if (image.isNull() || image.size() != size)
        return refused(QStringLiteral("it is cut short or damaged"));
    buffer.close();
    return CheckedPicture { std::move(bytes), png ? QStringLiteral("png") : QStringLiteral("jpg"),
        size };
}

PictureCheck check_venue_picture(const QString& path)
{
    RegularFile::Refusal refusal = RegularFile::Refusal::Missing;
    std::unique_ptr<RegularFile> file = RegularFile::open(path, &refusal);
    if (!file)
        return refused(refusal_reason(refusal));
    // Tested here before a buffer of that size is made; check_picture_bytes tests again for
    // callers that bring their own bytes.
    if (file->size() > MAX_PICTURE_FILE_BYTES)
        return refused(QStringLiteral("the file is larger than %1 MB")
                           .arg(MAX_PICTURE_FILE_BYTES / (1024 * 1024)));
    QByteArray bytes(static_cast<qsizetype>(file->size()), Qt::Uninitialized);
    std::int64_t done = 0;
    // A read may give less than was asked, so it goes on from where it stopped. Zero means the
    // file ended before its stated size.
    while (done < file->size()) {
        const std::int64_t n = file->read_at(bytes.data() + done, file->size() - done, done);
        if (n < 0)
            return refused(QStringLiteral("the file could not be read"));
        if (n == 0)
            break;
        done += n;
    }
    // The buffer began uninitialised, so whatever was not filled is cut off before the check,
    // which then judges whether the picture is whole.
    bytes.truncate(static_cast<qsizetype>(done));
    return check_picture_bytes(std::move(bytes));
}

bool is_venue_picture_name(const QString& name, VenuePicture which)
{
    // Numbers run from 1 to 999999999 without leading zeros, and case counts.
    static const QRegularExpression pattern(
        QStringLiteral("^tavix_venue_(logo|qr|tv_background)_[1-9][0-9]{0,8}\\.(png|jpg)$"));
    const QRegularExpressionMatch match = pattern.match(name);
    // The pattern allows all three kinds, so the one found must still be the one asked for.
    return match.hasMatch() && match.captured(1) == QLatin1String(kind_name(which));
}

QString new_picture_name(const QString& data_folder, VenuePicture which, const QString& suffix)
{
    const QDir data(data_folder);
    // Starts from 1 each time, so gaps are filled: with 1 and 3 taken, the name gets 2.
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("tavix_venue_%1_%2.%3")
                                 .arg(QLatin1String(kind_name(which)))
                                 .arg(n)
                                 .arg(suffix);
        // Any suffix counts as taken: a logo_2.jpg and a logo_2.png would be hard to tell apart.
        const QString stem = name.left(name.lastIndexOf(QLatin1Char('.')));
        if (!QFileInfo::exists(data.filePath(stem + QStringLiteral(".png")))
            && !QFileInfo::exists(data.filePath(stem + QStringLiteral(".jpg"))))
            return name;
    }
}

QStringList venue_files(const QString& data_folder)
{
    const QDir data(data_folder);
    QStringList found;
    // Hidden and system files are asked for too, or a copy with such an attribute would be left
    // behind by the reset.
    const QStringList names = data.entryList(
        { QStringLiteral("tavix_venue.json"), QStringLiteral("tavix_venue.damaged-*"),
            QStringLiteral("tavix_venue_*") },
        QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        // The wildcards are wider than the venue's own names: tavix_venue_notes.txt fits the last
        // one. As the list is used for deleting, each name must also pass an exact test, a known
        // beginning or the picture pattern.
        const bool ours = name == QLatin1String(VENUE_FILE_NAME)
            || name.startsWith(QLatin1String("tavix_venue.damaged-"))
            || is_venue_picture_name(name, VenuePicture::logo)
            || is_venue_picture_name(name, VenuePicture::qr)
            || is_venue_picture_name(name, VenuePicture::tv_background);
        if (ours)
            found << QDir::toNativeSeparators(data.filePath(name));
    }
    return found;
}

} // namespace tunelot
