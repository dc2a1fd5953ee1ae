// The playback controller's own state: the play state, how it follows the round and its clock,
// what the show journal keeps of it and how a resumed round's song is put back.
#include "playback/ui/playback_controller.h"

#include "common/settings_model.h"
#include "common/ui/host_dialogs.h"
#include "playback/audio.h"
#include "playback/ui/playback_internals.h"
#include "round/round.h"

#include <algorithm>

namespace tunelot {

PlaybackController::PlaybackController(Round& round, SettingsModel& settings, HostDialogs& dialogs,
    MusicPlayer* music, QWidget* window, QObject* parent)
    : QObject(parent)
    , round_(round)
    , settings_(settings)
    , dialogs_(dialogs)
    , music_(music)
    , window_(window)
{
    connect(&clock_, &PlayClock::countdown_ticked, this,
        [this](double left) { Q_EMIT countdown_changed(left); });
    connect(&clock_, &PlayClock::play_time_up, this, &PlaybackController::on_play_time_up);
    connect(&clock_, &PlayClock::reveal_due, this, &PlaybackController::reveal);
    // A hold stops the advance; should it fire all the same, the song still waits.
    connect(&clock_, &PlayClock::advance_due, this,
        [this] { round_.when_free([this] { play_next_song(); }); });
    follow_round();
}

// A clip still being prepared is cancelled with its job.
PlaybackController::~PlaybackController() = default;

void PlaybackController::follow_round()
{
    connect(&round_, &Round::game_selected, this, &PlaybackController::on_game_selected);
    // A clip still being prepared belongs to the song being left; so does its clip.
    connect(&round_, &Round::song_left, this, [this] {
        abandon_prepared_clip();
        song_clip_.reset();
    });
    // The queue may now begin with another song, whose clip is then decoded ahead instead.
    connect(&round_, &Round::queue_changed, this, &PlaybackController::prefetch_next_song);
    connect(&round_, &Round::hold_began, this, [this] { clock_.hold_advance(true); });
    connect(&round_, &Round::released, this, [this] { clock_.hold_advance(false); });
}

void PlaybackController::set_state(PlayState state)
{
    state_ = state;
    Q_EMIT play_state_changed(state);
}

void PlaybackController::set_muted(bool muted)
{
    is_muted_ = muted;
    if (music_)
        music_->set_volume(is_muted_ ? 0.1 : 1.0);
    Q_EMIT talk_over_changed(is_muted_);
}

void PlaybackController::on_game_selected()
{
    failed_in_a_row_ = 0;
    settle_abandoned_start();
    prefetch_next_song();
}

// The end of the play time waits while the round is held, and counts only if its run is still
// the live one when it is handled (a Stop answered yes has ended it meanwhile).
void PlaybackController::on_play_time_up(std::uint64_t run)
{
    const int song_id = round_.current_song_id();
    round_.when_free([this, run, song_id] {
        if (round_.current_song_id() == song_id && clock_.end_if_live(run))
            handle_timer_expiry();
    });
}

void PlaybackController::end_play_time_now()
{
    clock_.set_play_time_left(0);
    clock_.start_countdown();
}

void PlaybackController::update_second_screen_reveal(std::optional<double> delay_ms)
{
    if (!guest_open_)
        return;
    clock_.arm_reveal(
        delay_ms ? *delay_ms : double(play_numbers(settings_.get()).reveal_time) * 1000.0);
}

void PlaybackController::reveal()
{
    if (!guest_open_ || !round_.current_song())
        return;
    round_.reveal();
}

void PlaybackController::arm_auto_advance()
{
    clock_.arm_advance(round_.held());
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
    // A song whose play time is over has none left, whatever the clock held when it ran out
    // (or went below nought by a pause at the end).
    if (round_.is_playing())
        now.remaining_play_time = clock_.play_time_left_now();
    now.remaining_play_time = std::max(0.0, now.remaining_play_time);
    now.reveal_remaining_ms = std::max(0.0, clock_.reveal_left_ms());
    now.is_muted = is_muted_;
    return now;
}

void PlaybackController::restore(const PlaybackState& was, bool song_sounding)
{
    end_audition();
    if (was.is_muted != is_muted_)
        set_muted(was.is_muted);
    const std::optional<QString>& song = round_.current_song();
    clock_.set_reveal_remainder_ms(was.reveal_remaining_ms);
    if (!song)
        return;
    Q_EMIT now_playing_changed(NowPlaying::Playing, *song);
    // The song stands paused, as a resumed round always stands.
    set_state(PlayState::Paused);
    if (!song_sounding || !music_ || !was.clip) {
        // Its play time over, or its sound never begun: the next PLAY / PAUSE resumes it with
        // no time left, so the end of the song is handled at once and the game goes on (the
        // advance, or the Stop question with AUTO-PLAY off), as it would have without a crash.
        clock_.set_play_time_left(0);
        Q_EMIT countdown_changed(0.0);
        return;
    }
    clock_.set_play_time_left(was.remaining_play_time);
    Q_EMIT countdown_changed(was.remaining_play_time);
    song_clip_ = was.clip;
    const ClipRequest& request = *was.clip;
    auto resume = std::make_unique<PreparedClip>();
    resume->purpose = PreparedClip::Purpose::Resume;
    resume->skip_seconds = std::max(0.0, request.measure_seconds - was.remaining_play_time);
    // The resumed song's clip first; the next song's is decoded once this one is in.
    music_->drop_prefetch();
    resume->job = music_->prepare(request);
    prepare(std::move(resume));
}

bool PlaybackController::song_start_pending() const
{
    return prepared_ && prepared_->purpose == PreparedClip::Purpose::Start;
}

bool PlaybackController::song_start_held() const
{
    return song_start_pending() && state_ == PlayState::Paused;
}

bool PlaybackController::song_start_ready() const
{
    return song_start_pending() && prepared_->result.has_value();
}

bool PlaybackController::resume_clip_pending() const
{
    return prepared_ && prepared_->purpose == PreparedClip::Purpose::Resume;
}

} // namespace tunelot
