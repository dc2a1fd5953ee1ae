// The cards file, card numbering and card look-up.
#include "cards/cards_file.h"

#include "common/atomic_write.h"
#include "common/json_line.h"
#include "common/stored_damage.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tunelot {

// ---------------------------------------------------------------- writing

namespace {

// Identity of a title's storage: the titles of a store share a few hundred strings between
// over a million cells, so each distinct one is escaped once and then copied as bytes.
struct SharedText
{
    const QChar* data;
    qsizetype size;
    bool operator==(const SharedText&) const = default;
};
struct SharedTextHash
{
    size_t operator()(const SharedText& t) const
    {
        return std::hash<const void*>()(t.data)
            ^ (static_cast<size_t>(t.size) * 0x9E3779B97F4A7C15ull);
    }
};

class EscapedTitles
{
public:
    const std::string& of(const QString& title)
    {
        auto [it, added] = cache_.try_emplace(SharedText { title.constData(), title.size() });
        if (added)
            it->second = json_line::quoted(title);
        return it->second;
    }

private:
    std::unordered_map<SharedText, std::string, SharedTextHash> cache_;
};

template <class Out> void write_store(const CardDatabase& db, EscapedTitles& escaped, Out& out)
{
    out.text("{");
    bool first_game = true;
    for (const auto& [game, cards] : db) {
        out.text(first_game ? "" : ", ");
        first_game = false;
        out.text(json_line::quoted(game));
        out.text(": {");
        bool first_card = true;
        for (const auto& [number, card] : cards) {
            out.text(first_card ? "" : ", ");
            first_card = false;
            if (card.kept) {
                out.text(*card.kept);
                continue;
            }
            const CardRecord& titles = card.titles;
            out.text(json_line::quoted(number));
            out.text(": [");
            for (qsizetype i = 0; i < titles.size(); ++i) {
                if (i > 0)
                    out.text(", ");
                out.text(escaped.of(titles[i]));
            }
            out.text("]");
        }
        out.text("}");
    }
    out.text("}");
}

struct Appender
{
    std::string& out;
    void text(std::string_view t) { out.append(t); }
};

// Hands the file out in pieces of about a megabyte, so that a store of tens of megabytes is
// never held a second time in memory.
class PieceBuffer
{
public:
    explicit PieceBuffer(const PieceWriter& write)
        : write_(write)
    {
        buffer_.reserve(PIECE + 4096);
    }
    void text(std::string_view t)
    {
        buffer_.append(t);
        if (buffer_.size() >= PIECE)
            flush();
    }
    bool finish()
    {
        flush();
        return ok_;
    }

private:
    static constexpr size_t PIECE = 1 << 20;
    void flush()
    {
        if (ok_ && !buffer_.empty())
            ok_ = write_(buffer_);
        buffer_.clear();
    }

    const PieceWriter& write_;
    std::string buffer_;
    bool ok_ = true;
};

} // namespace

std::string cards_file_text(const CardDatabase& db)
{
    EscapedTitles escaped;
    std::string out;
    Appender appender { out };
    write_store(db, escaped, appender);
    return out;
}

bool write_cards_text(const CardDatabase& db, const PieceWriter& write)
{
    EscapedTitles escaped;
    PieceBuffer pieces(write);
    write_store(db, escaped, pieces);
    return pieces.finish();
}

bool save_cards_file(const QString& path, const CardDatabase& db)
{
    return write_file_atomically_in_pieces(
        path, [&db](const PieceWriter& write) { return write_cards_text(db, write); });
}

// ---------------------------------------------------------------- reading

namespace {

bool is_ws(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The bytes that end the plain run of a JSON string: its closing quote, an escape, and the
// control characters that may not appear raw.
constexpr std::array<bool, 256> STRING_STOP = [] {
    std::array<bool, 256> stop {};
    for (int c = 0; c < 0x20; ++c)
        stop[static_cast<size_t>(c)] = true;
    stop['"'] = true;
    stop['\\'] = true;
    return stop;
}();

// A reader for exactly this file's shape, much faster than building a JSON tree: a full store
// holds over a million title strings, almost all of them repeats. The library file is read
// through nlohmann's SAX interface, but this one is fifteen times larger: on the 35 MB of a
// 50,000-card store that interface alone takes 110 to 130 ms with a handler that does nothing,
// and a full SAX reader of this store took 310 ms against this reader's 95 ms, where the load
// must stay under 200 ms and runs on the start-up's longest path. That parser also stops at a
// byte that is not UTF-8 and at a number past a double's range, where this reader keeps the
// card as it stands and goes on.
class CardsReader
{
public:
    explicit CardsReader(std::string_view text)
        : p_(text.data())
        , begin_(text.data())
        , end_(text.data() + text.size())
    {
        if (text.substr(0, 3) == "\xEF\xBB\xBF") // a byte-order mark left by an editor
            p_ += 3;
    }

    // The store. Where the text is damaged, reading goes on from the next card or game that
    // stands whole after the damage, and `damage` (when given) is told what was left out.
    CardDatabase read(ReadDamage* damage)
    {
        ReadDamage untold;
        damage_ = damage ? damage : &untold;
        CardDatabase db;
        if (p_ == end_)
            return db; // an empty file: no store, and nothing to lose
        skip_ws();
        if (!take('{')) {
            if (!recover())
                return db;
        } else {
            skip_ws();
            if (take('}'))
                return finish(db);
        }
        for (;;) {
            if (!top_member(db)) {
                if (!recover())
                    return db;
                continue;
            }
            skip_ws();
            if (take(','))
                continue;
            if (take('}'))
                return finish(db);
            if (!recover()) // neither: damage
                return db;
        }
    }

private:
    // After the store's closing brace only blanks may follow; anything else is read on as
    // damage (it may hold whole games).
    CardDatabase finish(CardDatabase& db)
    {
        for (;;) {
            skip_ws();
            if (p_ == end_)
                return std::move(db);
            if (!recover())
                return std::move(db);
            while (top_member(db)) {
                skip_ws();
                if (!take(','))
                    break;
            }
            take('}');
        }
    }

    // One game of the top level: its name, and its cards when its value is an object. False
    // where the text is damaged.
    bool top_member(CardDatabase& db)
    {
        skip_ws();
        current_ = nullptr;
        std::string_view raw_name;
        if (!string_token(raw_name))
            return false;
        skip_ws();
        if (!take(':'))
            return false;
        skip_ws();
        const std::optional<QString> name = decode(raw_name);
        if (name && peek() == '{') {
            // Cards of a game named twice join its one map.
            current_ = &db[*name];
            guarded_ = false;
            const bool whole = read_game(*current_);
            if (whole)
                current_ = nullptr;
            return whole;
        }
        // A game this store cannot hold (an unreadable name, a value not an object) is lost.
        const char* at = p_;
        if (!skip_value())
            return false;
        damage_->lost(offset(at));
        return true;
    }

    bool read_game(GameCards& cards)
    {
        take('{');
        skip_ws();
        if (take('}'))
            return true;
        return read_members(cards);
    }

    // The cards of a game from a card's member name on, to the game's closing brace.
    bool read_members(GameCards& cards)
    {
        for (;;) {
            skip_ws();
            const char* member_start = p_;
            card_start_ = p_;
            std::string_view raw_key;
            if (!string_token(raw_key))
                return false;
            skip_ws();
            if (!take(':'))
                return false;
            skip_ws();
            StoredCard card;
            if (peek() == '[') {
                if (!read_card(card.titles, card.has_titles))
                    return false;
            } else {
                card.has_titles = false;
                if (!skip_value())
                    return false;
            }
            card_start_ = nullptr;
            std::optional<QString> key = decode(raw_key);
            if (!card.has_titles || card.titles.size() != CARD_CELLS || !key) {
                // Not a card this program wrote: its number still counts, and the file keeps
                // it as it stands.
                card.kept = std::make_shared<const std::string>(
                    member_start, static_cast<size_t>(p_ - member_start));
                if (!card.has_titles)
                    card.titles.clear();
                if (!key)
                    key = json_line::utf8_text(raw_key);
            }
            if (guarded_ && !in_order_after_damage(*key, offset(member_start))) {
                damage_->lost(offset(member_start));
            } else {
                const auto before = cards.size();
                cards.insert_or_assign(*key, std::move(card));
                // A number named twice keeps its last card: the first is lost.
                if (cards.size() == before)
                    damage_->lost(offset(member_start));
            }
            skip_ws();
            if (take(','))
                continue;
            return take('}');
        }
    }

    // After damage inside a game, the cards read on are taken for that game's only while their
    // numbers go on rising, as they were issued: a smaller one shows that the damage swallowed
    // another game's name, and the cards up to the next whole game are of a game unknown.
    bool in_order_after_damage(const QString& key, std::size_t at)
    {
        bool number = !key.isEmpty();
        for (QChar c : key)
            number = number && c >= u'0' && c <= u'9';
        const long long n = number ? key.toLongLong(&number) : 0;
        if (orphaned_ || !number || n <= guard_above_) {
            orphaned_ = true;
            flush_broken();
            return false;
        }
        // The first card after the damage: the numbers it skips are the cards the damage took
        // (numbers are written in the order they were issued).
        if (gap_from_) {
            // No card takes fewer than 64 bytes: a wider gap in the numbers is a gap the file
            // already had.
            const long long room = static_cast<long long>((at - gap_bytes_from_) / 64) + 1;
            const long long gap
                = std::max(std::min(n - *gap_from_ - 1, room), broken_at_ ? 1LL : 0LL);
            if (gap > 0)
                damage_->lost(broken_at_.value_or(at), gap);
            broken_at_.reset();
            gap_from_.reset();
        }
        guard_above_ = n;
        return true;
    }

    // The card that the damage broke, counted as lost when no card after it says how many were.
    void flush_broken()
    {
        if (broken_at_)
            damage_->lost(*broken_at_);
        broken_at_.reset();
        gap_from_.reset();
    }

    std::size_t offset(const char* at) const { return static_cast<std::size_t>(at - begin_); }

    // Where reading can go on after damage: the next card's member name, or the next game's.
    enum class Resume
    {
        Nothing,
        Card,
        Game
    };
    struct ResumeAt
    {
        Resume kind = Resume::Nothing;
        const char* at = nullptr;
    };

    // Whether the quote at q opens a string (not one escaped inside another string).
    bool opening_quote(const char* q) const
    {
        std::size_t backslashes = 0;
        for (const char* b = q; b > begin_ && b[-1] == '\\'; --b)
            ++backslashes;
        return backslashes % 2 == 0;
    }

    // Skips blanks from q; the first other byte's place.
    const char* after_ws(const char* q) const
    {
        while (q < end_ && is_ws(*q))
            ++q;
        return q;
    }

    // The next place after `from` that begins "digits": [ (a card) or "name": { (a game): in this
    // file's shape nothing else is followed so.
    ResumeAt find_resume(const char* from) const
    {
        for (const char* q = from; q < end_; ++q) {
            q = static_cast<const char*>(std::memchr(q, '"', static_cast<size_t>(end_ - q)));
            if (!q)
                break;
            if (!opening_quote(q))
                continue;
            const char* d = q + 1;
            while (d < end_ && *d >= '0' && *d <= '9')
                ++d;
            if (d > q + 1 && d < end_ && *d == '"') {
                const char* c = after_ws(d + 1);
                if (c < end_ && *c == ':') {
                    const char* v = after_ws(c + 1);
                    if (v < end_ && *v == '[')
                        return { Resume::Card, q };
                }
            }
            const size_t close = json_line::string_end(
                std::string_view(begin_, static_cast<size_t>(end_ - begin_)),
                static_cast<size_t>(q - begin_));
            if (close == std::string_view::npos)
                break;
            const char* c = after_ws(begin_ + close);
            if (c < end_ && *c == ':') {
                const char* v = after_ws(c + 1);
                if (v < end_ && *v == '{')
                    return { Resume::Game, q };
            }
        }
        return {};
    }

    // Reading failed at p_: notes what is lost and moves to the next card or game that can be
    // read. False when none is left.
    bool recover()
    {
        damage_->failed_at(offset(std::min(p_, end_)));
        for (;;) {
            const char* bad = std::min(p_, end_);
            if (card_start_) {
                if (broken_at_)
                    flush_broken();
                broken_at_ = offset(card_start_);
                card_start_ = nullptr;
            }
            if (bad >= end_) {
                flush_broken();
                damage_->ends_early(offset(end_));
                return false;
            }
            const ResumeAt next = find_resume(bad + 1);
            const char* to = next.kind == Resume::Nothing ? end_ : next.at;
            damage_->skipped(begin_, offset(bad), offset(to));
            if (next.kind != Resume::Card || !current_)
                flush_broken();
            if (next.kind == Resume::Nothing)
                return false;
            p_ = next.at;
            if (next.kind == Resume::Game)
                return true; // the top level goes on with this game
            if (!current_) {
                // A card with no game before it: nothing says whose it is.
                damage_->lost(offset(p_));
                p_ = next.at + 1;
                continue;
            }
            if (!guarded_) {
                guarded_ = true;
                orphaned_ = false;
                guard_above_ = 0;
                for (const auto& item : *current_) {
                    bool fits = false;
                    const long long n = item.first.toLongLong(&fits);
                    if (fits)
                        guard_above_ = std::max(guard_above_, n);
                }
            }
            if (!gap_from_) {
                gap_from_ = guard_above_;
                gap_bytes_from_ = broken_at_.value_or(offset(bad));
            }
            if (!read_members(*current_))
                continue; // damaged again
            flush_broken();
            current_ = nullptr;
            return true; // the game's closing brace is read: its comma or the store's end next
        }
    }

    char peek() const { return p_ < end_ ? *p_ : '\0'; }
    bool take(char c)
    {
        if (p_ < end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }
    void skip_ws()
    {
        while (p_ < end_ && is_ws(*p_))
            ++p_;
    }

    // One card's array. all_texts stays true only when every element is a readable string;
    // the titles are those strings, however many.
    bool read_card(CardRecord& titles, bool& all_texts)
    {
        take('[');
        titles.reserve(CARD_CELLS);
        skip_ws();
        if (take(']'))
            return true;
        for (;;) {
            skip_ws();
            if (peek() == '"') {
                std::string_view raw;
                if (!string_token(raw))
                    return false;
                if (const QString* title = interned(raw))
                    titles.append(*title);
                else
                    all_texts = false;
            } else {
                all_texts = false;
                if (!skip_value())
                    return false;
            }
            skip_ws();
            if (take(','))
                continue;
            return take(']');
        }
    }

    // A string token; raw is its text between the quotes, escapes still in place.
    bool string_token(std::string_view& raw)
    {
        if (!take('"'))
            return false;
        const char* start = p_;
        while (p_ < end_) {
            // The plain run, with the position in a register rather than the member.
            const char* run = p_;
            while (run < end_ && !STRING_STOP[static_cast<unsigned char>(*run)])
                ++run;
            p_ = run;
            if (p_ >= end_)
                return false;
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                raw = std::string_view(start, static_cast<size_t>(p_ - start));
                ++p_;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                if (++p_ >= end_)
                    return false;
                switch (*p_) {
                case '"':
                case '\\':
                case '/':
                case 'b':
                case 'f':
                case 'n':
                case 'r':
                case 't':
                    break;
                case 'u':
                    if (end_ - p_ < 5)
                        return false;
                    for (int i = 1; i <= 4; ++i)
                        if (json_line::hex_digit(p_[i]) < 0)
                            return false;
                    p_ += 4;
                    break;
                default:
                    return false;
                }
            }
            ++p_;
        }
        return false;
    }

    // The text of a raw string token; nothing when it is not valid UTF-8.
    static std::optional<QString> decode(std::string_view raw)
    {
        return json_line::decode_string(raw);
    }

    // Titles come from the games' song lists, so a full store repeats a few hundred texts over a
    // million times: each distinct one is made once and shared.
    const QString* interned(std::string_view raw)
    {
        const std::uint64_t hash = hash_bytes(raw);
        const auto tag = static_cast<std::uint32_t>(hash >> 32);
        size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot slot = slots_[i];
            if (slot.entry == 0)
                break;
            const Title& title = titles_[slot.entry - 1];
            if (slot.tag == tag && title.raw == raw)
                return title.text ? &*title.text : nullptr;
        }
        // A new title: decoded once (nothing stored as its text when it is not valid UTF-8).
        titles_.push_back(Title { raw, decode(raw) });
        if (titles_.size() * 2 > slots_.size())
            grow();
        else
            place(hash, static_cast<std::uint32_t>(titles_.size()));
        const Title& title = titles_.back();
        return title.text ? &*title.text : nullptr;
    }

    void place(std::uint64_t hash, std::uint32_t entry)
    {
        const size_t mask = slots_.size() - 1;
        size_t i = hash & mask;
        while (slots_[i].entry != 0)
            i = (i + 1) & mask;
        slots_[i] = Slot { static_cast<std::uint32_t>(hash >> 32), entry };
    }

    void grow()
    {
        slots_.assign(slots_.size() * 2, Slot {});
        for (size_t k = 0; k < titles_.size(); ++k)
            place(hash_bytes(titles_[k].raw), static_cast<std::uint32_t>(k + 1));
    }

    // A quick hash over eight bytes at a time; titles are short and few are distinct.
    static std::uint64_t hash_bytes(std::string_view s)
    {
        constexpr std::uint64_t k = 0x9E3779B97F4A7C15ull;
        std::uint64_t h = s.size() * k;
        size_t i = 0;
        for (; i + 8 <= s.size(); i += 8) {
            std::uint64_t word;
            std::memcpy(&word, s.data() + i, 8);
            h = (h ^ word) * k;
            h ^= h >> 29;
        }
        std::uint64_t tail = 0;
        std::memcpy(&tail, s.data() + i, s.size() - i);
        h = (h ^ tail) * k;
        return h ^ (h >> 32);
    }

    bool skip_number()
    {
        take('-');
        if (take('0')) {
        } else if (p_ < end_ && *p_ >= '1' && *p_ <= '9') {
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9')
                ++p_;
        } else {
            return false;
        }
        if (take('.')) {
            const char* digits = p_;
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9')
                ++p_;
            if (p_ == digits)
                return false;
        }
        if (take('e') || take('E')) {
            if (!take('+'))
                take('-');
            const char* digits = p_;
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9')
                ++p_;
            if (p_ == digits)
                return false;
        }
        return true;
    }

    bool skip_literal(std::string_view word)
    {
        if (static_cast<size_t>(end_ - p_) < word.size()
            || std::string_view(p_, word.size()) != word)
            return false;
        p_ += word.size();
        return true;
    }

    // A member name and its colon inside a skipped object.
    bool skip_member_name()
    {
        skip_ws();
        std::string_view ignored;
        if (!string_token(ignored))
            return false;
        skip_ws();
        return take(':');
    }

    // Steps over one JSON value of any shape without keeping it. Iterative, so that no depth
    // of nesting in a hand-edited file can exhaust the stack.
    bool skip_value()
    {
        std::vector<char> closers;
        for (;;) {
            skip_ws();
            bool scalar_done = true;
            switch (peek()) {
            case '{':
                ++p_;
                skip_ws();
                if (!take('}')) {
                    closers.push_back('}');
                    if (!skip_member_name())
                        return false;
                    scalar_done = false;
                }
                break;
            case '[':
                ++p_;
                skip_ws();
                if (!take(']')) {
                    closers.push_back(']');
                    scalar_done = false;
                }
                break;
            case '"': {
                std::string_view ignored;
                if (!string_token(ignored))
                    return false;
                break;
            }
            case 't':
                if (!skip_literal("true"))
                    return false;
                break;
            case 'f':
                if (!skip_literal("false"))
                    return false;
                break;
            case 'n':
                if (!skip_literal("null"))
                    return false;
                break;
            default:
                if (!skip_number())
                    return false;
                break;
            }
            if (!scalar_done)
                continue; // the first element or member value of a new container
            // A value is complete: close containers until one continues with a comma.
            for (;;) {
                if (closers.empty())
                    return true;
                skip_ws();
                if (take(',')) {
                    if (closers.back() == '}' && !skip_member_name())
                        return false;
                    break;
                }
                if (!take(closers.back()))
                    return false;
                closers.pop_back();
            }
        }
    }

    const char* p_;
    const char* begin_;
    const char* end_;
    ReadDamage* damage_ = nullptr;
    // The game being read, while its cards are; the start of the card being read.
    GameCards* current_ = nullptr;
    const char* card_start_ = nullptr;
    // After damage inside a game: its cards are taken only while their numbers go on rising.
    bool guarded_ = false;
    bool orphaned_ = false;
    long long guard_above_ = 0;
    // The card the damage broke, and the number read on from, until a card after it counts the
    // cards lost between.
    std::optional<std::size_t> broken_at_;
    std::optional<long long> gap_from_;
    std::size_t gap_bytes_from_ = 0;
    // Titles seen so far, by their raw text in the file, and an open-addressing table of small
    // slots over them (power-of-two size) that stays in cache. A title's address is used only
    // until the next title is interned.
    struct Title
    {
        std::string_view raw;
        std::optional<QString> text;
    };
    struct Slot
    {
        std::uint32_t tag = 0; // high half of the hash
        std::uint32_t entry = 0; // position in titles_ + 1; 0 for an empty slot
    };
    std::vector<Title> titles_;
    std::vector<Slot> slots_ = std::vector<Slot>(1024);
};

} // namespace

CardDatabase parse_cards_file(std::string_view bytes, ReadDamage* damage)
{
    return CardsReader(bytes).read(damage);
}

CardDatabase load_cards_file(const QString& path, ReadDamage* damage)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (damage && QFileInfo(path).isFile())
            damage->unreadable = file.errorString();
        return {};
    }
    // Mapped rather than copied: a full store is tens of megabytes, read once at start.
    const qint64 size = file.size();
    if (size > 0) {
        if (const uchar* mapped = file.map(0, size)) {
            CardDatabase db = parse_cards_file(
                std::string_view(reinterpret_cast<const char*>(mapped), static_cast<size_t>(size)),
                damage);
            file.unmap(const_cast<uchar*>(mapped));
            return db;
        }
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (damage)
            damage->unreadable = file.errorString();
        return {};
    }
    return parse_cards_file(
        std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), damage);
}

// ---------------------------------------------------------------- numbering and look-up

namespace {

bool all_digits(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

long long highest_card_number(const GameCards& cards)
{
    long long highest = 0;
    for (const auto& item : cards) {
        const QString& key = item.first;
        if (!all_digits(key))
            continue;
        bool fits = false;
        const long long value = key.toLongLong(&fits);
        if (!fits)
            continue; // a hand-edited number past any this program counts to: never reached
        highest = std::max(highest, value);
    }
    return highest;
}

std::optional<long long> first_card_number(CardDatabase& db, const QString& game)
{
    const GameCards* cards = db.find(game);
    if (!cards) {
        db.insert_or_assign(game, GameCards {});
        return 1;
    }
    const long long highest = highest_card_number(*cards);
    if (highest == std::numeric_limits<long long>::max())
        return std::nullopt;
    return highest + 1;
}

std::optional<QString> card_key_from_typed(const QString& typed)
{
    const QString digits = typed.trimmed();
    if (!all_digits(digits))
        return std::nullopt;
    qsizetype zeros = 0;
    while (zeros + 1 < digits.size() && digits[zeros] == u'0')
        ++zeros;
    return digits.mid(zeros);
}

const CardRecord* find_card(const CardDatabase& db, const QString& game, const QString& key)
{
    const GameCards* cards = db.find(game);
    const StoredCard* card = cards ? cards->find(key) : nullptr;
    return card && card->has_titles ? &card->titles : nullptr;
}

} // namespace tunelot
