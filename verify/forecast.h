// The forecast of the first winner: from the cards issued for a game and the songs not yet
// played, the song at which the first card is expected to fill the pattern (the median and an
// 80 % range) and the chance that two or more cards fill it on that same song. It plays the rest
// of the round over the real cards many times in random orders of the unplayed songs; the work
// is pure, runs off the UI thread, and can be stopped at any trial.
#pragma once

#include "verify/pattern.h"
#include "verify/win_board.h"

#include <QFuture>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tunelot {

class WorkerThreads;

// The cards as the simulation reads them: per card its 25 cells, each the number of its title
// (as the board's index numbers them), FREE (always marked) or DEAD (never).
class ForecastCards
{
public:
    // The cards of the board's index.
    explicit ForecastCards(const BoardIndex& index);
    // Cards given cell by cell: CARD_CELLS numbers a card, each below `titles`, or FREE or DEAD.
    ForecastCards(int titles, std::vector<std::int32_t> cells);

    int titles() const { return titles_; }
    size_t size() const { return cells_.size() / CARD_CELLS; }
    const std::int32_t* card(size_t c) const { return cells_.data() + c * CARD_CELLS; }
    static constexpr std::int32_t FREE = -1;
    static constexpr std::int32_t DEAD = -2;

private:
    int titles_ = 0;
    std::vector<std::int32_t> cells_;
};

// Where the round stands, as title numbers of the cards' index.
struct ForecastGame
{
    std::vector<int> played; // titles played so far (those on the cards)
    // One per song not yet played: its title's number, or -1 for a title no card holds (it
    // still takes its turn in the order).
    std::vector<int> unplayed;
    int songs_played = 0; // songs of the round so far: the song numbers follow on from it
};

// The round as the board's index sees it: the titles played, and the titles of the songs still
// to come, one per song.
ForecastGame forecast_game(const BoardIndex& index, const QSet<QString>& played,
    const QStringList& unplayed, int songs_played);

struct ForecastOptions
{
    int trials = 0; // 0: as many as the cards allow in the time (forecast_trials)
    std::optional<std::uint64_t> seed; // none: a random one
};

// The trials a forecast over this many cards makes by default: many for a few cards, whose
// first win scatters widely, down to a few hundred for a hall's, whose first win hardly does.
int forecast_trials(size_t cards);

struct Forecast
{
    enum class Outcome
    {
        Expected, // the figures below say when
        AlreadyWon, // a card fills the pattern with the songs played
        Never, // no order of the songs left completes any card
    };
    Outcome outcome = Outcome::Never;
    // Song numbers of the round (the first song is 1): the median first win, and the range
    // that holds it in 80 % of the trials (from the 10th to the 90th percentile).
    int median_song = 0;
    int low_song = 0;
    int high_song = 0;
    double tie_chance = 0; // trials in which the first winning song made two or more winners
    int songs_total = 0; // the songs of the round, played and to come
    int trials = 0;
    bool operator==(const Forecast&) const = default;
};

// Plays the rest of the round `trials` times. Nothing when `stop` was set before it finished;
// it looks at `stop` between trials (a trial over 50,000 cards takes a few milliseconds).
std::optional<Forecast> forecast_first_win(const ForecastCards& cards, const ForecastGame& game,
    const Pattern& pattern, const ForecastOptions& options = {},
    const std::atomic<bool>* stop = nullptr);

// The board's forecast beside the win board: "FIRST WIN ≈ SONG 14 (11–18) · TIE 12 %" (the
// range left out when it is one song), "FIRST WIN: NOW" when a card already fills the pattern,
// "NO CARD CAN WIN" when none can; empty without a forecast.
QString forecast_label_text(const std::optional<Forecast>& forecast);

// ---- Before a print ----

// N cards drawn as a print draws them (25 distinct songs of the game each), and a forecast of
// each pattern over them for a round from its first song. Nothing when stopped.
std::optional<std::vector<Forecast>> preview_forecasts(const QStringList& song_titles,
    long long card_count, const std::vector<Pattern>& patterns, const ForecastOptions& options = {},
    const std::atomic<bool>* stop = nullptr);

// "with 60 cards: first LINE ≈ song 9, BLACKOUT ≈ song 70 of 81", one part per pattern in
// order.
QString preview_text(
    long long card_count, const std::vector<Pattern>& patterns, const std::vector<Forecast>& each);

// ---- Off the UI thread ----

// What a forecast job needs, all of it values or shared read-only: the UI thread hands it over
// and goes on.
struct ForecastRequest
{
    std::shared_ptr<const BoardIndex> index; // the game's issued cards, as the board holds them
    QSet<QString> played; // the round's titles played
    QStringList unplayed; // the titles of the songs to come, one per song
    int songs_played = 0;
    Pattern pattern; // the current stage's
    ForecastOptions options;
};

// Forecasts in the program's one style of background work (common/worker_threads.h): each
// on a thread of its own, followed through a QFuture (a QFutureWatcher brings it to the UI
// thread). Only the latest request matters: starting one stops the one before, whose future
// then ends without a result. The simulation's cards are made from an index once and kept for
// the next requests of the same index.
class ForecastJobs final
{
public:
    explicit ForecastJobs(WorkerThreads& workers);
    // Stops the job on its way; the workers wait for its end.
    ~ForecastJobs();
    ForecastJobs(const ForecastJobs&) = delete;
    ForecastJobs& operator=(const ForecastJobs&) = delete;

    // The future of the forecast for the request: one result, or none when it was stopped or
    // the request holds no cards. Nothing when no thread could be had.
    std::optional<QFuture<Forecast>> start(ForecastRequest request);
    // Stops the job on its way, if any.
    void stop();

    // The work of one job, where it stands (for a caller with a thread of its own, and tests).
    struct Cache;
    static std::optional<Forecast> run(
        const ForecastRequest& request, Cache& cache, const std::atomic<bool>* stop);

private:
    WorkerThreads& workers_;
    std::shared_ptr<std::atomic<bool>> stop_;
    std::shared_ptr<Cache> cache_;
};

// The simulation's cards of the index last forecast, shared by the jobs one after another.
struct ForecastJobs::Cache
{
    std::mutex mutex;
    std::shared_ptr<const BoardIndex> index;
    std::shared_ptr<const ForecastCards> cards;
};

} // namespace tunelot
