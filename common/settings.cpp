/*
 * Turns typed text into settings and settings into the numbers a song reads, and gives the print
 * layout and the paper as text and back. A typed text is stored beside its reading, so one that is
 * no number survives until play_numbers puts the default in its place.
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

PlayNumbers play_numbers(const Settings& s)
{
    // Built once, on the first call. The defaults' values are dereferenced unchecked, so every
    // default text must itself read as a number.
    static const Settings defaults;
    PlayNumbers n;
    n.start_offset = s.start_offset.value.value_or(*defaults.start_offset.value);
    n.play_duration = s.play_duration.value.value_or(*defaults.play_duration.value);
    n.fade_in_time = s.fade_in_time.value.value_or(*defaults.fade_in_time.value);
    n.fade_out_time = s.fade_out_time.value.value_or(*defaults.fade_out_time.value);
    n.reveal_time = s.reveal_time.value.value_or(*defaults.reveal_time.value);
    return n;
}

QString layout_text(CardsPerSheet cards)
{
    return QString::number(static_cast<int>(cards));
}

std::optional<CardsPerSheet> layout_from_text(const QString& text)
{
    // Compares with what layout_text gives, so the two directions agree; a new layout must join
    // this list or its text reads as nothing.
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
