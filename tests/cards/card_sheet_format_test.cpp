// Sheets on US Letter and A4, with one, two or four cards: where the cards sit, and what a print
// batch writes, read back with poppler; the US Letter sheets of one and two cards byte for byte
// as they were written before the other papers and layouts existed.
#include "cards/card_batch.h"
#include "cards/card_layout.h"
#include "cards/card_pdf.h"
#include "tests/cards/golden_sheets.h"
#include "tests/cards/pdf_probe.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <numeric>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

constexpr double EPS = 1e-6;
constexpr double A4_W = 595.2755905511812, A4_H = 841.8897637795276;

struct FormatCase
{
    const char* name;
    SheetFormat format;
    double page_w, page_h;
    double card_aspect; // width / height of the layout's card
};

const FormatCase FORMATS[] = {
    { "Letter, 1", { Paper::letter, CardsPerSheet::one }, 612, 792, 552.0 / 500 },
    { "Letter, 2", { Paper::letter, CardsPerSheet::two }, 612, 792, 552.0 / 340 },
    { "Letter, 4", { Paper::letter, CardsPerSheet::four }, 612, 792, 264.0 / 344 },
    { "A4, 1", { Paper::a4, CardsPerSheet::one }, A4_W, A4_H, 552.0 / 500 },
    { "A4, 2", { Paper::a4, CardsPerSheet::two }, A4_W, A4_H, 552.0 / 340 },
    { "A4, 4", { Paper::a4, CardsPerSheet::four }, A4_W, A4_H, 264.0 / 344 },
};

bool inside(const CardBox& inner, const CardBox& outer, double tolerance = EPS)
{
    return inner.x >= outer.x - tolerance && inner.y >= outer.y - tolerance
        && inner.x + inner.w <= outer.x + outer.w + tolerance
        && inner.y + inner.h <= outer.y + outer.h + tolerance;
}

bool overlap(const CardBox& a, const CardBox& b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString fixtures()
{
    return QStringLiteral(TUNELOT_FIXTURES "/cards");
}

} // namespace

TEST(SheetPlan, EveryCardKeepsItsShapeInsideThePrintableMarginsCentred)
{
    for (const FormatCase& c : FORMATS) {
        SCOPED_TRACE(c.name);
        const SheetPlan plan = sheet_plan(c.format);
        EXPECT_NEAR(plan.page.width, c.page_w, EPS);
        EXPECT_NEAR(plan.page.height, c.page_h, EPS);
        ASSERT_EQ(plan.boxes.size(), static_cast<size_t>(c.format.cards));
        double left = 1e9, right = 1e9, bottom = 1e9, top = 1e9;
        for (size_t i = 0; i < plan.boxes.size(); ++i) {
            const CardBox& b = plan.boxes[i];
            EXPECT_NEAR(b.w / b.h, c.card_aspect, 1e-9) << i;
            // 30 pt from the sides, 40 from the top and bottom, so well inside the quarter inch
            // a printer cannot reach.
            EXPECT_TRUE(inside(b, { 30, 40, c.page_w - 60, c.page_h - 80 })) << i;
            left = std::min(left, b.x);
            right = std::min(right, c.page_w - b.x - b.w);
            bottom = std::min(bottom, b.y);
            top = std::min(top, c.page_h - b.y - b.h);
            // The whole card grid inside the card; the pictures inside its header.
            const CardGeometry g = card_geometry(b);
            EXPECT_TRUE(
                inside({ g.cell_left(0), g.cell_bottom(4), 5 * g.cell_w, 5 * g.cell_h }, b));
            const CardBox header { b.x, g.header_bottom, b.w, g.header_h };
            EXPECT_TRUE(inside({ g.logo.x, g.logo.y, g.logo.side, g.logo.side }, header));
            EXPECT_TRUE(inside({ g.qr.x, g.qr.y, g.qr.side, g.qr.side }, header));
            for (size_t j = 0; j < i; ++j) {
                EXPECT_FALSE(overlap(b, plan.boxes[j])) << i << " " << j;
                // Reading order: a later card is lower, or level and to the right.
                const CardBox& before = plan.boxes[j];
                EXPECT_TRUE(
                    b.y < before.y - EPS || (std::abs(b.y - before.y) < EPS && b.x > before.x));
            }
        }
        EXPECT_NEAR(left, right, EPS);
        EXPECT_NEAR(bottom, top, EPS);
        // Cut lines only between the four cards, in the gaps, across the printable page.
        EXPECT_EQ(plan.cuts.size(), c.format.cards == CardsPerSheet::four ? 2u : 0u);
        for (const CutLine& cut : plan.cuts) {
            const CardBox line { std::min(cut.x1, cut.x2), std::min(cut.y1, cut.y2),
                std::abs(cut.x2 - cut.x1), std::abs(cut.y2 - cut.y1) };
            EXPECT_TRUE(inside(line, { 18, 18, c.page_w - 36, c.page_h - 36 }));
            for (const CardBox& b : plan.boxes)
                EXPECT_FALSE(overlap({ line.x - 6, line.y - 6, line.w + 12, line.h + 12 }, b));
        }
    }
}

TEST(SheetPlan, UsLetterBoxesOfEachLayout)
{
    struct Case
    {
        CardsPerSheet cards;
        std::vector<std::array<double, 4>> boxes;
    };
    const Case cases[] = {
        { CardsPerSheet::one, { { 30, 146, 552, 500 } } },
        { CardsPerSheet::two, { { 30, 412, 552, 340 }, { 30, 40, 552, 340 } } },
        { CardsPerSheet::four,
            { { 30, 408, 264, 344 }, { 318, 408, 264, 344 }, { 30, 40, 264, 344 },
                { 318, 40, 264, 344 } } },
    };
    for (const Case& c : cases) {
        const SheetPlan plan = sheet_plan({ Paper::letter, c.cards });
        ASSERT_EQ(plan.boxes.size(), c.boxes.size());
        for (size_t i = 0; i < c.boxes.size(); ++i) {
            const CardBox& b = plan.boxes[i];
            // Exactly: the sheets of one and two cards are written as they always were.
            EXPECT_EQ((std::array<double, 4> { b.x, b.y, b.w, b.h }), c.boxes[i]) << i;
        }
        if (c.cards != CardsPerSheet::four) {
            const std::vector<CardBox> described = sheet_boxes(layout_text(c.cards));
            ASSERT_EQ(described.size(), plan.boxes.size());
        }
    }
}

TEST(SheetSettings, TextsBatchesPromptsAndTitleSizes)
{
    EXPECT_EQ(paper_from_text(QStringLiteral("Letter")), Paper::letter);
    EXPECT_EQ(paper_from_text(QStringLiteral("A4")), Paper::a4);
    EXPECT_EQ(paper_from_text(QStringLiteral("a4")), std::nullopt);
    EXPECT_EQ(paper_from_text(QString()), std::nullopt);
    for (const Paper p : { Paper::letter, Paper::a4 })
        EXPECT_EQ(paper_from_text(paper_text(p)), p);
    struct Layout
    {
        const char* text;
        CardsPerSheet cards;
        const char* prompt;
    };
    const Layout layouts[] = {
        { "1", CardsPerSheet::one, "How many cards (1 card per sheet)?" },
        { "2", CardsPerSheet::two, "How many sheets (2 cards per sheet)?" },
        { "4", CardsPerSheet::four, "How many sheets (4 cards per sheet)?" },
        { "", CardsPerSheet::one, "How many cards (1 card per sheet)?" },
    };
    for (const Layout& l : layouts) {
        EXPECT_EQ(cards_per_sheet(QLatin1String(l.text)), l.cards) << l.text;
        EXPECT_EQ(card_count_prompt(l.cards), QLatin1String(l.prompt));
        EXPECT_EQ(card_count_prompt(QLatin1String(l.text)), QLatin1String(l.prompt));
    }
    // Three sheets of four from card 5: cards 5 to 16, as a file name says.
    const std::optional<CardBatch> batch = plan_card_batch(CardsPerSheet::four, 3, 5);
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->cards_per_sheet, 4);
    EXPECT_EQ(batch->last, 16);
    EXPECT_EQ(plan_card_batch(QStringLiteral("4"), 3, 5)->last, 16);
    EXPECT_EQ(card_file_name(QStringLiteral("Pub Night"), batch->first, batch->last),
        QStringLiteral("Pub_Night_Cards_5_to_16.pdf"));
    EXPECT_FALSE(
        plan_card_batch(CardsPerSheet::four, std::numeric_limits<long long>::max() / 4 + 1, 1));

    struct Size
    {
        CardsPerSheet cards;
        double setting, size;
        bool whole_words;
    };
    const Size sizes[] = {
        { CardsPerSheet::one, 11, 11, false },
        { CardsPerSheet::two, 16, 16, false },
        { CardsPerSheet::four, 8, 7, true },
        { CardsPerSheet::four, 11, 8, true },
        { CardsPerSheet::four, 12, 9, true },
        { CardsPerSheet::four, 16, 12, true },
    };
    for (const Paper p : { Paper::letter, Paper::a4 }) {
        for (const Size& s : sizes) {
            const TitleFit fit = title_fit({ p, s.cards }, s.setting);
            EXPECT_EQ(fit.size, s.size) << s.setting;
            EXPECT_EQ(fit.min_size, MIN_TITLE_SIZE);
            EXPECT_EQ(fit.whole_words, s.whole_words);
        }
    }
}

namespace {

// A title naming its card and cell, so that each word tells where it belongs.
QString cell_title(long long card, int cell)
{
    return QStringLiteral("K%1C%2").arg(card).arg(cell);
}

PrintJob format_job(const SheetFormat& format, const QString& path, long long sheets)
{
    PrintJob job;
    job.path = path;
    job.game = QStringLiteral("Pub Night");
    job.format = format;
    const auto per_sheet = static_cast<long long>(format.cards);
    for (long long n = 21; n < 21 + sheets * per_sheet; ++n) {
        CardRecord titles;
        for (int cell = 0; cell < CARD_CELLS; ++cell)
            titles.append(cell_title(n, cell));
        job.cards.push_back({ n, titles });
    }
    job.logo = load_sheet_picture(fixtures() + QStringLiteral("/alpha.png"));
    job.qr = load_sheet_picture(fixtures() + QStringLiteral("/wide.png"));
    return job;
}

// How many times each page draws a picture (pdfimages lists every drawing, masks apart).
std::map<int, int> pictures_per_page(const QString& pdf)
{
    const ToolRun run = run_tool(QStringLiteral("pdfimages"), { "-list", pdf });
    std::map<int, int> drawn;
    const QStringList lines = run.out.split(u'\n');
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList cells = lines[i].simplified().split(u' ');
        if (cells.size() >= 12 && cells[2] == QLatin1String("image"))
            ++drawn[cells[0].toInt()];
    }
    return drawn;
}

} // namespace

TEST(SheetFormatPdf, EachPaperAndLayoutReadsBackInsideItsCardsInOrder)
{
    QTemporaryDir dir;
    constexpr long long SHEETS = 2;
    for (const FormatCase& c : FORMATS) {
        SCOPED_TRACE(c.name);
        const QString pdf = dir.filePath(QStringLiteral("sheets.pdf"));
        const PrintJob job = format_job(c.format, pdf, SHEETS);
        ASSERT_EQ(draw_print_job(job, std::atomic<bool> { false }), PrintOutcome::Written);

        const std::vector<PdfPageSize> pages = pdf_page_sizes(pdf);
        ASSERT_EQ(pages.size(), static_cast<size_t>(SHEETS));
        for (const PdfPageSize& page : pages) {
            // pdfinfo rounds to two decimals: 595.28 x 841.89 for A4.
            EXPECT_NEAR(page.width, c.page_w, 0.01);
            EXPECT_NEAR(page.height, c.page_h, 0.01);
        }
        const SheetPlan plan = sheet_plan(c.format);
        const auto per_sheet = plan.boxes.size();

        // Borders, header bands and cells: 27 rectangles a card, each inside its own card.
        const std::vector<PdfRectangle> painted = pdf_rectangles(pdf);
        ASSERT_EQ(painted.size(), 27 * per_sheet * SHEETS);
        for (size_t i = 0; i < painted.size(); ++i) {
            const PdfRectangle& r = painted[i];
            const CardBox& box = plan.boxes[(i / 27) % per_sheet];
            EXPECT_TRUE(inside({ r.x, r.y, r.w, r.h }, box, 0.01)) << i;
            // A quarter inch clear of the page's edges, where every printer prints.
            EXPECT_TRUE(inside({ r.x, r.y, r.w, r.h }, { 18, 18, c.page_w - 36, c.page_h - 36 }));
        }
        // Every card shows the logo and the QR picture.
        for (const auto& [page, drawn] : pictures_per_page(pdf))
            EXPECT_EQ(drawn, 2 * static_cast<int>(per_sheet)) << page;

        // Each title in its own cell of its own card; each number in its card's header, the
        // cards numbered in reading order, page after page.
        int titles = 0;
        std::vector<long long> numbers;
        for (const PdfWord& w : pdf_words(pdf)) {
            const double bottom = c.page_h - w.y_max, top = c.page_h - w.y_min;
            const CardBox word { w.x_min, bottom, w.x_max - w.x_min, top - bottom };
            bool number = false;
            const long long n = w.text.toLongLong(&number);
            if (w.text.startsWith(u'K')) {
                const QStringList parts = w.text.mid(1).split(u'C');
                ASSERT_EQ(parts.size(), 2) << w.text.toStdString();
                const long long card = parts[0].toLongLong();
                const int cell = parts[1].toInt();
                const size_t slot
                    = static_cast<size_t>((card - 21) % static_cast<long long>(per_sheet));
                EXPECT_EQ(w.page, (card - 21) / static_cast<long long>(per_sheet));
                const CardGeometry g = card_geometry(plan.boxes[slot]);
                const CardBox cell_box { g.cell_left(cell % 5), g.cell_bottom(cell / 5), g.cell_w,
                    g.cell_h };
                EXPECT_TRUE(inside(word, cell_box, 0.5)) << w.text.toStdString();
                ++titles;
            } else if (number) {
                // The card whose header holds it is the one in that place in reading order.
                const auto slot
                    = std::find_if(plan.boxes.begin(), plan.boxes.end(), [&](const CardBox& b) {
                          const CardGeometry g = card_geometry(b);
                          return inside(word, { b.x, g.header_bottom, b.w, g.header_h }, 0.5);
                      });
                ASSERT_NE(slot, plan.boxes.end()) << n;
                EXPECT_EQ(n,
                    21 + w.page * static_cast<long long>(per_sheet) + (slot - plan.boxes.begin()));
                numbers.push_back(n);
            } else {
                // The game name, the caption and "CARD #": in a card's header.
                const bool in_a_header
                    = std::any_of(plan.boxes.begin(), plan.boxes.end(), [&](const CardBox& b) {
                          const CardGeometry g = card_geometry(b);
                          return inside(word, { b.x, g.header_bottom, b.w, g.header_h }, 0.5);
                      });
                EXPECT_TRUE(in_a_header) << w.text.toStdString();
            }
        }
        EXPECT_EQ(titles, CARD_CELLS * static_cast<int>(per_sheet) * SHEETS);
        std::vector<long long> expected(per_sheet * SHEETS);
        std::iota(expected.begin(), expected.end(), 21);
        std::sort(numbers.begin(), numbers.end());
        EXPECT_EQ(numbers, expected);
    }
}

TEST(SheetFormatPdf, FourCardsKeepWordsWholeAtASizeThatReads)
{
    // The four-card sheet's cells are half as wide: a ten-letter word is set smaller rather than
    // broken; a word no size down to the floor holds is still broken inside its cell. A long game
    // name is set smaller and cut short between the logo's and the QR picture's squares.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("four.pdf"));
    for (const Paper paper : { Paper::letter, Paper::a4 }) {
        PrintJob job = format_job({ paper, CardsPerSheet::four }, pdf, 1);
        job.font_size = 11;
        job.game = QStringLiteral("Friday Night Singalong Hits of the Eighties and Nineties");
        job.cards[0].titles[0] = QStringLiteral("Wonderwall");
        job.cards[0].titles[1] = QStringLiteral("Supercalifragilisticexpialidocious");
        job.cards[0].titles[2] = QStringLiteral("Take On Me");
        ASSERT_EQ(draw_print_job(job, std::atomic<bool> { false }), PrintOutcome::Written);
        const CardGeometry g = card_geometry(sheet_plan({ paper, CardsPerSheet::four }).boxes[0]);
        const double page_h = page_size(paper).height;
        std::map<QString, double> height;
        QString long_word, name;
        int pieces = 0;
        for (const PdfWord& w : pdf_words(pdf)) {
            height[w.text] = w.y_max - w.y_min;
            // The game name (above the caption's baseline) clear of the logo's and the QR
            // picture's squares.
            if (w.y_min > page_h - g.top && w.y_max < page_h - g.caption_baseline
                && w.x_max < g.box.x + g.box.w) {
                name += w.text + u' ';
                EXPECT_GE(w.x_min, g.logo.x + g.logo.side) << w.text.toStdString();
                EXPECT_LE(w.x_max, g.qr.x) << w.text.toStdString();
            }
            // The first card's grid: below its header, above its bottom, left of its right edge.
            if (w.y_min < page_h - g.header_bottom || w.y_max > page_h - g.box.y
                || w.x_max > g.box.x + g.box.w)
                continue;
            // Every word inside the width of its column of cells.
            const int column = static_cast<int>((w.centre_x() - g.box.x) / g.cell_w);
            EXPECT_GE(w.x_min, g.cell_left(column) + 1.5) << w.text.toStdString();
            EXPECT_LE(w.x_max, g.cell_left(column) + g.cell_w - 1.5) << w.text.toStdString();
            if (column == 1 && w.y_max < page_h - g.cell_bottom(0)) {
                long_word += w.text;
                ++pieces;
            }
        }
        ASSERT_TRUE(height.count(QStringLiteral("WONDERWALL")));
        ASSERT_TRUE(height.count(QStringLiteral("TAKE")));
        // "TAKE ON ME" at the sheet's 8 pt; "WONDERWALL" smaller, but not below 6 pt.
        const double per_pt = height[QStringLiteral("TAKE")] / 8;
        EXPECT_LT(height[QStringLiteral("WONDERWALL")] / per_pt, 8 - 0.25);
        EXPECT_GE(height[QStringLiteral("WONDERWALL")] / per_pt, MIN_TITLE_SIZE - 0.01);
        EXPECT_EQ(long_word, QStringLiteral("SUPERCALIFRAGILISTICEXPIALIDOCIOUS"));
        EXPECT_TRUE(name.startsWith(QLatin1String("FRIDAY NIGHT"))) << name.toStdString();
        EXPECT_TRUE(name.trimmed().endsWith(QChar(0x2026))) << name.toStdString();
        EXPECT_GT(pieces, 1);
    }
}

TEST(SheetFormatPdf, UsLetterSheetsAreWrittenByteForByteAsBefore)
{
    QTemporaryDir dir;
    for (const GoldenSheet& sheet : GOLDEN_SHEETS) {
        SCOPED_TRACE(sheet.file);
        const QByteArray before = file_bytes(fixtures() + u'/' + QLatin1String(sheet.file));
        ASSERT_FALSE(before.isEmpty());
        // As the print command has always asked for them, and through the paper and layout.
        const QString described = dir.filePath(QStringLiteral("described.pdf"));
        PrintJob job = golden_job(sheet, fixtures(), described);
        ASSERT_EQ(draw_print_job(job, std::atomic<bool> { false }), PrintOutcome::Written);
        EXPECT_EQ(file_bytes(described), before);

        const QString chosen = dir.filePath(QStringLiteral("chosen.pdf"));
        job.path = chosen;
        job.sheet_boxes.clear();
        job.format = SheetFormat { Paper::letter, cards_per_sheet(QLatin1String(sheet.layout)) };
        ASSERT_EQ(draw_print_job(job, std::atomic<bool> { false }), PrintOutcome::Written);
        EXPECT_EQ(file_bytes(chosen), before);
    }
}
