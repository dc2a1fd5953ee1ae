// "+ ADD FOLDER": the folder import and title derivation.
#include "app/host_dialogs.h"
#include "app/startup.h"
#include "app/tavix_bingo_app.h"
#include "library/folder_import.h"
#include "library/library_view.h"
#include "library/tag_reader.h"
#include "library/title_cleaner.h"

#include <QEventLoop>
#include <QMainWindow>
#include <QTimer>
#include <thread>

using namespace tunelot;

namespace {

QString progress_text(long long found, const QString& folder)
{
    return QStringLiteral("Audio files found: %1\n%2").arg(found).arg(folder);
}

// Walks folder on a worker thread while this (the UI) thread waits in an event loop under the
// progress dialog, so the countdown, the song timers and the guest screen go on. Nothing here
// changes the application's state, so a timer that fires meanwhile finds it consistent. The
// songs found, or nothing when the host cancelled or the program is closing.
std::optional<SongList> walk_with_progress(HostDialogs& dialogs, QWidget* parent,
    const QString& folder, bool read_tags,
    const std::function<void(const std::atomic<bool>&)>& before_file)
{
    const std::unique_ptr<HostProgress> progress
        = dialogs.begin_progress(parent, QStringLiteral("Adding Folder"));
    if (!progress->update(0, 0, progress_text(0, folder)))
        return std::nullopt;

    ImportState state;
    state.before_file = before_file;
    SongList songs;
    bool failed = false;
    std::atomic<bool> finished { false };
    QEventLoop loop;
    std::jthread worker([&] {
        try {
            songs = import_folder(folder, read_tags, &state);
        } catch (...) {
            failed = true; // out of memory on an enormous tree: no game rather than a crash
        }
        finished = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });

    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (!progress->update(state.found, 0, progress_text(state.found, state.folder()))) {
            state.stop = true;
            loop.quit();
        }
    });
    tick.start();
    if (!finished)
        loop.exec();
    tick.stop();
    // The loop also ends when the application quits; the walk then has no one to report to.
    if (!finished)
        state.stop = true;
    worker.join();
    if (state.stop || failed)
        return std::nullopt;
    // A last report, which also honours a Cancel pressed just as the walk ended.
    if (!progress->update(state.found, 0, progress_text(state.found, folder)))
        return std::nullopt;
    return songs;
}

} // namespace

void TavixBingoApp::add_new_game()
{
    // A click on "+ ADD FOLDER" that arrives while an import waits for its walk is dropped.
    if (importing_folder_)
        return;
    const std::optional<QString> folder = dialogs().choose_folder(root);
    if (!folder)
        return;
    const std::optional<QString> name
        = dialogs().ask_text(root, QStringLiteral("New Game"), QStringLiteral("Enter Game Name:"));
    if (!name || name->isEmpty())
        return;

    importing_folder_ = true;
    std::optional<SongList> songs
        = walk_with_progress(dialogs(), root, *folder, TAG_READER_OK, import_file_hook_);
    importing_folder_ = false;
    if (!songs || songs->empty())
        return;

    games_library.insert_or_assign(*name, std::make_shared<SongList>(std::move(*songs)));
    if (!save_library())
        return;
    show_game_names(game_selector, games_library.keys(), *name);
    on_game_selected();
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
