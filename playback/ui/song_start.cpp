// The song start's second half: the clip is decoded off the UI thread (ahead of time when the
// queue allows), and the sound, the play state, the countdown and the reveal begin only once it
// is ready, so no song start ever holds the window while a file is decoded.
#include "common/brand.h"
#include "common/settings_model.h"
#include "common/ui/widgets.h"
#include "library/song_entry.h"
#include "playback/audio.h"
#include "playback/loudness.h"
#include "playback/ui/playback_controller.h"
#include "playback/ui/playback_internals.h"
#include "round/round.h"

namespace tunelot {

void PlaybackController::prefetch_next_song()
{
    if (!music_)
        return;
    const PlayNumbers n = play_numbers(settings_.get());
    const SongListPtr& songs = round_.songs();
    const int position = round_.play_queue().empty() ? -1 : round_.play_queue().front();
    if (!songs || position < 0 || position >= static_cast<int>(songs->size())) {
        music_->drop_prefetch();
        return;
    }
    music_->prefetch(song_clip_request((*songs)[static_cast<size_t>(position)].file, n.start_offset,
        n.play_duration, n.fade_out_time, settings_.get().level_active));
}

void PlaybackController::begin_song_start(const SongEntry& song, int fade_in_ms,
    long long play_seconds, double fade_out_seconds, long long start_seconds)
{
    abandon_song_start();
    auto pending = std::make_unique<PendingSongStart>();
    pending->number = ++song_starts_;
    pending->fade_in_ms = fade_in_ms;
    pending->play_seconds = play_seconds;
    pending->job = music_->prepare(song_clip_request(
        song.file, start_seconds, play_seconds, fade_out_seconds, settings_.get().level_active));
    if (pending->job->is_ready()) {
        // Decoded ahead: the song starts right away.
        pending->result = pending->job->take_result();
        pending_start_ = std::move(pending);
        prefetch_next_song();
        try_start_pending_song();
        return;
    }
    pending->watcher = std::make_unique<QFutureWatcher<ClipResult>>();
    const std::uint64_t number = pending->number;
    connect(pending->watcher.get(), &QFutureWatcherBase::finished, this,
        [this, number] { on_clip_ready(number); });
    pending->watcher->setFuture(pending->job->future());
    pending_start_ = std::move(pending);
}

void PlaybackController::on_clip_ready(std::uint64_t start_number)
{
    if (!pending_start_ || pending_start_->number != start_number || pending_start_->result)
        return;
    pending_start_->result = pending_start_->job->take_result();
    // The watcher has said its piece; it goes on the next pass of the event loop.
    pending_start_->watcher.release()->deleteLater();
    // Only now the next song's clip: the two would otherwise share the processor.
    prefetch_next_song();
    try_start_pending_song();
}

void PlaybackController::try_start_pending_song()
{
    if (!pending_start_ || !pending_start_->result || pending_start_->held)
        return;
    // No song begins while the host reads a question the round waits for (the Stop question
    // above all); the start is tried again once the answer is in, and a Stop answered yes has
    // abandoned it by then.
    if (round_.held()) {
        round_.when_free([this] { try_start_pending_song(); });
        return;
    }
    const std::unique_ptr<PendingSongStart> pending = std::move(pending_start_);
    std::optional<QString> failure;
    if (auto* message = std::get_if<QString>(&*pending->result))
        failure = *message;
    else
        failure = start_ready_song(std::move(std::get<Clip>(*pending->result)), pending->fade_in_ms,
            pending->play_seconds);
    if (failure)
        song_did_not_play(*failure);
}

// Nobody heard the song, so it is not counted: the round drops it, the host is told why, and
// with AUTO-PLAY on the game goes on after the usual gap. A run of songs that all fail (a game
// of short songs under the default Start(s) of 30 s) stops after a few, so the host is not
// kept closing one box per song of the game; NEXT SONG >> goes on from there.
void PlaybackController::song_did_not_play(const QString& failure)
{
    const QString title = round_.current_song().value_or(QString());
    round_.fail_song();
    show_now_playing(QStringLiteral("NOT PLAYED: ") + title);
    show_play_button(QStringLiteral("PLAY"), TAVIX_GREEN);
    show_countdown_idle();
    ++failed_in_a_row_;
    const bool go_on = settings_.get().auto_play_active && failed_in_a_row_ < MAX_FAILED_IN_A_ROW;
    QString text = failure + QStringLiteral("\n\n\"") + title
        + QStringLiteral("\" was not heard, so it does not count as played.");
    if (go_on)
        text += QStringLiteral(" The next song follows.");
    else if (settings_.get().auto_play_active)
        text += QStringLiteral("\n\n%1 songs in a row could not be played, so AUTO-PLAY waits "
                               "here. Check the songs and Start(s), then press NEXT SONG >> to "
                               "go on.")
                    .arg(failed_in_a_row_);
    error(text);
    // Armed once the host has read the box, so boxes never pile up behind one another.
    if (go_on && !round_.current_song())
        arm_auto_advance();
}

std::optional<QString> PlaybackController::start_ready_song(
    Clip clip, int fade_in_ms, long long play_seconds)
{
    // From loading the clip to arming the reveal, the first failure ends the start with its
    // own message; what was done before it stays done.
    const ClipLoudness loudness = clip.loudness;
    const ClipRequest request = clip.request;
    if (auto message = music_->load(std::move(clip)))
        return message;
    if (auto message = music_->play(fade_in_ms))
        return message;
    current_song_loudness_ = loudness_summary(loudness);
    song_clip_ = request;
    show_play_button(QStringLiteral("PAUSE"), TAVIX_ORANGE);

    remaining_play_time_ = double(play_seconds);
    // Every song starts with the full reveal delay, also while the guest screen is closed, so
    // a reveal armed later never runs on an earlier song's remainder.
    reveal_remaining_ms_ = double(play_numbers(settings_.get()).reveal_time) * 1000.0;

    begin_countdown_run();
    arm_reveal(std::nullopt);
    failed_in_a_row_ = 0;
    round_.song_started();
    return std::nullopt;
}

// A pause before the sound began holds the start: the clip, ready or not, waits until the
// host resumes, so a song never begins behind the verification dialog. A resume lets it go.
void PlaybackController::toggle_pending_pause(bool force_pause)
{
    if (pending_start_->held) {
        if (force_pause)
            return;
        pending_start_->held = false;
        show_play_button(QStringLiteral("PAUSE"), TAVIX_ORANGE);
        round_.set_paused(false);
        try_start_pending_song();
        return;
    }
    withdraw_auto_advance();
    pending_start_->held = true;
    show_play_button(QStringLiteral("RESUME"), TAVIX_GREEN);
    round_.set_paused(true);
}

bool PlaybackController::song_start_held() const
{
    return pending_start_ && pending_start_->held;
}

bool PlaybackController::song_start_ready() const
{
    return pending_start_ && pending_start_->result.has_value();
}

void PlaybackController::abandon_song_start()
{
    // Dropping the job cancels its decoding, which ends within milliseconds on its own thread.
    pending_start_.reset();
    resume_clip_.reset();
}

} // namespace tunelot
