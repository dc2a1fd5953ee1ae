/*
 * Keeps a stored remainder beside each deadline, so a pause turns a running timer into a number
 * and a restart turns it back. Each countdown run takes a new number, which play_time_up carries
 * so that end_if_live can tell a current end from a stale one. An expired run stays live until
 * that call or a stop.
 */
#include "playback/play_clock.h"

namespace tunelot {

PlayClock::PlayClock(QObject* parent)
    : QObject(parent)
{
    tick_.setInterval(50);
    tick_.setTimerType(Qt::PreciseTimer);
    connect(&tick_, &QTimer::timeout, this, &PlayClock::tick);
    connect(&play_time_, &Deadline::expired, this, [this] {
        tick_.stop();
        Q_EMIT play_time_up(run_);
    });
    connect(&reveal_, &Deadline::expired, this, &PlayClock::reveal_due);
    connect(&advance_, &Deadline::expired, this, &PlayClock::advance_due);
}

double PlayClock::play_time_left_now() const
{
    return live_ ? play_time_left_ - double(since_start_.elapsed()) / 1000.0 : play_time_left_;
}

void PlayClock::start_countdown()
{
    ++run_;
    live_ = true;
    since_start_.start();
    play_time_.start(play_time_left_ * 1000.0);
    tick_.start();
    tick();
}

void PlayClock::tick()
{
    const double left = play_time_left_ - double(since_start_.elapsed()) / 1000.0;
    // At nought the end of the play time says the rest.
    if (left > 0)
        Q_EMIT countdown_ticked(left);
}

void PlayClock::pause_countdown()
{
    // Needs a live run: the elapsed time is taken off unconditionally. With 30 s left and 12 s
    // run, 18 s remain.
    play_time_left_ -= double(since_start_.elapsed()) / 1000.0;
    stop_countdown();
}

void PlayClock::stop_countdown()
{
    live_ = false;
    play_time_.stop();
    tick_.stop();
}

bool PlayClock::countdown_running() const
{
    // Both are asked because live_ outlasts the deadline's expiry.
    return live_ && play_time_.running();
}

bool PlayClock::end_if_live(std::uint64_t run)
{
    if (!live_ || run != run_)
        return false;
    live_ = false;
    return true;
}

void PlayClock::arm_reveal(double ms)
{
    reveal_remainder_ms_ = ms;
    reveal_.start(ms);
}

void PlayClock::pause_reveal()
{
    if (const std::optional<double> left = reveal_.pause())
        reveal_remainder_ms_ = *left;
}

double PlayClock::reveal_left_ms() const
{
    return reveal_.running() ? reveal_.remaining_ms() : reveal_remainder_ms_;
}

void PlayClock::arm_advance(bool held)
{
    // Clearing both forms first keeps an advance from being armed and held at once.
    withdraw_advance();
    if (held)
        held_advance_ms_ = advance_delay_ms_;
    else
        advance_.start(advance_delay_ms_);
}

void PlayClock::withdraw_advance()
{
    advance_.stop();
    held_advance_ms_.reset();
}

void PlayClock::hold_advance(bool held)
{
    if (held) {
        // A repeated hold finds nothing running and keeps the time saved by the first.
        if (const std::optional<double> left = advance_.pause())
            held_advance_ms_ = left;
        return;
    }
    if (held_advance_ms_) {
        const double ms = *held_advance_ms_;
        held_advance_ms_.reset();
        advance_.start(ms);
    }
}

} // namespace tunelot
