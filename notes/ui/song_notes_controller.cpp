// The songs' notes: read at start, changed by the host and the hook finder, written soon after
// every change; the commands of the song list and of the "UP NEXT" line.
#include "notes/ui/song_notes_controller.h"

#include "common/program_paths.h"
#include "common/settings_model.h"
#include "common/store_writer.h"
#include "common/stored_damage.h"
#include "common/ui/host_dialogs.h"
#include "library/ui/library_controller.h"
#include "notes/ui/song_dialog.h"
#include "notes/ui/song_notes_internals.h"
#include "round/round.h"

#include <QDir>
#include <QItemSelectionModel>
#include <QTimer>
#include <QTreeWidget>

namespace tunelot {

namespace {

// How long the hook finder's answers are gathered before they are written: a burst of them (one
// every few tens of milliseconds) costs one write. A host's change is written at once.
constexpr int SAVE_GATHER_MS = 250;

} // namespace

SongNotesController::SongNotesController(const ProgramPaths& paths, Round& round,
    LibraryController& library, SettingsModel& settings, HostDialogs& dialogs, StoreWriter& writer,
    WorkerThreads& workers, QWidget* window, QObject* parent)
    : QObject(parent)
    , paths_(paths)
    , round_(round)
    , library_(library)
    , settings_(settings)
    , dialogs_(dialogs)
    , writer_(writer)
    , workers_(workers)
    , window_(window)
    , notes_file_(QDir(paths.data_folder).filePath(QString::fromLatin1(SONG_NOTES_FILE_NAME)))
    , analysis_file_(hooks::song_analysis_file(paths.data_folder))
    , analyser_(std::make_unique<hooks::HookAnalyser>(cache_))
{
    save_timer_ = new QTimer(this);
    save_timer_->setSingleShot(true);
    save_timer_->setInterval(SAVE_GATHER_MS);
    connect(save_timer_, &QTimer::timeout, this, &SongNotesController::save_now);
    // A new row is blank beyond its title: only a song with notes has anything to show (a game
    // of 20,000 songs is shown at once).
    library_.set_row_details([this](QTreeWidgetItem& row, const SongEntry& song) {
        if (notes_.contains(song.file))
            show_row(row, song);
    });
    // The rows follow the round's list: another game, a deletion, the library's edits.
    for (const auto signal : { &Round::game_selected, &Round::queue_changed })
        connect(&round_, signal, this, [this] { rows_stale_ = true; });
    connect(&library_, &LibraryController::library_changed, this, [this] { rows_stale_ = true; });
    connect(
        &library_, &LibraryController::game_imported, this, &SongNotesController::on_game_imported);
    // The next song changes with the queue, the game and the titles.
    for (const auto signal :
        { &Round::game_selected, &Round::song_chosen, &Round::queue_changed, &Round::song_failed })
        connect(&round_, signal, this, &SongNotesController::show_up_next);
    connect(&round_, &Round::round_ended, this, &SongNotesController::show_up_next);
    connect(
        &library_, &LibraryController::library_changed, this, &SongNotesController::show_up_next);
}

SongNotesController::~SongNotesController()
{
    // What is waiting is written now; the writer carries it out before the program ends.
    if (save_pending_)
        save_now();
    run_.reset();
    save_cache();
    analyser_.reset();
}

void SongNotesController::load_notes(std::vector<StoreDamage>& damaged, const QDateTime& when)
{
    ReadDamage damage;
    notes_ = load_song_notes(notes_file_, &damage);
    if (damage.any())
        damaged.push_back(
            set_damaged_file_aside(QString::fromLatin1(SONG_NOTES_WHAT), notes_file_, when,
                QStringLiteral("the notes of ")
                    + count_of(static_cast<long long>(notes_.size()), "song", "songs"),
                damage, SONG_NOTE_UNIT_ONE, SONG_NOTE_UNIT_MANY));
    // What the damaged file gave is written at once where it stood, its original being aside: what
    // the host is told is kept stays kept at the next start. A file that gave nothing is left
    // missing, as a missing file is.
    if (damage.any() && !notes_.isEmpty()) {
        save_pending_ = true;
        save_now();
    }
    Q_EMIT notes_changed(QString());
}

bool SongNotesController::put_note(const QString& file, const SongNote& note)
{
    if (note_of(file) == note)
        return false;
    if (note.empty())
        notes_.remove(file);
    else
        notes_.insert(file, note);
    save_pending_ = true;
    return true;
}

void SongNotesController::set_note(const QString& file, const SongNote& note)
{
    if (!put_note(file, note))
        return;
    save_now();
    show_changed(file);
    Q_EMIT notes_changed(file);
}

void SongNotesController::gather_save()
{
    if (save_pending_ && !save_timer_->isActive())
        save_timer_->start();
}

bool SongNotesController::saving() const
{
    return save_pending_ || writes_on_way_ > 0;
}

void SongNotesController::save_now()
{
    save_timer_->stop();
    if (!save_pending_)
        return;
    save_pending_ = false;
    ++writes_on_way_;
    // The writer's thread gets a copy of its own (shared until the next change here).
    writer_.replace_and_tell(
        notes_file_,
        [snapshot = notes_](const PieceWriter& write) { return write(song_notes_text(snapshot)); },
        [self = QPointer<SongNotesController>(this)](bool ok, const QString& reason) {
            // Told from the event loop: the console may be closing by then.
            if (self)
                self->written(ok, reason);
        });
}

void SongNotesController::written(bool ok, const QString& reason)
{
    --writes_on_way_;
    if (ok) {
        failure_told_ = false;
        return;
    }
    if (failure_told_)
        return;
    failure_told_ = true;
    dialogs_.error(window_, QStringLiteral("Error"),
        QStringLiteral("The songs' start points and artists could not be saved: the song notes "
                       "file could not be written, because %1:\n%2\n\nThey stay for now and "
                       "are written with the next change that can be saved; if Tunelot closed "
                       "before that, they would be lost.")
            .arg(reason, QDir::toNativeSeparators(notes_file_)));
}

void SongNotesController::wipe()
{
    save_timer_->stop();
    save_pending_ = false;
    run_.reset();
    waiting_.clear();
    // A cache being read would fill the cache again after it is emptied: its end is awaited
    // (a read of moments), here where the host has just confirmed the reset.
    if (cache_load_)
        cache_load_->watch.wait_here();
    cache_load_.reset();
    artist_read_.reset();
    cache_->clear();
    // The reset deletes the cache's file too: there is nothing left to read from it.
    cache_loaded_ = true;
    notes_.clear();
    if (dialog_)
        dialog_->reject();
    show_status(QString());
    show_up_next();
    Q_EMIT notes_changed(QString());
}

std::optional<int> SongNotesController::selected_row() const
{
    QTreeWidget* tree = library_.song_list();
    if (!tree || !tree->selectionModel())
        return std::nullopt;
    std::optional<int> top;
    for (const QModelIndex& index : tree->selectionModel()->selectedRows())
        if (!index.parent().isValid() && (!top || index.row() < *top))
            top = index.row();
    const SongListPtr& songs = round_.songs();
    if (!top || !songs || static_cast<size_t>(*top) >= songs->size())
        return std::nullopt;
    return top;
}

std::optional<SongEntry> SongNotesController::next_song() const
{
    const SongListPtr& songs = round_.songs();
    if (!songs)
        return std::nullopt;
    // The first position the queue holds that names a song (take_next_song passes over others).
    for (const int position : round_.play_queue())
        if (position >= 0 && static_cast<size_t>(position) < songs->size())
            return (*songs)[static_cast<size_t>(position)];
    return std::nullopt;
}

long long SongNotesController::audition_start(const QString& file) const
{
    const SongNote note = note_of(file);
    if (note.start)
        return *note.start;
    if (note.found)
        return accepted_start(*note.found);
    return play_numbers(settings_.get()).start_offset;
}

void SongNotesController::open_dialog(const SongEntry& song)
{
    // One song at a time: a dialog still open for another song gives way.
    if (dialog_)
        dialog_->reject();
    const PlayNumbers n = play_numbers(settings_.get());
    auto* dialog = new SongDialog(
        song.file, song.title, note_of(song.file), n.start_offset, n.play_duration, window_);
    connect(dialog, &SongDialog::saved, this, &SongNotesController::set_note);
    connect(dialog, &SongDialog::audition_wanted, this, &SongNotesController::audition_wanted);
    dialog_ = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void SongNotesController::edit_selected_song()
{
    if (const std::optional<int> row = selected_row())
        open_dialog((*round_.songs())[static_cast<size_t>(*row)]);
}

void SongNotesController::edit_next_song()
{
    if (const std::optional<SongEntry> song = next_song())
        open_dialog(*song);
}

void SongNotesController::audition_selected_song()
{
    if (const std::optional<int> row = selected_row()) {
        const QString file = (*round_.songs())[static_cast<size_t>(*row)].file;
        Q_EMIT audition_wanted(file, audition_start(file));
    }
}

void SongNotesController::accept_all_starts()
{
    const SongListPtr& songs = round_.songs();
    if (!songs || round_.game().isEmpty())
        return;
    int accepted = 0;
    for (const SongEntry& song : *songs) {
        SongNote note = note_of(song.file);
        if (!note.found || note.start)
            continue;
        note.start = accepted_start(*note.found);
        note.found.reset();
        accepted += put_note(song.file, note) ? 1 : 0;
    }
    if (accepted > 0) {
        save_now();
        show_all();
    }
    show_status(accepted == 0
            ? QStringLiteral("No found start points wait in '%1'.").arg(round_.game())
            : QStringLiteral("%1 accepted in '%2': those songs now start at them.")
                  .arg(count_of(accepted, "start point", "start points"), round_.game()));
}

void SongNotesController::skip_next_song()
{
    round_.play_next_last();
}

void SongNotesController::on_game_imported(
    const QString& game, const std::vector<SongEntry>& songs, const QStringList& artists)
{
    std::vector<QString> files;
    files.reserve(songs.size());
    for (size_t i = 0; i < songs.size(); ++i) {
        files.push_back(songs[i].file);
        // An artist typed by the host stays where the file has none.
        const QString artist = i < static_cast<size_t>(artists.size())
            ? artists[static_cast<qsizetype>(i)].left(MAX_ARTIST_CHARACTERS)
            : QString();
        if (artist.isEmpty())
            continue;
        SongNote note = note_of(songs[i].file);
        note.artist = artist;
        put_note(songs[i].file, note);
    }
    save_now();
    show_all();
    find_starts_for(game, files);
}

} // namespace tunelot
