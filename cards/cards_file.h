// The cards file's rules: the file (read and written whole, one line of JSON), the numbering of
// a print batch and the look-up of a card by the number a host types.
#pragma once

#include "cards/card_record.h"
#include "common/atomic_write.h"

#include <QString>
#include <optional>
#include <string>

namespace tunelot {

struct ReadDamage;

// The whole store in the file's one-line form: {"game": {"1": ["title", …]}, …}. A card kept
// from the file as it was is written back byte for byte.
std::string cards_file_text(const CardDatabase& db);

// The same text handed to write in pieces of about a megabyte; false when write refused one.
bool write_cards_text(const CardDatabase& db, const PieceWriter& write);

// Reads a cards file's bytes. Never fails: what cannot be used is left out, and `damage` (when
// given) is told what that was; a file that reads whole leaves it empty. A top level that is
// not an object gives an empty store, and a game whose value is not an object is skipped. A
// card whose value is not an array of 25 strings is kept as the file has it (StoredCard::kept),
// so that its number is never issued again and the next save writes it back unchanged. Where
// the text stops being JSON (a truncated or damaged file) reading goes on from the next card
// or game that stands whole after the damage: every complete card is kept. Cards read on after
// damage inside a game stay that game's only while their numbers go on rising, as they were
// issued (a smaller number shows that the damage swallowed another game's name). Titles repeat
// across cards and share one string each.
CardDatabase parse_cards_file(std::string_view bytes, ReadDamage* damage = nullptr);

// The store in the file at path; an empty store when the file is missing or unreadable (which
// `damage` is told of, for a file that is there).
CardDatabase load_cards_file(const QString& path, ReadDamage* damage = nullptr);

// Replaces the file at path with the whole store, atomically. False when the write failed; the
// old file is then untouched.
bool save_cards_file(const QString& path, const CardDatabase& db);

// The first number of a new batch for game: one more than the largest key of the game's map
// made of decimal digits only, else 1. Gives the game an empty map when it has none. A key too
// large for a long long is never reached and is ignored; nothing when the largest key is the
// largest long long itself.
std::optional<long long> first_card_number(CardDatabase& db, const QString& game);
// The largest key of a game's cards made of decimal digits only that fits a long long, else 0:
// what first_card_number counts on from.
long long highest_card_number(const GameCards& cards);

// The key a typed card number stands for: the text without surrounding blanks must be one or
// more decimal digits (0–9), read as a whole number, so leading zeros drop out ("007" → "7",
// "000" → "0"). Nothing for any other text (a sign, a point, a letter, an inner blank). Any
// number of digits is read: an over-long number is simply a key that no card has.
std::optional<QString> card_key_from_typed(const QString& typed);

// The record of the card stored under key for game, or nothing (also for a kept card whose
// value holds no titles).
const CardRecord* find_card(const CardDatabase& db, const QString& game, const QString& key);

} // namespace tunelot
