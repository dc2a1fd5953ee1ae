/*
 * Turns changes in the round and the board's index into one forecast at a time and shows the
 * answer in a label. Each watched signal leads to ask(), which queues a single start(). That
 * collects the cards, titles and pattern into a request for the jobs, and the result returns
 * through the job watch to show(). Without an index or a job, the label is given an empty forecast
 * instead.
 */
#include "verify/ui/host_forecast.h"

#include "round/round.h"
#include "verify/ui/host_board.h"

#include <QLabel>
#include <QMetaObject>

namespace tunelot {

HostForecast::HostForecast(Round& round, HostBoard& board, WorkerThreads& workers, QObject* parent)
    : QObject(parent)
    , round_(round)
    , board_(board)
    , jobs_(workers)
{
    for (const auto signal : { &Round::game_selected, &Round::song_chosen, &Round::song_failed,
             &Round::queue_changed, &Round::game_mode_changed })
        connect(&round_, signal, this, &HostForecast::ask);
    connect(&round_, &Round::round_ended, this, &HostForecast::ask);
    connect(&board_, &HostBoard::index_changed, this, &HostForecast::ask);
    ask();
}

HostForecast::~HostForecast() = default;

void HostForecast::set_label(QLabel* label)
{
    label_ = label;
    show(shown_);
}

void HostForecast::ask()
{
    if (due_)
        return;
    due_ = true;
    // Queued, so start() reads the round only after the handlers now running have returned; a
    // song_chosen and a queue_changed in the same turn make one request.
    QMetaObject::invokeMethod(
        this, [this] { start(); }, Qt::QueuedConnection);
}

void HostForecast::start()
{
    due_ = false;
    ForecastRequest request;
    request.index = board_.judged_index();
    if (!request.index) {
        // No cards (or a large game still being indexed, which asks again once it is in).
        jobs_.stop();
        job_.reset();
        show(std::nullopt);
        return;
    }
    request.played = round_.played_song_titles();
    if (const SongListPtr& songs = round_.songs()) {
        // Positions outside the list are skipped: with 3 songs, a queue of 2, 5, 0 gives the
        // titles at 2 and 0.
        const auto size = static_cast<int>(songs->size());
        request.unplayed.reserve(static_cast<qsizetype>(round_.play_queue().size()));
        for (const int position : round_.play_queue())
            if (position >= 0 && position < size)
                request.unplayed.append((*songs)[static_cast<size_t>(position)].title);
    }
    request.songs_played = static_cast<int>(round_.song_counter());
    request.pattern = round_.pattern();
    std::optional<QFuture<Forecast>> future = jobs_.start(std::move(request));
    if (!future) {
        // No thread to be had: the label says nothing rather than something old.
        job_.reset();
        show(std::nullopt);
        return;
    }
    // A future that ended without a result has nothing to read, so the figures shown stay.
    job_.follow(*future, this, [this](const QFuture<Forecast>& done) {
        if (done.resultCount() > 0)
            show(done.result());
    });
}

void HostForecast::show(const std::optional<Forecast>& forecast)
{
    shown_ = forecast;
    if (label_) {
        const QString text = forecast_label_text(forecast);
        if (label_->text() != text)
            label_->setText(text);
    }
    Q_EMIT updated();
}

} // namespace tunelot
