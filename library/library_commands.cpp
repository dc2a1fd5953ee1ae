// Library commands: load and save, game selection, renaming and deleting.
#include "app/host_dialogs.h"
#include "app/startup.h"
#include "app/tavix_bingo_app.h"
#include "common/store_writer.h"
#include "library/library_store.h"
#include "library/library_view.h"
#include "library/play_order.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QTreeWidget>

using namespace tunelot;

namespace {

// The position of the topmost selected row of the song list.
std::optional<int> topmost_selected_row(QTreeWidget* tree)
{
    if (!tree || !tree->selectionModel())
        return std::nullopt;
    std::optional<int> top;
    for (const QModelIndex& index : tree->selectionModel()->selectedRows()) {
        if (index.parent().isValid())
            continue;
        if (!top || index.row() < *top)
            top = index.row();
    }
    return top;
}

void show_songs(QTreeWidget* tree, const SongList& songs)
{
    if (!tree)
        return;
    tree->clear();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(songs.size()));
    for (const SongEntry& song : songs)
        rows.append(new QTreeWidgetItem(QStringList { song.title }));
    tree->addTopLevelItems(rows);
}

} // namespace

void TavixBingoApp::load_library()
{
    games_library = load_library_file(LIBRARY_FILE);
}

void TavixBingoApp::save_library(std::function<void()> then)
{
    // The writer's thread gets lists of its own: the host goes on editing these meanwhile.
    auto snapshot = std::make_shared<const GamesLibrary>(copy_library(games_library));
    store_writer_->replace(
        LIBRARY_FILE,
        [snapshot](const PieceWriter& write) { return write(library_to_json(*snapshot)); },
        [then = std::move(then)](bool ok) {
            if (ok && then)
                then();
        });
}

void TavixBingoApp::on_game_selected()
{
    if (!game_selector)
        return;
    const SongListPtr* songs = games_library.find(game_selector->currentText());
    if (!songs || !*songs)
        return;
    // A song start still waiting for its clip belongs to the game being left.
    abandon_song_start();
    leave_song();
    current_playlist = *songs;
    show_songs(tree, *current_playlist);
    play_queue = shuffled_positions(static_cast<int>(current_playlist->size()));
    played_history.clear();
    played_song_titles.clear();
    if (history_list)
        history_list->clear();
    if (lbl_song_counter)
        lbl_song_counter->setText(QStringLiteral("Song: 0 / %1").arg(current_playlist->size()));
    prefetch_next_song();
    round_changed(RoundEvent::GameSelected);
}

void TavixBingoApp::rename_song_permanent()
{
    const std::optional<int> row = topmost_selected_row(tree);
    if (!row || static_cast<size_t>(*row) >= current_playlist->size())
        return;
    // Held across the prompt, whose event loop lets timers run.
    const SongListPtr songs = current_playlist;
    const std::optional<QString> title = dialogs().ask_text(root, QStringLiteral("Rename"),
        QStringLiteral("Edit Title:"), (*songs)[static_cast<size_t>(*row)].title);
    if (!title || title->isEmpty() || static_cast<size_t>(*row) >= songs->size())
        return;
    (*songs)[static_cast<size_t>(*row)].title = *title;
    if (QTreeWidgetItem* item = tree->topLevelItem(*row))
        item->setText(0, *title);
    save_library();
}

void TavixBingoApp::delete_single_track()
{
    const std::optional<int> row = topmost_selected_row(tree);
    if (!row)
        return;
    if (!ask_holding_round(QStringLiteral("Delete"), QStringLiteral("Remove track?")))
        return;
    if (static_cast<size_t>(*row) >= current_playlist->size())
        return;
    current_playlist->erase(current_playlist->begin() + *row);
    follow_removal(play_queue, *row);
    // The queue may now begin with another song, whose clip is then decoded ahead instead.
    prefetch_next_song();
    delete tree->takeTopLevelItem(*row);
    round_changed(RoundEvent::QueueChanged);
    save_library();
}

void TavixBingoApp::delete_game()
{
    if (!game_selector)
        return;
    const QString name = game_selector->currentText();
    if (name.isEmpty())
        return;
    if (!ask_holding_round(
            QStringLiteral("Confirm"), QStringLiteral("Delete '") + name + QStringLiteral("'?")))
        return;
    // A name the library no longer holds (a deletion whose save failed) removes nothing; the
    // save then retries writing the library as it stands, and on success the list catches up.
    if (games_library.erase(name))
        round_changed(RoundEvent::RoundEnded);
    save_library([this] {
        show_game_names(game_selector, games_library.keys(), QString());
        if (tree)
            tree->clear();
    });
}
