// The songs' own notes at the console: each song's start point and play time of its own, its
// choice to play to its end, its artist, and the start the hook finder proposes for it. It owns
// the notes and their file, the hook finder's background work and its cache file, the columns
// it adds to the song list beside "Song Title", the row of song commands under "DELETE TRACK",
// the edit dialog, and the host's "UP NEXT" line over the history. Playback asks it for a song's
// timing, the report for a song's artist; it asks playback for an audition through a signal.
#pragma once

#include "hooks/analysis_cache.h"
#include "hooks/hook_analyser.h"
#include "notes/song_notes.h"
#include "notes/ui/song_dialog.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QTimer;
class QTreeWidgetItem;
class QWidget;

namespace tunelot {

class HostDialogs;
class LibraryController;
class Round;
class SettingsModel;
class StoreWriter;
class WorkerThreads;
struct Column;
struct ProgramPaths;
struct SongEntry;
struct StoreDamage;

class SongNotesController final : public QObject
{
    Q_OBJECT

public:
    // `window` is the parent of every message and of the edit dialog.
    SongNotesController(const ProgramPaths& paths, Round& round, LibraryController& library,
        SettingsModel& settings, HostDialogs& dialogs, StoreWriter& writer, WorkerThreads& workers,
        QWidget* window, QObject* parent = nullptr);
    // Cancels the hook finder's work (its threads end within a tenth of a second) and writes
    // what is still to be written.
    ~SongNotesController() override;

    // ---- The notes and their file ----
    // Reads the notes file; a damaged one is set aside (stamped `when`) and added to
    // `damaged`, what could be read from it kept.
    void load_notes(std::vector<StoreDamage>& damaged, const QDateTime& when);
    const SongNotes& notes() const { return notes_; }
    // The notes of the song at `file`; empty notes when it has none.
    SongNote note_of(const QString& file) const { return notes_.value(file); }
    // A song's notes replaced (empty notes: forgotten); written soon after, shown at once.
    void set_note(const QString& file, const SongNote& note);
    // The master reset's part: no notes, no proposals and no analyses in memory, the hook
    // finder's work cancelled. The reset deletes the files.
    void wipe();
    const QString& notes_file() const { return notes_file_; }
    const QString& analysis_file() const { return analysis_file_; }

    // ---- The window ----
    // The song list's columns, and the row of song commands with the hook finder's line,
    // under "DELETE TRACK" (after the library's section).
    void build_section(const Column& column);
    // "UP NEXT: …" with "SKIP" and "EDIT", for the host's eyes only.
    void build_up_next(const Column& column);
    // Fills in a song's row of the song list beyond its title.
    void show_row(QTreeWidgetItem& row, const SongEntry& song) const;

    // ---- The commands ----
    // "EDIT SONG": the edit dialog for the topmost selected song.
    void edit_selected_song();
    // "EDIT" of the "UP NEXT" line: the edit dialog for the next song.
    void edit_next_song();
    // "AUDITION": the topmost selected song from its start point (its own, else the one
    // found, else Start(s)).
    void audition_selected_song();
    // "FIND STARTS": the hook finder over every song of the selected game.
    void find_starts();
    // "ACCEPT ALL STARTS": every start found in the selected game becomes its song's own.
    void accept_all_starts();
    // "SKIP" of the "UP NEXT" line: the next song goes to the end of the queue.
    void skip_next_song();

    // ---- Beside them ----
    // The start a song's audition begins at: its own start, else the one found, else Start(s).
    long long audition_start(const QString& file) const;
    // A game's songs handed to the hook finder (after an import, and by FIND STARTS); their
    // artists taken from the import when it read them. Runs one game at a time.
    void find_starts_for(const QString& game, const std::vector<QString>& files);
    // Whether the hook finder has work under way or waiting.
    bool finding() const
    {
        return run_ != nullptr || !waiting_.empty() || cache_load_ != nullptr
            || artist_read_ != nullptr;
    }
    // Whether a write of the notes is waiting or on its way.
    bool saving() const;
    // What the hook finder's line says now.
    QString finder_status() const;
    // The edit dialog, while it is open.
    SongDialog* dialog() const { return dialog_; }
    hooks::HookAnalyser& analyser() { return *analyser_; }

Q_SIGNALS:
    // A song's notes changed (also: all of them, after a load or the reset; `file` is empty).
    void notes_changed(const QString& file);
    // The host asks to hear `file` from `start_seconds`.
    void audition_wanted(const QString& file, long long start_seconds);

private:
    struct FindRun;
    struct CacheLoad;
    struct ArtistRead;
    struct Waiting
    {
        QString game;
        std::vector<QString> files;
    };
    void on_game_imported(
        const QString& game, const std::vector<SongEntry>& songs, const QStringList& artists);
    void open_dialog(const SongEntry& song);
    // A note changed in memory, not yet written nor shown; false when it was so already.
    bool put_note(const QString& file, const SongNote& note);
    // The song list's rows of `file` (every row of the list: show_all) and the "UP NEXT" line
    // show its notes as they are now.
    void show_changed(const QString& file);
    void show_all();
    const QList<int>& rows_of(const QString& file);
    void show_up_next();
    // The notes written now, or (the hook finder's answers) in a moment with those that follow.
    void save_now();
    void gather_save();
    // A write of the notes ended: a failure is told once, until a write goes through.
    void written(bool ok, const QString& reason);
    std::optional<int> selected_row() const;
    std::optional<SongEntry> next_song() const;
    // The hook finder (song_finding.cpp).
    void start_next_run();
    void read_artists(std::vector<QString> files);
    void take_hook(const hooks::SongHook& hook);
    void finish_run();
    void save_cache();
    void show_status(const QString& text);

    const ProgramPaths& paths_;
    Round& round_;
    LibraryController& library_;
    SettingsModel& settings_;
    HostDialogs& dialogs_;
    StoreWriter& writer_;
    WorkerThreads& workers_;
    QWidget* window_;
    const QString notes_file_;
    const QString analysis_file_;
    SongNotes notes_;
    // Changes not yet handed to the writer: gathered for a moment, so that a burst of the hook
    // finder's answers costs one write.
    QTimer* save_timer_ = nullptr;
    bool save_pending_ = false;
    int writes_on_way_ = 0;
    // A failed write was told; told again only after a write that went through.
    bool failure_told_ = false;
    std::shared_ptr<hooks::SongAnalysisCache> cache_ = std::make_shared<hooks::SongAnalysisCache>();
    bool cache_loaded_ = false;
    std::unique_ptr<CacheLoad> cache_load_;
    std::unique_ptr<ArtistRead> artist_read_;
    std::unique_ptr<hooks::HookAnalyser> analyser_;
    std::unique_ptr<FindRun> run_;
    std::deque<Waiting> waiting_;
    QString status_;
    // The song list's rows by file, for the list as the round holds it; rebuilt when stale.
    QHash<QString, QList<int>> rows_by_file_;
    bool rows_stale_ = true;
    QPointer<SongDialog> dialog_;
    QLabel* status_label_ = nullptr;
    QLabel* up_next_ = nullptr;
    QPushButton* skip_ = nullptr;
    QPushButton* edit_next_ = nullptr;
};

} // namespace tunelot
