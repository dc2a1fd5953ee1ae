// The clip being prepared. A song's clip is decoded off the UI thread (ahead of time when the
// queue allows), and the sound, the countdown and the reveal begin only once it is in, so no song
// start ever holds the window while a file is decoded; a round from an earlier run has its song's
// clip decoded again the same way, loaded paused where the song stood.
#include "common/settings_model.h"
#include "library/song_entry.h"
#include "playback/audio.h"
#include "playback/loudness.h"
#include "playback/ui/playback_controller.h"
#include "playback/ui/playback_internals.h"
#include "round/round.h"

#include <cmath>

namespace tunelot {

PlaybackController::SongPlan PlaybackController::plan_of(
    const SongEntry& song, const PlayNumbers& settings) const
{
    const SongTiming own = song_timing_ ? song_timing_(song.file) : SongTiming {};
    SongPlan plan { own.start_seconds.value_or(settings.start_offset),
        own.play_seconds.value_or(settings.play_duration), own.to_its_end };
    if (plan.to_its_end)
        plan.play_seconds = TO_ITS_END_MAX_SECONDS;
    return plan;
}

ClipRequest PlaybackController::clip_request_of(
    const SongEntry& song, const SongPlan& plan, const PlayNumbers& settings) const
{
    return song_clip_request(song.file, plan.start_seconds, plan.play_seconds,
        settings.fade_out_time, settings_.get().level_active);
}

void PlaybackController::prefetch_next_song()
{
    if (!music_)
        return;
    const PlayNumbers n = play_numbers(settings_.get());
    const SongListPtr& songs = round_.songs();
    const int position = round_.play_queue().empty() ? -1 : round_.play_queue().front();
    // An audition holds the decoding's attention; the next song's clip follows once it ends.
    if (!songs || position < 0 || position >= static_cast<int>(songs->size()) || audition_) {
        music_->drop_prefetch();
        return;
    }
    const SongEntry& song = (*songs)[static_cast<size_t>(position)];
    music_->prefetch(clip_request_of(song, plan_of(song, n), n));
}

void PlaybackController::begin_song_start(
    const SongEntry& song, int fade_in_ms, const SongPlan& plan, const PlayNumbers& settings)
{
    abandon_prepared_clip();
    auto start = std::make_unique<PreparedClip>();
    start->fade_in_ms = fade_in_ms;
    start->play_seconds = plan.play_seconds;
    start->to_its_end = plan.to_its_end;
    start->job = music_->prepare(clip_request_of(song, plan, settings));
    set_state(PlayState::Starting);
    if (!start->job->is_ready()) {
        prepare(std::move(start));
        return;
    }
    // Decoded ahead: the song starts right away.
    start->number = ++clips_prepared_;
    start->result = start->job->take_result();
    prepared_ = std::move(start);
    prefetch_next_song();
    try_start_prepared_song();
}

void PlaybackController::prepare(std::unique_ptr<PreparedClip> clip)
{
    const std::uint64_t number = clip->number = ++clips_prepared_;
    clip->watch.follow(clip->job->future(), this,
        [this, number](const QFuture<ClipResult>&) { on_clip_ready(number); });
    prepared_ = std::move(clip);
}

void PlaybackController::on_clip_ready(std::uint64_t number)
{
    if (!prepared_ || prepared_->number != number || prepared_->result)
        return;
    if (prepared_->purpose == PreparedClip::Purpose::Resume) {
        finish_resume_clip(std::move(prepared_));
        return;
    }
    prepared_->result = prepared_->job->take_result();
    // Only now the next song's clip: the two would otherwise share the processor.
    prefetch_next_song();
    try_start_prepared_song();
}

void PlaybackController::try_start_prepared_song()
{
    if (!song_start_ready() || state_ == PlayState::Paused)
        return;
    // No song begins while the host reads a question the round waits for (the Stop question
    // above all); the start is tried again once the answer is in, and a Stop answered yes has
    // abandoned it by then.
    if (round_.held()) {
        round_.when_free([this] { try_start_prepared_song(); });
        return;
    }
    const std::unique_ptr<PreparedClip> start = std::move(prepared_);
    std::optional<QString> failure;
    if (auto* message = std::get_if<QString>(&*start->result))
        failure = *message;
    else
        failure = start_ready_song(std::move(std::get<Clip>(*start->result)), start->fade_in_ms,
            start->play_seconds, start->to_its_end);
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
    Q_EMIT now_playing_changed(NowPlaying::NotPlayed, title);
    set_state(PlayState::Idle);
    Q_EMIT countdown_changed(std::nullopt);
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
    Clip clip, int fade_in_ms, long long play_seconds, bool to_its_end)
{
    // From loading the clip to arming the reveal, the first failure ends the start with its
    // own message; what was done before it stays done.
    const ClipLoudness loudness = clip.loudness;
    ClipRequest request = clip.request;
    double play_time = double(play_seconds);
    if (to_its_end) {
        // The song's rest is its play time. The journal keeps that as the part heard at full
        // level, so that a resumed song knows how much of it was heard; asked for again, the
        // clip is measured over the same stretch and gives the same samples.
        play_time = std::min(play_time, double(clip.frames()) / Clip::RATE);
        request.measure_seconds = play_time;
    }
    if (auto message = music_->load(std::move(clip)))
        return message;
    if (auto message = music_->play(fade_in_ms))
        return message;
    current_song_loudness_ = loudness_summary(loudness);
    song_clip_ = request;
    set_state(PlayState::Playing);

    clock_.set_play_time_left(play_time);
    // Every song starts with the full reveal delay, also while the guest screen is closed, so
    // a reveal armed later never runs on an earlier song's remainder.
    clock_.set_reveal_remainder_ms(double(play_numbers(settings_.get()).reveal_time) * 1000.0);

    clock_.start_countdown();
    update_second_screen_reveal(std::nullopt);
    failed_in_a_row_ = 0;
    round_.song_started();
    return std::nullopt;
}

// The resumed song's clip is in: loaded paused, the part already heard cut off, so it begins
// where the song stood; it sounds at once if the host asked for it meanwhile.
void PlaybackController::finish_resume_clip(std::unique_ptr<PreparedClip> clip)
{
    ClipResult result = clip->job->take_result();
    std::optional<QString> failure;
    if (auto* message = std::get_if<QString>(&result)) {
        failure = *message;
    } else {
        Clip& decoded = std::get<Clip>(result);
        const auto skip = std::min(decoded.frames(),
            static_cast<std::size_t>(std::llround(clip->skip_seconds * Clip::RATE)));
        decoded.samples.erase(decoded.samples.begin(),
            decoded.samples.begin() + static_cast<std::ptrdiff_t>(skip * Clip::CHANNELS));
        failure = music_->load(std::move(decoded));
        if (!failure)
            failure = music_->play_paused();
    }
    prefetch_next_song();
    const bool wanted = state_ == PlayState::Starting;
    if (failure) {
        // Nothing to play: the next PLAY / PAUSE ends the song at once and the game goes on.
        song_clip_.reset();
        clock_.set_play_time_left(0);
        if (wanted)
            set_state(PlayState::Paused);
        error(*failure);
        return;
    }
    if (wanted)
        resume();
}

// PLAY / PAUSE (or, holding only, BINGO / PAUSE) while a clip is prepared. A start held before
// its sound began waits, its clip ready or not, until the host resumes; a resume lets it go. A
// resumed song's clip only notes whether the host wants it to sound once it is in.
void PlaybackController::toggle_prepared_hold(bool hold_only)
{
    const bool held = state_ == PlayState::Paused;
    if (prepared_->purpose == PreparedClip::Purpose::Resume) {
        set_state(hold_only || !held ? PlayState::Paused : PlayState::Starting);
        return;
    }
    if (held) {
        if (hold_only)
            return;
        set_state(PlayState::Starting);
        round_.set_paused(false);
        try_start_prepared_song();
        return;
    }
    clock_.withdraw_advance();
    set_state(PlayState::Paused);
    round_.set_paused(true);
}

void PlaybackController::abandon_prepared_clip()
{
    // Dropping the job cancels its decoding, which ends within milliseconds on its own thread.
    prepared_.reset();
}

// A start abandoned while its song stays current (another game chosen, or "Done!" answered no):
// the song stands as it stood before its start, paused or with its sound over.
void PlaybackController::settle_abandoned_start()
{
    if (state_ == PlayState::Starting && !prepared_)
        set_state(round_.is_paused() ? PlayState::Paused : PlayState::Ended);
}

} // namespace tunelot
