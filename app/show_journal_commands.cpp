// The show journal of the application object: every change of the round that matters is
// written to SHOW_STATE_FILE through the stores' writer, the round's endings delete it, and
// the next start offers to carry the round on exactly where it stood.
#include "app/host_dialogs.h"
#include "app/show_journal_keeper.h"
#include "app/startup.h"
#include "app/widgets.h"
#include "common/brand.h"
#include "common/regular_file.h"
#include "common/store_writer.h"
#include "playback/audio.h"
#include "playback/countdown.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <string>

using namespace tunelot;

namespace {

// The journal's bytes, or nothing when there is no regular file of a size a journal can have,
// or it cannot be read whole.
std::optional<std::string> read_journal_bytes(const QString& path)
{
    std::unique_ptr<RegularFile> file = RegularFile::open(path);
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

JournalSettings settings_of(const TavixBingoApp& app)
{
    JournalSettings s;
    s.play_duration = app.play_duration;
    s.start_offset = app.start_offset;
    s.fade_in_time = app.fade_in_time;
    s.fade_out_time = app.fade_out_time;
    s.reveal_time = app.reveal_time;
    s.tv_font_size = app.tv_font_size;
    s.card_font_size = app.card_font_size;
    s.auto_play_active = app.auto_play_active;
    s.print_layout = app.print_layout;
    s.level_active = app.level_active;
    return s;
}

// The round as it stands, with the play time and the reveal's remainder as of this moment.
JournalSnapshot snapshot_of(
    const TavixBingoApp& app, const QString& game, const std::optional<JournalClip>& clip)
{
    JournalSnapshot snap;
    ShowJournal& j = snap.journal;
    j.game = game;
    j.play_queue.assign(app.play_queue.begin(), app.play_queue.end());
    j.played_history = app.played_history;
    snap.titles = app.played_song_titles;
    const auto songs
        = app.current_playlist ? static_cast<long long>(app.current_playlist->size()) : 0;
    j.song_counter = songs - static_cast<long long>(app.play_queue.size());
    j.current_song = app.current_song;
    j.song_revealed = app.song_revealed;
    j.current_game_mode = app.current_game_mode;
    j.song_loaded = app.current_song && clip;
    if (j.song_loaded)
        j.clip = clip;
    j.is_playing = app.is_playing;
    // A song whose play time is over has none left, whatever the field held when it ran out
    // (or went below nought by a pause at the end).
    j.remaining_play_time = app.is_playing ? app.remaining_play_time : 0.0;
    if (app.is_playing && !app.is_paused && !app.stop_timer_event)
        j.remaining_play_time -= clock_seconds() - app.last_start_time;
    j.remaining_play_time = std::max(0.0, j.remaining_play_time);
    j.reveal_remaining_ms = app.reveal_remaining_ms;
    if (app.reveal_job && app.reveal_job->isActive())
        j.reveal_remaining_ms = std::max(
            0.0, j.reveal_remaining_ms - (clock_seconds() * 1000.0 - app.last_reveal_start));
    j.is_paused = app.is_paused;
    j.is_muted = app.is_muted;
    j.guest_screen_open = app.second_window != nullptr;
    j.settings = settings_of(app);
    return snap;
}

void show_countdown(QLabel* label, double seconds)
{
    if (label)
        label->setText(QStringLiteral("TIMER: ") + QString::number(std::max(0.0, seconds), 'f', 1));
}

} // namespace

void TavixBingoApp::install_show_journal()
{
    journal_ = std::make_unique<JournalKeeper>();
    add_round_listener([this](RoundEvent event) { follow_round_in_journal(event); });
    // The settings, talk-over and the guest screen are the host's, not the round's: their
    // controls are followed here, after each control's own command has run.
    const auto later = [this] { write_show_journal(); };
    for (QLineEdit* entry : root->findChildren<QLineEdit*>())
        if (entry->objectName().startsWith(QStringLiteral("ent_")))
            QObject::connect(entry, &QLineEdit::editingFinished, playback_context(), later);
    for (const char* name : { "slider_tv_font", "slider_card_font" })
        if (auto* slider = root->findChild<QSlider*>(QLatin1String(name)))
            QObject::connect(slider, &QSlider::valueChanged, playback_context(), later);
    for (const char* name : { "chk_auto_play", "chk_level" })
        if (auto* box = root->findChild<QCheckBox*>(QLatin1String(name)))
            QObject::connect(box, &QCheckBox::toggled, playback_context(), later);
    if (auto* radio = root->findChild<QRadioButton*>(QStringLiteral("radio_layout_1")))
        QObject::connect(radio, &QRadioButton::toggled, playback_context(), later);
    if (btn_mute)
        QObject::connect(btn_mute, &QPushButton::clicked, playback_context(), later);
    if (auto* tv = root->findChild<QPushButton*>(QStringLiteral("btn_open_tv")))
        QObject::connect(tv, &QPushButton::clicked, playback_context(), [this] {
            follow_guest_window_in_journal();
            write_show_journal();
        });
}

void TavixBingoApp::follow_guest_window_in_journal()
{
    // Its closing (by the window's own close box) is followed through the window.
    if (second_window)
        QObject::connect(second_window.data(), &QObject::destroyed, playback_context(),
            [this] { write_show_journal(); });
}

void TavixBingoApp::follow_round_in_journal(RoundEvent event)
{
    JournalKeeper& keeper = *journal_;
    if (event != RoundEvent::CardsPrinted)
        keeper.touched = true;
    // A resume putting the round back writes it once, whole, at its end.
    if (keeper.restoring)
        return;
    switch (event) {
    case RoundEvent::GameSelected:
        keeper.game = game_selector ? game_selector->currentText() : QString();
        keeper.clip.reset();
        break;
    case RoundEvent::SongStarted:
        if (music_) {
            const ClipRequest& r = music_->loaded_request();
            keeper.clip
                = JournalClip { r.path, r.start_seconds, r.seconds, r.measure_seconds, r.level };
        }
        break;
    case RoundEvent::SongLeft:
        keeper.clip.reset();
        return;
    case RoundEvent::RoundEnded: {
        // A game deleted, or the library wiped: the round has no game left to journal.
        const SongListPtr* songs = games_library.find(keeper.game);
        if (!songs || *songs != current_playlist)
            keeper.game.clear();
        delete_show_journal();
        return;
    }
    case RoundEvent::Closing:
        // Closing the window keeps the round, as it stands this very moment; a round that
        // has ended stays without a journal.
        if (!keeper.ended) {
            keeper.job_queued = false;
            write_show_journal();
        }
        keeper.closing = true;
        return;
    case RoundEvent::CardsPrinted:
        return;
    default:
        break;
    }
    write_show_journal();
}

void TavixBingoApp::write_show_journal()
{
    if (!journal_ || journal_->closing || journal_->restoring || !store_writer_
        || journal_->game.isEmpty())
        return;
    auto snap = std::make_shared<const JournalSnapshot>(
        snapshot_of(*this, journal_->game, journal_->clip));
    {
        const std::lock_guard lock(journal_->slot->mutex);
        journal_->slot->latest = std::move(snap);
        ++journal_->slot->generation;
    }
    journal_->ended = false;
    if (!journal_->job_queued)
        queue_journal_job();
}

void TavixBingoApp::queue_journal_job()
{
    journal_->job_queued = true;
    store_writer_->replace(
        SHOW_STATE_FILE,
        [slot = journal_->slot](const PieceWriter& write) {
            std::shared_ptr<const JournalSnapshot> snap;
            {
                const std::lock_guard lock(slot->mutex);
                snap = slot->latest;
                slot->taken = slot->generation;
            }
            if (!snap)
                return false; // deleted meanwhile: the file is left to the deletion behind
            ShowJournal journal = snap->journal;
            journal.played_song_titles = QStringList(snap->titles.begin(), snap->titles.end());
            journal.played_song_titles.sort();
            return write(show_journal_line(journal));
        },
        // A failed write changes nothing else and shows nothing; the next change writes again.
        [this](bool ok) { on_journal_written(ok); });
}

void TavixBingoApp::on_journal_written(bool ok)
{
    journal_->job_queued = false;
    // After a failure the next change tries again, not this one over and over.
    if (!ok)
        return;
    bool newer = false;
    {
        const std::lock_guard lock(journal_->slot->mutex);
        newer = journal_->slot->latest && journal_->slot->taken != journal_->slot->generation;
    }
    if (newer && !journal_->closing)
        queue_journal_job();
}

void TavixBingoApp::delete_show_journal()
{
    {
        const std::lock_guard lock(journal_->slot->mutex);
        journal_->slot->latest.reset();
        ++journal_->slot->generation;
    }
    journal_->ended = true;
    // With no write of the journal on its way, the file goes at once (an unlink takes
    // microseconds); otherwise behind that write, through the same writer.
    if (!journal_->job_queued)
        QFile::remove(SHOW_STATE_FILE);
    else if (store_writer_)
        store_writer_->remove(SHOW_STATE_FILE);
}

void TavixBingoApp::offer_resume()
{
    if (!journal_ || journal_->touched || !QFileInfo::exists(SHOW_STATE_FILE))
        return;
    const std::optional<std::string> bytes = read_journal_bytes(SHOW_STATE_FILE);
    std::optional<ShowJournal> journal = bytes ? parse_show_journal(*bytes) : std::nullopt;
    const SongListPtr* songs = journal ? games_library.find(journal->game) : nullptr;
    if (songs && *songs)
        journal = fit_journal_to_game(std::move(*journal), **songs);
    if (!journal || !songs || !*songs) {
        // Unreadable, damaged, of a game that is gone, or nothing played: silently gone.
        delete_show_journal();
        return;
    }
    const bool yes = ask_holding_round(
        QStringLiteral("Resume Game"), resume_question(*journal, (*songs)->size()));
    // The question's own event loop let the round move on, or the game go: nothing to resume.
    songs = games_library.find(journal->game);
    if (!yes || journal_->touched || !songs || !*songs) {
        if (!journal_->touched)
            delete_show_journal();
        return;
    }
    restore_round(*journal);
}

void TavixBingoApp::restore_round(const ShowJournal& journal)
{
    journal_->restoring = true;
    restore_settings(journal);
    restore_game(journal);
    restore_song(journal);
    if (journal.guest_screen_open) {
        open_second_screen();
        follow_guest_window_in_journal();
    }
    journal_->game = journal.game;
    // Told as a game chosen: whoever follows the round reads it afresh from the fields.
    round_changed(RoundEvent::GameSelected);
    journal_->restoring = false;
    write_show_journal();
}

void TavixBingoApp::restore_settings(const ShowJournal& journal)
{
    const JournalSettings& s = journal.settings;
    const struct
    {
        const char* name;
        QString* field;
        const QString& value;
    } entries[] = {
        { "ent_start_offset", &start_offset, s.start_offset },
        { "ent_play_duration", &play_duration, s.play_duration },
        { "ent_reveal_time", &reveal_time, s.reveal_time },
        { "ent_fade_in_time", &fade_in_time, s.fade_in_time },
        { "ent_fade_out_time", &fade_out_time, s.fade_out_time },
    };
    for (const auto& e : entries) {
        *e.field = e.value;
        if (auto* entry = root->findChild<QLineEdit*>(QLatin1String(e.name)))
            entry->setText(e.value);
    }
    tv_font_size = s.tv_font_size;
    card_font_size = s.card_font_size;
    if (auto* slider = root->findChild<QSlider*>(QStringLiteral("slider_tv_font")))
        slider->setValue(s.tv_font_size);
    if (auto* slider = root->findChild<QSlider*>(QStringLiteral("slider_card_font")))
        slider->setValue(s.card_font_size);
    auto_play_active = s.auto_play_active;
    level_active = s.level_active;
    if (auto* box = root->findChild<QCheckBox*>(QStringLiteral("chk_auto_play")))
        box->setChecked(s.auto_play_active);
    if (auto* box = root->findChild<QCheckBox*>(QStringLiteral("chk_level")))
        box->setChecked(s.level_active);
    print_layout = s.print_layout;
    if (auto* radio
        = root->findChild<QRadioButton*>(QStringLiteral("radio_layout_") + s.print_layout))
        radio->setChecked(true);
    set_game_mode(journal.current_game_mode);
}

void TavixBingoApp::restore_game(const ShowJournal& journal)
{
    abandon_song_start();
    leave_song();
    current_playlist = *games_library.find(journal.game);
    if (game_selector) {
        const QSignalBlocker quiet(game_selector);
        game_selector->setCurrentIndex(game_selector->findText(journal.game));
    }
    if (tree) {
        tree->clear();
        QList<QTreeWidgetItem*> rows;
        for (const SongEntry& song : *current_playlist)
            rows.append(new QTreeWidgetItem(QStringList { song.title }));
        tree->addTopLevelItems(rows);
    }
    play_queue.assign(journal.play_queue.begin(), journal.play_queue.end());
    played_history = journal.played_history;
    played_song_titles
        = QSet<QString>(journal.played_song_titles.begin(), journal.played_song_titles.end());
    if (history_list) {
        history_list->clear();
        history_list->addItems(played_history);
    }
    if (lbl_song_counter)
        lbl_song_counter->setText(QStringLiteral("Song: %1 / %2")
                                      .arg(journal.song_counter)
                                      .arg(static_cast<long long>(current_playlist->size())));
    if (journal.is_muted != is_muted) {
        is_muted = journal.is_muted;
        if (music_)
            music_->set_volume(is_muted ? 0.1 : 1.0);
        if (is_muted)
            show_button(btn_mute, QStringLiteral("UNMUTE"), TAVIX_RED);
        else
            show_button(btn_mute, QStringLiteral("TALKOVER"), TAVIX_YELLOW);
    }
}

void TavixBingoApp::restore_song(const ShowJournal& journal)
{
    current_song = journal.current_song;
    song_revealed = journal.song_revealed;
    reveal_remaining_ms = journal.reveal_remaining_ms;
    if (!current_song) {
        prefetch_next_song();
        return;
    }
    song_in_round_ = true;
    current_song_id = QRandomGenerator::global()->bounded(1000, 10000);
    if (lbl_now_playing)
        lbl_now_playing->setText(QStringLiteral("PLAYING: ") + *current_song);
    const bool sounding = journal.song_loaded && journal.clip && journal.is_playing
        && journal.remaining_play_time > 0 && audio_enabled && music_;
    if (!sounding) {
        // Its play time over, or its sound never begun: the song stands paused at its end, as
        // a resumed round always stands. The next PLAY / PAUSE resumes it with no time left,
        // so the end of the song is handled at once and the game goes on (the advance, or the
        // Stop question with AUTO-PLAY off), as it would have without the crash.
        is_playing = false;
        is_paused = true;
        remaining_play_time = 0;
        show_button(btn_play_pause, QStringLiteral("RESUME"), TAVIX_GREEN);
        show_countdown(lbl_countdown, 0);
        prefetch_next_song();
        return;
    }
    is_playing = true;
    is_paused = true;
    remaining_play_time = journal.remaining_play_time;
    show_button(btn_play_pause, QStringLiteral("RESUME"), TAVIX_GREEN);
    show_countdown(lbl_countdown, remaining_play_time);
    journal_->clip = journal.clip;
    const JournalClip& c = *journal.clip;
    auto resume = std::make_unique<ResumeClip>();
    resume->skip_seconds = std::max(0.0, c.measure_seconds - remaining_play_time);
    resume->job = music_->prepare(
        ClipRequest { c.file, c.start_seconds, c.seconds, c.measure_seconds, c.level });
    resume->watcher = std::make_unique<QFutureWatcher<ClipResult>>();
    QObject::connect(resume->watcher.get(), &QFutureWatcherBase::finished, playback_context(),
        [this] { on_resume_clip_ready(); });
    resume->watcher->setFuture(resume->job->future());
    resume_clip_ = std::move(resume);
}

void TavixBingoApp::on_resume_clip_ready()
{
    if (!resume_clip_)
        return;
    const std::unique_ptr<ResumeClip> resume = std::move(resume_clip_);
    resume->watcher.release()->deleteLater();
    ClipResult result = resume->job->take_result();
    std::optional<QString> failure;
    if (auto* message = std::get_if<QString>(&result)) {
        failure = *message;
    } else {
        Clip& clip = std::get<Clip>(result);
        // The part already heard is cut off, so the clip begins where the song stood.
        const auto skip = std::min(clip.frames(),
            static_cast<std::size_t>(std::llround(resume->skip_seconds * Clip::RATE)));
        clip.samples.erase(clip.samples.begin(),
            clip.samples.begin() + static_cast<std::ptrdiff_t>(skip * Clip::CHANNELS));
        failure = music_->load(std::move(clip));
        if (!failure)
            failure = music_->play_paused();
    }
    prefetch_next_song();
    if (failure) {
        // Nothing to play: the next PLAY / PAUSE ends the song at once and the game goes on.
        journal_->clip.reset();
        remaining_play_time = 0;
        dialogs().error(root, QStringLiteral("Error"), *failure);
        return;
    }
    if (resume->resume_wanted)
        toggle_play_pause();
}

void TavixBingoApp::toggle_resume_clip_pause(bool force_pause)
{
    const bool wanted = force_pause ? false : !resume_clip_->resume_wanted;
    resume_clip_->resume_wanted = wanted;
    if (wanted)
        show_button(btn_play_pause, QStringLiteral("PAUSE"), TAVIX_ORANGE);
    else
        show_button(btn_play_pause, QStringLiteral("RESUME"), TAVIX_GREEN);
}
