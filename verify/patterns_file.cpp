// The patterns file: its one-line JSON, and a reader that keeps every complete pattern.
#include "verify/patterns_file.h"

#include "common/json_entries.h"
#include "common/json_line.h"
#include "common/regular_file.h"
#include "verify/drawn_pattern.h"

#include <QFileInfo>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace tunelot {

using json = nlohmann::json;

namespace {

// The cells of an entry's "cells": whole numbers 0–24, at least one; nothing otherwise.
std::optional<CellMask> cells_of(const json& list)
{
    // An empty list is refused here, since a mask of no cells would count as filled on every card.
    if (!list.is_array() || list.empty())
        return std::nullopt;
    CellMask mask = 0;
    for (const json& cell : list) {
        // A fraction such as 3.0 is refused, not rounded.
        if (!cell.is_number_integer())
            return std::nullopt;
        const long long n = cell.get<long long>();
        // The range is checked before the shift below. An unsigned value too large for long long,
        // such as 18446744073709551615, comes out as -1 and is refused here too.
        if (n < 0 || n >= CARD_CELLS)
            return std::nullopt;
        // A cell listed twice sets the same bit again, so [0, 6, 6] reads as the two cells 0 and
        // 6.
        mask |= cell_bit(static_cast<int>(n));
    }
    return mask;
}

// One entry as the file holds it, kept when it keeps the rules of a drawn pattern beside the
// patterns kept so far; false when it was left out.
bool take_entry(const json& item, std::vector<Pattern>& kept)
{
    if (!item.is_object())
        return false;
    const auto name = item.find("name");
    const auto cells = item.find("cells");
    if (name == item.end() || !name->is_string() || cells == item.end())
        return false;
    const std::optional<CellMask> mask = cells_of(*cells);
    if (!mask)
        return false;
    const std::string& text = name->get_ref<const std::string&>();
    const QString typed = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // The entry is judged against those accepted before it, so file order matters: of two entries
    // sharing a name, the earlier stays.
    if (!drawn_pattern_problem(typed, *mask, kept).isEmpty())
        return false;
    kept.push_back(drawn_pattern(typed, *mask));
    return true;
}

} // namespace

std::string patterns_file_text(const std::vector<Pattern>& own)
{
    std::string out = "{\"patterns\": [";
    bool first = true;
    for (const Pattern& p : own) {
        // Both tests are needed. The shape test ensures that masks[0] below exists; X and FRAME
        // are single placements too, so only their names keep them out.
        if (!is_drawn_shape(p) || builtin_pattern(p.name))
            continue;
        // The comma depends on what was written, not on the position in the list, so a skipped
        // pattern leaves no stray comma.
        out += first ? "{\"name\": " : ", {\"name\": ";
        first = false;
        json_line::append_string(out, p.name);
        out += ", \"cells\": [";
        bool first_cell = true;
        // Cells come out in ascending order, read from the bits: a mask of 0x21 is written as "0,
        // 5".
        for (int cell = 0; cell < CARD_CELLS; ++cell) {
            if (!(p.masks[0] & cell_bit(cell)))
                continue;
            if (!first_cell)
                out += ", ";
            first_cell = false;
            out += std::to_string(cell);
        }
        out += "]}";
    }
    out += "]}";
    return out;
}

std::vector<Pattern> parse_patterns_file(std::string_view bytes, PatternsDamage* damage)
{
    PatternsDamage untold;
    // With no damage asked for, the reader reports into a local that is dropped on return.
    PatternsDamage& told = damage ? *damage : untold;
    std::vector<Pattern> kept;
    // Empty input gives no patterns and leaves the caller's damage untouched.
    if (bytes.empty())
        return kept;
    read_entry_list(bytes, "patterns", EntryLists::of_values, std::nullopt, told,
        [&](const json& item) { return take_entry(item, kept); });
    return kept;
}

std::vector<Pattern> load_patterns_file(const QString& path, PatternsDamage* damage)
{
    const std::optional<StoredText> stored
        = read_stored_text(path, PATTERNS_FILE_MAX_BYTES, damage);
    if (!stored)
        return {};
    std::vector<Pattern> kept = parse_patterns_file(stored->bytes, damage);
    stored->tell_unread(damage);
    return kept;
}

} // namespace tunelot
