#include "journal/ui/journal_controller.h"

#include "common/program_paths.h"
#include "common/regular_file.h"
#include "common/settings_model.h"
#include "common/store_writer.h"
#include "common/stored_damage.h"
#include "common/ui/host_dialogs.h"
#include "journal/show_journal.h"
#include "round/round.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <mutex>
#include <new>
#include <string>

namespace tunelot {

// The round as it stood when a change was told, taken on the UI thread in microseconds (the
// lists are shared, not copied); the writer's thread orders the titles and makes the line.
struct JournalSnapshot
{
    ShowJournal journal;
    QSet<QString> titles;
};

// The latest snapshot, read by the write when its turn comes (the stores' writer reads it on its
// own thread): while a write waits, a newer snapshot only replaces what it will write.
struct JournalController::Slot
{
    std::mutex mutex;
    std::shared_ptr<const JournalSnapshot> latest; // none: the journal is to be deleted
    bool gave_up = false; // the last write found the journal deleted, and wrote nothing
};

namespace {

// The journal's bytes, or nothing when there is no regular file of a size a journal can have,
// or it cannot be read whole. `too_large`: a file past the journal's size.
std::optional<std::string> read_journal_bytes(const QString& path, bool* too_large = nullptr)
{
    std::unique_ptr<RegularFile> file = RegularFile::open(path);
    if (file && too_large)
        *too_large = file->size() > MAX_JOURNAL_BYTES;
    if (!file || file->size() <= 0 || file->size() > MAX_JOURNAL_BYTES)
        return std::nullopt;
    std::string bytes;
    try {
        bytes.resize(std::size_t(file->size()));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    std::int64_t done = 0;
    while (done < file->size()) {
        const std::int64_t got = file->read_at(bytes.data() + done, file->size() - done, done);
        if (got <= 0)
            return std::nullopt;
        done += got;
    }
    return bytes;
}

QString resume_question(const ShowJournal& journal, std::size_t songs)
{
    return QStringLiteral("Resume \"%1\" at song %2 of %3?")
        .arg(journal.game)
        .arg(journal.song_counter)
        .arg(static_cast<long long>(songs));
}

// The round as it stands, with the play time and the reveal's remainder as of this moment.
JournalSnapshot snapshot_of(const JournalSources& from, const QString& game)
{
    JournalSnapshot snap;
    ShowJournal& j = snap.journal;
    const Round& round = from.round;
    j.game = game;
    j.play_queue.assign(round.play_queue().begin(), round.play_queue().end());
    j.played_history = round.played_history();
    snap.titles = round.played_song_titles();
    j.song_counter = round.song_counter();
    j.current_song = round.current_song();
    j.song_revealed = round.song_revealed();
    j.stages = round.stages();
    const PlaybackState playback = from.playback_state();
    j.song_loaded = round.current_song() && playback.clip;
    if (j.song_loaded)
        j.clip = playback.clip;
    j.is_playing = round.is_playing();
    j.remaining_play_time = playback.remaining_play_time;
    j.reveal_remaining_ms = playback.reveal_remaining_ms;
    j.is_paused = round.is_paused();
    j.is_muted = playback.is_muted;
    j.guest_screen_open = from.guest_screen_open();
    j.settings = from.settings.get();
    return snap;
}

} // namespace

JournalController::JournalController(const ProgramPaths& paths, StoreWriter& writer,
    JournalSources sources, HostDialogs& dialogs, QWidget* window, QObject* parent)
    : QObject(parent)
    , paths_(paths)
    , writer_(writer)
    , sources_(sources)
    , dialogs_(dialogs)
    , window_(window)
    , slot_(std::make_shared<Slot>())
    , writes_(std::make_unique<GatheredWrites>(
          writer, paths.show_state_file,
          [slot = slot_] {
              return StoreWriter::Produce([slot](const PieceWriter& write) {
                  std::shared_ptr<const JournalSnapshot> snap;
                  {
                      const std::lock_guard lock(slot->mutex);
                      snap = slot->latest;
                      slot->gave_up = !snap;
                  }
                  if (!snap)
                      return false; // deleted meanwhile: the file is left to the deletion behind
                  ShowJournal journal = snap->journal;
                  journal.played_song_titles
                      = QStringList(snap->titles.begin(), snap->titles.end());
                  journal.played_song_titles.sort();
                  return write(show_journal_line(journal));
              });
          },
          GatheredWrites::Reading::ReadWhenWritten))
{
    follow();
}

JournalController::~JournalController() = default;

void JournalController::follow()
{
    Round& round = sources_.round;
    connect(&round, &Round::game_selected, this, [this] {
        game_ = sources_.round.game();
        on_round_changed();
    });
    for (const auto signal : { &Round::song_started_playing, &Round::song_revealed_on_screen,
             &Round::paused, &Round::resumed, &Round::play_time_ended, &Round::game_mode_changed,
             &Round::queue_changed, &Round::song_failed })
        connect(&round, signal, this, &JournalController::on_round_changed);
    // The song left is written with the next song's start; a new title alone is not.
    for (const auto signal : { &Round::song_left, &Round::song_chosen })
        connect(&round, signal, this, [this] { touched_ = true; });
    connect(&round, &Round::round_ended, this, &JournalController::on_round_ended);
    // The settings, like talk-over and the guest screen, are the host's, not the round's.
    connect(
        &sources_.settings, &SettingsModel::changed, this, &JournalController::write_show_journal);
}

void JournalController::on_round_changed()
{
    touched_ = true;
    // A resume putting the round back writes it once, whole, at its end.
    if (!restoring_)
        write_show_journal();
}

void JournalController::on_round_ended()
{
    touched_ = true;
    if (restoring_)
        return;
    // A game deleted, or the library wiped: the round has no game left to journal.
    if (sources_.round.game().isEmpty())
        game_.clear();
    delete_journal();
}

void JournalController::close()
{
    // A round that has ended stays without a journal. The last word is written now, behind a
    // write still on its way, which may have read an older round.
    if (!ended_ && take_snapshot())
        writes_->write_now();
    closing_ = true;
}

bool JournalController::take_snapshot()
{
    if (closing_ || restoring_ || game_.isEmpty())
        return false;
    auto snap = std::make_shared<const JournalSnapshot>(snapshot_of(sources_, game_));
    {
        const std::lock_guard lock(slot_->mutex);
        slot_->latest = std::move(snap);
    }
    ended_ = false;
    return true;
}

void JournalController::write_show_journal()
{
    // A failed write changes nothing else; the next change writes again.
    if (take_snapshot())
        writes_->write([this](bool ok, const QString& reason) { on_written(ok, reason); });
}

void JournalController::on_written(bool ok, const QString& reason)
{
    // After a failure the next change tries again, not this one over and over; the host is
    // told once, and again only after a write that went through.
    bool gave_up = false;
    {
        const std::lock_guard lock(slot_->mutex);
        gave_up = slot_->gave_up;
    }
    if (!ok) {
        if (!failure_told_ && !closing_ && !gave_up) {
            failure_told_ = true;
            dialogs_.error(window_, QStringLiteral("Error"),
                QStringLiteral(
                    "The round in progress cannot be saved for a restart: the show "
                    "journal could not be written, because %1:\n%2\n\nThe night goes "
                    "on; if Tunelot closed now, this round could not be resumed. Tunelot "
                    "tries again at every change of the round.")
                    .arg(reason, QDir::toNativeSeparators(paths_.show_state_file)));
        }
        return;
    }
    failure_told_ = false;
}

void JournalController::delete_journal()
{
    {
        const std::lock_guard lock(slot_->mutex);
        slot_->latest.reset();
    }
    ended_ = true;
    // With no write of the journal on its way, the file goes at once (an unlink takes
    // microseconds); otherwise behind that write, through the same writer.
    if (!writes_->busy())
        QFile::remove(paths_.show_state_file);
    else
        writer_.remove(paths_.show_state_file);
}

void JournalController::read_at_start(std::vector<StoreDamage>& damaged, const QDateTime& when)
{
    read_at_start_ = true;
    if (!QFileInfo::exists(paths_.show_state_file)
        && !QFileInfo(paths_.show_state_file).isSymLink())
        return;
    bool too_large = false;
    const std::optional<std::string> bytes = read_journal_bytes(paths_.show_state_file, &too_large);
    std::optional<ShowJournal> journal = bytes ? parse_show_journal(*bytes) : std::nullopt;
    if (journal) {
        earlier_ = std::make_shared<const ShowJournal>(std::move(*journal));
        return;
    }
    // An empty journal (or one that is not a file) holds nothing to keep: it goes, as before.
    if (!bytes && !too_large)
        return;
    journal = bytes ? recover_show_journal(*bytes) : std::nullopt;
    ReadDamage damage;
    damage.lost(0);
    StoreDamage told = set_damaged_file_aside(QStringLiteral("The round in progress"),
        paths_.show_state_file, when,
        journal ? QStringLiteral("the round of \"%1\" at song %2, which is offered to resume")
                      .arg(journal->game)
                      .arg(journal->song_counter)
                : QStringLiteral("nothing"),
        damage, "round", "rounds");
    if (journal)
        told.lost
            = QStringLiteral("only the bytes that follow the round, which are not of its form");
    else if (too_large)
        told.lost = QStringLiteral("the round: the file is larger than a round can be");
    else
        told.lost = QStringLiteral("the round: it cannot be resumed");
    keep_file_ = told.kept_as.isEmpty();
    damaged.push_back(std::move(told));
    if (journal)
        earlier_ = std::make_shared<const ShowJournal>(std::move(*journal));
}

void JournalController::offer_resume()
{
    if (!read_at_start_) {
        std::vector<StoreDamage> untold;
        read_at_start(untold, QDateTime::currentDateTime());
    }
    if (touched_ || !earlier_) {
        // An empty journal, or one that is not a file: silently gone, as a journal of nothing.
        // A damaged one that could not be set aside stays where it is.
        if (!touched_ && !keep_file_ && QFileInfo::exists(paths_.show_state_file))
            delete_journal();
        return;
    }
    std::optional<ShowJournal> journal = *earlier_;
    earlier_.reset();
    SongListPtr songs = journal ? sources_.songs_of(journal->game) : nullptr;
    if (songs)
        journal = fit_journal_to_game(std::move(*journal), *songs);
    if (!journal || !songs) {
        // Of a game that is gone, or nothing played: silently gone.
        if (!keep_file_)
            delete_journal();
        return;
    }
    bool yes = false;
    {
        const HeldRound hold(sources_.round);
        // Keeping is the safe answer: Return keeps the round, only a deliberate No discards it.
        yes = dialogs_.ask_yes_no_keeping(
            window_, QStringLiteral("Resume Game"), resume_question(*journal, songs->size()));
    }
    // The question's own event loop let the round move on, or the game go: nothing to resume.
    songs = sources_.songs_of(journal->game);
    if (!yes || touched_ || !songs) {
        if (!touched_ && !keep_file_)
            delete_journal();
        return;
    }
    restore_round(*journal);
}

void JournalController::restore_round(const ShowJournal& journal)
{
    restoring_ = true;
    sources_.settings.set(journal.settings);
    const bool sounding = journal.song_loaded && journal.clip && journal.is_playing
        && journal.remaining_play_time > 0 && sources_.can_sound();
    RestoredRound round;
    round.game = journal.game;
    round.songs = sources_.songs_of(journal.game);
    round.play_queue.assign(journal.play_queue.begin(), journal.play_queue.end());
    round.played_history = journal.played_history;
    round.played_song_titles
        = QSet<QString>(journal.played_song_titles.begin(), journal.played_song_titles.end());
    round.current_song = journal.current_song;
    if (journal.clip)
        round.current_song_file = journal.clip->path;
    round.song_revealed = journal.song_revealed;
    // A resumed song stands paused: where it stood, or at the end of its play time.
    round.is_playing = journal.current_song && sounding;
    round.is_paused = journal.current_song.has_value();
    round.stages = journal.stages;
    sources_.round.restore(round);
    sources_.show_round_game();
    sources_.restore_playback(PlaybackState { journal.clip, journal.remaining_play_time,
                                  journal.reveal_remaining_ms, journal.is_muted },
        sounding);
    if (journal.guest_screen_open)
        sources_.open_guest_screen();
    game_ = journal.game;
    restoring_ = false;
    write_show_journal();
}

} // namespace tunelot
