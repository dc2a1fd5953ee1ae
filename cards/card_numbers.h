// The numbering's high-water mark: for each game, the highest card number that may ever have
// been given (printed or handed to a phone), kept in a small file of its own beside the cards
// file, so that a number is never given twice whatever becomes of the cards file. The mark is
// on the disk, flushed, before a sheet is written or a phone is answered; numbers are reserved
// a few at a time where speed needs it (a hall of phones joining), and the marks are brought
// back to the numbers really given when the program closes, so that a clean start shows no gap.
#pragma once

#include "cards/card_record.h"
#include "common/ordered_map.h"
#include "common/store_writer.h"

#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tunelot {

struct ReadDamage;

inline constexpr char CARD_NUMBERS_FILE_NAME[] = "tavix_card_numbers.json";

// Game name → the highest number that may have been given for it.
using CardMarks = OrderedMap<long long>;

// The file's one line, in the stores' form: {"Pub Night": 64, "Quiz": 12}
std::string card_numbers_text(const CardMarks& marks);

// The marks of a file's bytes. Never fails: a damaged text gives every "name": number that
// stands whole in it (a name given twice keeps its largest number), and `damage` is told what
// was left out.
CardMarks parse_card_numbers(std::string_view bytes, ReadDamage* damage = nullptr);
CardMarks load_card_numbers(const QString& path, ReadDamage* damage = nullptr);

// The first number of what is issued next for game: after the largest number stored for it
// and after its mark. Gives the game an empty map when it has none (as first_card_number).
std::optional<long long> next_card_number(
    CardDatabase& db, const CardMarks& marks, const QString& game);
// The same from what the store gives (first_card_number's answer), for a caller that knows it.
std::optional<long long> next_card_number(
    std::optional<long long> after_stored, const CardMarks& marks, const QString& game);

// The marks kept on the disk, on the stores' writer. Lives on the writer's thread.
class CardNumbering final
{
public:
    CardNumbering(StoreWriter& writer, QString path);
    ~CardNumbering();
    CardNumbering(const CardNumbering&) = delete;
    CardNumbering& operator=(const CardNumbering&) = delete;

    // The marks the file held at start: no number at or below them is given again.
    void set_loaded(CardMarks marks);
    const CardMarks& loaded() const;
    std::optional<long long> next(CardDatabase& db, const QString& game) const;
    std::optional<long long> next(std::optional<long long> after_stored, const QString& game) const;

    // `told` says yes once the file on the disk says that numbers up to `last` may be given for
    // game, and no with the reason when it could not be written. `spare` numbers more are
    // reserved with them, so that the next asks of a burst need no write of their own.
    void reserve(const QString& game, long long last, long long spare, StoreWriter::Told told);

    // The program closes: each mark is brought back to the highest number of `db` (never below
    // the marks read at start), since no number above it was given.
    void close(const CardDatabase& db);
    // The master reset: every mark is forgotten (the reset deletes the file).
    void wipe();

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace tunelot
