// The forecast of the first win beside the host's win board: "FIRST WIN ≈ SONG 14 (11–18) ·
// TIE 12 %" for the current stage's pattern, over the cards the board holds and the songs still
// queued. It is made again at every change of the round (a song chosen, another pattern or
// stage, a Stop, other cards), always off the UI thread: the newest request stops the one on its
// way, and the label keeps the last figures until the new ones are in.
#pragma once

#include "common/job_watch.h"
#include "verify/forecast.h"

#include <QObject>
#include <QString>

class QLabel;

namespace tunelot {

class HostBoard;
class Round;
class WorkerThreads;

class HostForecast final : public QObject
{
    Q_OBJECT

public:
    HostForecast(Round& round, HostBoard& board, WorkerThreads& workers, QObject* parent = nullptr);
    ~HostForecast() override;

    void set_label(QLabel* label);
    // A forecast is asked for, or on its way.
    bool pending() const { return due_ || job_.pending(); }
    // The latest forecast shown; nothing before the first, or without cards.
    const std::optional<Forecast>& shown() const { return shown_; }

Q_SIGNALS:
    // A new forecast is shown (or the label emptied).
    void updated();

private:
    // Once per turn of the event loop, however many changes came in it.
    void ask();
    void start();
    void show(const std::optional<Forecast>& forecast);

    Round& round_;
    HostBoard& board_;
    ForecastJobs jobs_;
    JobWatch<Forecast> job_;
    QLabel* label_ = nullptr;
    std::optional<Forecast> shown_;
    bool due_ = false;
};

} // namespace tunelot
