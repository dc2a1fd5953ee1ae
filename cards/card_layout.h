// Where everything of a printed card sits on a page of US Letter or A4, how a batch is split into
// pages, and what its PDF file is called. Pure arithmetic, in PDF points from the page's bottom
// left.
#pragma once

#include "common/settings.h"

#include <QString>
#include <optional>
#include <vector>

namespace tunelot {

inline constexpr double PAGE_WIDTH = 612;
inline constexpr double PAGE_HEIGHT = 792;

struct CardBox
{
    double x = 0, y = 0, w = 0, h = 0;
};

// A picture's square: lower-left corner and side.
struct PictureSquare
{
    double x = 0, y = 0, side = 0;
};

struct CardGeometry
{
    CardBox box;
    double top = 0; // y + h
    double header_h = 0; // H: the top 15 % of the card
    double header_bottom = 0; // hy
    double cell_w = 0, cell_h = 0;
    double wrap_width = 0; // cw − 6
    double centre_x = 0; // header texts are centred here
    PictureSquare logo, qr;
    double name_baseline = 0, caption_baseline = 0, number_baseline = 0;

    // Row 0 is the top row, column 0 the left one.
    double cell_left(int column) const { return box.x + column * cell_w; }
    double cell_bottom(int row) const { return header_bottom - (row + 1) * cell_h; }
    double cell_centre_x(int column) const { return cell_left(column) + cell_w / 2; }
};

CardGeometry card_geometry(const CardBox& box);

// How the titles of a card are sized. A title is set at `size` when its lines stay inside its
// cell there; one that would run out of it is set smaller, half a point at a time down to
// `min_size`, and what still does not fit at that size is cut with an ellipsis. With
// `whole_words`, a title whose longest word is wider than its cell is also set smaller, as far
// as that keeps the word whole.
struct TitleFit
{
    double size = 11;
    double min_size = 6;
    bool whole_words = false;
    // The game name set smaller, down to 8 pt, where it would run into the logo's or the QR
    // picture's square, and only then cut with an ellipsis.
    bool name_between_pictures = false;
};

// The smallest size a title is set at to keep it inside its cell.
inline constexpr double MIN_TITLE_SIZE = 6;

// The card boxes of one US Letter sheet in reading order: two for layout "2", four for "4", one
// centred card otherwise.
std::vector<CardBox> sheet_boxes(const QString& layout);

// What a print batch is laid out for.
struct SheetFormat
{
    Paper paper = Paper::letter;
    CardsPerSheet cards = CardsPerSheet::two;
    bool operator==(const SheetFormat&) const = default;
};

struct PageSize
{
    double width = PAGE_WIDTH, height = PAGE_HEIGHT;
};
PageSize page_size(Paper paper);

// The layout as a text ("1", "2" or "4"); a text of another value means one card, as it always
// has.
CardsPerSheet cards_per_sheet(const QString& layout);

// A dashed line between the cards of a sheet, to cut along: from (x1, y1) to (x2, y2).
struct CutLine
{
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Everything of one sheet: its page, its card boxes in reading order (rows from the top, each
// from the left) and the lines to cut along. Each layout has its card size and gaps on US
// Letter, 30 pt from the sides and at least 40 pt from the top and bottom; on a page where that
// does not fit, the cards are scaled down, keeping their shape, until it does. The cards are
// centred on the page.
struct SheetPlan
{
    PageSize page;
    std::vector<CardBox> boxes;
    std::vector<CutLine> cuts;
};
SheetPlan sheet_plan(const SheetFormat& format);

// How the titles of a layout are sized from the "Font Size:" setting. One and two cards a sheet
// set them at that size. Four cards a sheet have half as wide cells: their titles are set at
// three quarters of it (8 pt for the default 11, never below 7 pt), and a word too wide for its
// cell is set smaller rather than broken, while a size down to the floor keeps it whole; the
// game name, which has half the room too, stays clear of the pictures.
TitleFit title_fit(const SheetFormat& format, double font_size);

// The baselines of a cell title of `lines` lines at size fs, top line first: centred as a block
// in the cell, one line every fs + 2 pt.
std::vector<double> title_baselines(double cell_bottom, double cell_h, int lines, double fs);

// A print batch: `count` as the host typed it (sheets for layout "2", cards otherwise).
struct CardBatch
{
    int cards_per_sheet = 1;
    long long sheets = 0;
    long long first = 0;
    long long last = 0;
};

// Nothing when count is not positive or the numbers would pass the largest long long.
std::optional<CardBatch> plan_card_batch(const QString& layout, long long count, long long first);
std::optional<CardBatch> plan_card_batch(CardsPerSheet cards, long long count, long long first);

// The prompt asking for the count in a layout: "How many sheets (2 cards per sheet)?",
// "How many sheets (4 cards per sheet)?" or "How many cards (1 card per sheet)?".
QString card_count_prompt(const QString& layout);
QString card_count_prompt(CardsPerSheet cards);

// "{game without <>:/\|?*" and spaces made _}_Cards_{first}_to_{last}.pdf".
QString card_file_name(const QString& game, long long first, long long last);
// The game's name as file names carry it: the characters no file name may hold are left out and
// blanks become underscores.
QString file_name_game(const QString& game);

} // namespace tunelot
