// The three deadlines of a song: the countdown of its play time (with the label's tick every
// 50 ms), the reveal of its title on the guest screen, and the automatic advance after its end.
// All three run on the UI thread and pause alike; the round's hold stops the advance and makes
// the end of a play time wait.
#include "common/brand.h"
#include "common/deadline.h"
#include "common/settings_model.h"
#include "playback/ui/playback_controller.h"
#include "playback/ui/playback_internals.h"
#include "round/round.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <algorithm>

namespace tunelot {

namespace {

QString countdown_text(double seconds)
{
    return QStringLiteral("TIMER: ") + QString::number(std::max(0.0, seconds), 'f', 1);
}

} // namespace

void PlaybackController::begin_countdown_run()
{
    ++countdown_run_;
    countdown_live_ = true;
    countdown_clock_->start();
    play_time_->start(remaining_play_time_ * 1000.0);
    tick_->start();
    on_countdown_tick();
}

void PlaybackController::start_timer_thread()
{
    begin_countdown_run();
}

void PlaybackController::end_play_time_now()
{
    remaining_play_time_ = 0;
    start_timer_thread();
}

void PlaybackController::on_countdown_tick()
{
    const double left = remaining_play_time_ - double(countdown_clock_->elapsed()) / 1000.0;
    if (left <= 0)
        return; // the expiry says the rest
    if (widgets_->countdown)
        widgets_->countdown->setText(countdown_text(left));
}

// The end of the play time waits while the round is held, and counts only if its run is still
// the live one when it is handled (a Stop answered yes has ended it meanwhile).
void PlaybackController::on_play_time_up()
{
    tick_->stop();
    const std::uint64_t run = countdown_run_;
    const int song_id = round_.current_song_id();
    round_.when_free([this, run, song_id] {
        if (countdown_live_ && countdown_run_ == run && round_.current_song_id() == song_id) {
            countdown_live_ = false;
            handle_timer_expiry();
        }
    });
}

bool PlaybackController::countdown_running() const
{
    return countdown_live_ && play_time_->running();
}

void PlaybackController::pause_countdown()
{
    remaining_play_time_ -= double(countdown_clock_->elapsed()) / 1000.0;
    stop_countdown();
}

void PlaybackController::stop_countdown()
{
    countdown_live_ = false;
    play_time_->stop();
    tick_->stop();
}

void PlaybackController::arm_reveal(std::optional<double> delay_ms)
{
    if (!guest_open_)
        return;
    const double delay
        = delay_ms ? *delay_ms : double(play_numbers(settings_.get()).reveal_time) * 1000.0;
    reveal_remaining_ms_ = delay;
    reveal_->start(delay);
}

void PlaybackController::update_second_screen_reveal(std::optional<double> delay_ms)
{
    arm_reveal(delay_ms);
}

void PlaybackController::reveal()
{
    if (!guest_open_ || !round_.current_song())
        return;
    round_.reveal();
}

bool PlaybackController::reveal_pending() const
{
    return reveal_->running();
}

void PlaybackController::pause_reveal()
{
    if (const std::optional<double> left = reveal_->pause())
        reveal_remaining_ms_ = *left;
}

void PlaybackController::resume_reveal()
{
    if (!round_.song_revealed() && reveal_remaining_ms_ > 0)
        update_second_screen_reveal(reveal_remaining_ms_);
}

bool PlaybackController::auto_advance_pending() const
{
    return advance_->running();
}

void PlaybackController::arm_auto_advance()
{
    withdraw_auto_advance();
    if (round_.held())
        held_advance_ms_ = auto_advance_delay_ms_;
    else
        advance_->start(auto_advance_delay_ms_);
}

void PlaybackController::withdraw_auto_advance()
{
    advance_->stop();
    held_advance_ms_.reset();
}

// The round's hold stops the advance with the time it had left; the release starts it again
// for that time.
void PlaybackController::on_round_hold(bool held)
{
    if (held) {
        if (const std::optional<double> left = advance_->pause())
            held_advance_ms_ = left;
        return;
    }
    if (held_advance_ms_) {
        const double ms = *held_advance_ms_;
        held_advance_ms_.reset();
        advance_->start(ms);
    }
}

} // namespace tunelot
