// The cards-file reader on any bytes: it never fails, every card it reads as a card has 25
// titles (any other member is kept as its bytes stood), the numbering of a new batch lies above
// every numeric key it kept, and the store it keeps is written in the stored form (printable
// ASCII, one line, unless a member kept as it stood says otherwise) and reads back as the same
// games, cards and titles, in the same order, whole (no damage told); writing that again gives
// the same bytes.
#include "cards/cards_file.h"
#include "common/stored_damage.h"
#include "tests/fuzz/fuzz_checks.h"

#include <cstdint>

using namespace tunelot;
using tunelot::fuzz::require;

namespace {

bool all_digits(const QString& key)
{
    if (key.isEmpty())
        return false;
    for (const QChar c : key)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

void check_numbering(const CardDatabase& kept)
{
    for (const auto& [game, cards] : kept) {
        CardDatabase copy;
        copy.insert_or_assign(game, cards);
        const std::optional<long long> first = first_card_number(copy, game);
        for (const auto& card : cards) {
            bool fits = false;
            const long long number = card.first.toLongLong(&fits);
            if (first && all_digits(card.first) && fits)
                require(number < *first, "a new batch numbers above every stored card");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ReadDamage damage;
    const CardDatabase kept = parse_cards_file(bytes, &damage);
    bool verbatim = false;
    for (const auto& game : kept) {
        for (const auto& card : game.second) {
            verbatim = verbatim || card.second.kept;
            require(card.second.kept || card.second.titles.size() == CARD_CELLS,
                "every card read as a card has 25 titles");
            require(card.second.has_titles || card.second.titles.isEmpty(),
                "a kept value without titles shows none");
        }
    }
    check_numbering(kept);

    const std::string saved = cards_file_text(kept);
    require(
        verbatim || fuzz::printable_ascii(saved), "the saved text is printable ASCII on one line");
    ReadDamage none;
    const CardDatabase again = parse_cards_file(saved, &none);
    require(kept == again, "what was kept reads back the same");
    require(!none.any(), "what the store writes reads whole");
    require(cards_file_text(again) == saved, "saving again gives the same bytes");
    return 0;
}
