/*
 * Converts phone card entries to JSON text and back. Loading checks the file's size, reads its
 * bytes and passes them to the parser, which skips unusable entries one by one, so a caller gets a
 * list, perhaps empty, and no reason why.
 */
#include "phones/phone_cards_file.h"

#include "common/regular_file.h"
#include "phones/phone_protocol.h"

#include <nlohmann/json.hpp>
#include <unordered_set>

namespace tunelot::phones {

using json = nlohmann::json;

std::string phone_cards_text(const std::vector<PhoneCardEntry>& cards)
{
    json list = json::array();
    for (const PhoneCardEntry& card : cards)
        list.push_back({ { "hash", card.hash }, { "game", card.game }, { "number", card.number } });
    // With the replace handler, invalid UTF-8 in a game text becomes U+FFFD; the default handler
    // would throw.
    return json { { "cards", std::move(list) } }.dump(
        -1, ' ', false, json::error_handler_t::replace);
}

std::vector<PhoneCardEntry> parse_phone_cards(std::string_view bytes)
{
    std::vector<PhoneCardEntry> cards;
    const json doc = json::parse(bytes, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return cards;
    const auto list = doc.find("cards");
    if (list == doc.end() || !list->is_array())
        return cards;
    std::unordered_set<std::string> seen;
    for (const json& item : *list) {
        if (!item.is_object())
            continue;
        const auto hash = item.find("hash");
        const auto game = item.find("game");
        const auto number = item.find("number");
        if (hash == item.end() || !hash->is_string() || game == item.end() || !game->is_string()
            || number == item.end() || !number->is_number_integer())
            continue;
        // An unsigned number above the long long range, such as 9223372036854775808, turns
        // negative here and fails the check for 1 below.
        PhoneCardEntry entry { hash->get<std::string>(), game->get<std::string>(),
            number->get<long long>() };
        // The insert comes last so that a rejected entry does not claim its hash: number 0, then
        // number 7 under one hash, keeps the 7.
        if (!is_secret_text(entry.hash) || entry.number < 1 || !seen.insert(entry.hash).second)
            continue;
        cards.push_back(std::move(entry));
    }
    return cards;
}

std::vector<PhoneCardEntry> load_phone_cards(const QString& path)
{
    std::unique_ptr<RegularFile> file = RegularFile::open(path);
    if (!file || file->size() > PHONE_CARDS_FILE_MAX_BYTES)
        return {};
    std::string bytes(static_cast<size_t>(file->size()), '\0');
    std::int64_t done = 0;
    while (done < file->size()) {
        const std::int64_t n = file->read_at(bytes.data() + done, file->size() - done, done);
        if (n <= 0)
            break;
        done += n;
    }
    // After a short read, a text cut inside its object yields no entries, not the first few.
    bytes.resize(static_cast<size_t>(done));
    return parse_phone_cards(bytes);
}

} // namespace tunelot::phones
