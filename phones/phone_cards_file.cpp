/*
 * Turns the card list into JSON text and back, keeping what it can of a damaged text. Loading
 * reads a bounded start of the file and hands it to the parser, which walks the "cards" array when
 * the text is valid JSON and otherwise scans the raw text for single entries. Both ways share one
 * entry check and one set of seen hashes, and both report losses through ReadDamage.
 */
#include "phones/phone_cards_file.h"

#include "common/json_entries.h"
#include "common/json_line.h"
#include "common/regular_file.h"
#include "common/stored_damage.h"
#include "phones/phone_protocol.h"

#include <QFileInfo>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_set>

namespace tunelot::phones {

using json = nlohmann::json;

std::string phone_cards_text(const std::vector<PhoneCardEntry>& cards)
{
    json list = json::array();
    for (const PhoneCardEntry& card : cards)
        list.push_back({ { "hash", card.hash }, { "game", card.game }, { "number", card.number } });
    // Invalid UTF-8 in a hash or game is replaced; the default handler would throw here.
    return json { { "cards", std::move(list) } }.dump(
        -1, ' ', false, json::error_handler_t::replace);
}

namespace {

// One entry as the file holds it; nothing when it is not a well-formed entry.
std::optional<PhoneCardEntry> entry_of(const json& item)
{
    if (!item.is_object())
        return std::nullopt;
    const auto hash = item.find("hash");
    const auto game = item.find("game");
    const auto number = item.find("number");
    if (hash == item.end() || !hash->is_string() || game == item.end() || !game->is_string()
        || number == item.end() || !number->is_number_integer())
        return std::nullopt;
    PhoneCardEntry entry { hash->get<std::string>(), game->get<std::string>(),
        number->get<long long>() };
    // A number too large for long long turns negative in the conversion and is refused here:
    // 18446744073709551615 becomes -1.
    if (!is_secret_text(entry.hash) || entry.number < 1)
        return std::nullopt;
    return entry;
}

// A damaged file: every entry that stands whole, anywhere in it (each is complete in itself).
void recover_entries(std::string_view text, size_t failed, ReadDamage& damage,
    std::vector<PhoneCardEntry>& cards, std::unordered_set<std::string>& seen)
{
    // Where the unreported text begins; it never moves back. With failed = 300, an entry at 100 to
    // 240 leaves it at 300, then one at 350 to 490 reports 300 to 350 as skipped and moves it to
    // 490.
    size_t glue_from = failed;
    for (size_t at = text.find('{'); at != std::string_view::npos; at = text.find('{', at + 1)) {
        const size_t end = flat_entry_end(text, at, EntryLists::none);
        // Going on from the next brace lets entries inside an enclosing object still be found.
        if (end == std::string_view::npos)
            continue;
        const json item = json::parse(text.substr(at, end - at), nullptr, false);
        std::optional<PhoneCardEntry> entry = item.is_discarded() ? std::nullopt : entry_of(item);
        if (!entry) {
            if (item.is_object())
                damage.lost(at);
            continue;
        }
        if (at >= glue_from)
            damage.skipped(text.data(), glue_from, at);
        glue_from = std::max(glue_from, end);
        if (seen.insert(entry->hash).second)
            cards.push_back(std::move(*entry));
        else
            damage.lost(at);
        // The loop searches from at + 1, so the next search starts exactly at end.
        at = end - 1;
    }
    if (glue_from < text.size())
        damage.skipped(text.data(), glue_from, text.size());
}

} // namespace

std::vector<PhoneCardEntry> parse_phone_cards(std::string_view bytes, ReadDamage* damage)
{
    ReadDamage untold;
    ReadDamage& told = damage ? *damage : untold;
    std::vector<PhoneCardEntry> cards;
    // Empty text would fail to parse; returning first means it counts as no cards, without damage.
    if (bytes.empty())
        return cards;
    std::unordered_set<std::string> seen;
    const json doc = json::parse(bytes, nullptr, false);
    if (doc.is_discarded()) {
        const size_t failed = json_error_at(bytes);
        told.failed_at(failed);
        // A failure at the very end means the text stopped before its JSON was complete.
        if (failed >= bytes.size())
            told.ends_early(bytes.size());
        recover_entries(bytes, failed, told, cards, seen);
        return cards;
    }
    const auto list = doc.is_object() ? doc.find("cards") : doc.end();
    if (!doc.is_object() || list == doc.end() || !list->is_array()) {
        told.lost_somewhere(); // a whole text of another shape
        return cards;
    }
    for (const json& item : *list) {
        std::optional<PhoneCardEntry> entry = entry_of(item);
        // A malformed entry, or a hash given twice (the first is kept), is left out.
        if (!entry || !seen.insert(entry->hash).second) {
            told.lost_somewhere();
            continue;
        }
        cards.push_back(std::move(*entry));
    }
    return cards;
}

std::vector<PhoneCardEntry> load_phone_cards(const QString& path, ReadDamage* damage)
{
    std::unique_ptr<RegularFile> file = RegularFile::open(path);
    if (!file) {
        // A missing file is no damage; only one that exists but will not open is told.
        if (damage && QFileInfo(path).isFile())
            damage->unreadable = QStringLiteral("it is not a file that can be opened");
        return {};
    }
    // Only the first PHONE_CARDS_FILE_MAX_BYTES are read: past them, nothing of ours stands.
    const std::string bytes = file->read_start(PHONE_CARDS_FILE_MAX_BYTES);
    // A file cut at the limit usually no longer parses, so its whole entries come from
    // recover_entries.
    std::vector<PhoneCardEntry> cards = parse_phone_cards(bytes, damage);
    if (damage)
        damage->not_read_past(bytes.size(), file->size());
    return cards;
}

} // namespace tunelot::phones
