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

QString print_layout_value(PrintLayout layout)
{
    return layout == PrintLayout::OnePerSheet ? QStringLiteral("1") : QStringLiteral("2");
}

std::optional<PrintLayout> print_layout_from_value(const QString& value)
{
    if (value == QLatin1String("1"))
        return PrintLayout::OnePerSheet;
    if (value == QLatin1String("2"))
        return PrintLayout::TwoPerSheet;
    return std::nullopt;
}

void SettingsModel::set(const Settings& settings)
{
    if (settings == settings_)
        return;
    settings_ = settings;
    Q_EMIT changed();
}

} // namespace tunelot
