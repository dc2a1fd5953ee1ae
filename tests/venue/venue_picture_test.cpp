// The pictures a host chooses for the venue: only whole PNG and JPEG pictures within the size
// limits are taken, anything else is refused with the reason; the copies' names.
#include "venue/venue_picture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tunelot;

namespace {

// A quality of -1 leaves the choice to Qt. The format is named because a buffer, unlike a file,
// has no suffix to tell it from.
QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, quality));
    return bytes;
}

// A new QImage holds undefined pixels, so the stripes must cover all of it; one that runs over the
// right edge is clipped. The hue moves by 21 a stripe and wraps at 360: x = 119 gives 357, x = 126
// gives 18. The changing colours give the encoders real content to compress.
QImage photo(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int x = 0; x < w; x += 7)
        painter.fillRect(x, 0, 7, h, QColor::fromHsv((x * 3) % 360, 200, 220));
    return image;
}

// One bit a pixel keeps a huge picture cheap: 8000 × 5001 takes about 5 MB here, against 160 MB at
// 32 bits.
QImage blank(int w, int h)
{
    QImage image(w, h, QImage::Format_Mono);
    image.fill(0);
    return image;
}

QByteArray fixture(const char* name)
{
    QFile file(QStringLiteral(TUNELOT_FIXTURES "/cards/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// An empty result means the picture was taken, since the check holds either a CheckedPicture or
// the refusal's text.
QString message_of(const PictureCheck& check)
{
    const QString* message = std::get_if<QString>(&check);
    return message ? *message : QString();
}

} // namespace

TEST(VenuePicture, WholePicturesAreTakenAsTheyAre)
{
    const QByteArray png = encoded(photo(64, 48), "png");
    const QByteArray jpeg = encoded(photo(640, 360), "jpg", 85);
    const QByteArray progressive = [] {
        // Several scans, tables between them: the end marker comes after the last.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        EXPECT_TRUE(writer.write(photo(300, 200)));
        return bytes;
    }();
    struct Case
    {
        QByteArray bytes;
        const char* suffix;
        QSize size;
        const char* what;
    };
    // An empty size is an invalid QSize (-1 × -1), which skips the size comparison in the loop;
    // the fixtures use it. The JPEG with 100 zero bytes behind its end must come back with those
    // bytes still on it.
    const Case cases[] = {
        { png, "png", { 64, 48 }, "a PNG" },
        { jpeg, "jpg", { 640, 360 }, "a JPEG" },
        { progressive, "jpg", { 300, 200 }, "a progressive JPEG" },
        { jpeg + QByteArray(100, '\0'), "jpg", { 640, 360 }, "a JPEG with bytes after its end" },
        { fixture("interlaced.png"), "png", {}, "an interlaced PNG" },
        { fixture("alpha.png"), "png", {}, "a PNG with transparency" },
        { fixture("deep16.png"), "png", {}, "a 16-bit PNG" },
        { fixture("palette.png"), "png", {}, "a palette PNG" },
        { fixture("cmyk.jpg"), "jpg", {}, "a CMYK JPEG" },
    };
    for (const Case& c : cases) {
        const PictureCheck check = check_picture_bytes(c.bytes);
        const auto* taken = std::get_if<CheckedPicture>(&check);
        ASSERT_NE(taken, nullptr) << c.what << ": " << message_of(check).toStdString();
        // The very bytes given, not a picture decoded and encoded again.
        EXPECT_EQ(taken->bytes, c.bytes) << c.what;
        EXPECT_EQ(taken->suffix, QLatin1String(c.suffix)) << c.what;
        if (c.size.isValid()) {
            EXPECT_EQ(taken->size, c.size) << c.what;
        }
    }
}

TEST(VenuePicture, AnythingElseIsRefusedWithItsReason)
{
    const QByteArray png = encoded(photo(200, 120), "png");
    const QByteArray jpeg = encoded(photo(640, 360), "jpg", 85);
    QByteArray bad_crc = png;
    // The 20 is counted from the chunk's name, which takes 4 bytes, so this is the 17th byte of
    // the compressed data. The XOR always changes it while the file's length stays the same; only
    // the chunk's checksum or the decoding can tell.
    bad_crc[png.indexOf("IDAT") + 20] = char(bad_crc[png.indexOf("IDAT") + 20] ^ 0x55);
    struct Case
    {
        QByteArray bytes;
        const char* reason;
        const char* what;
    };
    // Each row is meant to meet one rule only. The last 12 bytes of a PNG are its empty IEND
    // chunk, the last 2 of a JPEG its end marker. 8200 × 4 is too wide but has few pixels; 8000 ×
    // 5001 is 40,008,000 pixels with both sides under 8192. The last row starts with a true PNG
    // signature, so its refusal comes from the size, 8 bytes over the limit.
    const Case cases[] = {
        { QByteArray(), "it is not a PNG or JPEG picture", "nothing" },
        { fixture("not_a_picture.png"), "it is not a PNG or JPEG picture", "text named .png" },
        { encoded(photo(20, 20), "bmp"), "it is not a PNG or JPEG picture", "a BMP" },
        { fixture("truncated.png"), "it is cut short or damaged", "a PNG cut short" },
        { png.left(png.size() - 12), "it is cut short or damaged", "a PNG without its end" },
        { jpeg.left(jpeg.size() / 2), "it is cut short or damaged", "a JPEG cut in half" },
        { jpeg.left(jpeg.size() - 2), "it is cut short or damaged", "a JPEG without its end" },
        { bad_crc, "it is cut short or damaged", "a PNG damaged inside" },
        { encoded(photo(8200, 4), "png"), "it is 8200 × 4 pixels", "wider than 8192" },
        { encoded(blank(8000, 5001), "png"), "it is 8000 × 5001 pixels",
            "more than 40 million pixels" },
        { QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(MAX_PICTURE_FILE_BYTES, 'x'),
            "the file is larger than 32 MB", "a file over 32 MB" },
    };
    for (const Case& c : cases) {
        const QString message = message_of(check_picture_bytes(c.bytes));
        EXPECT_TRUE(message.startsWith(QStringLiteral("The picture could not be used: ")))
            << c.what << ": " << message.toStdString();
        // The reasons are read as UTF-8 because of the × sign.
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.reason)))
            << c.what << ": " << message.toStdString();
    }
}

TEST(VenuePicture, FilesAreReadOnlyWhenTheyAreRegularFiles)
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    EXPECT_TRUE(message_of(check_venue_picture(folder.filePath(QStringLiteral("none.png"))))
                    .contains(QStringLiteral("does not exist")));
    EXPECT_TRUE(
        message_of(check_venue_picture(dir.path())).contains(QStringLiteral("not a regular")));
    // Opening a pipe to read waits until someone writes to it, so the kind of file has to be
    // checked before it is opened; otherwise this test would hang. The .png ending shows that the
    // name does not decide.
    const QString fifo = folder.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_TRUE(message_of(check_venue_picture(fifo)).contains(QStringLiteral("not a regular")));

    const QString path = folder.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(photo(30, 30).save(path));
    EXPECT_TRUE(std::holds_alternative<CheckedPicture>(check_venue_picture(path)));
}

TEST(VenuePicture, CopiesAreNamedAfterTheirKindAndNeverOverAnotherFile)
{
    EXPECT_TRUE(
        is_venue_picture_name(QStringLiteral("tavix_venue_logo_1.png"), VenuePicture::logo));
    EXPECT_TRUE(is_venue_picture_name(
        QStringLiteral("tavix_venue_tv_background_12.jpg"), VenuePicture::tv_background));
    // One broken rule a name: numbers start at 1 and have no leading zero, the suffix is in lower
    // case and ends the name, no folder stands before it, the kind must match, and the number
    // cannot be missing.
    for (const char* name : { "tavix_venue_logo_0.png", "tavix_venue_logo_01.png",
             "tavix_venue_logo_1.PNG", "tavix_venue_logo_1.png.exe", "x/tavix_venue_logo_1.png",
             "tavix_venue_qr_1.png", "tavix_venue_logo_.png" })
        EXPECT_FALSE(is_venue_picture_name(QLatin1String(name), VenuePicture::logo)) << name;

    QTemporaryDir dir;
    const QDir folder(dir.path());
    EXPECT_EQ(new_picture_name(dir.path(), VenuePicture::logo, QStringLiteral("png")),
        QStringLiteral("tavix_venue_logo_1.png"));
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement. Number 1 is taken by a .jpg, yet a new .png may not use it either: with 2
    // taken as well, the next logo is 3. The QR pictures count on their own and start at 1.
    QFile(folder.filePath(QStringLiteral("tavix_venue_logo_1.jpg"))).open(QIODevice::WriteOnly);
    QFile(folder.filePath(QStringLiteral("tavix_venue_logo_2.png"))).open(QIODevice::WriteOnly);
    EXPECT_EQ(new_picture_name(dir.path(), VenuePicture::logo, QStringLiteral("png")),
        QStringLiteral("tavix_venue_logo_3.png"));
    EXPECT_EQ(new_picture_name(dir.path(), VenuePicture::qr, QStringLiteral("jpg")),
        QStringLiteral("tavix_venue_qr_1.jpg"));

    // The master reset's list: the venue's own files only.
    for (const char* name : { "tavix_venue.json", "tavix_venue.damaged-2027-01-03-2130.json",
             "tavix_venue_qr_4.png", "tavix_library.json", "tavix_venue_notes.txt", "logo.png" })
        QFile(folder.filePath(QLatin1String(name))).open(QIODevice::WriteOnly);
    QStringList names;
    for (const QString& path : venue_files(dir.path()))
        names << QFileInfo(path).fileName();
    // Five of the eight files in the folder, sorted by name. tavix_venue_notes.txt is not among
    // them, so beginning with tavix_venue is not enough to be listed; a picture must have a full
    // copy's name.
    EXPECT_EQ(names,
        QStringList({ QStringLiteral("tavix_venue.damaged-2027-01-03-2130.json"),
            QStringLiteral("tavix_venue.json"), QStringLiteral("tavix_venue_logo_1.jpg"),
            QStringLiteral("tavix_venue_logo_2.png"), QStringLiteral("tavix_venue_qr_4.png") }));
}
