// The card number a host types in the verification dialog, read as the host means it: the
// number alone ("12", "007"), or as the card prints it and people say it ("CARD # 12", "#12",
// "No. 12", "card 12").
#pragma once

#include <QString>
#include <optional>

namespace tunelot {

// The card key the text stands for (digits without leading zeros, as the card store files the
// card), or nothing when the text holds no card number.
std::optional<QString> typed_card_key(const QString& typed);

} // namespace tunelot
