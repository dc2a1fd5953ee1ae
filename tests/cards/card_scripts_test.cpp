// Card sheets with titles in any script, read back with poppler: where Windows-1252 covers a card
// it is written exactly as before; other letters come from embedded subsets at the same centred
// places; scripts that need shaping are drawn as outlines; what nothing can draw keeps the "?".
#include "cards/card_fonts.h"
#include "cards/card_pdf.h"
#include "cards/card_store.h"
#include "common/brand.h"
#include "tests/cards/pdf_probe.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

// TUNELOT_FIXTURES has to be a string literal macro, because it is joined to "/cards/" while
// compiling.
QString fixture(const char* name)
{
    return QStringLiteral(TUNELOT_FIXTURES "/cards/") + QLatin1String(name);
}

// A file that cannot be opened gives an empty array, the same as an empty file. Two missing files
// would therefore compare equal, so callers first assert that the reference was written or is not
// empty.
QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fills the card with one-word titles song0, song1 and so on, then replaces the cells named in the
// list. A cell counts row by row from 0, five to a row, so cell 11 is row 2, column 1; it has to
// lie below CARD_CELLS, since the list is indexed directly.
CardRecord titles_with(const std::vector<std::pair<int, const char*>>& cells)
{
    CardRecord titles;
    for (int i = 0; i < CARD_CELLS; ++i)
        titles.append(QStringLiteral("song%1").arg(i));
    for (const auto& [cell, text] : cells)
        titles[cell] = QString::fromUtf8(text);
    return titles;
}

// One card as draw_card takes it. The defaults let most tests give just a box, a game name and
// titles, at 11 pt and with running numbers.
struct SheetCard
{
    CardBox box;
    QString game;
    CardRecord titles;
    double size = 11;
    long long number = 0; // 0: the next number
};

// One page per list of cards, saved to path.
bool write_sheet(const QString& path, std::shared_ptr<const CardFaces> faces,
    const std::vector<std::vector<SheetCard>>& pages)
{
    // A null document and a failed save both come back as false, so a test needs a single
    // assertion around the call.
    std::unique_ptr<CardPdf> pdf = CardPdf::create(std::move(faces));
    if (!pdf)
        return false;
    // The counter runs on across pages and moves only for cards that carry no number of their own.
    // Twenty pages of two such cards are numbered 1 to 40; a card given number 7 leaves the
    // counter where it was.
    long long number = 1;
    for (const auto& cards : pages) {
        pdf->begin_page();
        for (const SheetCard& card : cards)
            pdf->draw_card(
                card.box, card.number ? card.number : number++, card.game, card.titles, card.size);
    }
    return pdf->save(path);
}

CardBox upper_box()
{
    return sheet_boxes(QStringLiteral("2")).front();
}

CardBox lower_box()
{
    return sheet_boxes(QStringLiteral("2")).back();
}

// The words of a line of text centred on x with its baseline at y (in PDF coordinates): found
// left to right, baseline measured with the descent of the face that draws the text.
struct Found
{
    std::vector<PdfWord> words;
    double centre = 0, baseline = 0;
};

// Looks up the words of the line one by one and gives nullopt as soon as one is missing. The
// search starts from the beginning for each part, so a word that occurs twice in a line would be
// matched to the same place twice; lines passed here should have distinct words. They must also
// read left to right, since the centre is taken from the first and last word.
std::optional<Found> find_line(const std::vector<PdfWord>& all, int page, const QString& line,
    double x, double y, double size, const CardFaces& faces)
{
    const QStringList parts = line.split(u' ', Qt::SkipEmptyParts);
    Found found;
    for (const QString& part : parts) {
        // Poppler measures y downwards from the top of the 792 pt page, so 792 - y_max is the
        // word's lower edge in PDF coordinates. It may differ from the baseline by less than one
        // type size, which tells apart equal words in different rows, and the 60 pt limit does the
        // same sideways.
        auto it = std::find_if(all.begin(), all.end(), [&](const PdfWord& w) {
            return w.page == page && w.text == part && std::abs(w.centre_x() - x) < 60
                && std::abs((792 - w.y_max) - y) < size;
        });
        if (it == all.end())
            return std::nullopt;
        found.words.push_back(*it);
    }
    // An empty or blank line has no parts and ends here; without this check the calls to front()
    // below would read from empty lists.
    if (found.words.empty())
        return std::nullopt;
    found.centre = (found.words.front().x_min + found.words.back().x_max) / 2;
    const char32_t first = line.toUcs4().front();
    const int face = faces.face_for(first);
    // The descent is negative and a fraction of the type size, so subtracting it moves up from the
    // word's lower edge to the baseline. For a first letter up to U+00FF at 11 pt that is 0.207 *
    // 11, about 2.3 pt. The first letter decides because the lower edge used is that of the first
    // word.
    const double descent = face >= 0 && first > 0xFF ? faces.face(face).descent() / 1000.0 : -0.207;
    found.baseline = 792 - found.words.front().y_max - descent * size;
    return found;
}

// Gives one row per font in the document. If the tool prints nothing the list is empty, which the
// callers' checks on the number of rows catch.
QStringList font_rows(const QString& pdf)
{
    const ToolRun fonts = run_tool(QStringLiteral("pdffonts"), { pdf });
    QStringList rows = fonts.out.split(u'\n', Qt::SkipEmptyParts);
    return rows.mid(2); // below the two heading lines
}

// The reference sheet: two pages of Windows-1252 titles and game names, as written before the
// embedded faces existed (tests/fixtures/cards/cp1252_sheet.pdf).
std::vector<std::vector<SheetCard>> windows_1252_sheet()
{
    // Twenty-five texts, one per cell, with "FREE SPACE" at index 12, the middle cell. They
    // include an empty title, a long one that has to wrap or shrink, and an emoji outside
    // Windows-1252. Each goes into the bytes compared with the fixture, so editing, adding or
    // reordering one makes the comparison fail.
    const char* const texts[] = { "Don't Stop Me Now", "Café del Mar", "Ça plane pour moi",
        "99 Luftballons", "Straße der Sehnsucht (Live)", "Señorita", "Björk – Army of Me",
        "Hey Ya!", "“Quoted” €5", "Alpha Bravo Charlie Delta Echo Foxtrot", "Mr. Brightside",
        "Take On Me", "FREE SPACE", "Jolene", "Toxic", "Valerie", "Wonderwall", "Africa",
        "September", "Happy", "Superstition", "Party 🎉 Hits", "", "Zoë's Song", "Dancing Queen" };
    CardRecord titles;
    for (const char* t : texts)
        titles.append(QString::fromUtf8(t));
    const QString game = QString::fromUtf8("Rock & Roll – Café Hits");
    // The numbers 7, 8 and 9 are given outright, so the output does not depend on the running
    // counter in write_sheet. The second page covers the one-card layout at 14 pt.
    return { { { upper_box(), game, titles, 11, 7 }, { lower_box(), game, titles, 11, 8 } },
        { { sheet_boxes(QStringLiteral("1")).front(), game, titles, 14, 9 } } };
}

} // namespace

// Draws two cards with the same titles but different game names, then looks for each line where
// card_geometry and title_baselines say it belongs. Finding the words proves the text can be
// extracted; the centre and baseline checks prove the widths and descents used for placing it.
TEST(CardSheetScripts, TitlesInAnyScriptComeBackAtTheirCentredPlaces)
{
    const std::shared_ptr<const CardFaces> faces = CardFaces::installed();
    // With fewer than two faces the Latin or the CJK titles would come out as "?", and the test
    // would fail far from the cause.
    ASSERT_GE(faces->size(), 2) << "run tools/install_deps.sh";
    const char* const languages[]
        = { "Łódź", "Ağrı Dağı", "Ελλάδα", "Кино", "東京タワー", "사랑해", "月亮代表我的心" };
    std::vector<std::pair<int, const char*>> cells;
    // The cells come out as 0, 2, 4, 6, 11, 13 and 15: the first four step by two, and from i = 4
    // on three more are added, so 2 * 4 + 3 = 11. No two are side by side in a row, so a title off
    // its place is not taken for its neighbour.
    for (int i = 0; i < 7; ++i)
        cells.push_back({ 2 * i + (i > 3 ? 3 : 0), languages[i] }); // spread over the grid
    const CardRecord titles = titles_with(cells);
    // Each game name mixes scripts, so a single centred line has to add up widths from more than
    // one face. One name starts with Greek and the other with CJK, which makes find_line use a
    // different descent for each.
    const SheetCard upper { upper_box(), QString::fromUtf8("Ελλάδα Кино Łódź"), titles };
    const SheetCard lower { lower_box(), QString::fromUtf8("東京タワー 사랑해 Ağrı"), titles };
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("scripts.pdf"));
    ASSERT_TRUE(write_sheet(pdf, faces, { { upper, lower } }));
    ASSERT_EQ(pdf_pages(pdf), 1);
    const std::vector<PdfWord> words = pdf_words(pdf);

    for (const SheetCard& card : { upper, lower }) {
        SCOPED_TRACE(card.game.toStdString());
        const CardGeometry g = card_geometry(card.box);
        // The sheet prints game names and titles in capitals, so the search has to use the
        // capitalised text.
        const QString name = card.game.toUpper();
        const std::optional<Found> header
            = find_line(words, 0, name, g.centre_x, g.name_baseline, 14, *faces);
        ASSERT_TRUE(header) << name.toStdString();
        EXPECT_NEAR(header->centre, g.centre_x, 0.5);
        EXPECT_NEAR(header->baseline, g.name_baseline, 0.5);
        for (const auto& [cell, text] : cells) {
            // Turkish dotless i capitalises to I; Greek keeps its tonos.
            const QString shown = QString::fromUtf8(text).toUpper();
            SCOPED_TRACE(shown.toStdString());
            const int r = cell / 5, c = cell % 5;
            // These titles are expected to fit on one line at 11 pt, so the baseline asked for is
            // that of a one-line title.
            const double baseline = title_baselines(g.cell_bottom(r), g.cell_h, 1, 11).front();
            const std::optional<Found> line
                = find_line(words, 0, shown, g.cell_centre_x(c), baseline, 11, *faces);
            ASSERT_TRUE(line);
            EXPECT_NEAR(line->centre, g.cell_centre_x(c), 0.5);
            EXPECT_NEAR(line->baseline, baseline, 0.5);
        }
    }
}

TEST(CardSheetScripts, AWindows1252SheetIsWrittenExactlyAsBefore)
{
    const QByteArray before = file_bytes(fixture("cp1252_sheet.pdf"));
    // Without this, a missing fixture would show up as a puzzling mismatch of bytes instead of a
    // missing file.
    ASSERT_FALSE(before.isEmpty());
    QTemporaryDir dir;
    const std::pair<const char*, std::shared_ptr<const CardFaces>> lookups[] = {
        { "installed faces", CardFaces::installed() },
        { "no faces", std::make_shared<const CardFaces>() },
    };
    for (const auto& [what, faces] : lookups) {
        const QString pdf = dir.filePath(QLatin1String(what) + QStringLiteral(".pdf"));
        ASSERT_TRUE(write_sheet(pdf, faces, windows_1252_sheet())) << what;
        // Byte for byte, page contents, fonts and all.
        EXPECT_EQ(file_bytes(pdf), before) << what;
        const QStringList rows = font_rows(pdf);
        ASSERT_EQ(rows.size(), 1) << rows.join(u'\n').toStdString();
        // The type "Type 1" splits into two words, so six parts cover name, type, encoding,
        // embedded and subset. The columns after them, such as the object number, are left out.
        EXPECT_EQ(rows[0].simplified().split(u' ').mid(0, 6),
            (QStringList { "Helvetica-Bold", "Type", "1", "WinAnsi", "no", "no" }));
    }
}

// Forty cards on twenty pages use the same letters. A face embedded per card or per page would
// show as extra font rows and as a file far over the size limit.
TEST(CardSheetScripts, OtherLettersEmbedSmallSubsetsOncePerDocument)
{
    const CardRecord titles = titles_with({ { 0, "Łódź" }, { 1, "東京タワー" }, { 2, "사랑해" },
        { 3, "Кино" }, { 4, "Mixed Ελλάδα 月亮 Ağrı" } });
    std::vector<std::vector<SheetCard>> pages;
    for (int i = 0; i < 20; ++i)
        pages.push_back({ { upper_box(), QStringLiteral("Hits"), titles },
            { lower_box(), QString::fromUtf8("Światowe"), titles } });
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("mixed.pdf"));
    ASSERT_TRUE(write_sheet(pdf, CardFaces::installed(), pages));
    EXPECT_EQ(pdf_pages(pdf), 20);

    const QStringList rows = font_rows(pdf);
    // One row for the standard font, one for the Latin face, which also serves Greek and Cyrillic,
    // and one for the CJK face, which also serves Korean.
    ASSERT_EQ(rows.size(), 3) << rows.join(u'\n').toStdString();
    EXPECT_TRUE(rows[0].startsWith(QLatin1String("Helvetica-Bold ")));
    // Six capitals and a plus sign are the tag PDF puts before the name of a subset font. The
    // three "yes" columns are embedded, subset and Unicode map; without the last, the text could
    // not be read back as words.
    const QRegularExpression embedded(
        QStringLiteral(R"(^[A-Z]{6}\+(\S+)\s+CID TrueType\s+Identity-H\s+yes\s+yes\s+yes\s)"));
    QStringList names;
    for (const QString& row : rows.mid(1)) {
        const QRegularExpressionMatch m = embedded.match(row);
        EXPECT_TRUE(m.hasMatch()) << row.toStdString(); // embedded, as a subset, with Unicode
        names.append(m.captured(1));
    }
    EXPECT_EQ(names, (QStringList { "LiberationSans-Bold,Bold", "WenQuanYiMicroHei" }));
    // 20 pages of today's drawing take about 110 KB; the two subsets add a few KB.
    EXPECT_LT(QFileInfo(pdf).size(), 200 * 1024);

    const std::vector<PdfWord> words = pdf_words(pdf);
    for (const char* text : { "ŁÓDŹ", "東京タワー", "사랑해", "КИНО", "ΕΛΛΆΔΑ", "ŚWIATOWE" }) {
        const auto count = std::count_if(words.begin(), words.end(),
            [&](const PdfWord& w) { return w.text == QString::fromUtf8(text); });
        // Titles stand on both cards of 20 pages, giving 40, while the game name "Światowe" is on
        // the lower card alone, giving 20. Comparing through string_view compares the characters,
        // where two plain char pointers would compare addresses.
        EXPECT_EQ(count, text == std::string_view("ŚWIATOWE") ? 20 : 40) << text;
    }
}

TEST(CardSheetScripts, WhatNoFontDrawsKeepsTheStandIn)
{
    QTemporaryDir dir;
    const std::shared_ptr<const CardFaces> installed = CardFaces::installed();
    ASSERT_GE(installed->size(), 2);
    // The Latin face alone: as on a machine without a CJK font.
    const auto latin_only = std::make_shared<const CardFaces>(
        std::vector<FaceSource> { installed->face(0).source() });
    // A lookup that points at nothing.
    const auto nothing = std::make_shared<const CardFaces>(
        std::vector<FaceSource> { { dir.filePath(QStringLiteral("no/such/font.ttf")), 0 } });
    // A source that cannot be loaded is left out of the list, so this lookup behaves like one with
    // no faces.
    ASSERT_EQ(nothing->size(), 0);

    // Tibetan needs shaping, and no face the project installs has it.
    const CardRecord titles = titles_with({ { 0, "🎉🎈🎊" }, { 1, "\x01\x02\x03" },
        { 2, "Łódź 東京 Кино 🎉" }, { 3, "東京タワー" }, { 4, "ཀཁགང" }, { 5, "Łódź" } });
    struct Case
    {
        const char* what;
        std::shared_ptr<const CardFaces> faces;
        const char* cells[6];
    };
    const Case cases[] = {
        { "installed faces", installed,
            { "???", "???", "ŁÓDŹ 東京 КИНО ?", "東京タワー", "????", "ŁÓDŹ" } },
        { "no CJK face", latin_only, { "???", "???", "ŁÓDŹ ?? КИНО ?", "?????", "????", "ŁÓDŹ" } },
        { "no face at all", nothing, { "???", "???", "?ÓD? ?? ???? ?", "?????", "????", "?ÓD?" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString pdf = dir.filePath(QLatin1String(c.what) + QStringLiteral(".pdf"));
        ASSERT_TRUE(write_sheet(
            pdf, c.faces, { { { upper_box(), QString::fromUtf8("東京 Hits"), titles } } }));
        ASSERT_EQ(pdf_pages(pdf), 1);
        const std::vector<PdfWord> words = pdf_words(pdf);
        const CardGeometry g = card_geometry(upper_box());
        for (int cell = 0; cell < 6; ++cell) {
            const QString shown = QString::fromUtf8(c.cells[cell]);
            SCOPED_TRACE(shown.toStdString());
            const double baseline
                = title_baselines(g.cell_bottom(cell / 5), g.cell_h, 1, 11).front();
            const std::optional<Found> line
                = find_line(words, 0, shown, g.cell_centre_x(cell % 5), baseline, 11, *c.faces);
            ASSERT_TRUE(line);
            EXPECT_NEAR(line->centre, g.cell_centre_x(cell % 5), 0.5);
        }
        // Nothing strays outside the card.
        for (const PdfWord& w : words) {
            // 30 and 582 are the left and right edges of the card, which starts at 30 and is 552
            // pt wide.
            EXPECT_GE(w.x_min, 30) << w.text.toStdString();
            EXPECT_LE(w.x_max, 582) << w.text.toStdString();
        }
    }
}

// Outlines cannot be read back as text, so the test first checks that no words come back, then
// renders the page and measures the dark pixels in the three cells.
TEST(CardSheetScripts, ScriptsThatJoinAreDrawnShapedAsOutlinesInTheirCells)
{
    // The title in cell 11 mixes Latin and Hebrew. It is drawn as outlines as a whole, which is
    // why "AH" must not come back as a word either.
    const CardRecord titles
        = titles_with({ { 6, "שלום עולם" }, { 8, "مرحبا بالعالم" }, { 11, "Ah שלום" } });
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("shaped.pdf"));
    ASSERT_TRUE(write_sheet(pdf, CardFaces::installed(),
        { { { sheet_boxes(QStringLiteral("1")).front(), QStringLiteral("Game"), titles } } }));
    // Outlines, not text: nothing of them (not even a stand-in) comes back as words.
    for (const PdfWord& w : pdf_words(pdf)) {
        EXPECT_FALSE(w.text.contains(u'?')) << w.text.toStdString();
        EXPECT_NE(w.text, QStringLiteral("AH"));
    }

    // At 72 dpi one pixel is one point.
    const QString png = dir.filePath(QStringLiteral("page"));
    // With -singlefile the picture is named page.png, without a page number, which is the name
    // loaded next.
    ASSERT_EQ(run_tool(QStringLiteral("pdftoppm"), { "-png", "-r", "72", "-singlefile", pdf, png })
                  .exit_code,
        0);
    const QImage page(png + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    const CardGeometry g = card_geometry(sheet_boxes(QStringLiteral("1")).front());
    for (const int cell : { 6, 8, 11 }) {
        SCOPED_TRACE(cell);
        const int r = cell / 5, c = cell % 5;
        // Inside the cell, clear of its 3 pt borders.
        const QRect inside(qRound(g.cell_left(c)) + 4,
            qRound(792 - g.cell_bottom(r) - g.cell_h) + 4, qRound(g.cell_w) - 8,
            qRound(g.cell_h) - 8);
        // Grows to the smallest rectangle holding the dark pixels. It starts empty, and uniting an
        // empty rectangle with a pixel gives just that pixel, so a cell with nothing drawn stays
        // empty and fails the check below.
        QRect ink;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                if (qGray(page.pixel(x, y)) < 128)
                    ink |= QRect(x, y, 1, 1);
        ASSERT_FALSE(ink.isEmpty());
        // Pixel n covers n to n + 1, so half a pixel is added to compare its middle with a
        // position in points.
        EXPECT_NEAR(ink.center().x() + 0.5, g.cell_centre_x(c), 3);
        // One line, standing on its baseline (descenders and marks reach a little below).
        const double baseline = 792 - title_baselines(g.cell_bottom(r), g.cell_h, 1, 11).front();
        EXPECT_NEAR(ink.bottom(), baseline, 4);
        // The width rules out a stray mark, and the height rules out a title broken over two
        // lines.
        EXPECT_GT(ink.width(), 20);
        EXPECT_LT(ink.height(), 16);
    }
}

// The order is what is tested: the face is loaded and the card drawn while the font file is
// intact, and the file is altered before save. Save therefore has to cope with a file that no
// longer matches what was loaded.
TEST(CardSheetScripts, AFaceThatChangesOrVanishesStillGivesAReadableSheet)
{
    const std::shared_ptr<const CardFaces> installed = CardFaces::installed();
    ASSERT_GE(installed->size(), 1);
    QTemporaryDir dir;
    const CardRecord titles = titles_with({ { 0, "Łódź" } });
    const CardGeometry g = card_geometry(upper_box());
    struct Case
    {
        const char* what;
        bool remove;
        const char* shown;
        // Fonts expected besides the standard one, which the game name and the other titles still
        // use.
        int embedded;
    };
    // Changed: the subset is refused and the whole face embedded. Gone: the standard font.
    const Case cases[] = { { "changed", false, "ŁÓDŹ", 1 }, { "gone", true, "?ÓD?", 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString copy = dir.filePath(QLatin1String(c.what) + QStringLiteral(".ttf"));
        // Works on a copy in the temporary directory, so the installed font is not touched.
        ASSERT_TRUE(QFile::copy(installed->face(0).source().path, copy));
        const auto faces
            = std::make_shared<const CardFaces>(std::vector<FaceSource> { { copy, 0 } });
        ASSERT_EQ(faces->size(), 1);
        std::unique_ptr<CardPdf> pdf = CardPdf::create(faces);
        pdf->begin_page();
        pdf->draw_card(upper_box(), 1, QStringLiteral("Game"), titles, 11);
        if (c.remove) {
            ASSERT_TRUE(QFile::remove(copy));
        } else {
            // The file object ends with this block, which closes it and writes out the added bytes
            // before save reads the font.
            QFile file(copy);
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write("changed");
        }
        const QString out = dir.filePath(QLatin1String(c.what) + QStringLiteral(".pdf"));
        ASSERT_TRUE(pdf->save(out));
        const double baseline = title_baselines(g.cell_bottom(0), g.cell_h, 1, 11).front();
        const std::optional<Found> line = find_line(pdf_words(out), 0, QString::fromUtf8(c.shown),
            g.cell_centre_x(0), baseline, 11, *faces);
        ASSERT_TRUE(line);
        EXPECT_NEAR(line->centre, g.cell_centre_x(0), 0.5);
        EXPECT_EQ(font_rows(out).size(), 1 + c.embedded);
    }
}

TEST(CardSheetScripts, SheetsDrawnAtOnceOnOtherThreadsComeOutAsOnOne)
{
    // A print batch may be drawn off the UI thread: faces, subsets and shaping share nothing
    // that two documents could trip over.
    const CardRecord titles = titles_with({ { 0, "Łódź" }, { 1, "東京タワー" }, { 2, "사랑해" },
        { 3, "שלום עולם" }, { 4, "Кино 🎉" } });
    const std::vector<std::vector<SheetCard>> pages(3,
        { { upper_box(), QString::fromUtf8("Ελλάδα"), titles }, { lower_box(), "Hits", titles } });
    QTemporaryDir dir;
    const QString alone = dir.filePath(QStringLiteral("alone.pdf"));
    // The reference is written before any thread starts, so the threads are compared with a run
    // that had nothing beside it.
    ASSERT_TRUE(write_sheet(alone, CardFaces::installed(), pages));
    std::vector<QString> paths;
    std::vector<std::thread> threads;
    std::atomic<int> written { 0 };
    for (int i = 0; i < 3; ++i) {
        paths.push_back(dir.filePath(QStringLiteral("thread%1.pdf").arg(i)));
        // The path is copied into the lambda, because the next push_back may move the strings in
        // the vector and leave a reference dangling. The pages and the counter are taken by
        // reference and outlive the threads, which are joined below.
        threads.emplace_back([&, path = paths.back()] {
            if (write_sheet(path, CardFaces::installed(), pages))
                ++written;
        });
    }
    // Joining comes before reading the counter and the files, and destroying a thread that was not
    // joined would end the program.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(written, 3);
    for (const QString& path : paths)
        EXPECT_EQ(file_bytes(path), file_bytes(alone)) << path.toStdString();
}

// The venue's name in the header, in place of the brand caption: as typed (not upper-cased),
// centred at the caption's baseline, in the standard font where Windows-1252 has its letters and
// in an embedded face where it does not; a long one set smaller so that it stays between the
// logo's and the QR picture's squares.
TEST(CardSheetScripts, TheVenuesNameIsTheCaptionAsTypedInAnyScriptBetweenThePictures)
{
    const std::shared_ptr<const CardFaces> faces = CardFaces::installed();
    ASSERT_GE(faces->size(), 2) << "run tools/install_deps.sh";
    struct Case
    {
        const char* name;
        bool standard; // drawn in Helvetica-Bold, as the brand caption is
        bool smaller; // set below 12 pt to stay between the pictures
    };
    const Case cases[] = {
        { "The Crown & Anchor", true, false },
        { "Café Zoë – Bar", true, false },
        { "東京 Bar 月亮", false, false },
        { "The Very Long Name Of The Old Royal Oak Public House And Inn", true, true },
    };
    // 64 * 64 pixels of three bytes each, 12288 in all. It is declared before the loop, so it
    // outlives the documents that are given its address.
    const SheetPicture square { 64, 64, QByteArray(64 * 64 * 3, '\x40'), {} };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const QString caption = QString::fromUtf8(c.name);
        SCOPED_TRACE(c.name);
        std::unique_ptr<CardPdf> pdf = CardPdf::create(faces);
        ASSERT_TRUE(pdf);
        pdf->set_logo(&square);
        pdf->set_qr(&square);
        pdf->set_caption(caption);
        pdf->begin_page();
        pdf->draw_card(upper_box(), 7, QStringLiteral("Hits"), titles_with({}), 11);
        pdf->draw_card(lower_box(), 8, QStringLiteral("Hits"), titles_with({}), 11);
        const QString path = dir.filePath(QStringLiteral("caption.pdf"));
        ASSERT_TRUE(pdf->save(path));
        const std::vector<PdfWord> words = pdf_words(path);
        EXPECT_EQ(std::count_if(words.begin(), words.end(),
                      [](const PdfWord& w) { return w.text == QLatin1String(BRAND_CAPTION); }),
            0);
        for (const CardBox& box : { upper_box(), lower_box() }) {
            const CardGeometry g = card_geometry(box);
            const QStringList parts = caption.split(u' ', Qt::SkipEmptyParts);
            // A word that occurs twice, such as "The" in the long name, is matched to the same
            // place both times. That does no harm here, since just the first and last words give
            // the edges.
            std::vector<PdfWord> found;
            for (const QString& part : parts) {
                // The 8 pt limit around the caption's baseline picks the caption of this card and
                // not the same words on the other card of the page.
                const auto it = std::find_if(words.begin(), words.end(), [&](const PdfWord& w) {
                    return w.text == part && std::abs((792 - w.y_max) - g.caption_baseline) < 8;
                });
                ASSERT_NE(it, words.end()) << part.toStdString();
                found.push_back(*it);
            }
            const double left = found.front().x_min, right = found.back().x_max;
            EXPECT_NEAR((left + right) / 2, g.centre_x, 1.0);
            EXPECT_GT(left, g.logo.x + g.logo.side);
            EXPECT_LT(right, g.qr.x);
            // The height of a word's box follows the type size: a caption set smaller must stay
            // under 11.4 pt, and one at full size must exceed 10.2 pt.
            const double height = found.front().y_max - found.front().y_min;
            if (c.smaller)
                EXPECT_LT(height, 12 * 0.95);
            else
                EXPECT_GT(height, 12 * 0.85);
        }
        // The rest of each card is in the standard font, so a caption in that font leaves one row,
        // while a caption with CJK letters adds at least one embedded face.
        const QStringList rows = font_rows(path);
        if (c.standard)
            EXPECT_EQ(rows.size(), 1) << rows.join(u'\n').toStdString();
        else
            EXPECT_GE(rows.size(), 2) << rows.join(u'\n').toStdString();
    }
}
