// The playback controller's own state: how it follows the round, what the show journal keeps of
// it and how a resumed round's song is put back.
#include "playback/ui/playback_controller.h"

#include "common/brand.h"
#include "common/deadline.h"
#include "common/settings_model.h"
#include "common/ui/host_dialogs.h"
#include "common/ui/widgets.h"
#include "playback/audio.h"
#include "playback/ui/playback_internals.h"
#include "round/round.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace tunelot {

PlaybackController::PlaybackController(Round& round, SettingsModel& settings, HostDialogs& dialogs,
    MusicPlayer* music, QWidget* window, QObject* parent)
    : QObject(parent)
    , round_(round)
    , settings_(settings)
    , dialogs_(dialogs)
    , music_(music)
    , window_(window)
    , widgets_(std::make_unique<Widgets>())
    , play_time_(new Deadline(this))
    , tick_(new QTimer(this))
    , reveal_(new Deadline(this))
    , advance_(new Deadline(this))
    , countdown_clock_(std::make_unique<QElapsedTimer>())
{
    tick_->setInterval(50);
    tick_->setTimerType(Qt::PreciseTimer);
    connect(tick_, &QTimer::timeout, this, &PlaybackController::on_countdown_tick);
    connect(play_time_, &Deadline::expired, this, &PlaybackController::on_play_time_up);
    connect(reveal_, &Deadline::expired, this, &PlaybackController::reveal);
    // A hold stops the advance; should it fire all the same, the song still waits.
    connect(advance_, &Deadline::expired, this,
        [this] { round_.when_free([this] { play_next_song(); }); });
    follow_round();
}

// A song start or a resumed clip still decoding is cancelled with its job.
PlaybackController::~PlaybackController() = default;

void PlaybackController::follow_round()
{
    connect(&round_, &Round::game_selected, this, &PlaybackController::on_game_selected);
    connect(&round_, &Round::history_entered, this, &PlaybackController::on_history_entered);
    // A start still waiting for its clip belongs to the song being left; so does its clip.
    connect(&round_, &Round::song_left, this, [this] {
        abandon_song_start();
        song_clip_.reset();
    });
    // The queue may now begin with another song, whose clip is then decoded ahead instead.
    connect(&round_, &Round::queue_changed, this, &PlaybackController::prefetch_next_song);
    connect(&round_, &Round::hold_began, this, [this] { on_round_hold(true); });
    connect(&round_, &Round::released, this, [this] { on_round_hold(false); });
}

void PlaybackController::on_game_selected()
{
    failed_in_a_row_ = 0;
    if (QListWidget* history = widgets_->history) {
        history->clear();
        history->addItems(history_texts(round_.played_history()));
    }
    show_counter();
    prefetch_next_song();
}

void PlaybackController::on_history_entered(const HistoryEntry& entry)
{
    QListWidget* history = widgets_->history;
    if (!history)
        return;
    history->insertItem(0, history_entry_text(entry));
    // How loud the song was and what LEVEL did to it, for the host who wonders.
    if (!current_song_loudness_.isEmpty())
        history->item(0)->setToolTip(current_song_loudness_);
}

void PlaybackController::show_play_button(const QString& text, const char* bg)
{
    show_button(widgets_->play_pause, text, bg);
}

void PlaybackController::show_counter()
{
    if (widgets_->song_counter)
        widgets_->song_counter->setText(
            QStringLiteral("Song: %1 / %2").arg(round_.song_counter()).arg(round_.song_total()));
}

void PlaybackController::error(const QString& text)
{
    dialogs_.error(window_, QStringLiteral("Error"), text);
}

PlaybackState PlaybackController::state() const
{
    PlaybackState now;
    if (round_.current_song())
        now.clip = song_clip_;
    // A song whose play time is over has none left, whatever the field held when it ran out
    // (or went below nought by a pause at the end).
    if (round_.is_playing()) {
        now.remaining_play_time = remaining_play_time_;
        if (countdown_live_)
            now.remaining_play_time -= double(countdown_clock_->elapsed()) / 1000.0;
    }
    now.remaining_play_time = std::max(0.0, now.remaining_play_time);
    now.reveal_remaining_ms
        = std::max(0.0, reveal_->running() ? reveal_->remaining_ms() : reveal_remaining_ms_);
    now.is_muted = is_muted_;
    return now;
}

void PlaybackController::restore(const PlaybackState& was, bool song_sounding)
{
    if (was.is_muted != is_muted_) {
        is_muted_ = was.is_muted;
        if (music_)
            music_->set_volume(is_muted_ ? 0.1 : 1.0);
        if (is_muted_)
            show_button(widgets_->mute, QStringLiteral("UNMUTE"), TAVIX_RED);
        else
            show_button(widgets_->mute, QStringLiteral("TALKOVER"), TAVIX_YELLOW);
    }
    const std::optional<QString>& song = round_.current_song();
    reveal_remaining_ms_ = was.reveal_remaining_ms;
    if (!song)
        return;
    if (widgets_->now_playing)
        widgets_->now_playing->setText(QStringLiteral("PLAYING: ") + *song);
    const auto show_left = [this](double seconds) {
        if (widgets_->countdown)
            widgets_->countdown->setText(
                QStringLiteral("TIMER: ") + QString::number(seconds, 'f', 1));
    };
    // The song stands paused, as a resumed round always stands.
    show_play_button(QStringLiteral("RESUME"), TAVIX_GREEN);
    if (!song_sounding || !music_ || !was.clip) {
        // Its play time over, or its sound never begun: the next PLAY / PAUSE resumes it with
        // no time left, so the end of the song is handled at once and the game goes on (the
        // advance, or the Stop question with AUTO-PLAY off), as it would have without a crash.
        remaining_play_time_ = 0;
        show_left(0);
        return;
    }
    remaining_play_time_ = was.remaining_play_time;
    show_left(remaining_play_time_);
    song_clip_ = was.clip;
    const ClipRequest& request = *was.clip;
    auto resume = std::make_unique<ResumeClip>();
    resume->skip_seconds = std::max(0.0, request.measure_seconds - remaining_play_time_);
    // The resumed song's clip first; the next song's is decoded once this one is in.
    music_->drop_prefetch();
    resume->job = music_->prepare(request);
    resume->watcher = std::make_unique<QFutureWatcher<ClipResult>>();
    connect(resume->watcher.get(), &QFutureWatcherBase::finished, this,
        [this] { on_resume_clip_ready(); });
    resume->watcher->setFuture(resume->job->future());
    resume_clip_ = std::move(resume);
}

void PlaybackController::on_resume_clip_ready()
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
        song_clip_.reset();
        remaining_play_time_ = 0;
        error(*failure);
        return;
    }
    if (resume->resume_wanted)
        toggle_play_pause();
}

// PLAY / PAUSE (or BINGO / PAUSE) while the resumed song's clip is being decoded.
void PlaybackController::toggle_resume_clip_pause(bool force_pause)
{
    const bool wanted = force_pause ? false : !resume_clip_->resume_wanted;
    resume_clip_->resume_wanted = wanted;
    if (wanted)
        show_play_button(QStringLiteral("PAUSE"), TAVIX_ORANGE);
    else
        show_play_button(QStringLiteral("RESUME"), TAVIX_GREEN);
}

} // namespace tunelot
