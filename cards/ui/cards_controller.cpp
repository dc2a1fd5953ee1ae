// The PDF card sheets: the command reads the host's settings, asks for the count, has the card
// store number and record the batch's cards, and hands the drawing and the writing of the PDF
// to a job of its own, so that the window, the countdown and the guest screen go on while a long
// batch is drawn.
#include "cards/ui/cards_controller.h"

#include "cards/card_batch.h"
#include "cards/card_layout.h"
#include "cards/card_pdf.h"
#include "cards/card_repeats.h"
#include "common/job_watch.h"
#include "common/program_paths.h"
#include "common/settings_model.h"
#include "common/ui/host_dialogs.h"
#include "common/worker_threads.h"
#include "round/round.h"
#include "verify/forecast.h"
#include "verify/round_stages.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <new>

namespace tunelot {

// A batch being drawn: what its job shares with it, the progress dialog and the watch that
// follows the job. Dropping it stops the drawing, whose thread then ends within a sheet.
struct CardsController::PrintRun
{
    std::shared_ptr<PrintJob> job = std::make_shared<PrintJob>();
    QString file_name;
    long long sheets = 0;
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<HostProgress> dialog;
    JobWatch<PrintOutcome> drawing;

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

QString card_range(long long first, long long last)
{
    return first == last ? QStringLiteral("Card #%1 is").arg(first)
                         : QStringLiteral("Cards #%1 to #%2 are").arg(first).arg(last);
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

CardStore::Deck round_deck(const Round& round)
{
    return [&round](const QString& game) -> std::optional<QStringList> {
        const SongListPtr songs = round.songs();
        if (game.isEmpty() || game != round.game() || !songs)
            return std::nullopt;
        return song_titles(*songs);
    };
}

CardsController::CardsController(const ProgramPaths& paths, const ResourceFiles& resources,
    CardStore& store, Round& round, SettingsModel& settings, HostDialogs& dialogs,
    WorkerThreads& workers, QWidget* window, QObject* parent)
    : QObject(parent)
    , paths_(paths)
    , resources_(resources)
    , pictures_(std::make_unique<ResourceFiles>(resources))
    , store_(store)
    , round_(round)
    , settings_(settings)
    , dialogs_(dialogs)
    , workers_(workers)
    , window_(window)
{ }

// A batch being drawn is told to stop; its thread ends within a sheet.
CardsController::~CardsController()
{
    print_run_.reset();
    if (preview_stop_)
        preview_stop_->store(true);
}

void CardsController::set_sheet_look(const QString& caption, const ResourceFiles& pictures)
{
    caption_ = caption;
    *pictures_ = pictures;
}

void CardsController::draw_card(
    CardPdf& pdf, double x, double y, double w, double h, long long n, const QString& g)
{
    const SongListPtr& songs = round_.songs();
    if (!songs || songs->size() < static_cast<size_t>(CARD_CELLS))
        return;
    FreshCardDraw draw(song_titles(*songs));
    pdf.draw_card(
        { x, y, w, h }, n, g, store_.record_card(draw, n, g), settings_.get().card_font_size);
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
    // The described prompt, with the forecast of the count typed under it as the host types:
    // the host sees when the first win would come before choosing, and OK never waits for it.
    const std::optional<long long> count = dialogs_.ask_integer_previewed(window_,
        QStringLiteral("Print"), card_count_prompt(format.cards), 1, MAX_PRINT_COUNT,
        [this, per_sheet = format.cards](long long sheets, HostDialogs::ShowLine show) {
            preview_count(sheets * static_cast<long long>(per_sheet), std::move(show));
        });
    preview_job_.reset();
    if (preview_stop_)
        preview_stop_->store(true);
    if (!count || *count <= 0 || *count > MAX_PRINT_COUNT)
        return;
    if (!may_print(*count * static_cast<long long>(format.cards), *count))
        return;
    const std::optional<long long> first = store_.next_card_number(game);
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
            run->job->cards.push_back({ n, store_.record_card(draw, n, game) });
        // Each picture is read once for the whole batch, by the drawing, and embedded once in
        // the document.
        if (pictures_->has_logo)
            run->job->logo_file = pictures_->logo_path;
        if (pictures_->has_qr)
            run->job->qr_file = pictures_->qr_path;
        run->job->caption = caption_;
    } catch (const std::bad_alloc&) {
        dialogs_.error(window_, ERROR_TITLE, memory_message());
        return;
    }
    record_batch(run);
}

// The batch's cards and the mark of their numbers go to the disk before a sheet is drawn: a PDF
// whose cards are not recorded would hand out numbers that the next start gives again.
void CardsController::record_batch(const std::shared_ptr<PrintRun>& run)
{
    print_run_ = run;
    run->dialog = dialogs_.begin_progress(window_, QStringLiteral("Print"));
    // Cancelled: the cards recorded stay issued, and no sheet is drawn.
    run->dialog->on_cancel([stop = run->stop] { *stop = true; });
    run->dialog->update(0, run->sheets, QStringLiteral("Recording the cards…"));
    const QString game = run->job->game;
    QStringList keys;
    for (const BatchCard& card : run->job->cards)
        keys.append(QString::number(card.number));
    const QPointer<CardsController> self(this);
    store_.keep(game, keys, run->job->cards.back().number, 0,
        [self, weak = std::weak_ptr<PrintRun>(run)](const CardStore::Kept& kept) {
            const std::shared_ptr<PrintRun> still = weak.lock();
            if (self && still && still == self->print_run_)
                self->batch_recorded(still, kept);
        });
}

void CardsController::batch_recorded(
    const std::shared_ptr<PrintRun>& run, const CardStore::Kept& recording)
{
    if (recording.cards_ok && recording.marks_ok) {
        start_print(run);
        return;
    }
    print_run_.reset();
    run->dialog.reset();
    const long long first = run->job->cards.front().number;
    const long long last = run->job->cards.back().number;
    if (!recording.cards_ok) {
        dialogs_.error(window_, ERROR_TITLE,
            QStringLiteral("The cards could not be printed: the cards file could not be written, "
                           "because %1:\n%2\n\nNo PDF was written and no card was issued. Free "
                           "some space on the disk, or make the data folder writable, and print "
                           "again.")
                .arg(recording.cards_reason, native(store_.cards_file())));
        return;
    }
    dialogs_.error(window_, ERROR_TITLE,
        QStringLiteral("The cards could not be printed: the card numbering could not be "
                       "written, because %1:\n%2\n\nNo PDF was written. %3 recorded, and "
                       "their numbers will not be given again.")
            .arg(recording.marks_reason, native(store_.card_numbers_file()),
                card_range(first, last)));
}

void CardsController::preview_count(long long cards, std::function<void(const QString&)> show)
{
    if (preview_stop_)
        preview_stop_->store(true);
    const SongListPtr songs = round_.songs();
    if (!songs || songs->size() < static_cast<size_t>(CARD_CELLS)) {
        show(QString());
        return;
    }
    // The game's cards issued so far play too: the forecast is of the room after the print.
    const GameCards* issued = store_.cards().find(round_.game());
    const long long total = cards + (issued ? static_cast<long long>(issued->size()) : 0);
    const QStringList titles = song_titles(*songs);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    preview_stop_ = stop;
    std::optional<QFuture<QString>> job
        = workers_.start<QString>([titles, total, patterns = previewed_patterns(round_.stages()),
                                      stop](QPromise<QString>& promise) {
              if (auto each = preview_forecasts(titles, total, patterns, {}, stop.get()))
                  promise.addResult(preview_text(total, patterns, *each));
          });
    if (!job) {
        show(QString()); // no thread to be had: the prompt goes on without its line
        return;
    }
    preview_job_.follow(*job, this, [show = std::move(show)](const QFuture<QString>& done) {
        if (done.resultCount() > 0)
            show(done.result());
    });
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
        print_run_.reset();
        run->dialog.reset();
        dialogs_.error(window_, ERROR_TITLE,
            QStringLiteral("The cards could not be printed: the system could not start the "
                           "work. The cards numbered so far stay issued; try again."));
        return;
    }
    HostProgress* dialog = run->dialog.get();
    run->drawing.follow(
        *drawing, this, [this](const QFuture<PrintOutcome>& done) { finish_print(done); },
        [dialog, sheets = run->sheets](int done, const QString&) {
            dialog->update(done, sheets,
                done < sheets ? QStringLiteral("Sheet %1 of %2").arg(done).arg(sheets)
                              : QStringLiteral("Writing the PDF file…"));
        });
}

void CardsController::finish_print(const QFuture<PrintOutcome>& drawing)
{
    // The run ends here; its dialog goes before any message box.
    const std::shared_ptr<PrintRun> run = std::move(print_run_);
    if (!run)
        return;
    const PrintOutcome outcome
        = drawing.resultCount() > 0 ? drawing.result() : PrintOutcome::OutOfMemory;
    run->dialog.reset();
    if (outcome == PrintOutcome::OutOfMemory) {
        dialogs_.error(window_, ERROR_TITLE, memory_message());
        return;
    }
    if (outcome == PrintOutcome::NotWritten) {
        dialogs_.error(window_, ERROR_TITLE,
            QStringLiteral("The cards could not be printed: the PDF file could not be written, "
                           "because %1:\n%2\n\n%3 recorded, and their numbers will not be "
                           "given again; print again for new cards.")
                .arg(write_failure_reason(*run->job->save_error), native(run->job->path),
                    card_range(run->job->cards.front().number, run->job->cards.back().number)));
        return;
    }
    if (outcome != PrintOutcome::Written)
        return;
    // The cards were written to the cards file before the sheets were drawn.
    store_.batch_issued(run->job->game);
    // Whether a viewer could be opened or not, the sheets are there.
    if (open_document_)
        open_document_(run->job->path);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(run->job->path));
    dialogs_.info(window_, QStringLiteral("Success"),
        QStringLiteral("Saved to Desktop/TAVIX_Bingo_Cards:\n") + run->file_name);
}

} // namespace tunelot
