// The card sheet writer on its own: pictures of every awkward kind, titles of any text, and
// where the texts land, read back with poppler.
#include "cards/card_pdf.h"
#include "cards/card_store.h"
#include "tests/cards/pdf_probe.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

// The macro is joined to "/cards/" at compile time, so it has to be a string literal. Nothing
// checks that the file exists, which lets a test ask for a picture that isn't there.
QString fixture(const char* name)
{
    return QStringLiteral(TUNELOT_FIXTURES "/cards/") + QLatin1String(name);
}

// Single words without spaces, so poppler reads each title back as one word. The sheet prints them
// in capitals, which is why the tests search for "SONG" and not "song".
CardRecord plain_titles()
{
    CardRecord titles;
    for (int i = 0; i < CARD_CELLS; ++i)
        titles.append(QStringLiteral("song%1").arg(i));
    return titles;
}

// One page in layout "1" with the given pictures and titles, saved to path.
bool write_one_card(const QString& path, const CardRecord& titles,
    const std::optional<SheetPicture>& logo = std::nullopt,
    const std::optional<SheetPicture>& qr = std::nullopt)
{
    // A missing writer and a failed save both come back as false, so one ASSERT_TRUE in the caller
    // covers both.
    std::unique_ptr<CardPdf> pdf = CardPdf::create();
    if (!pdf)
        return false;
    // An empty optional becomes a null pointer, meaning no picture. Otherwise the pointer reaches
    // into the caller's optional, which outlives the writer created here.
    pdf->set_logo(logo ? &*logo : nullptr);
    pdf->set_qr(qr ? &*qr : nullptr);
    pdf->begin_page();
    // Layout "1" has a single box, so front() is the whole sheet; 11 is the title size in points.
    pdf->draw_card(sheet_boxes(QStringLiteral("1")).front(), 1, QStringLiteral("Game"), titles, 11);
    return pdf->save(path);
}

} // namespace

TEST(CardSheetPictures, AwkwardPicturesAreDrawnOrLeftOut)
{
    struct Case
    {
        const char* file;
        bool drawn;
        bool masked; // carries an alpha mask
    };
    // Where drawn is false, masked has no effect, because the loop that builds the expected list
    // doesn't run.
    const Case cases[] = {
        { "alpha.png", true, true },
        { "interlaced.png", true, false },
        { "deep16.png", true, true },
        { "palette.png", true, true },
        { "wide.png", true, false },
        { "cmyk.jpg", true, false },
        { "truncated.png", false, false },
        { "not_a_picture.png", false, false },
        { "absent.png", false, false },
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::optional<SheetPicture> picture = load_sheet_picture(fixture(c.file));
        EXPECT_EQ(picture.has_value(), c.drawn);
        // The full picture name stays in the output name, as in "alpha.png.pdf", so each case
        // writes and reads a file of its own.
        const QString pdf = dir.filePath(QLatin1String(c.file) + QLatin1String(".pdf"));
        // The same picture as logo and QR code: embedded once each, drawn where it fits.
        ASSERT_TRUE(write_one_card(pdf, plain_titles(), picture, picture));
        EXPECT_EQ(pdf_pages(pdf), 1);
        // The picture is used twice, so a masked one gives image, smask, image, smask, an opaque
        // one gives image, image, and one that could not be loaded gives an empty list. The
        // comparison depends on the order too: each mask has to follow its own image.
        QStringList expected;
        for (int i = 0; i < (c.drawn ? 2 : 0); ++i) {
            expected.append(QStringLiteral("image"));
            if (c.masked)
                expected.append(QStringLiteral("smask"));
        }
        EXPECT_EQ(pdf_image_kinds(pdf), expected);
        // The card itself is complete either way.
        const std::vector<PdfWord> words = pdf_words(pdf);
        // Titles are counted by prefix, so a card that lost even one cell along with its
        // unreadable picture would fail here.
        EXPECT_EQ(std::count_if(words.begin(), words.end(),
                      [](const PdfWord& w) { return w.text.startsWith(QLatin1String("SONG")); }),
            CARD_CELLS);
    }
}

TEST(CardSheetPictures, PixelsAndTransparencySurviveTheConversion)
{
    // Six pixels make 18 colour bytes and 6 alpha bytes, row by row. Pixel (2, 1) is the last:
    // index 1 * 3 + 2 = 5, so its colour is in bytes 15 to 17 and its alpha in byte 5. A new
    // QImage holds uninitialised pixels, hence the fill before any are set.
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    image.setPixel(2, 1, qRgba(0, 0, 255, 128));
    const std::optional<SheetPicture> picture = sheet_picture_from_image(image);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->rgb.size(), 18);
    // The lengths are given explicitly here and for the alpha because the data holds zero bytes,
    // at which a QByteArray built from a plain string would end.
    EXPECT_EQ(picture->rgb.left(3), QByteArray("\xFF\x00\x00", 3));
    EXPECT_EQ(picture->alpha, QByteArray("\xFF\x00\x00\x00\x00\x80", 6));
    // Byte 17 is the blue of the half-transparent pixel. Colour premultiplied by its alpha would
    // give about 128 here in place of 255.
    EXPECT_EQ(static_cast<unsigned char>(picture->rgb[17]), 255); // not darkened by its alpha

    // A format without an alpha channel yields empty alpha, not a run of 255s, and that emptiness
    // is what marks a picture as needing no mask. A null image yields no picture at all.
    QImage opaque(2, 2, QImage::Format_RGB32);
    opaque.fill(Qt::white);
    EXPECT_TRUE(sheet_picture_from_image(opaque)->alpha.isEmpty());
    EXPECT_FALSE(sheet_picture_from_image(QImage()));

    // Large pictures are scaled down once, keeping their shape.
    QImage big(2400, 1200, QImage::Format_RGB32);
    // The picture goes through a real file because load_sheet_picture is what is under test. 2400
    // x 1200 comes back as 600 x 300, a quarter of each side, so the 2:1 shape holds.
    big.fill(Qt::black);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.png"));
    ASSERT_TRUE(big.save(path));
    const std::optional<SheetPicture> scaled = load_sheet_picture(path);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->width, 600);
    EXPECT_EQ(scaled->height, 300);
}

TEST(CardSheetPictures, FitInsideTheirSquareCentred)
{
    const PictureSquare square { 40, 576, 65 };
    struct Case
    {
        int w, h;
        CardBox at;
    };
    // The longer side fills the 65 pt square and the shorter follows in proportion. For 80 x 20
    // the scale is 65 / 80, so the height is 20 * 65 / 80 = 16.25, and the (65 - 16.25) / 2 =
    // 24.375 left over on each side centres it. The 20 x 80 case is the same along the other axis.
    const Case cases[] = {
        { 100, 100, { 40, 576, 65, 65 } },
        { 80, 20, { 40, 576 + 24.375, 65, 16.25 } },
        { 20, 80, { 40 + 24.375, 576, 16.25, 65 } },
    };
    for (const Case& c : cases) {
        const CardBox at = fit_in_square(c.w, c.h, square);
        EXPECT_NEAR(at.x, c.at.x, 1e-9);
        EXPECT_NEAR(at.y, c.at.y, 1e-9);
        EXPECT_NEAR(at.w, c.at.w, 1e-9);
        EXPECT_NEAR(at.h, c.at.h, 1e-9);
    }
}

TEST(CardSheetTitles, AnyTitleTextGivesAValidPdf)
{
    CardRecord titles = plain_titles();
    titles[0] = QString::fromUtf8("Party \U0001F389\U0001F57A Hits");
    titles[1] = QString::fromUtf8("\u5929\u7a7a\u306e\u57ce");
    titles[11] = QString::fromUtf8("\u0bb5\u0ba3\u0b95\u0bcd\u0b95\u0bae\u0bcd");
    titles[2] = QString::fromUtf8("ctrl\x01\x02\x1b[31m red \x7f end");
    // One word with no place to break, in cell 3: the top row, fourth column. The width checks at
    // the end of this test rely on that position.
    titles[3] = QString(5000, u'X');
    titles[4] = QString::fromUtf8("caf\u00e9 \u00e0 la \u201cmode\u201d \u2014 \u20ac5");
    titles[5] = QString();
    // Empty and blank titles leave no word to look for; they are here to show that the page is
    // still written and can be read.
    titles[6] = QStringLiteral("   ");
    titles[7] = QStringLiteral("two\nlines");
    // A low surrogate with no high one before it is not a valid character; it should come out as a
    // single "?" with the rest of the title intact.
    titles[8] = QString(QChar(0xDC00)) + QStringLiteral("lone");
    // Thousands of blanks before the word and line breaks after it must not push the word out of
    // the visible part of its cell.
    titles[9] = QString(3000, u' ') + QStringLiteral("spaced") + QString(3000, u'\n');
    QString many_words;
    for (int i = 0; i < 2000; ++i)
        many_words += QStringLiteral("word%1 ").arg(i);
    titles[10] = many_words;

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("odd.pdf"));
    ASSERT_TRUE(write_one_card(pdf, titles));
    ASSERT_EQ(pdf_pages(pdf), 1);
    QStringList texts;
    for (const PdfWord& w : pdf_words(pdf))
        texts.append(w.text);
    EXPECT_TRUE(texts.contains(QStringLiteral("PARTY")))
        << texts.join(u' ').left(300).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("??"))); // the two emoji
    // The Japanese in the installed CJK face (the Tamil in another cell needs shaping: outlines
    // where a Tamil font is installed, stand-ins where none is).
    EXPECT_TRUE(texts.contains(QString::fromUtf8("\u5929\u7a7a\u306e\u57ce")));
    // Capitals apply to accented letters too. These three checks use characters that exist in the
    // WinAnsi code page, so they must survive as themselves and not as "?".
    EXPECT_TRUE(texts.contains(QString::fromUtf8("CAF\u00c9")));
    EXPECT_TRUE(texts.contains(QString::fromUtf8("\u201cMODE\u201d")));
    EXPECT_TRUE(texts.contains(QString::fromUtf8("\u20ac5")));
    EXPECT_TRUE(texts.contains(QStringLiteral("CTRL???[31M"))); // three control characters
    EXPECT_TRUE(texts.contains(QStringLiteral("?LONE")));
    EXPECT_TRUE(texts.contains(QStringLiteral("SPACED")));
    // Titles of thousands of lines are cut short in their cells; what shows of them is still well
    // broken, every piece of the long word inside the width of its cell (the fourth column).
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
        [](const QString& t) { return t.startsWith(QLatin1String("WORD")); }));
    const std::vector<PdfWord> words = pdf_words(pdf);
    const auto xs = std::count_if(words.begin(), words.end(),
        [](const PdfWord& w) { return w.text.startsWith(QLatin1String("XXXX")); });
    // Only pieces of at least four X's are counted; more than three of them show that the word was
    // broken over several lines.
    EXPECT_GT(xs, 3);
    for (const PdfWord& w : words) {
        if (w.text.startsWith(QLatin1String("XXXX"))) {
            // Columns are 552 / 5 = 110.4 pt wide and start at x = 30, so the fourth spans 361.2
            // to 471.6. With 3 pt kept clear on each side, a piece must lie between 364.2 and
            // 468.6.
            EXPECT_GE(w.x_min, 30 + 3 * 110.4 + 3)
                << "a piece of the long word wider than its cell";
            EXPECT_LE(w.x_max, 30 + 4 * 110.4 - 3)
                << "a piece of the long word wider than its cell";
        }
    }
}

TEST(CardSheetLayout, TextsLandWhereTheGeometrySays)
{
    // Every title is one line except cell 12, the middle, which wraps into two.
    CardRecord titles = plain_titles();
    titles[12] = QStringLiteral("Alpha Bravo Charlie Delta");
    QTemporaryDir dir;
    const QString pdf_path = dir.filePath(QStringLiteral("layout.pdf"));
    {
        std::unique_ptr<CardPdf> pdf = CardPdf::create();
        ASSERT_TRUE(pdf);
        pdf->begin_page();
        // The upper box sits at y = 412 and the lower at y = 40, so the upper card gets number 5
        // and the lower 6. Apart from the number, both carry the same texts.
        for (const CardBox& box : sheet_boxes(QStringLiteral("2")))
            pdf->draw_card(box, box.y > 300 ? 5 : 6, QStringLiteral("Rock & Roll"), titles, 11);
        pdf->begin_page();
        pdf->draw_card(
            sheet_boxes(QStringLiteral("1")).front(), 7, QStringLiteral("Rock & Roll"), titles, 11);
        ASSERT_TRUE(pdf->save(pdf_path));
    }
    ASSERT_EQ(pdf_pages(pdf_path), 2);
    const std::vector<PdfWord> words = pdf_words(pdf_path);
    // Both cards of the first page hold the same words, so page and text alone would match twice.
    // The cards are 372 pt apart and their rows 57.8, so a window of 30 pt picks out one. A word
    // that is missing or far off gives an empty list, which the size assertions below catch before
    // element 0 is read.
    auto find = [&](int page, const QString& text, double near_baseline, double size) {
        std::vector<PdfWord> found;
        for (const PdfWord& w : words)
            if (w.page == page && w.text == text && std::abs(w.baseline(size) - near_baseline) < 30)
                found.push_back(w);
        return found;
    };

    struct Where
    {
        int page;
        double baseline_of_number, name, caption, bottom_row2;
        double one_line, two_lines_top, two_lines_bottom; // above the cell bottom
        long long number;
    };
    // bottom_row2 is the bottom of the middle row, counted from 0: 412 + 2 * 57.8 = 527.6 on the
    // first card. "ALPHA" is then expected at 527.6 + 28.9 = 556.5 and "CHARLIE" 13 pt lower at
    // 543.5. The one-card sheet's cells are 85 pt high, 27.2 more, so its offsets are larger by
    // half of that, 13.6.
    const Where cards[] = {
        { 0, 709, 739.25, 727.52, 527.6, 23.4, 28.9, 15.9, 5 },
        { 0, 337, 367.25, 355.52, 155.6, 23.4, 28.9, 15.9, 6 },
        { 1, 579, 627.25, 610, 316, 37, 42.5, 29.5, 7 },
    };
    for (const Where& c : cards) {
        SCOPED_TRACE(c.number);
        // Header texts centred on x = 306 at their baselines.
        const auto number = find(c.page, QString::number(c.number), c.baseline_of_number, 16);
        ASSERT_EQ(number.size(), 1u);
        EXPECT_NEAR(number[0].baseline(16), c.baseline_of_number, 0.5);
        const auto card_word = find(c.page, QStringLiteral("CARD"), c.baseline_of_number, 16);
        ASSERT_EQ(card_word.size(), 1u);
        // Poppler returns separate words, so the centre of a printed line is taken midway between
        // the left edge of its first word and the right edge of its last. The same is done for the
        // name, the caption and the wrapped title.
        EXPECT_NEAR((card_word[0].x_min + number[0].x_max) / 2, 306, 0.5);

        const auto rock = find(c.page, QStringLiteral("ROCK"), c.name, 14);
        const auto roll = find(c.page, QStringLiteral("ROLL"), c.name, 14);
        ASSERT_EQ(rock.size(), 1u);
        ASSERT_EQ(roll.size(), 1u);
        EXPECT_NEAR(rock[0].baseline(14), c.name, 0.5);
        EXPECT_NEAR((rock[0].x_min + roll[0].x_max) / 2, 306, 0.5);

        const auto tunelot = find(c.page, QStringLiteral("TUNELOT"), c.caption, 12);
        const auto bingo = find(c.page, QStringLiteral("BINGO"), c.caption, 12);
        ASSERT_EQ(tunelot.size(), 1u);
        ASSERT_EQ(bingo.size(), 1u);
        EXPECT_NEAR(tunelot[0].baseline(12), c.caption, 0.5);
        EXPECT_NEAR((tunelot[0].x_min + bingo[0].x_max) / 2, 306, 0.5);

        // Middle row: "SONG10" and "SONG14" one line; the middle cell two lines, centred.
        const auto left = find(c.page, QStringLiteral("SONG10"), c.bottom_row2 + c.one_line, 11);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_NEAR(left[0].baseline(11), c.bottom_row2 + c.one_line, 0.5);
        // Cell 10 is the first of the middle row, so its centre is half a column in from the
        // card's left edge, at x = 85.2.
        EXPECT_NEAR(left[0].centre_x(), 30 + 110.4 / 2, 0.5);
        const auto alpha
            = find(c.page, QStringLiteral("ALPHA"), c.bottom_row2 + c.two_lines_top, 11);
        const auto bravo
            = find(c.page, QStringLiteral("BRAVO"), c.bottom_row2 + c.two_lines_top, 11);
        const auto charlie
            = find(c.page, QStringLiteral("CHARLIE"), c.bottom_row2 + c.two_lines_bottom, 11);
        const auto delta
            = find(c.page, QStringLiteral("DELTA"), c.bottom_row2 + c.two_lines_bottom, 11);
        ASSERT_EQ(alpha.size(), 1u);
        ASSERT_EQ(bravo.size(), 1u);
        ASSERT_EQ(charlie.size(), 1u);
        ASSERT_EQ(delta.size(), 1u);
        // The two lines are 13 pt apart and the search window is 30, so finding a word does not
        // yet say which line it is on; these tight checks do.
        EXPECT_NEAR(alpha[0].baseline(11), c.bottom_row2 + c.two_lines_top, 0.5);
        EXPECT_NEAR(charlie[0].baseline(11), c.bottom_row2 + c.two_lines_bottom, 0.5);
        // The middle column is centred on 30 + 2.5 * 110.4 = 306, the same x as the header texts.
        EXPECT_NEAR((alpha[0].x_min + bravo[0].x_max) / 2, 306, 0.5);
        EXPECT_NEAR((charlie[0].x_min + delta[0].x_max) / 2, 306, 0.5);
    }

    // The standard font, named and not embedded, in the code page the titles were written in.
    const ToolRun fonts = run_tool(QStringLiteral("pdffonts"), { pdf_path });
    ASSERT_EQ(fonts.exit_code, 0);
    // Dropping empty parts removes the one after the final line break, which would otherwise count
    // as a fourth row.
    const QStringList rows = fonts.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 3) << fonts.out.toStdString(); // two heading lines, one font
    // simplified() collapses the padding between columns, and "Type 1" splits in two, so six parts
    // cover the name, type, encoding, embedded and subset columns.
    EXPECT_EQ(rows[2].simplified().split(u' ').mid(0, 6),
        (QStringList { "Helvetica-Bold", "Type", "1", "WinAnsi", "no", "no" }));
}

// What the page content paints: per card the border, the header band filled with
// LIGHT_HEADER ("#e2e8f0") and the 25 cells, all stroked in black at 3 pt, where the table of
// computed values puts them.
TEST(CardSheetLayout, BordersHeaderAndCellsAsThePageContentPaintsThem)
{
    QTemporaryDir dir;
    const QString pdf_path = dir.filePath(QStringLiteral("rectangles.pdf"));
    {
        std::unique_ptr<CardPdf> pdf = CardPdf::create();
        ASSERT_TRUE(pdf);
        pdf->begin_page();
        for (const CardBox& box : sheet_boxes(QStringLiteral("2")))
            pdf->draw_card(box, 1, QStringLiteral("Game"), plain_titles(), 11);
        pdf->begin_page();
        pdf->draw_card(sheet_boxes(QStringLiteral("1")).front(), 3, QStringLiteral("Game"),
            plain_titles(), 11);
        ASSERT_TRUE(pdf->save(pdf_path));
    }
    const std::vector<PdfRectangle> painted = pdf_rectangles(pdf_path);
    // Each card paints 1 border, 1 header band and 25 cells, 27 rectangles, and there are three
    // cards over the two pages.
    ASSERT_EQ(painted.size(), 3u * 27u);

    struct Card
    {
        int page;
        double y, h, header_h, header_bottom, cell_h;
        std::array<double, 5> cell_bottoms;
    };
    // The header hangs from the top of the card and five equal rows share the rest. First card:
    // 412 + 340 - 51 = 701 is the header's bottom, (340 - 51) / 5 = 57.8 the row height, and 701 -
    // 57.8 = 643.2 the bottom of the top row. Cell bottoms run from the top row down, and the last
    // equals the card's own y.
    const Card cards[] = {
        { 0, 412, 340, 51, 701, 57.8, { 643.2, 585.4, 527.6, 469.8, 412 } },
        { 0, 40, 340, 51, 329, 57.8, { 271.2, 213.4, 155.6, 97.8, 40 } },
        { 1, 146, 500, 75, 571, 85, { 486, 401, 316, 231, 146 } },
    };
    const std::array<double, 3> light_header { 0xe2 / 255.0, 0xe8 / 255.0, 0xf0 / 255.0 };
    // paint is the PDF operator that ends the path: "S" strokes only, "B" fills and strokes. Only
    // the header band is expected to be filled.
    const auto expect_rect = [](const PdfRectangle& r, int page, double x, double y, double w,
                                 double h, const char* paint) {
        EXPECT_EQ(r.page, page);
        EXPECT_NEAR(r.x, x, 0.01);
        EXPECT_NEAR(r.y, y, 0.01);
        EXPECT_NEAR(r.w, w, 0.01);
        EXPECT_NEAR(r.h, h, 0.01);
        EXPECT_EQ(r.paint, QLatin1String(paint));
        EXPECT_DOUBLE_EQ(r.line_width, 3);
        EXPECT_EQ(r.stroke, (std::array<double, 3> { 0, 0, 0 }));
    };
    for (size_t k = 0; k < std::size(cards); ++k) {
        SCOPED_TRACE(k);
        const Card& c = cards[k];
        // The rectangles form one flat list in painting order across pages, so card k starts at k
        // * 27. Drawing the border, header or cells in another order would break these indexes.
        const PdfRectangle* card = &painted[k * 27];
        expect_rect(card[0], c.page, 30, c.y, 552, c.h, "S");
        expect_rect(card[1], c.page, 30, c.header_bottom, 552, c.header_h, "B");
        // The tolerance leaves room for rounded decimals in the file but is under one colour step,
        // 1 / 255 or about 0.0039, so a neighbouring shade fails.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(card[1].fill[i], light_header[i], 0.002);
        // Cells are painted row by row from the top, left to right, after the border and header:
        // row 4, column 4 is index 2 + 20 + 4 = 26, the card's last rectangle.
        for (int r = 0; r < 5; ++r)
            for (int col = 0; col < 5; ++col)
                expect_rect(card[2 + r * 5 + col], c.page, 30 + col * 110.4, c.cell_bottoms[r],
                    110.4, c.cell_h, "S");
    }
}
