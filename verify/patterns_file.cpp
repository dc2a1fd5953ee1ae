// The patterns file: its one-line JSON, and a reader that keeps every complete pattern.
#include "verify/patterns_file.h"

#include "common/json_line.h"
#include "common/regular_file.h"
#include "verify/drawn_pattern.h"

#include <QFileInfo>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace tunelot {

using json = nlohmann::json;

namespace {

bool is_glue(char c)
{
    // What stands between patterns: blanks, separators and brackets.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == '[' || c == ']'
        || c == '{' || c == '}';
}

void note_first(std::optional<std::size_t>& first, std::size_t at)
{
    if (!first || at < *first)
        first = at;
}

// The cells of an entry's "cells": whole numbers 0–24, at least one; nothing otherwise.
std::optional<CellMask> cells_of(const json& list)
{
    if (!list.is_array() || list.empty())
        return std::nullopt;
    CellMask mask = 0;
    for (const json& cell : list) {
        if (!cell.is_number_integer())
            return std::nullopt;
        const long long n = cell.get<long long>();
        if (n < 0 || n >= CARD_CELLS)
            return std::nullopt;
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
    if (!drawn_pattern_problem(typed, *mask, kept).isEmpty())
        return false;
    kept.push_back(drawn_pattern(typed, *mask));
    return true;
}

// Where the text stops being JSON.
size_t parse_error_at(std::string_view bytes)
{
    try {
        const json whole = json::parse(bytes);
        (void)whole;
    } catch (const json::parse_error& e) {
        return std::min(static_cast<size_t>(e.byte > 0 ? e.byte - 1 : 0), bytes.size());
    } catch (const json::exception&) { }
    return 0;
}

// The end of the entry whose brace is at `at`: past its closing brace, when it holds no object
// and its arrays hold no arrays (as an entry's do not); npos otherwise.
size_t entry_end(std::string_view text, size_t at)
{
    bool in_list = false;
    for (size_t i = at + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            i = json_line::string_end(text, i);
            if (i == std::string_view::npos)
                return i;
            --i;
        } else if (c == '[' && !in_list) {
            in_list = true;
        } else if (c == ']' && in_list) {
            in_list = false;
        } else if (c == '}' && !in_list) {
            return i + 1;
        } else if (c == '{' || c == '[' || c == ']' || c == '}') {
            return std::string_view::npos;
        }
    }
    return std::string_view::npos;
}

// A text that is not JSON: every entry that stands whole, anywhere in it (each is complete in
// itself), and what lies between them from the damage on.
void recover_entries(
    std::string_view text, size_t failed, PatternsDamage& damage, std::vector<Pattern>& kept)
{
    size_t glue_from = failed;
    for (size_t at = text.find('{'); at != std::string_view::npos; at = text.find('{', at + 1)) {
        const size_t end = entry_end(text, at);
        if (end == std::string_view::npos)
            continue;
        const json item = json::parse(text.substr(at, end - at), nullptr, false);
        if (item.is_discarded() || !item.is_object())
            continue;
        if (at >= glue_from)
            damage.skipped(text.data(), glue_from, at);
        glue_from = std::max(glue_from, end);
        if (!take_entry(item, kept))
            damage.lost(at);
        at = end - 1;
    }
    if (glue_from < text.size())
        damage.skipped(text.data(), glue_from, text.size());
}

} // namespace

void PatternsDamage::failed_at(std::size_t at)
{
    malformed = true;
    note_first(first_at, at);
}

void PatternsDamage::skipped(const char* text, std::size_t from, std::size_t to)
{
    long long bad = 0;
    std::size_t first = to;
    for (std::size_t i = from; i < to; ++i) {
        if (!is_glue(text[i])) {
            ++bad;
            first = std::min(first, i);
        }
    }
    if (bad == 0)
        return;
    unreadable_bytes += bad;
    ++places;
    note_first(first_at, first);
}

void PatternsDamage::lost(std::size_t at, long long units)
{
    units_lost += units;
    note_first(first_at, at);
}

void PatternsDamage::ends_early(std::size_t at)
{
    cut_short = true;
    note_first(first_at, at);
}

std::string patterns_file_text(const std::vector<Pattern>& own)
{
    std::string out = "{\"patterns\": [";
    bool first = true;
    for (const Pattern& p : own) {
        if (!is_drawn_shape(p) || builtin_pattern(p.name))
            continue;
        out += first ? "{\"name\": " : ", {\"name\": ";
        first = false;
        json_line::append_string(out, p.name);
        out += ", \"cells\": [";
        bool first_cell = true;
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
    PatternsDamage& told = damage ? *damage : untold;
    std::vector<Pattern> kept;
    if (bytes.empty())
        return kept;
    // One rule for every stored file: half a surrogate pair is U+FFFD, not the loss of a name.
    const std::optional<std::string> mended = json_line::lone_surrogates_replaced(bytes);
    const std::string_view text = mended ? std::string_view(*mended) : bytes;
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        const size_t failed = parse_error_at(text);
        told.failed_at(failed);
        if (failed >= text.size())
            told.ends_early(text.size());
        recover_entries(text, failed, told, kept);
        return kept;
    }
    const auto list = doc.is_object() ? doc.find("patterns") : doc.end();
    if (!doc.is_object() || list == doc.end() || !list->is_array()) {
        told.lost(0); // a whole text of another shape
        return kept;
    }
    for (const json& item : *list)
        if (!take_entry(item, kept))
            told.lost(0);
    return kept;
}

std::vector<Pattern> load_patterns_file(const QString& path, PatternsDamage* damage)
{
    RegularFile::Refusal refusal = RegularFile::Refusal::Missing;
    std::unique_ptr<RegularFile> file = RegularFile::open(path, &refusal);
    if (!file) {
        if (damage && (QFileInfo::exists(path) || refusal == RegularFile::Refusal::NotAFile))
            damage->unreadable = refusal_reason(refusal);
        return {};
    }
    // Only the first PATTERNS_FILE_MAX_BYTES are read: past them, nothing of ours stands.
    const std::int64_t size = std::min<std::int64_t>(file->size(), PATTERNS_FILE_MAX_BYTES);
    std::string bytes(static_cast<size_t>(size), '\0');
    std::int64_t done = 0;
    while (done < size) {
        const std::int64_t n = file->read_at(bytes.data() + done, size - done, done);
        if (n <= 0)
            break;
        done += n;
    }
    bytes.resize(static_cast<size_t>(done));
    std::vector<Pattern> kept = parse_patterns_file(bytes, damage);
    if (damage && file->size() > done) {
        damage->failed_at(static_cast<size_t>(done));
        damage->unreadable_bytes += file->size() - done;
        damage->places += 1;
    }
    return kept;
}

} // namespace tunelot
