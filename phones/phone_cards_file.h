// The phone cards file: which card each phone's secret opens, kept beside the two stores in the
// data folder as the secrets' SHA-256 hashes only (never the secrets), one line of JSON.
#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace tunelot {
struct ReadDamage;
}

namespace tunelot::phones {

inline constexpr char PHONE_CARDS_FILE_NAME[] = "tavix_phone_cards.json";

// The most bytes read from the file: far above what a night's phones write (about 140 bytes a
// card), far below what would hold the console up.
inline constexpr qint64 PHONE_CARDS_FILE_MAX_BYTES = 32 * 1024 * 1024;

// One card a phone holds: the hash of its secret, its game and its number in the cards file.
struct PhoneCardEntry
{
    std::string hash;
    std::string game;
    long long number = 0;
    bool operator==(const PhoneCardEntry&) const = default;
};

// {"cards": [{"hash": "…", "game": "…", "number": 7}, …]}
std::string phone_cards_text(const std::vector<PhoneCardEntry>& cards);

// Never fails: a damaged or wrongly shaped file gives the entries that are well formed (a hash
// of 64 lower-case hex digits, a game text, a number from 1), the first of each hash kept; in a
// text that is not JSON, every entry that stands whole, wherever it is. `damage` (when given) is
// told what was left out; a file that reads whole leaves it empty.
std::vector<PhoneCardEntry> parse_phone_cards(std::string_view bytes, ReadDamage* damage = nullptr);

// The entries of the file at path; none when it is missing or unreadable. Only its first
// PHONE_CARDS_FILE_MAX_BYTES are read: a larger file is damaged.
std::vector<PhoneCardEntry> load_phone_cards(const QString& path, ReadDamage* damage = nullptr);

} // namespace tunelot::phones
