// "+ ADD FOLDER": the folder import and title derivation. The walk and the tag reads run on a
// thread of their own while the window, the countdown and the guest screen go on; the new game
// is stored and selected once the walk has ended.
#include "app/host_dialogs.h"
#include "app/startup.h"
#include "app/tavix_bingo_app.h"
#include "common/background_job.h"
#include "library/folder_import.h"
#include "library/library_view.h"
#include "library/tag_reader.h"
#include "library/title_cleaner.h"

#include <QMainWindow>
#include <QTimer>
#include <new>

using namespace tunelot;

// A walk under way: what the thread shares with the UI, its progress dialog and the timer that
// reports on it. Ending it early stops the walk and waits for the thread.
struct TavixBingoApp::ImportRun
{
    QString folder;
    QString name;
    ImportState state;
    SongList songs;
    bool out_of_memory = false;
    std::unique_ptr<HostProgress> dialog;
    QTimer tick;
    std::unique_ptr<BackgroundJob> thread;

    ~ImportRun()
    {
        state.stop = true;
        thread.reset();
    }
};

namespace {

QString progress_text(long long found, const QString& folder)
{
    return QStringLiteral("Audio files found: %1\n%2").arg(found).arg(folder);
}

} // namespace

void TavixBingoApp::add_new_game()
{
    // A click on "+ ADD FOLDER" that comes while a folder is being walked is dropped.
    if (import_run_)
        return;
    const std::optional<QString> folder = dialogs().choose_folder(root);
    if (!folder)
        return;
    const std::optional<QString> name
        = dialogs().ask_text(root, QStringLiteral("New Game"), QStringLiteral("Enter Game Name:"));
    if (!name || name->isEmpty() || import_run_)
        return;

    auto run = std::make_shared<ImportRun>();
    run->folder = *folder;
    run->name = *name;
    run->state.before_file = import_file_hook_;
    run->dialog = dialogs().begin_progress(root, QStringLiteral("Adding Folder"));
    run->dialog->update(0, 0, progress_text(0, run->folder));
    if (run->dialog->cancelled())
        return;

    ImportRun* shared = run.get();
    const bool read_tags = TAG_READER_OK;
    run->thread = BackgroundJob::start(
        [shared, read_tags] {
            try {
                shared->songs = import_folder(shared->folder, read_tags, &shared->state);
            } catch (const std::bad_alloc&) {
                shared->out_of_memory = true; // an enormous tree: no game rather than a crash
                shared->songs.clear();
            }
        },
        root, [this] { finish_import(); });
    if (!run->thread) {
        run->dialog.reset();
        dialogs().error(root, QStringLiteral("Error"),
            QStringLiteral("The folder could not be added: the system could not start reading "
                           "it. Try again."));
        return;
    }
    import_run_ = run;
    run->tick.setInterval(100);
    QObject::connect(&run->tick, &QTimer::timeout, [shared] {
        shared->dialog->update(
            shared->state.found, 0, progress_text(shared->state.found, shared->state.folder()));
        if (shared->dialog->cancelled())
            shared->state.stop = true;
    });
    run->tick.start();
}

void TavixBingoApp::finish_import()
{
    const std::shared_ptr<ImportRun> run = std::move(import_run_);
    if (!run)
        return;
    run->tick.stop();
    // A last report, which also honours a Cancel pressed just as the walk ended.
    run->dialog->update(run->state.found, 0, progress_text(run->state.found, run->folder));
    const bool cancelled = run->state.stop || run->dialog->cancelled();
    run->dialog.reset();
    if (run->out_of_memory) {
        dialogs().error(root, QStringLiteral("Error"),
            QStringLiteral("The folder could not be added: there is not enough memory to list "
                           "all of its songs."));
        return;
    }
    if (cancelled || run->songs.empty())
        return;

    games_library.insert_or_assign(run->name, std::make_shared<SongList>(std::move(run->songs)));
    save_library([this, name = run->name] {
        show_game_names(game_selector, games_library.keys(), name);
        on_game_selected();
    });
}

std::optional<QString> TavixBingoApp::get_audio_title(const QString& file_path) const
{
    if (!TAG_READER_OK)
        return std::nullopt;
    return read_title_tag(file_path);
}

QString TavixBingoApp::clean_filename(const QString& f) const
{
    return tunelot::clean_filename(f);
}
