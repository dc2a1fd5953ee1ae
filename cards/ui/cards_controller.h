// The section "2. PRINTING" of the control window and the print batch, whose sheets are drawn
// and written as a job of its own while the window, the countdown and the guest screen go on.
// The cards themselves are the card store's (cards/card_store.h).
#pragma once

#include "cards/card_batch.h"
#include "cards/card_store.h"
#include "common/job_watch.h"

#include <QFuture>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tunelot {

class CardPdf;
class FreshCardDraw;
class HostDialogs;
class Round;
class SettingsModel;
class WorkerThreads;
struct Column;
struct ProgramPaths;
struct ResourceFiles;

// The deck of the round's game: the titles of its songs in list order while `game` is the
// round's game; nothing for any other game.
CardStore::Deck round_deck(const Round& round);

class CardsController final : public QObject
{
    Q_OBJECT

public:
    CardsController(const ProgramPaths& paths, const ResourceFiles& resources, CardStore& store,
        Round& round, SettingsModel& settings, HostDialogs& dialogs, WorkerThreads& workers,
        QWidget* window, QObject* parent = nullptr);
    ~CardsController() override;

    void build_section(const Column& column);

    // ---- The card sheets ----
    void generate_cards();
    void draw_card(
        CardPdf& pdf, double x, double y, double w, double h, long long n, const QString& g);
    bool printing() const { return print_run_ != nullptr; }
    // Opens a written PDF in the default viewer: QDesktopServices unless a recorder is set.
    void set_document_opener(std::function<bool(const QString&)> open)
    {
        open_document_ = std::move(open);
    }
    // What the venue puts on its cards: its name as the header's caption (empty: the described
    // caption) and its pictures (the described resource pictures where it has none). The next
    // print batch takes them.
    void set_sheet_look(const QString& caption, const ResourceFiles& pictures);

private:
    struct PrintRun;
    void record_batch(const std::shared_ptr<PrintRun>& run);
    void batch_recorded(const std::shared_ptr<PrintRun>& run, const CardStore::Kept& kept);
    void start_print(std::shared_ptr<PrintRun> run);
    void finish_print(const QFuture<PrintOutcome>& drawing);
    // Asks before a batch of more than 1,000 cards; true to go ahead.
    bool may_print(long long cards, long long sheets);
    // The count prompt's line for `cards` more cards: the first win of each of the round's
    // patterns over the game's cards after the print, forecast off the UI thread; `show` is
    // told the line once it is in (the newest count only).
    void preview_count(long long cards, std::function<void(const QString&)> show);

    const ProgramPaths& paths_;
    const ResourceFiles& resources_;
    QString caption_;
    std::unique_ptr<ResourceFiles> pictures_;
    CardStore& store_;
    Round& round_;
    SettingsModel& settings_;
    HostDialogs& dialogs_;
    WorkerThreads& workers_;
    QWidget* window_;
    std::function<bool(const QString&)> open_document_;
    // The batch being recorded or drawn, at most one.
    std::shared_ptr<PrintRun> print_run_;
    // The count prompt's preview on its way, and how to stop it.
    JobWatch<QString> preview_job_;
    std::shared_ptr<std::atomic<bool>> preview_stop_;
};

} // namespace tunelot
