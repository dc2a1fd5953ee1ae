// The cost of a large print batch: 500 two-card sheets (1,000 cards) with the logo and the QR
// code on, from reading the two pictures to the PDF file on disk, as the print command does it
// (titles drawn at random from a 200-song game and recorded per card). Prints
// "pdf_500_sheets: X ms" (the best of several runs, wall and CPU time) and the file's size; then
// the same for a game whose titles are half Chinese, Japanese and Korean, which the sheets draw
// in subsets of the installed faces ("pdf_500_sheets_cjk"). Then 1,000 cards through the print
// batch's own drawing (draw_print_job, as the command runs it on its thread) for each paper and
// layout: "pdf_1000_cards_{paper}_{cards a sheet}".
#include "cards/card_batch.h"
#include "cards/card_layout.h"
#include "cards/card_pdf.h"
#include "cards/cards_file.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <numeric>

using namespace tunelot;

namespace {

void make_pictures(const QString& logo_path, const QString& qr_path)
{
    QImage logo(512, 512, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    {
        QPainter painter(&logo);
        painter.setRenderHint(QPainter::Antialiasing);
        QRadialGradient gradient(256, 256, 256);
        gradient.setColorAt(0, QColor(236, 72, 153));
        gradient.setColorAt(1, QColor(147, 51, 234, 0));
        painter.setBrush(gradient);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(0, 0, 512, 512);
    }
    logo.save(logo_path);

    QImage qr(330, 330, QImage::Format_RGB32);
    qr.fill(Qt::white);
    QRandomGenerator modules(7);
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 33; ++x)
            if (modules.bounded(2))
                for (int dy = 0; dy < 10; ++dy)
                    for (int dx = 0; dx < 10; ++dx)
                        qr.setPixel(x * 10 + dx, y * 10 + dy, qRgb(0, 0, 0));
    qr.save(qr_path);
}

// CPU time of this thread (see bench_card_store): free of the waits for a busy machine's cores.
double cpu_ms()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Titles of 2 to 7 characters drawn from common Han, Kana and Hangul, some with a Latin word.
QString cjk_title(QRandomGenerator& random)
{
    static const QString pool = QString::fromUtf8(
        "東京大阪月亮代表我的心愛恋夢花火雪風空海星夜明日君僕春夏秋冬歌声光道島川山桜涙笑"
        "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわん"
        "アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン"
        "사랑해너를위한노래하늘별바다꿈밤빛우리함께봄여름가을겨울눈물미소");
    QString title;
    const int length = 2 + random.bounded(6);
    for (int i = 0; i < length; ++i)
        title += pool[random.bounded(static_cast<int>(pool.size()))];
    if (random.bounded(4) == 0)
        title += QStringLiteral(" (Live)");
    return title;
}

double one_batch(const QString& logo_path, const QString& qr_path,
    const std::vector<QString>& songs, const QString& out_path, double& cpu)
{
    QElapsedTimer clock;
    clock.start();
    const double cpu_start = cpu_ms();
    CardDatabase db;
    const QString game = QStringLiteral("Friday Night Hits");
    long long number = *first_card_number(db, game);
    std::unique_ptr<CardPdf> pdf = CardPdf::create();
    const std::optional<SheetPicture> logo = load_sheet_picture(logo_path);
    const std::optional<SheetPicture> qr = load_sheet_picture(qr_path);
    pdf->set_logo(logo ? &*logo : nullptr);
    pdf->set_qr(qr ? &*qr : nullptr);
    std::vector<size_t> positions(songs.size());
    QRandomGenerator* random = QRandomGenerator::global();
    for (int sheet = 0; sheet < 500; ++sheet) {
        pdf->begin_page();
        for (const CardBox& box : sheet_boxes(QStringLiteral("2"))) {
            std::iota(positions.begin(), positions.end(), size_t { 0 });
            CardRecord titles;
            for (size_t i = 0; i < 25; ++i) {
                std::swap(positions[i],
                    positions[i + random->bounded(static_cast<int>(songs.size() - i))]);
                titles.append(songs[positions[i]]);
            }
            db[game].insert_or_assign(QString::number(number), titles);
            pdf->draw_card(box, number++, game, titles, 11);
        }
    }
    if (!pdf->save(out_path))
        std::fprintf(stderr, "save failed\n");
    cpu = cpu_ms() - cpu_start;
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// 1,000 cards of the game drawn and written through the print batch in one format.
double format_batch(const SheetFormat& format, const std::vector<QString>& songs,
    const QString& logo_path, const QString& qr_path, const QString& out_path, double& cpu)
{
    QElapsedTimer clock;
    clock.start();
    const double cpu_start = cpu_ms();
    PrintJob job;
    job.path = out_path;
    job.game = QStringLiteral("Friday Night Hits");
    job.format = format;
    QRandomGenerator random(11);
    CardTitleDraw draw(songs.size());
    for (long long n = 1; n <= 1000; ++n) {
        CardRecord titles;
        for (const size_t position : draw.next(random))
            titles.append(songs[position]);
        job.cards.push_back({ n, titles });
    }
    job.logo = load_sheet_picture(logo_path);
    job.qr = load_sheet_picture(qr_path);
    if (draw_print_job(job, std::atomic<bool> { false }) != PrintOutcome::Written)
        std::fprintf(stderr, "save failed\n");
    cpu = cpu_ms() - cpu_start;
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString logo_path = dir.filePath(QStringLiteral("logo.png"));
    const QString qr_path = dir.filePath(QStringLiteral("qrcode.png"));
    make_pictures(logo_path, qr_path);
    std::vector<QString> songs;
    for (int i = 0; i < 200; ++i)
        songs.push_back(QStringLiteral("Song Title Number %1 (Radio Edit)").arg(i));

    auto measure = [&](const char* name, const std::vector<QString>& titles) {
        const QString out = dir.filePath(QStringLiteral("cards.pdf"));
        std::vector<double> runs, cpu_runs;
        for (int i = 0; i < 5; ++i) {
            double cpu = 0;
            runs.push_back(one_batch(logo_path, qr_path, titles, out, cpu));
            cpu_runs.push_back(cpu);
        }
        std::printf("%s: %.1f ms\n", name, *std::min_element(runs.begin(), runs.end()));
        std::printf("%s_cpu: %.1f ms\n", name, *std::min_element(cpu_runs.begin(), cpu_runs.end()));
        std::printf("%s_size: %.0f KB\n", name, QFileInfo(out).size() / 1024.0);
    };
    // The installed faces are looked up once per run of the program, by its first print.
    QElapsedTimer lookup;
    lookup.start();
    const int faces = CardFaces::installed()->size();
    std::printf("pdf_faces_lookup: %.1f ms (%d faces)\n", lookup.nsecsElapsed() / 1e6, faces);
    measure("pdf_500_sheets", songs);

    std::vector<QString> mixed = songs;
    QRandomGenerator random(16);
    for (size_t i = 0; i < mixed.size(); i += 2)
        mixed[i] = cjk_title(random);
    measure("pdf_500_sheets_cjk", mixed);

    for (const Paper paper : { Paper::letter, Paper::a4 }) {
        for (const CardsPerSheet cards :
            { CardsPerSheet::one, CardsPerSheet::two, CardsPerSheet::four }) {
            const QString out = dir.filePath(QStringLiteral("format.pdf"));
            std::vector<double> runs, cpu_runs;
            for (int i = 0; i < 5; ++i) {
                double cpu = 0;
                runs.push_back(format_batch({ paper, cards }, songs, logo_path, qr_path, out, cpu));
                cpu_runs.push_back(cpu);
            }
            const QByteArray name = "pdf_1000_cards_" + paper_text(paper).toLower().toLatin1() + '_'
                + layout_text(cards).toLatin1();
            std::printf(
                "%s: %.1f ms\n", name.constData(), *std::min_element(runs.begin(), runs.end()));
            std::printf("%s_cpu: %.1f ms\n", name.constData(),
                *std::min_element(cpu_runs.begin(), cpu_runs.end()));
            std::printf("%s_size: %.0f KB\n", name.constData(), QFileInfo(out).size() / 1024.0);
        }
    }
    return 0;
}
