#include "verify/card_number.h"

#include "cards/cards_file.h"

#include <QRegularExpression>

namespace tunelot {

std::optional<QString> typed_card_key(const QString& typed)
{
    // Blanks anywhere between the words and the number; the words in any case.
    static const QRegularExpression said(
        QStringLiteral(R"(^\s*(?:card\s*)?(?:#|no\.?|nr\.?|number)?\s*([0-9]+)\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = said.match(typed);
    if (!match.hasMatch())
        return std::nullopt;
    return card_key_from_typed(match.captured(1));
}

} // namespace tunelot
