// The described guest screen, item for item: the drawing items of a set of frames (sizes,
// histories, the reveal, the winner check, pictures, the join code) written out as text and
// compared with the items the composer gave before the venue's look and the second layout
// existed. With no venue chosen the TV must draw exactly what it always drew.
#include "common/brand.h"
#include "guest/frame_composer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPainter>
#include <gtest/gtest.h>

using namespace tunelot;

namespace {

QString golden_path()
{
    return QStringLiteral(TUNELOT_FIXTURES "/guest/described_frames.txt");
}

QString number(double v)
{
    // Fixed notation with three decimals: 426.66667 becomes "426.667", so noise in the last bits
    // of a double changes no line, while a shift of a thousandth of a pixel can.
    return QString::number(v, 'f', 3);
}

QString colour(const QColor& c)
{
    // The alpha comes first (#AARRGGBB), so a change of opacity alone shows. An invalid colour
    // needs its own word, or it would read like a real one.
    return c.isValid() ? c.name(QColor::HexArgb) : QStringLiteral("none");
}

QString rect_text(const QRectF& r)
{
    return number(r.x()) + QLatin1Char(',') + number(r.y()) + QLatin1Char(',') + number(r.width())
        + QLatin1Char(',') + number(r.height());
}

QString picture_hash(const QImage& image)
{
    // One pixel format for all pictures, so the hash follows the pixels and not how the composer
    // stored them; it also makes the 4 bytes per pixel below true.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // Row by row, width * 4 bytes each, so padding between rows never counts. The dimensions are
    // not hashed; dump() writes them beside the hash.
    for (int y = 0; y < argb.height(); ++y)
        hash.addData(
            QByteArrayView(reinterpret_cast<const char*>(argb.constScanLine(y)), argb.width() * 4));
    return QString::fromLatin1(hash.result().toHex().left(16));
}

// One record per item, in the composer's order, so two items that swap places count as a
// difference. Kind and layer are written as their enum values: renumbering either enum changes the
// text too.
QString dump(const FrameItems& items)
{
    QString out;
    for (const FrameItem& item : items) {
        out += QStringLiteral("%1 %2 [%3] fill=%4 outline=%5/%6")
                   .arg(int(item.kind))
                   .arg(int(item.layer))
                   .arg(rect_text(item.rect), colour(item.fill), colour(item.outline))
                   .arg(item.outline_width);
        if (item.kind == GuestItemKind::text) {
            // The item's text goes in last, so a "%1" inside a title is not taken for a
            // placeholder. The two-argument arg() for the lines below does the same by filling
            // both in one pass.
            out += QStringLiteral(" px=%1 text=\"%2\"").arg(item.font_px).arg(item.text);
            for (const TextLine& line : item.lines)
                out += QStringLiteral("\n    \"%1\" [%2]").arg(line.text, rect_text(line.box));
        }
        if (item.kind == GuestItemKind::picture)
            out += QStringLiteral(" picture=%1x%2 %3")
                       .arg(item.picture.width())
                       .arg(item.picture.height())
                       .arg(picture_hash(item.picture));
        out += QLatin1Char('\n');
    }
    return out;
}

// The white top left quarter (75 x 75 of a 150 x 150 picture) makes the picture uneven, so one
// that is flipped or turned gets another hash.
QImage filled(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(0, 0), size / 2), Qt::white);
    return image;
}

History history(int count)
{
    const QString titles[] = { QStringLiteral("Dancing Queen"), QStringLiteral("Bohemian Rhapsody"),
        QStringLiteral("Hello: It's Me"), QString::fromUtf8("Καλημέρα"),
        QString::fromUtf8("Катюша"),
        QStringLiteral("A Very Long Title That Runs On And On Past Any TV") };
    History entries;
    // Newest first, the title chosen by number: entry 12 gets titles[0], entry 11 titles[5], the
    // long one. With 12 entries each title comes twice.
    for (int i = count; i >= 1; --i)
        entries.append({ i, titles[i % 6] });
    return entries;
}

// Every kind of frame the described screen draws.
std::vector<std::pair<QString, GuestState>> frames()
{
    // Each size gives three frames, each built on a copy of the one before: a field set in "plain"
    // or "busy" also reaches the later ones, and changes their golden lines.
    std::vector<std::pair<QString, GuestState>> out;
    const QSize sizes[] = { { 800, 600 }, { 1280, 720 }, { 1920, 1080 }, { 3840, 2160 } };
    for (const QSize& size : sizes) {
        GuestState plain;
        plain.width = size.width();
        plain.height = size.height();
        plain.current_game_mode = QString::fromLatin1(MODE_SINGLE);
        out.emplace_back(QStringLiteral("empty %1x%2").arg(size.width()).arg(size.height()), plain);

        GuestState busy = plain;
        busy.played_history = history(12);
        busy.scroll_y = size.height() / 3;
        busy.tv_font_size = 45;
        busy.song_revealed = true;
        busy.current_song = QStringLiteral("A Very Long Title That Runs On And On Past Any TV");
        busy.current_game_mode = QString::fromLatin1(MODE_DOUBLE);
        busy.logo = filled({ 100, 100 }, Qt::red);
        busy.qr = filled({ 150, 150 }, Qt::blue);
        busy.background = filled(size, Qt::darkGreen);
        out.emplace_back(QStringLiteral("busy %1x%2").arg(size.width()).arg(size.height()), busy);

        GuestState check = busy;
        check.verification_active = true;
        check.verification_cid = 42;
        // Cell 12 is the middle of the 5 x 5 card. Cells 3 and 7 carry the titles listed as played
        // below, so the check has both played and unplayed cells.
        for (int i = 0; i < 25; ++i)
            check.verification_songs << (i == 12 ? QStringLiteral("FREE SPACE")
                                                 : QStringLiteral("Cell title number %1").arg(i));
        check.played_song_titles
            = { QStringLiteral("Cell title number 3"), QStringLiteral("Cell title number 7") };
        check.join_qr = filled({ 150, 150 }, Qt::black);
        check.join_text = QStringLiteral("192.168.1.20:8765");
        check.dpi = 120;
        out.emplace_back(QStringLiteral("check %1x%2").arg(size.width()).arg(size.height()), check);
    }
    return out;
}

QString all_frames()
{
    // One composer draws all the frames in order, so anything it carried from one frame into the
    // next would show in the text.
    FrameComposer composer;
    QString out;
    for (const auto& [name, state] : frames()) {
        out += QStringLiteral("== ") + name + QStringLiteral(" content\n");
        out += dump(composer.compose_content(state));
        out += QStringLiteral("== ") + name + QStringLiteral(" static\n");
        out += dump(composer.compose_static(state));
    }
    return out;
}

} // namespace

TEST(DescribedGuestFrames, DrawExactlyTheItemsTheyAlwaysDrew)
{
    const QString now = all_frames();
    // Setting the variable, even to an empty value, replaces the golden file with today's items.
    // The run then ends as skipped, since it compared nothing.
    if (qEnvironmentVariableIsSet("TUNELOT_WRITE_GUEST_GOLDEN")) {
        QFile out(golden_path());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(now.toUtf8());
        GTEST_SKIP() << "golden written";
    }
    QFile file(golden_path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString golden = QString::fromUtf8(file.readAll());
    // Split at "\n" alone and read without text translation, so the golden file must keep plain LF
    // line ends.
    const QStringList want = golden.split(QLatin1Char('\n'));
    const QStringList got = now.split(QLatin1Char('\n'));
    // Stops at the first line that differs, as one added item would shift all those after it. The
    // number given is the line in the golden file; the nearest "==" line above it names the frame.
    for (qsizetype i = 0; i < std::min(want.size(), got.size()); ++i)
        ASSERT_EQ(got[i].toStdString(), want[i].toStdString()) << "line " << i + 1;
    // The loop covers just the shorter length; this catches items missing or added at the very
    // end.
    EXPECT_EQ(got.size(), want.size());
}
