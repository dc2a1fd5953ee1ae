// Card and sheet geometry, batch arithmetic and the PDF file name.
#include "cards/card_layout.h"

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

std::vector<CardBox> sheet_boxes(const QString& layout)
{
    const double w = PAGE_WIDTH - 60;
    if (layout == QLatin1String("2"))
        return { { 30, PAGE_HEIGHT - 380, w, 340 }, { 30, 40, w, 340 } };
    return { { 30, PAGE_HEIGHT / 2 - 250, w, 500 } };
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
    if (count <= 0 || first <= 0)
        return std::nullopt;
    CardBatch batch;
    batch.cards_per_sheet = layout == QLatin1String("2") ? 2 : 1;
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
    return layout == QLatin1String("2") ? QStringLiteral("How many sheets (2 cards per sheet)?")
                                        : QStringLiteral("How many cards (1 card per sheet)?");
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
