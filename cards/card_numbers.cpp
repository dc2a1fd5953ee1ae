// The numbering's marks: their file, and keeping them on the disk ahead of every number given.
#include "cards/card_numbers.h"

#include "cards/cards_file.h"
#include "common/json_line.h"
#include "common/stored_damage.h"

#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

namespace tunelot {

// Writes one flat JSON object on a single line, such as {"Abba": 60, "Disco": 12}. No marks gives
// "{}", which parse_card_numbers reads back as no marks and no damage.
std::string card_numbers_text(const CardMarks& marks)
{
    std::string out = "{";
    for (const auto& [game, mark] : marks) {
        // Only the opening brace is there before the first entry, so a longer text means a
        // separator is due.
        if (out.size() > 1)
            out += ", ";
        json_line::append_string(out, game);
        out += ": ";
        out += std::to_string(mark);
    }
    out += '}';
    return out;
}

namespace {

using Json = nlohmann::ordered_json;

// A game met twice in a damaged text ends with its higher mark, whatever the order: taking the
// lower one could give out numbers a second time.
void keep_largest(CardMarks& marks, const QString& game, long long mark)
{
    long long& kept = marks[game];
    kept = std::max(kept, mark);
}

size_t skip_blanks(std::string_view text, size_t at)
{
    while (at < text.size()
        && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
        ++at;
    return at;
}

// A damaged text: every "name": number that stands whole, followed by a comma or a brace.
void recover_marks(std::string_view text, CardMarks& marks, ReadDamage& damage)
{
    // Start of the stretch not yet accounted for. It moves up only when an entry is accepted, so
    // all the text between two accepted entries is reported to damage as one skipped piece.
    size_t glue_from = 0;
    for (size_t q = text.find('"'); q != std::string_view::npos; q = text.find('"', q + 1)) {
        const size_t close = json_line::string_end(text, q);
        if (close == std::string_view::npos)
            break;
        size_t at = skip_blanks(text, close);
        if (at >= text.size() || text[at] != ':') {
            // string_end gives the place just after the closing quote, so the search goes on right
            // behind this string and its closing quote is not taken for an opening one.
            q = close - 1;
            continue;
        }
        at = skip_blanks(text, at + 1);
        const size_t digits = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        const size_t after = skip_blanks(text, at);
        // A number that runs into the end of the text may have lost digits: 12 could be what is
        // left of 1250. Without a comma or brace after it, it is not believed. The same test turns
        // down 12.5, which stops at the point.
        const bool ends = after < text.size() && (text[after] == ',' || text[after] == '}');
        // For "A": 5, with q at 0, close is 3, and the one character from 1 is the name, still
        // escaped until decoded.
        const std::optional<QString> name
            = json_line::decode_string(text.substr(q + 1, close - q - 2));
        bool fits = false;
        const long long mark = QByteArray(text.data() + digits, static_cast<qsizetype>(at - digits))
                                   .toLongLong(&fits);
        if (at == digits || !ends || !name || !fits) {
            q = close - 1;
            continue;
        }
        damage.skipped(text.data(), glue_from, q);
        keep_largest(marks, *name, mark);
        glue_from = after;
        q = after;
    }
    damage.skipped(text.data(), glue_from, text.size());
}

} // namespace

CardMarks parse_card_numbers(std::string_view bytes, ReadDamage* damage)
{
    ReadDamage untold;
    ReadDamage& told = damage ? *damage : untold;
    CardMarks marks;
    if (bytes.empty())
        return marks;
    // One object of numbers; a deeper nest is damage, read by the recovery below.
    const Json doc = json_line::nests_deeper_than(bytes, 1)
        ? Json(nullptr)
        : Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    // The null put in for a deep nest is not discarded but is no object either, so it goes to the
    // recovery just as a failed parse does.
    if (!doc.is_discarded() && doc.is_object()) {
        for (const auto& [name, value] : doc.items()) {
            // A number past the largest long long but within 64 unsigned bits still counts as an
            // integer and turns negative in get, so the test for below zero catches it too.
            if (!value.is_number_integer() || value.get<long long>() < 0) {
                told.lost_somewhere();
                continue;
            }
            keep_largest(marks, json_line::utf8_text(name), value.get<long long>());
        }
        return marks;
    }
    told.failed_at(0);
    recover_marks(bytes, marks, told);
    return marks;
}

CardMarks load_card_numbers(const QString& path, ReadDamage* damage)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that does not exist is no damage, just a numbering without marks; one that exists
        // but does not open is reported.
        if (damage && QFileInfo(path).isFile())
            damage->unreadable = file.errorString();
        return {};
    }
    // A few bytes a game; anything far larger is not ours, and only its start is read.
    const QByteArray bytes = file.read(std::int64_t(1) << 20);
    // The part left unread is counted as one more damaged place. A file of 1,048,676 bytes, say,
    // is read up to 1,048,576 and adds 100 unreadable bytes.
    if (damage && file.size() > bytes.size()) {
        damage->failed_at(static_cast<size_t>(bytes.size()));
        damage->unreadable_bytes += file.size() - bytes.size();
        damage->places += 1;
    }
    return parse_card_numbers(
        std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), damage);
}

std::optional<long long> next_card_number(
    CardDatabase& db, const CardMarks& marks, const QString& game)
{
    return next_card_number(first_card_number(db, game), marks, game);
}

// The higher of what the stored cards and the mark allow. With after_stored at 41, a mark of 40
// gives 41 and a mark of 60 gives 61. Nothing is returned when no number is left.
std::optional<long long> next_card_number(
    std::optional<long long> after_stored, const CardMarks& marks, const QString& game)
{
    if (!after_stored)
        return std::nullopt;
    const long long* mark = marks.find(game);
    if (!mark || *mark < *after_stored)
        return after_stored;
    if (*mark == std::numeric_limits<long long>::max())
        return std::nullopt;
    return *mark + 1;
}

// ---------------------------------------------------------------- on the disk

namespace {

long long mark_of(const CardMarks& marks, const QString& game)
{
    const long long* mark = marks.find(game);
    return mark ? *mark : 0;
}

// The largest number stored for game (numbers made of digits only, as the numbering reads them).
long long highest_stored(const CardDatabase& db, const QString& game)
{
    const GameCards* cards = db.find(game);
    long long highest = 0;
    if (!cards)
        return highest;
    for (const auto& item : *cards) {
        const QString& key = item.first;
        // One character other than 0 to 9 rules the whole key out, and so does a value too large
        // for long long. "007" counts as 7.
        bool digits = !key.isEmpty();
        for (const QChar c : key)
            digits = digits && c >= u'0' && c <= u'9';
        bool fits = false;
        const long long n = digits ? key.toLongLong(&fits) : 0;
        if (fits)
            highest = std::max(highest, n);
    }
    return highest;
}

} // namespace

// Held through a shared_ptr so that a write's callback can keep a weak reference and notice that
// the numbering is gone.
struct CardNumbering::State
{
    StoreWriter& writer;
    QString path;
    CardMarks loaded; // read at start: the floor of every game's numbering
    CardMarks durable; // what the file on the disk says
    CardMarks asked; // what it says once the writes on their way are done
    // Who waits for the last write asked for, while it is on its way.
    std::shared_ptr<std::vector<StoreWriter::Told>> latest;
    std::uint64_t generation = 0; // one more at each master reset

    // Replaces the whole file, so marks must hold every game, not just the one that changed. Text
    // and marks are fixed here; later changes to asked do not reach a write already handed over.
    // If the State is gone when the writer answers, the callback returns without telling those who
    // wait.
    void write(CardMarks marks, std::shared_ptr<std::vector<StoreWriter::Told>> tellers,
        const std::shared_ptr<State>& self)
    {
        latest = tellers;
        writer.replace_and_tell(
            path, [text = card_numbers_text(marks)](const PieceWriter& out) { return out(text); },
            [weak = std::weak_ptr<State>(self), marks, tellers, gen = generation](
                bool ok, const QString& reason) {
                const std::shared_ptr<State> state = weak.lock();
                if (!state)
                    return;
                // A write begun before a wipe must not bring the old marks back into memory.
                if (state->generation == gen) {
                    if (ok) {
                        for (const auto& [game, mark] : marks)
                            state->durable.insert_or_assign(game, mark);
                    } else {
                        state->asked = state->durable; // the next ask writes again
                    }
                }
                // Cleared before anyone is told: a callback that calls reserve again would
                // otherwise add to the very list being walked. A newer write has its own list in
                // latest, which stays.
                if (state->latest == tellers)
                    state->latest.reset();
                for (const StoreWriter::Told& told : *tellers)
                    if (told)
                        told(ok, reason);
            });
    }
};

CardNumbering::CardNumbering(StoreWriter& writer, QString path)
    : state_(std::make_shared<State>(State { writer, std::move(path), {}, {}, {}, {}, 0 }))
{ }

CardNumbering::~CardNumbering() = default;

// Replaces all three sets of marks, so it belongs before the first reserve.
void CardNumbering::set_loaded(CardMarks marks)
{
    state_->loaded = marks;
    state_->durable = marks;
    state_->asked = std::move(marks);
}

const CardMarks& CardNumbering::loaded() const
{
    return state_->loaded;
}

// Counts from the marks read at start, not from those reserved since; otherwise the spare numbers
// would be jumped over within the same run. After a reserve up to 10 with 50 spare the file says
// 60, yet with cards up to 10 stored the next number is still 11.
std::optional<long long> CardNumbering::next(CardDatabase& db, const QString& game) const
{
    return next_card_number(db, state_->loaded, game);
}

std::optional<long long> CardNumbering::next(
    std::optional<long long> after_stored, const QString& game) const
{
    return next_card_number(after_stored, state_->loaded, game);
}

// Calls told once the disk holds a mark of at least last. That can be before reserve returns, when
// an earlier reservation already covers it; the spare makes this more frequent. An empty told is
// allowed.
void CardNumbering::reserve(
    const QString& game, long long last, long long spare, StoreWriter::Told told)
{
    State& state = *state_;
    if (mark_of(state.durable, game) >= last) {
        if (told)
            told(true, QString());
        return;
    }
    // The write on its way already covers this number, so its answer serves this caller too.
    if (mark_of(state.asked, game) >= last && state.latest) {
        state.latest->push_back(std::move(told));
        return;
    }
    // Keeps last plus spare from overflowing: with last 3 below the largest long long, a spare of
    // 50 becomes 3. A negative spare counts as none.
    const long long room = std::numeric_limits<long long>::max() - last;
    state.asked.insert_or_assign(game, last + std::min(std::max(spare, 0LL), room));
    state.write(state.asked,
        std::make_shared<std::vector<StoreWriter::Told>>(
            std::vector<StoreWriter::Told> { std::move(told) }),
        state_);
}

// Gives back the spare numbers that no stored card used. With 20 loaded, 60 reserved and cards
// stored up to 35, the mark becomes 35 and the next run goes on at 36. It does not fall below the
// loaded mark, even when cards have been deleted.
void CardNumbering::close(const CardDatabase& db)
{
    State& state = *state_;
    CardMarks settled;
    const auto settle = [&](const QString& game) {
        if (!settled.contains(game))
            settled.insert_or_assign(
                game, std::max(mark_of(state.loaded, game), highest_stored(db, game)));
    };
    for (const auto& item : state.asked)
        settle(item.first);
    // Games with stored cards but no mark get one too, unless none of their numbers is above 0.
    for (const auto& item : db)
        if (highest_stored(db, item.first) > 0)
            settle(item.first);
    if (settled == state.durable)
        return;
    state.asked = settled;
    // The list of tellers is empty: nobody is told how this last write went.
    state.write(std::move(settled), std::make_shared<std::vector<StoreWriter::Told>>(), state_);
}

// Forgets the marks in memory only; no write is asked for here.
void CardNumbering::wipe()
{
    State& state = *state_;
    ++state.generation;
    state.loaded.clear();
    state.durable.clear();
    state.asked.clear();
    // A reserve after this starts a write of its own instead of joining one from before the wipe.
    // Those waiting on the old write still get their answer, as its callback holds their list.
    state.latest.reset();
}

} // namespace tunelot
