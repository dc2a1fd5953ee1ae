/*
 * Pairs a single-shot QTimer, which decides whether the deadline is running, with an elapsed clock
 * that measures the fraction left. Resuming means passing pause()'s result back to start().
 */
#include "common/deadline.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace tunelot {

Deadline::Deadline(QObject* parent)
    : QObject(parent)
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &Deadline::expired);
}

void Deadline::start(double ms)
{
    length_ms_ = ms > 0 ? ms : 0;
    since_.start();
    // What a timer holds, the fraction dropped.
    timer_.start(static_cast<int>(std::min(std::floor(length_ms_), double(INT_MAX))));
}

void Deadline::stop()
{
    timer_.stop();
}

std::optional<double> Deadline::pause()
{
    if (!running())
        return std::nullopt;
    // Read before the stop: remaining_ms() gives 0 once the timer is inactive.
    const double left = remaining_ms();
    timer_.stop();
    return left;
}

double Deadline::remaining_ms() const
{
    if (!running())
        return 0;
    return std::max(0.0, length_ms_ - double(since_.nsecsElapsed()) / 1e6);
}

} // namespace tunelot
