// The probe of the benchmarks that measure what holds the UI thread: a 5 ms timer on it, and
// the longest gap between two of its firings since begin(). The UI thread also draws the TV,
// so that gap is the freeze the room would see.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

namespace tunelot::bench {

class StallProbe
{
public:
    StallProbe()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { fired(); });
        clock_.start();
        timer_.start();
    }
    void begin()
    {
        last_ = clock_.nsecsElapsed();
        worst_ = 0;
    }
    double end_ms()
    {
        fired();
        return double(worst_) / 1e6;
    }

private:
    void fired()
    {
        const qint64 now = clock_.nsecsElapsed();
        worst_ = std::max(worst_, now - last_);
        last_ = now;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0, worst_ = 0;
};

} // namespace tunelot::bench
