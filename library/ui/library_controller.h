// The game library at the console: the games and their songs, the library file, the section
// "1. GAME LIBRARY" of the control window (the drop-down, the song list and their buttons), and
// the folder import that runs as a job of its own. Choosing a game hands its songs to the round.
#pragma once

#include "library/song_entry.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace tunelot {

class HostDialogs;
class Round;
class StoreWriter;
class WorkerThreads;
struct Column;
struct ProgramPaths;
struct StoreDamage;

class LibraryController final : public QObject
{
    Q_OBJECT

public:
    // `window` is the parent of every message and question.
    LibraryController(const ProgramPaths& paths, Round& round, HostDialogs& dialogs,
        StoreWriter& writer, WorkerThreads& workers, QWidget* window, QObject* parent = nullptr);
    ~LibraryController() override;

    // The section's widgets, added to the column.
    void build_section(const Column& column);

    const GamesLibrary& games() const { return games_; }
    QComboBox* game_selector() const { return selector_; }
    QTreeWidget* song_list() const { return tree_; }

    // ---- The library commands ----
    // Reads the library file into memory; false (and an empty library) when the memory ran out.
    // A damaged file is set aside (stamped `when`) and added to `damaged`, what could be read
    // from it kept.
    bool load_library(std::vector<StoreDamage>* damaged = nullptr, const QDateTime& when = {});
    // Queues the whole library for writing; `then` runs once it is written, and not at all
    // when the write failed: the command that asked ends there, and `failed` is told why (by
    // default the host is told, in one box, that the change is kept in memory until a later
    // save writes it).
    void save_library(
        std::function<void()> then = {}, std::function<void(const QString& reason)> failed = {});
    // The host's choice in the drop-down (the toolkit's event is never read).
    void on_game_selected();
    // A name picked in the drop-down's list: while a round has songs played, the host is asked
    // first whether to end it; then on_game_selected.
    void choose_game();
    void rename_song_permanent();
    void delete_single_track();
    void delete_game();
    void add_new_game();
    std::optional<QString> get_audio_title(const QString& file_path) const;
    QString clean_filename(const QString& f) const;

    // ---- Beside them ----
    // A game added as a finished import adds it: stored, then (when `choose`) shown and chosen
    // once written; `then` runs after that. A game that cannot be written is taken out again
    // and the host told why.
    void add_game(
        const QString& name, SongList songs, bool choose = true, std::function<void()> then = {});
    // A folder's songs as the import ends: added and chosen as above, or, while a round has
    // songs played, added beside it; the host is told of titles two songs share. `artists`:
    // each song's artist tag as the walk read it (told on with game_imported).
    void import_game(const QString& name, SongList songs, QStringList artists = {});
    // Whether a round has songs played, which choosing or importing a game must not end
    // unasked.
    bool round_in_progress() const;
    // The drop-down set to `name` and the game chosen, as the host would.
    void select_game(const QString& name);
    // The drop-down and the song list show the round's game, which a resumed round brought
    // back without a choice of the host.
    void show_round_game();
    // The master reset's part: no game in memory or in the window.
    void wipe();
    // Whether a folder import is on its way.
    bool importing() const { return import_run_ != nullptr; }
    // Runs on the walking thread before each audio file of an import (tests hold one open).
    void set_import_file_hook(std::function<void(const std::atomic<bool>& stop)> hook)
    {
        import_file_hook_ = std::move(hook);
    }
    // Fills in the song list's row of a song beyond its title (the columns other features add
    // beside "Song Title"); run for every row the list is given.
    using RowDetails = std::function<void(QTreeWidgetItem& row, const SongEntry& song)>;
    void set_row_details(RowDetails details) { row_details_ = std::move(details); }

Q_SIGNALS:
    // The library in memory changed (a game added, deleted or edited, or the library wiped).
    void library_changed();
    // A folder's songs were stored as a game (and chosen, unless a round was in progress);
    // `artists` holds each song's artist tag, empty where it has none.
    void game_imported(
        const QString& name, const tunelot::SongList& songs, const QStringList& artists);

private:
    struct ImportRun;
    void follow_import(ImportRun& run);
    void finish_import();
    // Asks before an import replaces the songs of a game that has some; true to go ahead.
    bool may_replace(const QString& name);
    void show_game_names(const QString& current);
    void show_songs();

    const ProgramPaths& paths_;
    Round& round_;
    HostDialogs& dialogs_;
    StoreWriter& writer_;
    WorkerThreads& workers_;
    QWidget* window_;
    GamesLibrary games_;
    QComboBox* selector_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    // The folder being walked, at most one, and the test seam run before each of its files.
    std::shared_ptr<ImportRun> import_run_;
    std::function<void(const std::atomic<bool>& stop)> import_file_hook_;
    RowDetails row_details_;
};

} // namespace tunelot
