// The card store, the one owner of the issued cards: the cards in memory and their file, the
// numbering's marks and their file, the draw that keeps a game's cards apart, and the cards'
// keeping on the disk. The print batch (cards/ui), the verification, the win board and the
// phones all take it; it knows nothing of the round, and draws a phone's card from the titles
// its deck gives.
#pragma once

#include "cards/card_record.h"
#include "cards/cards_file.h"
#include "common/stored_damage.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tunelot {

class CardNumbering;
class CardRepeats;
class FreshCardDraw;
class GatheredWrites;
class StoreWriter;
class WorkerThreads;

class CardStore final : public QObject
{
    Q_OBJECT

public:
    // The titles a phone's card of `game` is drawn from: the song titles of the game being
    // played, in list order; nothing when `game` is not the game being played.
    using Deck = std::function<std::optional<QStringList>(const QString& game)>;

    CardStore(QString cards_file, QString card_numbers_file, StoreWriter& writer, Deck deck,
        QObject* parent = nullptr);
    // The numbering's marks come back to the numbers really given.
    ~CardStore() override;

    const QString& cards_file() const { return cards_file_; }
    const QString& card_numbers_file() const { return card_numbers_file_; }
    const CardDatabase& cards() const { return cards_; }
    // The card of `game` numbered `number`; none when not issued, or kept from the file without
    // titles to judge.
    const CardRecord* find_card(const QString& game, long long number) const;

    // ---- Loading ----
    // The cards file is by far the larger store (tens of megabytes at a busy venue): start-up
    // reads it as a job of its own while the library loads and the window is built. Where no
    // thread can be had (or none is asked for), finish_loading reads it there, with the
    // numbering's marks. False when the memory ran out (the store is then empty). A damaged
    // cards or numbering file is set aside (stamped `when`) and added to `damaged`, what could
    // be read from it kept.
    void begin_loading(WorkerThreads& workers);
    bool finish_loading(std::vector<StoreDamage>& damaged, const QDateTime& when);

    // ---- New cards ----
    // The number the next card of `game` gets: after every card stored for it and after the
    // highest number ever given for it. Nothing when the numbers have run out.
    std::optional<long long> next_card_number(const QString& game);
    // A new card's 25 titles, drawn and recorded under number `n` of game `g`: the number
    // counts as issued from here on. The titles are distinct, and the card is not the same as
    // another card of the game.
    CardRecord record_card(FreshCardDraw& draw, long long n, const QString& g);
    // Both halves of new cards' keeping, told together: their record in the cards file, their
    // numbers' mark.
    struct Kept
    {
        bool cards_ok = true, marks_ok = true;
        QString cards_reason, marks_reason;
    };
    // Puts the cards `keys` of `game`, recorded, on the disk: the cards file, and the mark up to
    // `last` with `spare` numbers more reserved (so that the next cards of a burst need no
    // write of their own). Cards whose write failed are taken out of memory again: memory holds
    // what the disk does.
    void keep(const QString& game, const QStringList& keys, long long last, long long spare,
        std::function<void(const Kept&)> kept);
    // A single card of `game`, as a phone asks for one: numbered after every card issued,
    // printed or not, drawn from the deck and recorded exactly as a printed card, told, and
    // written to the cards file (the writes of a burst of such cards gathered into few).
    // Nothing when the deck has no titles for `game` or fewer than 25. `stored` says yes once
    // the card and its number's mark are both on the disk (only then may the card be handed
    // out); no with the reason when either could not be written (a card that did not reach the
    // cards file is then taken out of memory again).
    struct IssuedCard
    {
        long long number = 0;
        CardRecord titles;
    };
    using Stored = std::function<void(bool ok, const QString& reason)>;
    std::optional<IssuedCard> issue_card(const QString& game, Stored stored = {});
    // A print batch's cards are handed out (their PDF written): tells cards_issued.
    void batch_issued(const QString& game);

    // Queues the whole store for writing; `then` runs once it is written, not when it failed.
    void save_cards_memory(std::function<void()> then = {});
    // The master reset's part: no card in memory, every mark forgotten.
    void wipe();

Q_SIGNALS:
    // Cards of `game` are issued: a print batch's (its PDF written), or a phone's; the save
    // follows.
    void cards_issued(const QString& game);

private:
    // The cards file as the start-up job read it: the store (none when the memory ran out) and
    // what the reading had to leave out.
    struct CardsRead
    {
        std::optional<CardDatabase> db;
        ReadDamage damage;
    };
    static CardsRead read_cards(const QString& path);
    // What the cards of `game` hold so far, made from the store when first asked for and kept
    // up to date by record_card.
    CardRepeats& repeats_of(const QString& game);
    void forget_cards(const QString& game, const QStringList& keys);

    QString cards_file_;
    QString card_numbers_file_;
    Deck deck_;
    CardDatabase cards_;
    QHash<QString, std::shared_ptr<CardRepeats>> repeats_;
    // The largest number stored for each game asked for so far (highest_card_number), kept up
    // to date by record_card: a hall's joins each take the next number, and a pass over a game
    // of tens of thousands of cards for each would hold the window.
    QHash<QString, long long> highest_;
    std::optional<QFuture<CardsRead>> loading_;
    std::unique_ptr<CardNumbering> numbering_;
    // Every write of the cards file: one at a time, those asked for meanwhile gathered.
    std::unique_ptr<GatheredWrites> card_writes_;
};

} // namespace tunelot
