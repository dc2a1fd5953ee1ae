// "+ ADD FOLDER": the folder import and title derivation. The walk and the tag reads run as a job
// of their own while the window, the countdown and the guest screen go on; the new game is
// stored and selected once the walk has ended.
#include "common/job_watch.h"
#include "common/program_paths.h"
#include "common/ui/host_dialogs.h"
#include "common/worker_threads.h"
#include "library/folder_import.h"
#include "library/ui/library_controller.h"

#include <QDir>
#include <climits>
#include <new>

namespace tunelot {

namespace {

// What a walk gives: the songs found, or that the memory ran out on the way.
struct ImportOutcome
{
    SongList songs;
    QStringList artists; // each song's artist tag, empty when it has none
    bool out_of_memory = false;
};

QString progress_text(long long found, const QString& folder)
{
    return QStringLiteral("Audio files found: %1\n%2").arg(found).arg(folder);
}

// The walk as a job of its own: its progress goes out through the promise (Qt hands on at most
// a few reports a second), its songs as the result.
std::function<void(QPromise<ImportOutcome>&)> walk_job(
    std::shared_ptr<ImportState> state, QString folder, bool read_tags)
{
    return [state, folder, read_tags](QPromise<ImportOutcome>& promise) {
        int reports = 0;
        const ImportProgress progress = [&](long long found, const QString& walking) {
            // The value only has to grow; the text is what the dialog shows.
            if (reports < INT_MAX)
                promise.setProgressValueAndText(++reports, progress_text(found, walking));
        };
        ImportOutcome outcome;
        try {
            outcome.songs
                = import_folder(folder, read_tags, state.get(), progress, &outcome.artists);
        } catch (const std::bad_alloc&) {
            outcome
                = ImportOutcome { {}, {}, true }; // an enormous tree: no game rather than a crash
        }
        promise.addResult(std::move(outcome));
    };
}

} // namespace

// A walk under way: what it shares with its thread, its progress dialog and the job that reports
// on it. Dropping it stops the walk, whose thread then ends within a file.
struct LibraryController::ImportRun
{
    QString folder;
    QString name;
    std::shared_ptr<ImportState> state = std::make_shared<ImportState>();
    std::unique_ptr<HostProgress> dialog;
    QFuture<ImportOutcome> walk;
    JobWatch<ImportOutcome> watch;

    ~ImportRun() { state->stop = true; }
};

void LibraryController::add_new_game()
{
    // A click on "+ ADD FOLDER" that comes while a folder is being walked is dropped (the
    // progress dialog blocks the window only once it shows).
    if (import_run_)
        return;
    const std::optional<QString> folder = dialogs_.choose_folder(window_);
    if (!folder)
        return;
    const std::optional<QString> name = dialogs_.ask_text(
        window_, QStringLiteral("New Game"), QStringLiteral("Enter Game Name:"));
    // The prompts run Qt's own modal loop, in which a timer may have started an import.
    if (!name || name->isEmpty() || import_run_)
        return;
    if (!may_replace(*name) || import_run_)
        return;

    auto run = std::make_shared<ImportRun>();
    run->folder = *folder;
    run->name = *name;
    run->state->before_file = import_file_hook_;
    run->dialog = dialogs_.begin_progress(window_, QStringLiteral("Adding Folder"));
    run->dialog->update(0, 0, progress_text(0, run->folder));
    if (run->dialog->cancelled())
        return;
    const std::optional<QFuture<ImportOutcome>> walk
        = workers_.start(walk_job(run->state, run->folder, paths_.tag_reader_ok));
    if (!walk) {
        run->dialog.reset();
        dialogs_.error(window_, QStringLiteral("Error"),
            QStringLiteral("The folder could not be added: the system could not start reading "
                           "it. Try again."));
        return;
    }
    run->walk = *walk;
    follow_import(*run);
    import_run_ = std::move(run);
}

// The dialog follows the walk's reports; its Cancel stops the walk at once; the walk's end
// continues the command in finish_import.
void LibraryController::follow_import(ImportRun& run)
{
    HostProgress* dialog = run.dialog.get();
    run.dialog->on_cancel([state = run.state] { state->stop = true; });
    // The progress so far comes first: none yet (0) is passed over, the dialog keeping its
    // first text.
    run.watch.follow(
        run.walk, this, [this](const QFuture<ImportOutcome>&) { finish_import(); },
        [dialog](int reports, const QString& text) {
            if (reports > 0)
                dialog->update(0, 0, text);
        });
}

void LibraryController::finish_import()
{
    const std::shared_ptr<ImportRun> run = std::move(import_run_);
    if (!run)
        return;
    // No result: the memory ran out even for handing the songs over.
    ImportOutcome outcome
        = run->walk.resultCount() > 0 ? run->walk.takeResult() : ImportOutcome { {}, {}, true };
    // A last report, which also honours a Cancel pressed just as the walk ended.
    run->dialog->update(run->state->found, 0, progress_text(run->state->found, run->folder));
    const bool cancelled = run->state->stop || run->dialog->cancelled();
    run->dialog.reset();
    if (outcome.out_of_memory) {
        dialogs_.error(window_, QStringLiteral("Error"),
            QStringLiteral("The folder could not be added: there is not enough memory to list "
                           "all of its songs."));
        return;
    }
    if (cancelled || outcome.songs.empty())
        return;
    import_game(run->name, std::move(outcome.songs), std::move(outcome.artists));
}

void LibraryController::add_game(
    const QString& name, SongList songs, bool choose, std::function<void()> then)
{
    const SongListPtr* before = games_.find(name);
    SongListPtr replaced = before ? *before : nullptr;
    const bool existed = before != nullptr;
    const SongListPtr added = std::make_shared<SongList>(std::move(songs));
    games_.insert_or_assign(name, added);
    Q_EMIT library_changed();
    // A game that cannot be stored is not added: it would vanish at the next start.
    save_library(
        [this, name, choose, then = std::move(then)] {
            if (choose)
                select_game(name);
            if (then)
                then();
        },
        [this, name, added, replaced, existed](const QString& reason) {
            const SongListPtr* now = games_.find(name);
            if (now && *now == added) {
                if (existed)
                    games_.insert_or_assign(name, replaced);
                else
                    games_.erase(name);
                Q_EMIT library_changed();
            }
            dialogs_.error(window_, QStringLiteral("Error"),
                QStringLiteral("The folder could not be added as \"%1\": the library file could "
                               "not be written, because %2:\n%3\n\nNo game was added. Free some "
                               "space on the disk, or make the data folder writable, and add the "
                               "folder again.")
                    .arg(name, reason, QDir::toNativeSeparators(paths_.library_file)));
        });
}

} // namespace tunelot
