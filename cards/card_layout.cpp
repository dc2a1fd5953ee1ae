// Card and sheet geometry on each paper and layout, batch arithmetic and the PDF file name.
#include "cards/card_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tunelot {

CardGeometry card_geometry(const CardBox& box)
{
    CardGeometry g;
    g.box = box;
    g.top = box.y + box.h;
    g.header_h = 0.15 * box.h;
    g.header_bottom = g.top - g.header_h;
    g.cell_w = box.w / 5;
    g.cell_h = (box.h - g.header_h) / 5;
    g.wrap_width = g.cell_w - 6;
    g.centre_x = box.x + box.w / 2;

    // Both squares end 5 pt below the card's top; the QR square 10 pt left of its right edge.
    const double logo_side = g.header_h - 10;
    g.logo = { box.x + 10, g.header_bottom + 5, logo_side };
    const double qr_side = g.header_h - 15;
    g.qr = { box.x + box.w - qr_side - 10, g.header_bottom + 10, qr_side };

    g.name_baseline = g.header_bottom + 0.75 * g.header_h;
    g.caption_baseline = g.header_bottom + 0.52 * g.header_h;
    g.number_baseline = g.header_bottom + 8;
    return g;
}

namespace {

// One layout as it sits on US Letter: rows × columns of cards of one size, with the gaps
// between them.
struct Arrangement
{
    int columns, rows;
    double card_w, card_h;
    double gap_x, gap_y;
};

Arrangement arrangement(CardsPerSheet cards)
{
    switch (cards) {
    case CardsPerSheet::two:
        return { 1, 2, 552, 340, 0, 32 };
    case CardsPerSheet::four:
        // Half as wide as the two-card sheet's cards and as tall, 24 pt apart to cut between.
        return { 2, 2, 264, 344, 24, 24 };
    case CardsPerSheet::one:
        break;
    }
    return { 1, 1, 552, 500, 0, 0 };
}

constexpr double SIDE_MARGIN = 30, END_MARGIN = 40;
// Cut lines reach as far as a printer prints: a quarter inch from the page's edges.
constexpr double PRINTABLE_EDGE = 18;

} // namespace

PageSize page_size(Paper paper)
{
    if (paper == Paper::a4)
        return { 210 / 25.4 * 72, 297 / 25.4 * 72 };
    return { PAGE_WIDTH, PAGE_HEIGHT };
}

CardsPerSheet cards_per_sheet(const QString& layout)
{
    return layout_from_text(layout).value_or(CardsPerSheet::one);
}

SheetPlan sheet_plan(const SheetFormat& format)
{
    const Arrangement a = arrangement(format.cards);
    SheetPlan plan;
    plan.page = page_size(format.paper);
    const double room_w = plan.page.width - 2 * SIDE_MARGIN - (a.columns - 1) * a.gap_x;
    const double room_h = plan.page.height - 2 * END_MARGIN - (a.rows - 1) * a.gap_y;
    const double scale
        = std::min({ 1.0, room_w / (a.columns * a.card_w), room_h / (a.rows * a.card_h) });
    const double w = a.card_w * scale, h = a.card_h * scale;
    const double block_w = a.columns * w + (a.columns - 1) * a.gap_x;
    const double block_h = a.rows * h + (a.rows - 1) * a.gap_y;
    const double left = (plan.page.width - block_w) / 2;
    const double bottom = (plan.page.height - block_h) / 2;
    for (int r = 0; r < a.rows; ++r)
        for (int c = 0; c < a.columns; ++c)
            plan.boxes.push_back(
                { left + c * (w + a.gap_x), bottom + (a.rows - 1 - r) * (h + a.gap_y), w, h });
    // Through the middle of each gap, across the printable page.
    for (int c = 1; c < a.columns; ++c) {
        const double x = left + c * (w + a.gap_x) - a.gap_x / 2;
        plan.cuts.push_back({ x, PRINTABLE_EDGE, x, plan.page.height - PRINTABLE_EDGE });
    }
    if (a.columns > 1) {
        for (int r = 1; r < a.rows; ++r) {
            const double y = bottom + r * (h + a.gap_y) - a.gap_y / 2;
            plan.cuts.push_back({ PRINTABLE_EDGE, y, plan.page.width - PRINTABLE_EDGE, y });
        }
    }
    return plan;
}

std::vector<CardBox> sheet_boxes(const QString& layout)
{
    return sheet_plan({ Paper::letter, cards_per_sheet(layout) }).boxes;
}

TitleFit title_fit(const SheetFormat& format, double font_size)
{
    if (format.cards != CardsPerSheet::four)
        return { font_size, std::min(MIN_TITLE_SIZE, font_size), false };
    // Three quarters of the size, down to the half point, but not below 7 pt where the setting
    // itself is not.
    const double size = std::min(font_size, std::max(7.0, std::floor(font_size * 0.75 * 2) / 2));
    return { size, std::min(MIN_TITLE_SIZE, size), true, true };
}

std::vector<double> title_baselines(double cell_bottom, double cell_h, int lines, double fs)
{
    std::vector<double> out;
    out.reserve(static_cast<size_t>(std::max(lines, 0)));
    double ty = cell_bottom + (cell_h + lines * fs) / 2 - fs;
    for (int i = 0; i < lines; ++i) {
        out.push_back(ty);
        ty -= fs + 2;
    }
    return out;
}

std::optional<CardBatch> plan_card_batch(const QString& layout, long long count, long long first)
{
    return plan_card_batch(cards_per_sheet(layout), count, first);
}

std::optional<CardBatch> plan_card_batch(CardsPerSheet cards, long long count, long long first)
{
    if (count <= 0 || first <= 0)
        return std::nullopt;
    CardBatch batch;
    batch.cards_per_sheet = static_cast<int>(cards);
    batch.sheets = count;
    batch.first = first;
    constexpr long long most = std::numeric_limits<long long>::max();
    if (count > most / batch.cards_per_sheet)
        return std::nullopt;
    const long long total = count * batch.cards_per_sheet;
    if (first - 1 > most - total)
        return std::nullopt;
    batch.last = first + (total - 1);
    return batch;
}

QString card_count_prompt(const QString& layout)
{
    return card_count_prompt(cards_per_sheet(layout));
}

QString card_count_prompt(CardsPerSheet cards)
{
    switch (cards) {
    case CardsPerSheet::two:
        return QStringLiteral("How many sheets (2 cards per sheet)?");
    case CardsPerSheet::four:
        return QStringLiteral("How many sheets (4 cards per sheet)?");
    case CardsPerSheet::one:
        break;
    }
    return QStringLiteral("How many cards (1 card per sheet)?");
}

QString file_name_game(const QString& game)
{
    static const QString removed = QStringLiteral("<>:/\\|?*\"");
    QString cleaned;
    cleaned.reserve(game.size());
    for (QChar c : game) {
        if (removed.contains(c))
            continue;
        cleaned += c == u' ' ? QChar(u'_') : c;
    }
    return cleaned;
}

QString card_file_name(const QString& game, long long first, long long last)
{
    // Joined, not .arg()-ed: a game name may itself hold "%1".
    return file_name_game(game) + QStringLiteral("_Cards_") + QString::number(first)
        + QStringLiteral("_to_") + QString::number(last) + QStringLiteral(".pdf");
}

} // namespace tunelot
