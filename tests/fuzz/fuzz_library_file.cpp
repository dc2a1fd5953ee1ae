// The library-file reader on any bytes: it never fails; of JSON it keeps what a plain reading of
// the JSON tree keeps (the reader works from the parser's events instead, for speed), and text
// that is not JSON is told as damaged; under the reader's one rule beyond JSON: a \u escape of
// half a surrogate pair without its other half stands for U+FFFD; and whatever it keeps is
// written in the stored form (printable ASCII, one line) and reads back whole as the same games
// and songs, in the same order; writing that again gives the same bytes. A leading U+FEFF is
// part of a name or title.
#include "common/json_line.h"
#include "common/stored_damage.h"
#include "library/library_store.h"
#include "tests/fuzz/fuzz_checks.h"

#include <cstdint>
#include <nlohmann/json.hpp>

using namespace tunelot;
using tunelot::fuzz::require;

namespace {

bool same_library(const GamesLibrary& a, const GamesLibrary& b)
{
    if (a.keys() != b.keys())
        return false;
    for (const auto& [name, songs] : a) {
        const SongListPtr* other = b.find(name);
        if (!songs || !other || !*other || *songs != **other)
            return false;
    }
    return true;
}

bool high_half(int unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool low_half(int unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The code unit of the \uXXXX escape at text[at], or -1.
int escaped_unit(const std::string& text, size_t at)
{
    if (at + 6 > text.size() || text.compare(at, 2, "\\u") != 0)
        return -1;
    int unit = 0;
    for (size_t i = at + 2; i < at + 6; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9' ? c - '0'
            : c >= 'a' && c <= 'f'             ? c - 'a' + 10
            : c >= 'A' && c <= 'F'             ? c - 'A' + 10
                                               : -1;
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// The text with every escape of a lone surrogate half inside a string made \ufffd.
std::string lone_halves_replaced(std::string_view bytes)
{
    std::string text(bytes);
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            in_string = !in_string;
        } else if (in_string && text[i] == '\\') {
            const int unit = escaped_unit(text, i);
            if (unit < 0) {
                ++i; // the escaped character, whatever it is
            } else if (high_half(unit) && low_half(escaped_unit(text, i + 6))) {
                i += 11; // a pair
            } else {
                if (high_half(unit) || low_half(unit))
                    text.replace(i + 2, 4, "fffd");
                i += 5;
            }
        }
    }
    return text;
}

// The library as the tree of the whole text gives it: a game is a non-empty name holding an
// array, a song an object whose "file" and "title" are strings.
GamesLibrary library_from_tree(std::string_view bytes)
{
    GamesLibrary library;
    const std::string text = lone_halves_replaced(bytes);
    const auto root = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
    if (!root.is_object())
        return library;
    // A leading U+FEFF is part of a name or title: "\ufeffRock" is not "Rock".
    const auto qstring = [](const std::string& s) { return json_line::utf8_text(s); };
    for (const auto& [name, value] : root.items()) {
        if (name.empty() || !value.is_array())
            continue;
        auto songs = std::make_shared<SongList>();
        for (const auto& item : value) {
            if (!item.is_object())
                continue;
            const auto file = item.find("file");
            const auto title = item.find("title");
            if (file != item.end() && title != item.end() && file->is_string()
                && title->is_string())
                songs->push_back(
                    { qstring(file->get<std::string>()), qstring(title->get<std::string>()) });
        }
        library.insert_or_assign(qstring(name), songs);
    }
    return library;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ReadDamage damage;
    const GamesLibrary kept = library_from_json(bytes, &damage);
    // Text that is JSON is read as its tree holds it; damaged text keeps at least every game and
    // song before the damage (and reads on after it).
    const std::string fixed = lone_halves_replaced(bytes);
    const bool json = nlohmann::ordered_json::accept(fixed.begin(), fixed.end());
    if (json)
        require(
            same_library(kept, library_from_tree(bytes)), "the reader keeps what the tree holds");
    else
        require(bytes.empty() || damage.any(), "text that is not JSON is told as damaged");
    for (const auto& game : kept)
        require(!game.first.isEmpty() && game.second, "every kept game has a name and a list");

    const std::string saved = library_to_json(kept);
    require(fuzz::printable_ascii(saved), "the saved text is printable ASCII on one line");
    ReadDamage none;
    const GamesLibrary again = library_from_json(saved, &none);
    require(same_library(kept, again), "what was kept reads back the same");
    require(!none.any(), "what the store writes reads whole");
    require(library_to_json(again) == saved, "saving again gives the same bytes");
    return 0;
}
