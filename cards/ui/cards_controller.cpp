// Card store commands and the PDF card sheets: the command reads the host's settings, asks for
// the count, numbers and records the batch's cards, and hands the drawing and the writing of
// the PDF to a job of its own, so that the window, the countdown and the guest screen go on
// while a long batch is drawn.
#include "cards/ui/cards_controller.h"

#include "cards/card_batch.h"
#include "cards/card_layout.h"
#include "cards/card_pdf.h"
#include "cards/card_repeats.h"
#include "cards/card_store.h"
#include "common/program_paths.h"
#include "common/settings_model.h"
#include "common/store_writer.h"
#include "common/ui/host_dialogs.h"
#include "common/worker_threads.h"
#include "round/round.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QRandomGenerator>
#include <QUrl>
#include <new>

namespace tunelot {

// A batch being drawn: what its job shares with it, the progress dialog and the watcher that
// reports on the job. Dropping it stops the drawing, whose thread then ends within a sheet.
struct CardsController::PrintRun
{
    std::shared_ptr<PrintJob> job = std::make_shared<PrintJob>();
    QString file_name;
    long long sheets = 0;
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<HostProgress> dialog;
    std::unique_ptr<QFutureWatcher<PrintOutcome>> watcher
        = std::make_unique<QFutureWatcher<PrintOutcome>>();

    ~PrintRun() { *stop = true; }
};

namespace {

const QString ERROR_TITLE = QStringLiteral("Error");

// More cards than a hall holds in one batch is most likely a slip of the keys (sheets typed
// where cards were meant, a zero too many): the host is asked first.
constexpr long long CARDS_WITHOUT_QUESTION = 1000;

QStringList song_titles(const SongList& songs)
{
    QStringList titles;
    titles.reserve(static_cast<qsizetype>(songs.size()));
    for (const SongEntry& song : songs)
        titles.append(song.title);
    return titles;
}

// Desktop/TAVIX_Bingo_Cards under the home folder, made with its parents; the data folder when
// it cannot be made.
QString card_output_folder(const ProgramPaths& paths)
{
    const QString folder
        = QDir(paths.user_home).filePath(QStringLiteral("Desktop/TAVIX_Bingo_Cards"));
    if (QDir().mkpath(folder) && QFileInfo(folder).isDir())
        return folder;
    return paths.data_folder;
}

QString memory_message()
{
    return QStringLiteral("The cards could not be printed: there is not enough memory for this "
                          "batch. The cards numbered so far stay issued; try fewer sheets.");
}

std::optional<CardDatabase> read_cards(const QString& path)
{
    try {
        return load_cards_file(path);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

} // namespace

CardsController::CardsController(const ProgramPaths& paths, const ResourceFiles& resources,
    Round& round, SettingsModel& settings, HostDialogs& dialogs, StoreWriter& writer,
    WorkerThreads& workers, QWidget* window, QObject* parent)
    : QObject(parent)
    , paths_(paths)
    , resources_(resources)
    , round_(round)
    , settings_(settings)
    , dialogs_(dialogs)
    , writer_(writer)
    , workers_(workers)
    , window_(window)
{ }

CardsController::~CardsController() = default;

const CardRecord* CardsController::find_card(const QString& game, const QString& key) const
{
    return tunelot::find_card(cards_, game, key);
}

void CardsController::begin_loading()
{
    if (!QFileInfo::exists(paths_.cards_file))
        return;
    loading_ = workers_.start<std::optional<CardDatabase>>(
        [path = paths_.cards_file](QPromise<std::optional<CardDatabase>>& promise) {
            promise.addResult(read_cards(path));
        });
}

bool CardsController::finish_loading()
{
    std::optional<CardDatabase> read;
    if (loading_) {
        loading_->waitForFinished();
        read = loading_->resultCount() > 0 ? loading_->takeResult() : std::nullopt;
        loading_.reset();
    } else if (QFileInfo::exists(paths_.cards_file)) {
        // No thread could be had: read here, in its usual turn.
        read = read_cards(paths_.cards_file);
    } else {
        return true;
    }
    cards_ = read ? std::move(*read) : CardDatabase {};
    repeats_.clear();
    return read.has_value();
}

void CardsController::save_cards_memory(std::function<void()> then)
{
    // A copy for the writer's thread; the titles themselves are shared, and a record never
    // changes once stored.
    auto snapshot = std::make_shared<const CardDatabase>(cards_);
    writer_.replace(
        paths_.cards_file,
        [snapshot](const PieceWriter& write) { return write_cards_text(*snapshot, write); },
        [then = std::move(then)](bool ok) {
            if (ok && then)
                then();
        });
}

void CardsController::wipe()
{
    cards_ = CardDatabase {};
    repeats_.clear();
}

CardRepeats& CardsController::repeats_of(const QString& game)
{
    std::shared_ptr<CardRepeats>& known = repeats_[game];
    const GameCards* stored = cards_.find(game);
    const size_t cards = stored ? stored->size() : 0;
    // Made again should the store have changed by another way than record_card.
    if (!known || known->cards() > cards)
        known = std::make_shared<CardRepeats>(stored ? CardRepeats(*stored) : CardRepeats());
    return *known;
}

std::optional<CardsController::IssuedCard> CardsController::issue_card(const QString& game)
{
    const SongListPtr songs = round_.songs();
    if (game.isEmpty() || game != round_.game() || !songs
        || songs->size() < static_cast<size_t>(CARD_CELLS))
        return std::nullopt;
    const std::optional<long long> number = first_card_number(cards_, game);
    if (!number)
        return std::nullopt;
    FreshCardDraw draw(song_titles(*songs));
    IssuedCard card { *number, record_card(draw, *number, game) };
    Q_EMIT cards_issued(game);
    save_gathered();
    return card;
}

// One write at a time: cards issued while one is on its way are written together after it, so
// a room of phones joining at once costs a few writes, not one per phone.
void CardsController::save_gathered()
{
    if (saving_) {
        save_again_ = true;
        return;
    }
    saving_ = true;
    save_again_ = false;
    auto snapshot = std::make_shared<const CardDatabase>(cards_);
    writer_.replace(
        paths_.cards_file,
        [snapshot](const PieceWriter& write) { return write_cards_text(*snapshot, write); },
        [this](bool) {
            saving_ = false;
            if (save_again_)
                save_gathered();
        });
}

CardRecord CardsController::record_card(FreshCardDraw& draw, long long n, const QString& g)
{
    CardRepeats& repeats = repeats_of(g);
    CardRecord titles = draw.next(repeats, *QRandomGenerator::global());
    // Recorded before anything is drawn: the number counts as issued from here on.
    cards_[g].insert_or_assign(QString::number(n), titles);
    repeats.add(titles);
    return titles;
}

void CardsController::draw_card(
    CardPdf& pdf, double x, double y, double w, double h, long long n, const QString& g)
{
    const SongListPtr& songs = round_.songs();
    if (!songs || songs->size() < static_cast<size_t>(CARD_CELLS))
        return;
    FreshCardDraw draw(song_titles(*songs));
    pdf.draw_card({ x, y, w, h }, n, g, record_card(draw, n, g), settings_.get().card_font_size);
}

void CardsController::generate_cards()
{
    // A click that comes while a batch is being drawn is dropped.
    if (print_run_)
        return;
    const SongListPtr songs = round_.songs();
    if (!songs || songs->size() < static_cast<size_t>(CARD_CELLS))
        return;
    const QString game = round_.game();
    if (game.isEmpty()) {
        dialogs_.warning(
            window_, QStringLiteral("Warning"), QStringLiteral("Select a game first."));
        return;
    }
    const SheetFormat format { settings_.get().paper, settings_.get().print_layout };
    const std::optional<long long> count = dialogs_.ask_integer(
        window_, QStringLiteral("Print"), card_count_prompt(format.cards), 1, MAX_PRINT_COUNT);
    if (!count || *count <= 0 || *count > MAX_PRINT_COUNT)
        return;
    if (!may_print(*count * static_cast<long long>(format.cards), *count))
        return;
    const std::optional<long long> first = first_card_number(cards_, game);
    if (!first)
        return;
    const std::optional<CardBatch> batch = plan_card_batch(format.cards, *count, *first);
    if (!batch)
        return;

    std::shared_ptr<PrintRun> run;
    try {
        run = std::make_shared<PrintRun>();
        run->file_name = card_file_name(game, batch->first, batch->last);
        run->job->path = QDir(card_output_folder(paths_)).filePath(run->file_name);
        run->job->game = game;
        run->job->font_size = settings_.get().card_font_size;
        run->job->format = format;
        run->sheets = batch->sheets;
        // Every card is numbered and recorded here, before the first one is drawn.
        FreshCardDraw draw(song_titles(*songs));
        run->job->cards.reserve(static_cast<size_t>(batch->last - batch->first + 1));
        for (long long n = batch->first; n <= batch->last; ++n)
            run->job->cards.push_back({ n, record_card(draw, n, game) });
        // Each picture is read once for the whole batch and embedded once in the document.
        if (resources_.has_logo)
            run->job->logo = load_sheet_picture(resources_.logo_path);
        if (resources_.has_qr)
            run->job->qr = load_sheet_picture(resources_.qr_path);
    } catch (const std::bad_alloc&) {
        dialogs_.error(window_, ERROR_TITLE, memory_message());
        return;
    }
    start_print(std::move(run));
}

bool CardsController::may_print(long long cards, long long sheets)
{
    if (cards <= CARDS_WITHOUT_QUESTION)
        return true;
    return dialogs_.ask_yes_no(window_, QStringLiteral("Print"),
        QStringLiteral("Print %1 cards (%2 sheets)?").arg(cards).arg(sheets));
}

void CardsController::start_print(std::shared_ptr<PrintRun> run)
{
    // The job draws sheet after sheet, reporting each one (Qt hands on a few reports a second).
    const std::optional<QFuture<PrintOutcome>> drawing = workers_.start<PrintOutcome>(
        [job = run->job, stop = run->stop, sheets = run->sheets](QPromise<PrintOutcome>& promise) {
            promise.setProgressRange(0, static_cast<int>(sheets));
            promise.addResult(draw_print_job(*job, *stop,
                [&promise](long long done) { promise.setProgressValue(static_cast<int>(done)); }));
        });
    if (!drawing) {
        dialogs_.error(window_, ERROR_TITLE,
            QStringLiteral("The cards could not be printed: the system could not start the "
                           "work. The cards numbered so far stay issued; try again."));
        return;
    }
    run->dialog = dialogs_.begin_progress(window_, QStringLiteral("Print"));
    QFutureWatcher<PrintOutcome>* watcher = run->watcher.get();
    HostProgress* dialog = run->dialog.get();
    connect(watcher, &QFutureWatcherBase::progressValueChanged, watcher,
        [dialog, sheets = run->sheets](int done) {
            dialog->update(done, sheets,
                done < sheets ? QStringLiteral("Sheet %1 of %2").arg(done).arg(sheets)
                              : QStringLiteral("Writing the PDF file…"));
        });
    // Cancelled: the cards recorded stay issued, as after a failed write.
    run->dialog->on_cancel([stop = run->stop] { *stop = true; });
    connect(watcher, &QFutureWatcherBase::finished, this, [this] { finish_print(); });
    watcher->setFuture(*drawing);
    print_run_ = std::move(run);
}

void CardsController::finish_print()
{
    // The run ends here; its dialog goes before any message box.
    const std::shared_ptr<PrintRun> run = std::move(print_run_);
    if (!run)
        return;
    const QFuture<PrintOutcome> drawing = run->watcher->future();
    const PrintOutcome outcome
        = drawing.resultCount() > 0 ? drawing.result() : PrintOutcome::OutOfMemory;
    // The watcher is inside its own report: the event loop deletes it afterwards.
    run->watcher.release()->deleteLater();
    run->dialog.reset();
    if (outcome == PrintOutcome::OutOfMemory) {
        dialogs_.error(window_, ERROR_TITLE, memory_message());
        return;
    }
    if (outcome != PrintOutcome::Written)
        return;
    Q_EMIT cards_issued(run->job->game);
    save_cards_memory([this, path = run->job->path, file_name = run->file_name] {
        // Whether a viewer could be opened or not, the sheets are there.
        if (open_document_)
            open_document_(path);
        else
            QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        dialogs_.info(window_, QStringLiteral("Success"),
            QStringLiteral("Saved to Desktop/TAVIX_Bingo_Cards:\n") + file_name);
    });
}

} // namespace tunelot
