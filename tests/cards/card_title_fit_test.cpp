// Titles stay inside their own cells: a title too long for its cell is set smaller and, past
// the smallest size, cut with an ellipsis; titles in every script print in their own letters;
// readers take the embedded text without complaint. Read back with poppler: the words with their
// boxes, and the page rendered against the same card without the title.
#include "cards/card_fonts.h"
#include "cards/card_pdf.h"
#include "cards/card_store.h"
#include "cards/shaped_text.h"
#include "tests/cards/pdf_probe.h"

#include <QImage>
#include <QMutex>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

// Pixels per point of the rendered pages.
constexpr int SCALE = 2;

CardRecord blank_titles()
{
    CardRecord titles;
    for (int i = 0; i < CARD_CELLS; ++i)
        titles.append(QString());
    return titles;
}

bool write_card(const QString& path, const QString& layout, const CardRecord& titles, double size)
{
    std::unique_ptr<CardPdf> pdf = CardPdf::create();
    if (!pdf)
        return false;
    pdf->begin_page();
    pdf->draw_card(sheet_boxes(layout).front(), 1, QStringLiteral("Game"), titles, size);
    return pdf->save(path);
}

QImage render(const QString& pdf)
{
    const QString stem = pdf + QStringLiteral("-page");
    const ToolRun run = run_tool(QStringLiteral("pdftoppm"),
        { "-png", "-r", QString::number(72 * SCALE), "-singlefile", pdf, stem });
    return run.exit_code == 0 ? QImage(stem + QStringLiteral(".png")) : QImage();
}

// Where two renderings of a page differ, in pixels.
QRect difference(const QImage& a, const QImage& b)
{
    QRect changed;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            if (std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 40)
                changed |= QRect(x, y, 1, 1);
    return changed;
}

// A cell's inside in pixels of the rendered page, clear of its 3 pt borders.
QRect cell_inside(const CardGeometry& g, int cell)
{
    const int r = cell / 5, c = cell % 5;
    const double top = 792 - (g.cell_bottom(r) + g.cell_h);
    // Half the border lies in the cell; a pixel of anti-aliasing is allowed at its edge.
    const double inset = 1.5 - 0.5;
    return QRectF((g.cell_left(c) + inset) * SCALE, (top + inset) * SCALE,
        (g.cell_w - 2 * inset) * SCALE, (g.cell_h - 2 * inset) * SCALE)
        .toAlignedRect();
}

// The words below the card's header, in reading order as pdftotext gives them.
std::vector<PdfWord> grid_words(const QString& pdf, const CardGeometry& g)
{
    std::vector<PdfWord> out;
    for (const PdfWord& w : pdf_words(pdf))
        if (w.y_min > 792 - g.header_bottom)
            out.push_back(w);
    return out;
}

QStringList words_of(const QString& title)
{
    return title.toUpper().split(u' ', Qt::SkipEmptyParts);
}

} // namespace

TEST(CardTitleFit, ATitleTooLongForItsCellStaysInsideIt)
{
    const QString hindi = QString::fromUtf8("मेरा जूता है जापानी ये पतलून इंग्लिस्तानी सर पे लाल "
                                            "टोपी रूसी फिर भी दिल है हिंदुस्तानी");
    QString thousands;
    for (int i = 0; i < 2000; ++i)
        thousands += QStringLiteral("word%1 ").arg(i);
    struct Case
    {
        const char* what;
        const char* layout;
        int cell;
        double size;
        QString title;
        bool readable; // set as text that pdftotext gives back (not as outlines)
        bool cut; // ends in an ellipsis
    };
    const Case cases[] = {
        { "120 characters over the cell below", "2", 7, 11,
            QStringLiteral("Every word inside its own yesterday cell or not at all is what the "
                           "host asked for when the long titles came in tonight"),
            true, false },
        { "in the bottom row, over the card's edge", "2", 22, 11,
            QStringLiteral("Alpha Bravo Charlie Delta Echo Foxtrot Golf Hotel India Juliett"), true,
            false },
        { "three lines at 16 pt", "2", 7, 16,
            QStringLiteral("Alpha Bravo Charlie Delta Echo Foxtrot"), true, false },
        { "thousands of words", "1", 12, 11, thousands, true, true },
        { "a word thousands of letters long", "1", 3, 11, QString(5000, u'X'), true, true },
        { "Chinese of many lines", "2", 12, 11,
            QString::fromUtf8("月亮代表我的心你问我爱你有多深我爱你有几分我的情也真我的爱也真"
                              "月亮代表我的心轻轻的一个吻已经打动我的心深深的一段情"),
            true, false },
        { "Hindi of four lines", "2", 7, 11, hindi, false, false },
    };
    QTemporaryDir dir;
    // Each case on its own: one that fails does not keep the others from being checked.
    const auto check = [&](const Case& c) {
        SCOPED_TRACE(c.what);
        const QString layout = QLatin1String(c.layout);
        const CardGeometry g = card_geometry(sheet_boxes(layout).front());
        const QString blank = dir.filePath(QStringLiteral("blank.pdf"));
        const QString titled = dir.filePath(QStringLiteral("titled.pdf"));
        CardRecord titles = blank_titles();
        ASSERT_TRUE(write_card(blank, layout, titles, c.size));
        titles[c.cell] = c.title;
        ASSERT_TRUE(write_card(titled, layout, titles, c.size));

        // Every mark the title makes is inside its own cell, clear of the grid lines.
        const QRect ink = difference(render(blank), render(titled));
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_TRUE(cell_inside(g, c.cell).contains(ink))
            << "ink " << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
        if (!c.readable)
            return;

        // What it says is the title from its start, in reading order, whole or cut short.
        QStringList read;
        for (const PdfWord& w : grid_words(titled, g))
            read.append(w.text);
        ASSERT_FALSE(read.isEmpty());
        const QStringList words = words_of(c.title);
        const QString joined = read.join(u' ');
        // Compared without blanks: a word wider than its cell is broken into pieces.
        const QString whole = words.join(QString());
        if (c.cut) {
            ASSERT_TRUE(joined.endsWith(QChar(0x2026))) << joined.right(40).toStdString();
            const QString shown = joined.chopped(1).remove(u' ');
            EXPECT_TRUE(whole.startsWith(shown)) << shown.left(80).toStdString();
            EXPECT_LT(shown.size(), whole.size());
        } else {
            EXPECT_EQ(QString(joined).remove(u' '), whole);
        }
    };
    for (const Case& c : cases)
        check(c);
}

TEST(CardTitleFit, ATitleIsSetSmallerOnlyAsFarAsItNeedsAndNeverBelowTheFloor)
{
    // Four lines at 11 pt overflow a cell of the two-card sheet; the same title on the one-card
    // sheet, whose cells are taller, keeps its size. Past the floor of 6 pt a title is cut.
    const QString four_lines = QStringLiteral("Alpha Bravo Charlie Delta Echo Foxtrot Golf Hotel");
    QString endless;
    for (int i = 0; i < 300; ++i)
        endless += QStringLiteral("word ");
    struct Case
    {
        const char* layout;
        QString title;
        double min_size, max_size; // of the title's words, in pt
    };
    const Case cases[] = {
        { "1", four_lines, 11, 11 },
        { "2", four_lines, 6, 10.5 },
        { "2", endless, 6, 6 },
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        const QString layout = QLatin1String(c.layout);
        CardRecord titles = blank_titles();
        // A title that fits shows what 11 pt measures.
        titles[0] = QStringLiteral("Reference");
        titles[7] = c.title;
        const QString pdf = dir.filePath(QStringLiteral("card.pdf"));
        ASSERT_TRUE(write_card(pdf, layout, titles, 11));
        const std::vector<PdfWord> words = grid_words(pdf, card_geometry(sheet_boxes(layout)[0]));
        ASSERT_GT(words.size(), 1u);
        ASSERT_EQ(words.front().text, QStringLiteral("REFERENCE"));
        const double per_pt = (words.front().y_max - words.front().y_min) / 11;
        for (size_t i = 1; i < words.size(); ++i) {
            const double size = (words[i].y_max - words[i].y_min) / per_pt;
            EXPECT_GE(size, c.min_size - 0.01) << words[i].text.toStdString();
            EXPECT_LE(size, c.max_size + 0.01) << words[i].text.toStdString();
        }
    }
}

namespace {

QMutex warnings_lock;
QStringList* warnings = nullptr;

void keep_warning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    QMutexLocker hold(&warnings_lock);
    if (warnings)
        warnings->append(message);
}

} // namespace

TEST(CardTitleScripts, HindiThaiArabicAndHebrewPrintInTheirOwnLettersWithoutAWord)
{
    struct Case
    {
        const char* script;
        const char* title;
    };
    const Case cases[] = {
        { "Devanagari", "दिल से" },
        { "Thai", "สวัสดีปีใหม่" },
        { "Arabic", "مرحبا" },
        { "Hebrew", "שלום" },
    };
    CardRecord titles = blank_titles();
    for (size_t i = 0; i < std::size(cases); ++i)
        titles[static_cast<qsizetype>(i * 6)] = QString::fromUtf8(cases[i].title);

    QStringList said;
    {
        QMutexLocker hold(&warnings_lock);
        warnings = &said;
    }
    const QtMessageHandler before = qInstallMessageHandler(keep_warning);
    QTemporaryDir dir;
    const QString blank = dir.filePath(QStringLiteral("blank.pdf"));
    const QString pdf = dir.filePath(QStringLiteral("scripts.pdf"));
    const bool written = write_card(blank, QStringLiteral("1"), blank_titles(), 11)
        && write_card(pdf, QStringLiteral("1"), titles, 11);
    qInstallMessageHandler(before);
    {
        QMutexLocker hold(&warnings_lock);
        warnings = nullptr;
    }
    ASSERT_TRUE(written);
    // Nothing on the console: no font is tried for a script it lacks.
    EXPECT_TRUE(said.isEmpty()) << said.join(u'\n').toStdString();

    const CardGeometry g = card_geometry(sheet_boxes(QStringLiteral("1")).front());
    const QImage without = render(blank), with = render(pdf);
    const std::vector<PdfWord> words = grid_words(pdf, g);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].script);
        const int cell = static_cast<int>(i * 6);
        // Shaped outlines in the cell, centred on it, and no stand-in anywhere.
        const QRect inside = cell_inside(g, cell);
        const QRect ink = difference(without.copy(inside), with.copy(inside));
        ASSERT_FALSE(ink.isEmpty()) << "nothing drawn";
        EXPECT_NEAR((inside.x() + ink.center().x() + 0.5) / SCALE, g.cell_centre_x(cell % 5), 3);
        EXPECT_GT(ink.width(), 10 * SCALE);
    }
    for (const PdfWord& w : words)
        EXPECT_FALSE(w.text.contains(u'?')) << w.text.toStdString();
}

TEST(CardTitleScripts, ReadersTakeTheEmbeddedTextWithoutComplaint)
{
    const std::shared_ptr<const CardFaces> faces = CardFaces::installed();
    ASSERT_GE(faces->size(), 2) << "run tools/install_deps.sh";
    CardRecord titles = blank_titles();
    const char* const texts[] = { "Łódź", "Кино", "東京タワー", "사랑해", "Ελλάδα" };
    for (int i = 0; i < 5; ++i)
        titles[i * 5] = QString::fromUtf8(texts[i]);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("faces.pdf"));
    {
        std::unique_ptr<CardPdf> writer = CardPdf::create(faces);
        ASSERT_TRUE(writer);
        // Two pages: the second page's text comes from the same subsets.
        for (int page = 0; page < 2; ++page) {
            writer->begin_page();
            writer->draw_card(sheet_boxes(QStringLiteral("1")).front(), page + 1,
                QString::fromUtf8("Żółw Hits"), titles, 11);
        }
        ASSERT_TRUE(writer->save(pdf));
    }
    const std::pair<const char*, QStringList> readers[] = {
        { "pdftotext", { pdf, "-" } },
        { "pdftotext", { "-bbox", pdf, "-" } },
        { "pdffonts", { pdf } },
    };
    for (const auto& [tool, args] : readers) {
        const ToolRun run = run_tool(QLatin1String(tool), args);
        EXPECT_EQ(run.exit_code, 0) << tool;
        EXPECT_TRUE(run.err.isEmpty()) << tool << ": " << run.err.toStdString();
    }
    // Found where they are, as their own letters.
    const ToolRun text = run_tool(QStringLiteral("pdftotext"), { pdf, "-" });
    for (const char* t : { "ŁÓDŹ", "КИНО", "東京タワー", "사랑해", "ΕΛΛΆΔΑ", "ŻÓŁW" })
        EXPECT_EQ(text.out.count(QString::fromUtf8(t)), 2) << t;
}
