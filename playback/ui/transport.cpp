// The transport commands: next song, play/pause and the pause for a claim, Stop, talk-over and
// the end of a song's play time.
#include "common/settings_model.h"
#include "common/ui/host_dialogs.h"
#include "playback/audio.h"
#include "playback/ui/playback_controller.h"
#include "playback/ui/playback_internals.h"
#include "round/round.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace tunelot {

namespace {

// Seconds from a setting as the mixer's milliseconds: the fraction dropped, never negative.
int mixer_ms(double seconds)
{
    const double ms = std::trunc(seconds * 1000.0);
    if (!(ms > 0))
        return 0;
    return static_cast<int>(std::min(ms, double(INT_MAX)));
}

} // namespace

void PlaybackController::play_next_song()
{
    if (!music_ || !round_.songs() || round_.songs()->empty())
        return;
    if (round_.current_song())
        round_.enter_history();
    clock_.withdraw_advance();
    stop_sound();
    round_.leave_song();

    const std::optional<SongEntry> song = round_.take_next_song();
    if (!song) {
        // "Done!" leads into the Stop question: the round is held from the one to the other.
        const HeldRound hold(round_);
        round_.end(RoundEnd::Done);
        dialogs_.info(window_, QStringLiteral("End"), QStringLiteral("Done!"));
        ask_stop_and_reset();
        // Answered no: the last song stays, its sound halted.
        if (state_ == PlayState::Playing)
            set_state(PlayState::Ended);
        settle_abandoned_start();
        return;
    }
    current_song_loudness_.clear();
    Q_EMIT now_playing_changed(NowPlaying::Playing, song->title);

    // The settings the clip depends on are read now, with the song's own start and play time;
    // the fade-out only shapes the clip's length here (its end of play time reports it).
    const PlayNumbers n = play_numbers(settings_.get());
    begin_song_start(*song, mixer_ms(n.fade_in_time), plan_of(*song, n), n);
}

void PlaybackController::play_or_pause()
{
    if (!music_ || !round_.current_song()) {
        play_next_song();
        return;
    }
    end_audition();
    if (prepared_)
        toggle_prepared_hold(false);
    else if (state_ == PlayState::Paused)
        resume();
    else
        pause();
}

void PlaybackController::pause_for_claim()
{
    if (!music_ || !round_.current_song())
        return;
    end_audition();
    if (prepared_)
        toggle_prepared_hold(true);
    else if (state_ != PlayState::Paused)
        pause();
}

void PlaybackController::resume()
{
    music_->resume();
    set_state(PlayState::Playing);
    round_.set_paused(false);
    clock_.start_countdown();
    if (!round_.song_revealed() && clock_.reveal_remainder_ms() > 0)
        update_second_screen_reveal(clock_.reveal_remainder_ms());
}

void PlaybackController::pause()
{
    // A pause also withdraws a pending automatic advance: the host (or a claim being
    // checked) holds the game, and no song may start by itself meanwhile.
    clock_.withdraw_advance();
    music_->pause();
    set_state(PlayState::Paused);
    clock_.pause_countdown();
    clock_.pause_reveal();
    round_.set_paused(true);
}

void PlaybackController::stop_sound()
{
    clock_.stop_countdown();
    clock_.cancel_reveal();
    // A song whose clip is still being decoded would otherwise begin after the stop; an
    // audition gives way to the round.
    abandon_prepared_clip();
    end_audition();
    if (music_)
        music_->halt();
}

void PlaybackController::ask_stop_and_reset()
{
    const QString question
        = QStringLiteral("\u26A0\uFE0F WARNING \u26A0\uFE0F\n\nStop game and RESET session?");
    {
        const HeldRound hold(round_);
        if (!dialogs_.ask_yes_no(window_, QStringLiteral("Stop"), question))
            return;
    }
    clock_.withdraw_advance();
    stop_sound();
    current_song_loudness_.clear();
    failed_in_a_row_ = 0;
    // The round's reset is told last, with the window already showing the new session.
    round_.leave_song();
    Q_EMIT now_playing_changed(NowPlaying::Ready, QString());
    set_state(PlayState::Idle);
    Q_EMIT countdown_changed(std::nullopt);
    round_.stop();
    prefetch_next_song();
}

void PlaybackController::handle_timer_expiry()
{
    if (music_)
        music_->fade_out(mixer_ms(play_numbers(settings_.get()).fade_out_time));
    Q_EMIT countdown_changed(std::nullopt);
    round_.end_play_time();
    set_state(PlayState::Ended);
    if (settings_.get().auto_play_active)
        arm_auto_advance();
    else
        ask_stop_and_reset();
}

void PlaybackController::toggle_mute()
{
    if (!round_.is_playing())
        return;
    set_muted(!is_muted_);
}

} // namespace tunelot
