// The issued cards at the console: the card store and its file, the section "2. PRINTING" of
// the control window, and the print batch, whose sheets are drawn and written as a job of its
// own while the window, the countdown and the guest screen go on.
#pragma once

#include "cards/card_record.h"
#include "common/stored_damage.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace tunelot {

class CardNumbering;
class CardPdf;
class CardRepeats;
class FreshCardDraw;
class GatheredWrites;
class HostDialogs;
class Round;
class SettingsModel;
class StoreWriter;
class WorkerThreads;
struct Column;
struct ProgramPaths;
struct ResourceFiles;

class CardsController final : public QObject
{
    Q_OBJECT

public:
    CardsController(const ProgramPaths& paths, const ResourceFiles& resources, Round& round,
        SettingsModel& settings, HostDialogs& dialogs, StoreWriter& writer, WorkerThreads& workers,
        QWidget* window, QObject* parent = nullptr);
    ~CardsController() override;

    void build_section(const Column& column);

    const CardDatabase& cards() const { return cards_; }
    // The card of `game` numbered by the text `key`; none when not issued, or kept from the file
    // without titles to judge.
    const CardRecord* find_card(const QString& game, const QString& key) const;

    // ---- The card store ----
    // The cards file as the start-up job read it: the store (none when the memory ran out) and
    // what the reading had to leave out.
    struct CardsRead
    {
        std::optional<CardDatabase> db;
        ReadDamage damage;
    };
    // The cards file is by far the larger store (tens of megabytes at a busy venue): start-up
    // reads it as a job of its own while the library loads and the window is built. Where no
    // thread can be had, finish_loading reads it there, with the numbering's marks. False when
    // the memory ran out (the store is then empty). A damaged cards or numbering file is set
    // aside (stamped `when`) and added to `damaged`, what could be read from it kept.
    void begin_loading();
    bool finish_loading(std::vector<StoreDamage>& damaged, const QDateTime& when);
    // Queues the whole store for writing; `then` runs once it is written, not when it failed.
    void save_cards_memory(std::function<void()> then = {});
    // The number the next card of `game` gets: after every card stored for it and after the
    // highest number ever given for it. Nothing when the numbers have run out.
    std::optional<long long> next_card_number(const QString& game);

    // ---- The card sheets ----
    void generate_cards();
    void draw_card(
        CardPdf& pdf, double x, double y, double w, double h, long long n, const QString& g);
    // The first two steps of draw_card: the card's 25 titles, drawn and recorded under its
    // number. A print batch records all its cards so before any is drawn. The titles are
    // distinct, and the card is not the same as another card of the game.
    CardRecord record_card(FreshCardDraw& draw, long long n, const QString& g);
    bool printing() const { return print_run_ != nullptr; }
    // A single card of the selected game, as a phone asks for one: numbered after every card
    // issued, printed or not, drawn and recorded exactly as a printed card, told, and written to
    // the cards file (the writes of a burst of such cards gathered into few). Nothing when
    // `game` is not the selected game or it has fewer than 25 songs. `stored` says yes once the
    // card and its number's mark are both on the disk (only then may the card be handed out);
    // no with the reason when either could not be written (a card that did not reach the cards
    // file is then taken out of memory again).
    struct IssuedCard
    {
        long long number = 0;
        CardRecord titles;
    };
    using Stored = std::function<void(bool ok, const QString& reason)>;
    std::optional<IssuedCard> issue_card(const QString& game, Stored stored = {});
    // Opens a written PDF in the default viewer: QDesktopServices unless a recorder is set.
    void set_document_opener(std::function<bool(const QString&)> open)
    {
        open_document_ = std::move(open);
    }
    // What the venue puts on its cards: its name as the header's caption (empty: the described
    // caption) and its pictures (the described resource pictures where it has none). The next
    // print batch takes them.
    void set_sheet_look(const QString& caption, const ResourceFiles& pictures);
    // The master reset's part: no card in memory.
    void wipe();

Q_SIGNALS:
    // A batch of `game`'s cards is issued (its PDF written); the save follows.
    void cards_issued(const QString& game);

private:
    struct PrintRun;
    struct Recording;
    void record_batch(const std::shared_ptr<PrintRun>& run);
    void batch_recorded(const std::shared_ptr<PrintRun>& run, const Recording& recording);
    void start_print(std::shared_ptr<PrintRun> run);
    void finish_print();
    // What the cards of `game` hold so far, made from the store when first asked for and kept
    // up to date by record_card.
    CardRepeats& repeats_of(const QString& game);
    // Asks before a batch of more than 1,000 cards; true to go ahead.
    bool may_print(long long cards, long long sheets);
    // Takes cards whose write failed out of memory again: memory holds what the disk does.
    void forget_cards(const QString& game, const QStringList& keys);

    const ProgramPaths& paths_;
    const ResourceFiles& resources_;
    QString caption_;
    std::unique_ptr<ResourceFiles> pictures_;
    Round& round_;
    SettingsModel& settings_;
    HostDialogs& dialogs_;
    StoreWriter& writer_;
    WorkerThreads& workers_;
    QWidget* window_;
    CardDatabase cards_;
    QHash<QString, std::shared_ptr<CardRepeats>> repeats_;
    std::optional<QFuture<CardsRead>> loading_;
    std::unique_ptr<CardNumbering> numbering_;
    // Every write of the cards file: one at a time, those asked for meanwhile gathered.
    std::unique_ptr<GatheredWrites> card_writes_;
    std::function<bool(const QString&)> open_document_;
    // The batch being recorded or drawn, at most one.
    std::shared_ptr<PrintRun> print_run_;
};

} // namespace tunelot
