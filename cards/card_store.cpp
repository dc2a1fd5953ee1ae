// The card store: the issued cards in memory and on the disk, their numbering and their draw.
#include "cards/card_store.h"

#include "cards/card_numbers.h"
#include "cards/card_repeats.h"
#include "common/store_writer.h"
#include "common/worker_threads.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <limits>
#include <new>

namespace tunelot {

namespace {

// Numbers a phone's join reserves beyond its own, so that the joins of a burst need one write of
// the numbering's marks in 64 rather than one each. A crash leaves at most as many unused.
constexpr long long JOIN_SPARE_NUMBERS = 63;

QString cards_recovered(const CardDatabase& db)
{
    long long cards = 0;
    for (const auto& game : db)
        cards += static_cast<long long>(game.second.size());
    return count_of(cards, "card", "cards") + QStringLiteral(" of ")
        + count_of(static_cast<long long>(db.size()), "game", "games");
}

} // namespace

CardStore::CardStore(
    QString cards_file, QString card_numbers_file, StoreWriter& writer, Deck deck, QObject* parent)
    : QObject(parent)
    , cards_file_(std::move(cards_file))
    , card_numbers_file_(std::move(card_numbers_file))
    , deck_(std::move(deck))
    , numbering_(std::make_unique<CardNumbering>(writer, card_numbers_file_))
    , card_writes_(std::make_unique<GatheredWrites>(writer, cards_file_, [this] {
        // A copy for the writer's thread; the titles themselves are shared, and a record never
        // changes once stored.
        auto snapshot = std::make_shared<const CardDatabase>(cards_);
        return StoreWriter::Produce(
            [snapshot](const PieceWriter& write) { return write_cards_text(*snapshot, write); });
    }))
{ }

// The numbering's marks come back to the numbers really given, so that the next start shows no
// gap after the numbers a burst of joins reserved.
CardStore::~CardStore()
{
    numbering_->close(cards_);
}

const CardRecord* CardStore::find_card(const QString& game, long long number) const
{
    return tunelot::find_card(cards_, game, QString::number(number));
}

CardStore::CardsRead CardStore::read_cards(const QString& path)
{
    CardsRead read;
    try {
        read.db = load_cards_file(path, &read.damage);
    } catch (const std::bad_alloc&) {
        read.db.reset();
        read.damage = ReadDamage {};
    }
    return read;
}

void CardStore::begin_loading(WorkerThreads& workers)
{
    if (!QFileInfo::exists(cards_file_))
        return;
    loading_ = workers.start<CardsRead>([path = cards_file_](QPromise<CardsRead>& promise) {
        promise.addResult(read_cards(path));
    });
}

bool CardStore::finish_loading(std::vector<StoreDamage>& damaged, const QDateTime& when)
{
    ReadDamage marks_damage;
    numbering_->set_loaded(load_card_numbers(card_numbers_file_, &marks_damage));
    if (marks_damage.any())
        damaged.push_back(
            set_damaged_file_aside(QStringLiteral("The card numbering"), card_numbers_file_, when,
                QStringLiteral("where the numbering of ")
                    + count_of(static_cast<long long>(numbering_->loaded().size()), "game stands",
                        "games stands"),
                marks_damage, "game's numbering", "games' numbering"));
    CardsRead read;
    if (loading_) {
        loading_->waitForFinished();
        if (loading_->resultCount() > 0)
            read = loading_->takeResult();
        loading_.reset();
    } else if (QFileInfo::exists(cards_file_)) {
        // No thread could be had: read here, in its usual turn.
        read = read_cards(cards_file_);
    } else {
        return true;
    }
    cards_ = read.db ? std::move(*read.db) : CardDatabase {};
    repeats_.clear();
    highest_.clear();
    if (read.db && read.damage.any()) {
        damaged.push_back(set_damaged_file_aside(QStringLiteral("The issued cards"), cards_file_,
            when, cards_recovered(cards_), read.damage, "card", "cards"));
        // What the damaged file gave is written at once where it stood, its original being aside:
        // what the host is told is kept stays kept at the next start. A file that gave nothing is
        // left missing, as a missing file is.
        if (!cards_.empty())
            card_writes_->write();
    }
    return read.db.has_value();
}

void CardStore::save_cards_memory(std::function<void()> then)
{
    card_writes_->write([then = std::move(then)](bool ok, const QString&) {
        if (ok && then)
            then();
    });
}

std::optional<long long> CardStore::next_card_number(const QString& game)
{
    const GameCards* cards = cards_.find(game);
    if (!cards)
        return numbering_->next(cards_, game); // gives the game its empty map, as ever
    auto known = highest_.find(game);
    if (known == highest_.end())
        known = highest_.insert(game, highest_card_number(*cards));
    const long long highest = *known;
    return numbering_->next(highest == std::numeric_limits<long long>::max()
            ? std::nullopt
            : std::optional<long long>(highest + 1),
        game);
}

void CardStore::forget_cards(const QString& game, const QStringList& keys)
{
    if (GameCards* cards = cards_.find(game))
        cards->erase_all(QSet<QString>(keys.begin(), keys.end()));
    highest_.remove(game);
}

void CardStore::wipe()
{
    cards_ = CardDatabase {};
    repeats_.clear();
    highest_.clear();
    numbering_->wipe();
}

CardRepeats& CardStore::repeats_of(const QString& game)
{
    std::shared_ptr<CardRepeats>& known = repeats_[game];
    const GameCards* stored = cards_.find(game);
    const size_t cards = stored ? stored->size() : 0;
    // Made again should the store have changed by another way than record_card.
    if (!known || known->cards() > cards)
        known = std::make_shared<CardRepeats>(stored ? CardRepeats(*stored) : CardRepeats());
    return *known;
}

CardRecord CardStore::record_card(FreshCardDraw& draw, long long n, const QString& g)
{
    CardRepeats& repeats = repeats_of(g);
    CardRecord titles = draw.next(repeats, *QRandomGenerator::global());
    // Recorded before anything is drawn: the number counts as issued from here on.
    cards_[g].insert_or_assign(QString::number(n), titles);
    if (auto known = highest_.find(g); known != highest_.end() && n > *known)
        *known = n;
    repeats.add(titles);
    return titles;
}

void CardStore::keep(const QString& game, const QStringList& keys, long long last, long long spare,
    std::function<void(const Kept&)> kept)
{
    struct Keeping
    {
        Kept kept;
        int left = 2;
    };
    auto keeping = std::make_shared<Keeping>();
    const auto part_done = [keeping, kept = std::move(kept)] {
        if (--keeping->left == 0 && kept)
            kept(keeping->kept);
    };
    numbering_->reserve(game, last, spare, [keeping, part_done](bool ok, const QString& reason) {
        keeping->kept.marks_ok = ok;
        keeping->kept.marks_reason = reason;
        part_done();
    });
    // Told only while the store lives: its writes go with it.
    card_writes_->write([this, keeping, part_done, game, keys](bool ok, const QString& reason) {
        keeping->kept.cards_ok = ok;
        keeping->kept.cards_reason = reason;
        if (!ok)
            forget_cards(game, keys);
        part_done();
    });
}

std::optional<CardStore::IssuedCard> CardStore::issue_card(const QString& game, Stored stored)
{
    const std::optional<QStringList> titles = deck_ ? deck_(game) : std::nullopt;
    if (game.isEmpty() || !titles || titles->size() < CARD_CELLS)
        return std::nullopt;
    const std::optional<long long> number = next_card_number(game);
    if (!number)
        return std::nullopt;
    FreshCardDraw draw(*titles);
    IssuedCard card { *number, record_card(draw, *number, game) };
    Q_EMIT cards_issued(game);
    keep(game, { QString::number(*number) }, *number, JOIN_SPARE_NUMBERS,
        [stored = std::move(stored)](const Kept& kept) {
            if (!stored)
                return;
            if (!kept.cards_ok)
                stored(false, kept.cards_reason);
            else
                stored(kept.marks_ok, kept.marks_reason);
        });
    return card;
}

void CardStore::batch_issued(const QString& game)
{
    Q_EMIT cards_issued(game);
}

} // namespace tunelot
