// Reading the entries of a stored JSON file that does not parse whole: where its text stops
// being JSON, and every flat entry (a song's notes, a pattern, a phone's card) that still stands
// whole anywhere in it, so that damage costs only what it touched.
#pragma once

#include "common/stored_damage.h"

#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

namespace tunelot {

// Where `bytes` stop being JSON: the byte the parser fails at (at most their size); 0 for a text
// that parses.
std::size_t json_error_at(std::string_view bytes);

// What an entry may hold besides plain values: nothing, or arrays of plain values.
enum class EntryLists
{
    none,
    of_values,
};

// The end of the entry whose brace is at `at` (past its closing brace) when it holds no object
// and no array other than `lists` allows; npos otherwise, or when it is not closed.
std::size_t flat_entry_end(std::string_view text, std::size_t at, EntryLists lists);

// A text that is not JSON: every flat entry that stands whole, anywhere in it, is given to
// `take`, which says false for one it cannot use (counted lost there); what lies between the
// entries from the byte `failed` on is told to `damage` as unreadable.
void recover_flat_entries(std::string_view text, std::size_t failed, EntryLists lists,
    ReadDamage& damage, const std::function<bool(const nlohmann::json&)>& take);

// A stored file of one list of flat entries, {"<list>": [{…}, …]}: each entry is given to `take`
// (false: of no use, counted lost), and in a text that is not JSON every entry that stands
// whole, as recover_flat_entries reads them. Half a surrogate pair is U+FFFD, not the loss of an
// entry; a text nested deeper than `max_depth` (when given) is damage, read by the recovery.
void read_entry_list(std::string_view bytes, const char* list, EntryLists lists,
    std::optional<int> max_depth, ReadDamage& damage,
    const std::function<bool(const nlohmann::json&)>& take);

} // namespace tunelot
