// Reading the host's setting entries: whole numbers drop any fraction toward zero ("42.9" is 42),
// reals are decimal numbers; anything else is a reading failure the caller handles.
#pragma once

#include <QString>
#include <optional>

namespace tunelot {

// The entry's text as a whole number: a decimal number (sign, fraction and exponent allowed,
// blanks around it ignored) with its fraction dropped. Empty, non-numeric, infinite or
// out-of-range text gives nothing.
std::optional<long long> read_whole_number(const QString& text);

// The entry's text as a finite real number; empty or non-numeric text gives nothing.
std::optional<double> read_real_number(const QString& text);

// The message for a failed reading of the setting labelled `label` ("Play(s):").
QString number_reading_error(const QString& label, const QString& text);

} // namespace tunelot
