// The forecast of the first winner over the cards of one game: 50,000 and 200 cards of a
// 100-song game, at the round's start and with 10 songs played, in every built-in pattern, on
// one core. Then the part the UI thread pays to have one made off it (the request handed to a
// job), the job's whole time from that hand-over to its result, and the preview before a print.
#include "cards/card_batch.h"
#include "common/worker_threads.h"
#include "verify/forecast.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <cstdio>
#include <ctime>

using namespace tunelot;

namespace {

constexpr int SONGS = 100;

class Stopwatch
{
public:
    Stopwatch() { restart(); }
    void restart()
    {
        wall_.start();
        cpu_ = std::clock();
    }
    double wall_ms() const { return double(wall_.nsecsElapsed()) / 1e6; }
    double cpu_ms() const { return double(std::clock() - cpu_) * 1000.0 / CLOCKS_PER_SEC; }

private:
    QElapsedTimer wall_;
    std::clock_t cpu_;
};

GameCards one_game(const QStringList& titles, int count)
{
    GameCards cards;
    cards.reserve(static_cast<size_t>(count));
    QRandomGenerator random(7);
    CardTitleDraw draw(static_cast<size_t>(titles.size()));
    for (int n = 1; n <= count; ++n) {
        CardRecord record;
        for (size_t position : draw.next(random))
            record.append(titles.at(static_cast<qsizetype>(position)));
        cards.insert_or_assign(QString::number(n), StoredCard(record));
    }
    return cards;
}

QByteArray slug(const Pattern& pattern)
{
    return pattern.name.toLower().replace(u' ', u'_').toLatin1();
}

// Each pattern's forecast from the round's start and after `played` songs.
void forecasts(const BoardIndex& index, const QStringList& order, int played, const char* name)
{
    Stopwatch timer;
    const ForecastCards cards(index);
    std::printf("forecast_%s_cards_made: %.2f ms\n", name, timer.wall_ms());
    const QSet<QString> done(order.begin(), order.begin() + played);
    const QStringList rest = order.mid(played);
    for (const Pattern& pattern : builtin_patterns()) {
        timer.restart();
        const ForecastGame game = forecast_game(index, done, rest, played);
        const std::optional<Forecast> forecast
            = forecast_first_win(cards, game, pattern, ForecastOptions { 0, 11 });
        std::printf("forecast_%s_%d_played_%s: %.1f ms (cpu %.1f ms, %d trials) %s\n", name, played,
            slug(pattern).constData(), timer.wall_ms(), timer.cpu_ms(),
            forecast ? forecast->trials : 0, qPrintable(forecast_label_text(forecast)));
    }
}

// The whole road of one forecast as the console takes it at a song's start: the request made
// and handed over on the calling thread, the result ready on the job's.
void job(WorkerThreads& workers, const std::shared_ptr<const BoardIndex>& index,
    const QStringList& order, int played, const Pattern& pattern, const char* name)
{
    ForecastJobs jobs(workers);
    for (int round = 0; round < 2; ++round) { // the second with the cards kept from the first
        Stopwatch timer;
        ForecastRequest request;
        request.index = index;
        request.played = QSet<QString>(order.begin(), order.begin() + played);
        request.unplayed = order.mid(played);
        request.songs_played = played;
        request.pattern = pattern;
        std::optional<QFuture<Forecast>> future = jobs.start(std::move(request));
        const double handed = timer.wall_ms();
        if (!future)
            return;
        future->waitForFinished();
        std::printf("forecast_job_%s_%s%s: handed over %.3f ms, ready %.1f ms\n", name,
            slug(pattern).constData(), round == 0 ? "_first" : "_again", handed, timer.wall_ms());
    }
}

void preview(const QStringList& titles, long long count)
{
    const std::vector<Pattern> patterns { single_bingo(), blackout_bingo() };
    Stopwatch timer;
    const auto each = preview_forecasts(titles, count, patterns, ForecastOptions { 0, 5 });
    std::printf("forecast_preview_%lld_cards_%lld_songs: %.1f ms  \"%s\"\n", count,
        static_cast<long long>(titles.size()), timer.wall_ms(),
        each ? qPrintable(preview_text(count, patterns, *each)) : "stopped");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList titles;
    for (int s = 0; s < SONGS; ++s)
        titles << QStringLiteral("Song Title %1 of the Night").arg(s);
    QStringList order = titles;
    std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());

    const auto large = std::make_shared<const BoardIndex>(one_game(titles, 50000));
    const auto small = std::make_shared<const BoardIndex>(one_game(titles, 200));
    for (const int played : { 0, 10 }) {
        forecasts(*large, order, played, "50000");
        forecasts(*small, order, played, "200");
    }
    WorkerThreads workers;
    for (const Pattern* pattern : { &single_bingo(), &double_bingo(), &blackout_bingo() }) {
        job(workers, large, order, 10, *pattern, "50000");
        job(workers, small, order, 10, *pattern, "200");
    }
    preview(titles.mid(0, 81), 60);
    preview(titles, 500);
    return 0;
}
