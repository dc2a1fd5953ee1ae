// Writes a sample print batch for each new paper and layout (A4 with one, two and four cards a
// sheet, US Letter with four) as PDF files into a folder, through the print batch's own drawing;
// tools/card_sheet_pictures.sh turns their first pages into the README's pictures.
//   tunelot_card_sheet_pictures <resource folder> <output folder>
#include "cards/card_batch.h"
#include "cards/card_layout.h"
#include "cards/card_pdf.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <atomic>
#include <cstdio>

using namespace tunelot;

namespace {

// A picture that looks like a QR code: its finder squares and a fixed scatter of modules.
SheetPicture sample_qr()
{
    QImage qr(29, 29, QImage::Format_RGB32);
    qr.fill(Qt::white);
    QRandomGenerator modules(29);
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 29; ++x)
            if (modules.bounded(2))
                qr.setPixel(x, y, qRgb(0, 0, 0));
    for (const QPoint corner : { QPoint(0, 0), QPoint(22, 0), QPoint(0, 22) })
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x) {
                const bool ring = x == 0 || y == 0 || x == 6 || y == 6;
                const bool core = x >= 2 && x <= 4 && y >= 2 && y <= 4;
                qr.setPixel(corner.x() + x, corner.y() + y,
                    ring || core ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
            }
    return *sheet_picture_from_image(qr.scaled(290, 290));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: tunelot_card_sheet_pictures <resources> <output folder>\n");
        return 2;
    }
    const QDir resources(QString::fromLocal8Bit(argv[1]));
    const QDir out(QString::fromLocal8Bit(argv[2]));
    const QStringList songs = { "Dancing Queen", "Don't Stop Me Now", "Wonderwall", "Africa",
        "September", "Bohemian Rhapsody", "Take On Me", "Livin' on a Prayer", "Valerie",
        "Mr. Brightside", "Sweet Caroline", "Hey Ya!", "Superstition", "Jolene", "Toxic",
        "Billie Jean", "I Wanna Dance with Somebody", "Come On Eileen", "Don't Look Back in Anger",
        "Everybody Wants to Rule the World", "Girls Just Want to Have Fun",
        "Smells Like Teen Spirit", "Wannabe", "Uptown Funk", "Rolling in the Deep",
        "Seven Nation Army", "Happy", "Roar", "99 Luftballons", "Ça plane pour moi", "Despacito",
        "Gangnam Style" };
    const std::pair<SheetFormat, const char*> formats[] = {
        { { Paper::a4, CardsPerSheet::one }, "cards_a4_1.pdf" },
        { { Paper::a4, CardsPerSheet::two }, "cards_a4_2.pdf" },
        { { Paper::letter, CardsPerSheet::four }, "cards_letter_4.pdf" },
        { { Paper::a4, CardsPerSheet::four }, "cards_a4_4.pdf" },
    };
    const std::optional<SheetPicture> logo
        = load_sheet_picture(resources.filePath(QStringLiteral("logo.png")));
    for (const auto& [format, file] : formats) {
        PrintJob job;
        job.path = out.filePath(QLatin1String(file));
        job.game = QStringLiteral("Friday Night Hits");
        job.format = format;
        job.logo = logo;
        job.qr = sample_qr();
        QRandomGenerator random(7);
        CardTitleDraw draw(static_cast<size_t>(songs.size()));
        for (long long n = 1; n <= static_cast<long long>(format.cards); ++n) {
            CardRecord titles;
            for (const size_t position : draw.next(random))
                titles.append(songs[static_cast<qsizetype>(position)]);
            job.cards.push_back({ n, titles });
        }
        if (draw_print_job(job, std::atomic<bool> { false }) != PrintOutcome::Written) {
            std::fprintf(stderr, "%s not written\n", file);
            return 1;
        }
    }
    return 0;
}
