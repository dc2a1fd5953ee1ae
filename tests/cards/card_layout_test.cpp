// Card geometry on US Letter, batch arithmetic and the PDF file name.
#include "cards/card_layout.h"

#include <gtest/gtest.h>
#include <limits>

using namespace tunelot;

namespace {

// Absorbs only binary rounding: measures such as 57.8 or 110.4 have no exact double, while a shift
// of a hundredth of a point still fails.
constexpr double EPS = 1e-9;

struct GeometryRow
{
    const char* layout;
    // The one input to card_geometry; the other numbers are expected results. They scale with the
    // box: the header is 15% of its height, so 340 gives 51 and 500 gives 75.
    CardBox box;
    double top, header_h, header_bottom;
    PictureSquare logo, qr;
    double name, caption, number, centre;
    // Five columns share 552 pt, so a cell is 110.4 wide and its text wraps at 6 pt less. Five
    // rows share what the header leaves: (701 - 412) / 5 = 57.8.
    double cw, ch, wrap;
    // Row 0 comes first and is the highest, since y grows upwards: 701 - 57.8 = 643.2, down to the
    // bottom of the box itself.
    double bottoms[5];
};

} // namespace

TEST(CardGeometry, MatchesTheComputedValuesOfBothLayouts)
{
    const GeometryRow rows[] = {
        { "2, upper card", { 30, 412, 552, 340 }, 752, 51, 701, { 40, 706, 41 }, { 536, 711, 36 },
            739.25, 727.52, 709, 306, 110.4, 57.8, 104.4, { 643.2, 585.4, 527.6, 469.8, 412 } },
        { "2, lower card", { 30, 40, 552, 340 }, 380, 51, 329, { 40, 334, 41 }, { 536, 339, 36 },
            367.25, 355.52, 337, 306, 110.4, 57.8, 104.4, { 271.2, 213.4, 155.6, 97.8, 40 } },
        { "1", { 30, 146, 552, 500 }, 646, 75, 571, { 40, 576, 65 }, { 512, 581, 60 }, 627.25, 610,
            579, 306, 110.4, 85, 104.4, { 486, 401, 316, 231, 146 } },
    };
    for (const GeometryRow& row : rows) {
        SCOPED_TRACE(row.layout);
        const CardGeometry g = card_geometry(row.box);
        EXPECT_NEAR(g.top, row.top, EPS);
        EXPECT_NEAR(g.header_h, row.header_h, EPS);
        EXPECT_NEAR(g.header_bottom, row.header_bottom, EPS);
        EXPECT_NEAR(g.logo.x, row.logo.x, EPS);
        EXPECT_NEAR(g.logo.y, row.logo.y, EPS);
        EXPECT_NEAR(g.logo.side, row.logo.side, EPS);
        EXPECT_NEAR(g.qr.x, row.qr.x, EPS);
        EXPECT_NEAR(g.qr.y, row.qr.y, EPS);
        EXPECT_NEAR(g.qr.side, row.qr.side, EPS);
        // Both squares end 5 pt below the top; the QR square 10 pt left of the right edge.
        EXPECT_NEAR(g.logo.y + g.logo.side, row.top - 5, EPS);
        EXPECT_NEAR(g.qr.y + g.qr.side, row.top - 5, EPS);
        EXPECT_NEAR(g.qr.x + g.qr.side, row.box.x + row.box.w - 10, EPS);
        EXPECT_NEAR(g.name_baseline, row.name, EPS);
        EXPECT_NEAR(g.caption_baseline, row.caption, EPS);
        EXPECT_NEAR(g.number_baseline, row.number, EPS);
        EXPECT_NEAR(g.centre_x, row.centre, EPS);
        EXPECT_NEAR(g.cell_w, row.cw, EPS);
        EXPECT_NEAR(g.cell_h, row.ch, EPS);
        EXPECT_NEAR(g.wrap_width, row.wrap, EPS);
        for (int r = 0; r < 5; ++r)
            EXPECT_NEAR(g.cell_bottom(r), row.bottoms[r], 1e-6) << "row " << r;
        // The middle column is centred on the page: 30 + 2.5 * 110.4 = 306.
        EXPECT_NEAR(g.cell_centre_x(2), 306, EPS);
        EXPECT_NEAR(g.cell_left(0), row.box.x, EPS);
        EXPECT_NEAR(g.cell_left(4) + g.cell_w, row.box.x + row.box.w, 1e-9);
    }
}

TEST(CardGeometry, SheetBoxesOfEachLayout)
{
    // The order matters as well as the sizes: the upper card comes first, so it gets the lower
    // number on a sheet.
    const std::vector<CardBox> two = sheet_boxes(QStringLiteral("2"));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(std::vector<double>({ two[0].x, two[0].y, two[0].w, two[0].h }),
        std::vector<double>({ 30, 412, 552, 340 }));
    EXPECT_EQ(std::vector<double>({ two[1].x, two[1].y, two[1].w, two[1].h }),
        std::vector<double>({ 30, 40, 552, 340 }));
    // 40 pt margins above and below, 32 pt between the cards.
    EXPECT_EQ(PAGE_HEIGHT - (two[0].y + two[0].h), 40);
    EXPECT_EQ(two[0].y - (two[1].y + two[1].h), 32);

    // A layout name other than "2" falls back to the single large card, so "3" gives one box and
    // not an empty sheet.
    for (const char* layout : { "1", "", "3" }) {
        const std::vector<CardBox> one = sheet_boxes(QString::fromLatin1(layout));
        ASSERT_EQ(one.size(), 1u);
        EXPECT_EQ(std::vector<double>({ one[0].x, one[0].y, one[0].w, one[0].h }),
            std::vector<double>({ 30, 146, 552, 500 }));
    }
}

TEST(CardGeometry, TitleBaselinesAtTheDefaultSize)
{
    struct Case
    {
        double ch;
        int lines;
        // Baselines measured from the cell's bottom edge, top line first.
        std::vector<double> above_bottom;
    };
    // At size 11 the first baseline is ch / 2 + lines * 5.5 - 11 and each further line lies 13
    // lower. For 57.8 and three lines: 28.9 + 16.5 - 11 = 34.4, then 21.4 and 8.4. Zero lines give
    // an empty list.
    const Case cases[] = {
        { 57.8, 1, { 23.4 } },
        { 57.8, 2, { 28.9, 15.9 } },
        { 85, 1, { 37 } },
        { 85, 2, { 42.5, 29.5 } },
        { 57.8, 3, { 34.4, 21.4, 8.4 } },
        { 57.8, 0, {} },
    };
    for (const Case& c : cases) {
        const std::vector<double> baselines = title_baselines(100, c.ch, c.lines, 11);
        // Has to stop the test on a mismatch, as the loop below indexes both lists by the same i.
        ASSERT_EQ(baselines.size(), c.above_bottom.size());
        for (size_t i = 0; i < baselines.size(); ++i)
            EXPECT_NEAR(baselines[i] - 100, c.above_bottom[i], 1e-9) << c.ch << " " << c.lines;
    }
}

TEST(CardBatchPlan, CountsSheetsCardsAndNumbers)
{
    struct Case
    {
        const char* layout;
        long long count, first;
        // Empty where no batch can be planned.
        std::optional<long long> last;
        int per_sheet;
    };
    constexpr long long most = std::numeric_limits<long long>::max();
    // The last number is first + count * per_sheet - 1, so 3 sheets from 7 end at 12. Counts below
    // one are refused, and so are batches whose numbers pass the largest long long: most / 2 + 1
    // sheets of two need one more than fits. One card numbered exactly most is still accepted.
    const Case cases[] = {
        { "2", 3, 7, 12, 2 },
        { "2", 3, 5, 10, 2 },
        { "1", 5, 1, 5, 1 },
        { "2", 10, 1, 20, 2 },
        { "1", 1, 1, 1, 1 },
        { "2", 0, 1, std::nullopt, 2 },
        { "1", -3, 1, std::nullopt, 1 },
        { "2", most / 2 + 1, 1, std::nullopt, 2 },
        { "1", 2, most, std::nullopt, 1 },
        { "1", 1, most, most, 1 },
    };
    for (const Case& c : cases) {
        const auto batch = plan_card_batch(QString::fromLatin1(c.layout), c.count, c.first);
        ASSERT_EQ(batch.has_value(), c.last.has_value()) << c.layout << " " << c.count;
        if (!batch)
            continue;
        // The count means sheets, not cards; with layout "2" it covers twice as many numbers.
        EXPECT_EQ(batch->sheets, c.count);
        EXPECT_EQ(batch->first, c.first);
        EXPECT_EQ(batch->last, *c.last);
        EXPECT_EQ(batch->cards_per_sheet, c.per_sheet);
    }
    EXPECT_EQ(card_count_prompt(QStringLiteral("2")), "How many sheets (2 cards per sheet)?");
    EXPECT_EQ(card_count_prompt(QStringLiteral("1")), "How many cards (1 card per sheet)?");
}

TEST(CardFileName, RemovesForbiddenCharactersAndJoinsWords)
{
    struct Case
    {
        QString game;
        long long first, last;
        QString name;
    };
    // Forbidden characters vanish, while each space becomes its own underscore, so doubled and
    // outer spaces stay visible. A name made only of forbidden characters leaves the bare suffix.
    // "%1" must survive as typed: chained QString::arg calls would replace it with a card number.
    const Case cases[] = {
        { "Hits: 80s & 90s", 1, 20, "Hits_80s_&_90s_Cards_1_to_20.pdf" },
        { "<>:\"/\\|?*", 1, 2, "_Cards_1_to_2.pdf" },
        { "Rock", 7, 12, "Rock_Cards_7_to_12.pdf" },
        { " two  spaces ", 1, 5, "_two__spaces__Cards_1_to_5.pdf" },
        { "../../etc", 3, 4, "....etc_Cards_3_to_4.pdf" },
        { "Night %1 %2", 3, 4, "Night_%1_%2_Cards_3_to_4.pdf" },
        { QString::fromUtf8("Caf\u00e9 \u266b"), 1, 2,
            QString::fromUtf8("Caf\u00e9_\u266b_Cards_1_to_2.pdf") },
    };
    for (const Case& c : cases)
        EXPECT_EQ(card_file_name(c.game, c.first, c.last), c.name) << c.game.toStdString();
}
