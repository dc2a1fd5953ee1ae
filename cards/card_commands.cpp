// Card store commands and the PDF card sheets: the command reads the host's settings, asks for
// the count, numbers and records the batch's cards, and hands the drawing and the writing of
// the PDF to a job of its own, so that the window, the countdown and the guest screen go on
// while a long batch is drawn.
#include "app/host_dialogs.h"
#include "app/startup.h"
#include "app/tavix_bingo_app.h"
#include "cards/card_batch.h"
#include "cards/card_layout.h"
#include "cards/card_pdf.h"
#include "cards/card_store.h"
#include "common/store_writer.h"
#include "common/worker_threads.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMainWindow>
#include <QRandomGenerator>
#include <QUrl>
#include <new>

using namespace tunelot;

// A batch being drawn: what its job shares with it, the progress dialog and the watcher that
// reports on the job. Dropping it stops the drawing, whose thread then ends within a sheet.
struct TavixBingoApp::PrintRun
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

// Desktop/TAVIX_Bingo_Cards under the home folder, made with its parents; the data folder when
// it cannot be made.
QString card_output_folder()
{
    const QString folder = QDir(USER_HOME).filePath(QStringLiteral("Desktop/TAVIX_Bingo_Cards"));
    if (QDir().mkpath(folder) && QFileInfo(folder).isDir())
        return folder;
    return DATA_FOLDER;
}

QString memory_message()
{
    return QStringLiteral("The cards could not be printed: there is not enough memory for this "
                          "batch. The cards numbered so far stay issued; try fewer sheets.");
}

} // namespace

void TavixBingoApp::load_cards_memory()
{
    if (!QFileInfo::exists(CARDS_FILE))
        return;
    card_database = load_cards_file(CARDS_FILE);
}

void TavixBingoApp::save_cards_memory(std::function<void()> then)
{
    // A copy for the writer's thread; the titles themselves are shared, and a record never
    // changes once stored.
    auto snapshot = std::make_shared<const CardDatabase>(card_database);
    store_writer_->replace(
        CARDS_FILE,
        [snapshot](const PieceWriter& write) { return write_cards_text(*snapshot, write); },
        [then = std::move(then)](bool ok) {
            if (ok && then)
                then();
        });
}

CardRecord TavixBingoApp::record_card(CardTitleDraw& draw, long long n, const QString& g)
{
    const SongList& songs = *current_playlist;
    CardRecord titles;
    titles.reserve(CARD_CELLS);
    for (size_t position : draw.next(*QRandomGenerator::global()))
        titles.append(songs[position].title);
    // Recorded before anything is drawn: the number counts as issued from here on.
    card_database[g].insert_or_assign(QString::number(n), titles);
    return titles;
}

void TavixBingoApp::draw_card(
    CardPdf& pdf, double x, double y, double w, double h, long long n, const QString& g)
{
    if (!current_playlist || current_playlist->size() < static_cast<size_t>(CARD_CELLS))
        return;
    CardTitleDraw draw(current_playlist->size());
    pdf.draw_card({ x, y, w, h }, n, g, record_card(draw, n, g), card_font_size);
}

void TavixBingoApp::generate_cards()
{
    // A click that comes while a batch is being drawn is dropped.
    if (print_run_)
        return;
    if (!current_playlist || current_playlist->size() < static_cast<size_t>(CARD_CELLS))
        return;
    const QString game = game_selector ? game_selector->currentText() : QString();
    if (game.isEmpty()) {
        dialogs().warning(root, QStringLiteral("Warning"), QStringLiteral("Select a game first."));
        return;
    }
    const QString layout = print_layout;
    const std::optional<long long> count = dialogs().ask_integer(
        root, QStringLiteral("Print"), card_count_prompt(layout), 1, MAX_PRINT_COUNT);
    if (!count || *count <= 0 || *count > MAX_PRINT_COUNT)
        return;
    const std::optional<long long> first = first_card_number(card_database, game);
    if (!first)
        return;
    const std::optional<CardBatch> batch = plan_card_batch(layout, *count, *first);
    if (!batch)
        return;

    std::shared_ptr<PrintRun> run;
    try {
        run = std::make_shared<PrintRun>();
        run->file_name = card_file_name(game, batch->first, batch->last);
        run->job->path = QDir(card_output_folder()).filePath(run->file_name);
        run->job->game = game;
        run->job->font_size = card_font_size;
        run->job->sheet_boxes = sheet_boxes(layout);
        run->sheets = batch->sheets;
        // Every card is numbered and recorded here, before the first one is drawn.
        CardTitleDraw draw(current_playlist->size());
        run->job->cards.reserve(static_cast<size_t>(batch->last - batch->first + 1));
        for (long long n = batch->first; n <= batch->last; ++n)
            run->job->cards.push_back({ n, record_card(draw, n, game) });
        // Each picture is read once for the whole batch and embedded once in the document.
        if (has_logo)
            run->job->logo = load_sheet_picture(logo_path);
        if (has_qr)
            run->job->qr = load_sheet_picture(qr_path);
    } catch (const std::bad_alloc&) {
        dialogs().error(root, ERROR_TITLE, memory_message());
        return;
    }
    start_print(std::move(run));
}

void TavixBingoApp::start_print(std::shared_ptr<PrintRun> run)
{
    // The job draws sheet after sheet, reporting each one (Qt hands on a few reports a second).
    const std::optional<QFuture<PrintOutcome>> drawing = workers_->start<PrintOutcome>(
        [job = run->job, stop = run->stop, sheets = run->sheets](QPromise<PrintOutcome>& promise) {
            promise.setProgressRange(0, static_cast<int>(sheets));
            promise.addResult(draw_print_job(*job, *stop,
                [&promise](long long done) { promise.setProgressValue(static_cast<int>(done)); }));
        });
    if (!drawing) {
        dialogs().error(root, ERROR_TITLE,
            QStringLiteral("The cards could not be printed: the system could not start the "
                           "work. The cards numbered so far stay issued; try again."));
        return;
    }
    run->dialog = dialogs().begin_progress(root, QStringLiteral("Print"));
    QFutureWatcher<PrintOutcome>* watcher = run->watcher.get();
    HostProgress* dialog = run->dialog.get();
    QObject::connect(watcher, &QFutureWatcherBase::progressValueChanged, watcher,
        [dialog, sheets = run->sheets](int done) {
            dialog->update(done, sheets,
                done < sheets ? QStringLiteral("Sheet %1 of %2").arg(done).arg(sheets)
                              : QStringLiteral("Writing the PDF file…"));
        });
    // Cancelled: the cards recorded stay issued, as after a failed write.
    run->dialog->on_cancel([stop = run->stop] { *stop = true; });
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [this] { finish_print(); });
    watcher->setFuture(*drawing);
    print_run_ = std::move(run);
}

void TavixBingoApp::finish_print()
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
        dialogs().error(root, ERROR_TITLE, memory_message());
        return;
    }
    if (outcome != PrintOutcome::Written)
        return;
    round_changed(RoundEvent::CardsPrinted);
    save_cards_memory([this, path = run->job->path, file_name = run->file_name] {
        // Whether a viewer could be opened or not, the sheets are there.
        if (open_document_)
            open_document_(path);
        else
            QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        dialogs().info(root, QStringLiteral("Success"),
            QStringLiteral("Saved to Desktop/TAVIX_Bingo_Cards:\n") + file_name);
    });
}
