// The entries of a stored JSON file that does not parse whole.
#include "common/json_entries.h"

#include "common/json_line.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace tunelot {

using json = nlohmann::json;

std::size_t json_error_at(std::string_view bytes)
{
    try {
        // Parsed only for the exception: its value is dropped, and the exception carries the
        // position.
        [[maybe_unused]] const json whole = json::parse(bytes);
    } catch (const json::parse_error& e) {
        // The parser counts bytes from 1, so failing at byte 5 gives index 4. Input that ends too
        // soon is reported one past the last byte, which becomes the size.
        return std::min(static_cast<std::size_t>(e.byte > 0 ? e.byte - 1 : 0), bytes.size());
    } catch (const json::exception&) { }
    // Also reached when the parser throws something other than a syntax error, such as for a
    // number too large for a double.
    return 0;
}

std::size_t flat_entry_end(std::string_view text, std::size_t at, EntryLists lists)
{
    bool in_list = false;
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            i = json_line::string_end(text, i);
            if (i == std::string_view::npos)
                return i;
            // Steps back onto the closing quote, as the loop's own increment then moves past it.
            // Brackets inside strings are thus never counted.
            --i;
        } else if (c == '[' && !in_list && lists == EntryLists::of_values) {
            in_list = true;
        } else if (c == ']' && in_list) {
            in_list = false;
        } else if (c == '}' && !in_list) {
            return i + 1;
        } else if (c == '{' || c == '[' || c == ']' || c == '}') {
            // Refusing an outer object here lets recover_flat_entries go on to the braces inside
            // it.
            return std::string_view::npos;
        }
    }
    return std::string_view::npos;
}

void recover_flat_entries(std::string_view text, std::size_t failed, EntryLists lists,
    ReadDamage& damage, const std::function<bool(const json&)>& take)
{
    // Text before the failure parsed, so gaps there are not reported. With failure at 20 and
    // entries at 5–15 and 30–40, only 20–30 is skipped.
    std::size_t glue_from = failed;
    for (std::size_t at = text.find('{'); at != std::string_view::npos;
         at = text.find('{', at + 1)) {
        const std::size_t end = flat_entry_end(text, at, lists);
        if (end == std::string_view::npos)
            continue;
        const json item = json::parse(text.substr(at, end - at), nullptr, false);
        if (item.is_discarded() || !item.is_object())
            continue;
        if (at >= glue_from)
            damage.skipped(text.data(), glue_from, at);
        glue_from = std::max(glue_from, end);
        if (!take(item))
            damage.lost(at);
        // The search resumes at `end`, so a brace within a string of this entry is not tried as
        // another entry.
        at = end - 1;
    }
    if (glue_from < text.size())
        damage.skipped(text.data(), glue_from, text.size());
}

void read_entry_list(std::string_view bytes, const char* list, EntryLists lists,
    std::optional<int> max_depth, ReadDamage& damage, const std::function<bool(const json&)>& take)
{
    // `text` may view this string, so it must live until the end; reported positions count in the
    // mended text.
    const std::optional<std::string> mended = json_line::lone_surrogates_replaced(bytes);
    const std::string_view text = mended ? std::string_view(*mended) : bytes;
    const bool too_deep = max_depth && json_line::nests_deeper_than(text, *max_depth);
    const json doc = too_deep ? json(json::value_t::discarded) : json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        // Text that is too deep may be valid JSON with no error position, so all of it counts as
        // damaged from 0.
        const std::size_t failed = too_deep ? 0 : json_error_at(text);
        damage.failed_at(failed);
        if (failed >= text.size())
            damage.ends_early(text.size());
        recover_flat_entries(text, failed, lists, damage, take);
        return;
    }
    const auto entries = doc.is_object() ? doc.find(list) : doc.end();
    if (!doc.is_object() || entries == doc.end() || !entries->is_array()) {
        damage.lost(0); // a whole text of another shape
        return;
    }
    for (const json& item : *entries)
        if (!take(item))
            damage.lost(0);
}

} // namespace tunelot
