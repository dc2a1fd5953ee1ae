#include "common/number_text.h"

#include <cmath>

namespace tunelot {

std::optional<double> read_real_number(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Only plain decimal notation: QString::toDouble also takes "inf" and "nan", which no
    // setting can use.
    for (QChar c : trimmed) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || u == '.' || u == '-' || u == '+' || u == 'e' || u == 'E'))
            return std::nullopt;
    }
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<long long> read_whole_number(const QString& text)
{
    const auto value = read_real_number(text);
    // Beyond 2^53 a double no longer holds every whole number; no setting needs such values.
    if (!value || std::fabs(*value) >= 9007199254740992.0)
        return std::nullopt;
    return static_cast<long long>(std::trunc(*value));
}

QString number_reading_error(const QString& label, const QString& text)
{
    return QStringLiteral("The setting %1 holds \"%2\", which is not a number.").arg(label, text);
}

} // namespace tunelot
