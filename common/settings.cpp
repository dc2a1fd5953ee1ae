/*
 * Reads typed text into number settings and turns the layout and paper choices into text and back;
 * both readers compare against their own writer's output, so the two directions cannot drift
 * apart.
 */
#include "common/settings.h"

#include "common/number_text.h"

namespace tunelot {

template <> WholeSetting WholeSetting::from_text(const QString& typed)
{
    return { typed, read_whole_number(typed) };
}

template <> RealSetting RealSetting::from_text(const QString& typed)
{
    return { typed, read_real_number(typed) };
}

QString layout_text(CardsPerSheet cards)
{
    return QString::number(static_cast<int>(cards));
}

std::optional<CardsPerSheet> layout_from_text(const QString& text)
{
    // The match is exact: "2" gives two, while "3", " 2" or an empty text ends in nothing.
    for (const CardsPerSheet cards :
        { CardsPerSheet::one, CardsPerSheet::two, CardsPerSheet::four })
        if (text == layout_text(cards))
            return cards;
    return std::nullopt;
}

QString paper_text(Paper paper)
{
    return paper == Paper::a4 ? QStringLiteral("A4") : QStringLiteral("Letter");
}

std::optional<Paper> paper_from_text(const QString& text)
{
    for (const Paper paper : { Paper::letter, Paper::a4 })
        if (text == paper_text(paper))
            return paper;
    return std::nullopt;
}

} // namespace tunelot
