// The forecast of the first winner: the rest of the round played over the real cards in many
// random orders of the songs to come.
#include "verify/forecast.h"

#include "cards/card_batch.h"
#include "common/worker_threads.h"

#include <QHash>
#include <QRandomGenerator>
#include <algorithm>
#include <climits>
#include <cmath>
#include <random>

namespace tunelot {

namespace {

// A cell's turn in one trial: 0 for a title played (and FREE SPACE), k for the k-th song to
// come, NOT_YET for a title no song to come holds (and a dead cell).
constexpr std::int32_t NOT_YET = INT32_MAX;
// One below NOT_YET: a trial starts with this as its best turn, so a cell that is never marked
// already fails `turn <= first`, and no card can win through it.
constexpr std::int32_t NO_WINNER = NOT_YET - 1;

// Card-cell looks a forecast spends by default: about half a second of one core on the build
// machine, however many cards (bench_forecast measures it).
constexpr long long CELL_LOOKS = 250'000'000;
constexpr int FEWEST_TRIALS = 200;
constexpr int MOST_TRIALS = 2000;

// Counts the set bits by adding neighbours in ever wider groups: pairs, fours, then bytes, whose
// sums the multiplication gathers in the top byte. For binary 111 the first step gives 0110 (pairs
// holding 1 and 2), the second gives 3.
constexpr int bits(CellMask v)
{
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    return static_cast<int>((((v + (v >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
}

// One round's rest played in one order after another, each trial giving its first winning
// song and how many cards filled the pattern on it.
class Trials
{
public:
    // The cards and the pattern are held by reference and must outlive this object. The songs to
    // come are copied, because run() shuffles them.
    Trials(const ForecastCards& cards, const ForecastGame& game, const Pattern& pattern)
        : cards_(cards)
        , pattern_(pattern)
        , smallest_(smallest_placement(pattern))
        , order_(game.unplayed)
    {
        // Turns are looked up at cell value + 2: DEAD, FREE, then the titles.
        start_turns_.assign(static_cast<size_t>(cards.titles()) + 2, NOT_YET);
        // FREE counts as marked before any song; the slot before it, DEAD's, keeps NOT_YET.
        start_turns_[static_cast<size_t>(ForecastCards::FREE + 2)] = 0;
        for (int t : game.played)
            if (t >= 0 && t < cards.titles())
                start_turns_[static_cast<size_t>(t) + 2] = 0;
        // A number past the cards' titles would index outside the table of turns. As -1 the song
        // still takes its place in the order and marks nothing.
        for (int& t : order_)
            if (t >= cards.titles())
                t = -1;
        turns_ = start_turns_;
    }

    struct Result
    {
        std::int32_t first = NO_WINNER; // 0: already won; k: the k-th song to come
        long long winners = 0;
    };

    // Plays one random order: each title first gets its turn, then every card is held against the
    // best turn found so far. It changes order_ and turns_, so one object serves one thread at a
    // time.
    Result run(std::mt19937_64& random)
    {
        // The turns of the trial before must go, since the loop over the order only ever lowers a
        // turn.
        std::copy(start_turns_.begin(), start_turns_.end(), turns_.begin());
        const std::int32_t* turn = turns_.data() + 2;
        std::int32_t* set = turns_.data() + 2;
        // A Fisher-Yates shuffle. It may start from the order the last trial left, because the
        // outcome does not favour any starting order.
        for (size_t k = order_.size(); k > 1; --k) {
            std::uniform_int_distribution<size_t> pick(0, k - 1);
            std::swap(order_[k - 1], order_[pick(random)]);
        }
        for (size_t k = 0; k < order_.size(); ++k) {
            const int t = order_[k];
            // The earliest turn stands: a title already played stays at 0, and a title shared by
            // the songs at places 3 and 7 is marked at 3.
            if (t >= 0 && set[t] > std::int32_t(k + 1))
                set[t] = std::int32_t(k + 1);
        }
        Result result;
        for (size_t c = 0; c < cards_.size(); ++c) {
            const std::int32_t* cells = cards_.card(c);
            // The cells marked by the best song so far: only a card filling the pattern by then
            // can win first, or tie.
            CellMask within = 0;
            for (int cell = 0; cell < CARD_CELLS; ++cell)
                within |= CellMask(turn[cells[cell]] <= result.first) << cell;
            if (!could_fill(within))
                continue;
            const std::int32_t when = completed_at(cells, turn);
            // could_fill let the card through, so `when` is at most the best turn: lower starts a
            // new count, equal adds a tie. Cards done at 9, 7, 7 and 8 give 9 with one winner, 7
            // with one, 7 with two, and the last is skipped.
            if (when < result.first) {
                result.first = when;
                result.winners = 1;
            } else {
                ++result.winners;
            }
        }
        return result;
    }

private:
    bool could_fill(CellMask within) const
    {
        // The count spares a walk over the placements for a card with too few marked cells. For a
        // pattern of any N cells it is the whole answer. A smallest placement of no cells wins on
        // no card.
        if (bits(within) < smallest_ || smallest_ == 0)
            return false;
        return pattern_.masks.empty() || pattern_filled(within, pattern_);
    }

    // The turn at which the card fills the pattern.
    std::int32_t completed_at(const std::int32_t* cells, const std::int32_t* turn) const
    {
        if (pattern_.masks.empty()) {
            std::array<std::int32_t, CARD_CELLS> turns {};
            for (int cell = 0; cell < CARD_CELLS; ++cell)
                turns[static_cast<size_t>(cell)] = turn[cells[cell]];
            // A pattern of any N cells is full once its N-th earliest cell is marked: with N = 3
            // and turns 0, 4, 9, 12 and later, that is turn 9. nth_element finds it without
            // sorting all the cells.
            const auto kth = turns.begin() + (pattern_.cells_anywhere - 1);
            std::nth_element(turns.begin(), kth, turns.end());
            return *kth;
        }
        std::int32_t best = NOT_YET;
        // A placement is full at its latest cell, and the card wins with its earliest full
        // placement: rows done at 12 and 9 give 9. `mask &= mask - 1` drops the lowest set bit,
        // and a placement is left as soon as it can no longer beat the best.
        for (CellMask mask : pattern_.masks) {
            std::int32_t last = 0;
            for (mask &= ALL_CELLS; mask && last < best; mask &= mask - 1)
                last = std::max(last, turn[cells[__builtin_ctz(mask)]]);
            best = std::min(best, last);
        }
        return best;
    }

    const ForecastCards& cards_;
    const Pattern& pattern_;
    const int smallest_;
    std::vector<int> order_;
    std::vector<std::int32_t> start_turns_;
    std::vector<std::int32_t> turns_;
};

// The value at the nearest rank of the fraction q of the sorted values.
std::int32_t percentile(const std::vector<std::int32_t>& sorted, double q)
{
    // Of five values, q = 0.5 gives rank 3, the third value, and q = 0.1 gives 0.5, rounded up to
    // the first. The list must hold at least one value for the clamp's range to be valid.
    const auto rank = static_cast<size_t>(std::ceil(q * double(sorted.size())));
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

QString percent_text(double chance)
{
    const double percent = chance * 100.0;
    // Rounding must not show a rare tie as 0 % or a nearly certain one as 100 %: 0.004 reads "<1
    // %" and 0.996 reads ">99 %", while exactly 0 and 1 keep their plain figures.
    if (percent > 0 && percent < 0.5)
        return QStringLiteral("<1 %");
    if (percent < 100 && percent >= 99.5)
        return QStringLiteral(">99 %");
    return QString::number(std::lround(percent)) + QStringLiteral(" %");
}

std::uint64_t seed_of(const ForecastOptions& options)
{
    // The optional tells whether a seed was given, not its value, so 0 is a seed like any other.
    return options.seed ? *options.seed : QRandomGenerator::global()->generate64();
}

} // namespace

ForecastCards::ForecastCards(const BoardIndex& index)
    : titles_(index.titles())
{
    const std::vector<BoardIndex::Card>& cards = index.cards();
    // Cells stay DEAD until a free cell or a title claims them, so one the index does not place
    // can never be marked. The index lists cells title by title; here they are laid out card by
    // card, as run() reads them.
    cells_.assign(cards.size() * CARD_CELLS, DEAD);
    for (size_t c = 0; c < cards.size(); ++c)
        for (int cell = 0; cell < CARD_CELLS; ++cell)
            if (cards[c].free_cells & cell_bit(cell))
                cells_[c * CARD_CELLS + static_cast<size_t>(cell)] = FREE;
    for (int t = 0; t < titles_; ++t)
        for (const BoardIndex::Cells& where : index.cells_of(t))
            for (int cell = 0; cell < CARD_CELLS; ++cell)
                if (where.cells & cell_bit(cell))
                    cells_[static_cast<size_t>(where.card) * CARD_CELLS + static_cast<size_t>(cell)]
                        = t;
}

ForecastCards::ForecastCards(int titles, std::vector<std::int32_t> cells)
    : titles_(titles)
    , cells_(std::move(cells))
{
    // An incomplete card at the end is cut off: 60 numbers make two cards, and the last 10 are
    // dropped.
    cells_.resize(cells_.size() / CARD_CELLS * CARD_CELLS);
    // Trials finds a cell's turn at its value + 2, so a value below DEAD or from `titles` up would
    // read outside that table.
    for (std::int32_t& v : cells_)
        if (v >= titles_ || v < DEAD)
            v = DEAD;
}

ForecastGame forecast_game(const BoardIndex& index, const QSet<QString>& played,
    const QStringList& unplayed, int songs_played)
{
    ForecastGame game;
    game.songs_played = songs_played;
    for (const QString& title : played)
        if (const int t = index.number_of(title); t >= 0)
            game.played.push_back(t);
    game.unplayed.reserve(static_cast<size_t>(unplayed.size()));
    // A title on no card is left out of the played ones, since it marks nothing, but keeps its
    // place here: of songs A, X and B with X on no card, B is still the third to come.
    for (const QString& title : unplayed)
        game.unplayed.push_back(index.number_of(title));
    return game;
}

int forecast_trials(size_t cards)
{
    // One trial looks at 25 cells a card. 60 cards would allow 166,666 trials and get 2,000;
    // 10,000 cards get 1,000; 50,000 get the least, 200. No cards count as one, so nothing is
    // divided by zero.
    const long long looks = static_cast<long long>(std::max<size_t>(cards, 1)) * CARD_CELLS;
    return static_cast<int>(std::clamp<long long>(CELL_LOOKS / looks, FEWEST_TRIALS, MOST_TRIALS));
}

std::optional<Forecast> forecast_first_win(const ForecastCards& cards, const ForecastGame& game,
    const Pattern& pattern, const ForecastOptions& options, const std::atomic<bool>* stop)
{
    Forecast forecast;
    forecast.songs_total = game.songs_played + static_cast<int>(game.unplayed.size());
    const int trials = options.trials > 0 ? options.trials : forecast_trials(cards.size());
    Trials play(cards, game, pattern);
    std::mt19937_64 random(seed_of(options));
    std::vector<std::int32_t> firsts;
    firsts.reserve(static_cast<size_t>(trials));
    long long ties = 0;
    for (int i = 0; i < trials; ++i) {
        // Relaxed order is enough: the flag announces no other data, and seeing it late costs only
        // further trials.
        if (stop && stop->load(std::memory_order_relaxed))
            return std::nullopt;
        const Trials::Result result = play.run(random);
        // Whether a card has won already, or none ever can, does not depend on the order.
        if (result.first == 0 || result.first == NO_WINNER) {
            forecast.outcome
                = result.first == 0 ? Forecast::Outcome::AlreadyWon : Forecast::Outcome::Never;
            // With a win already made, all three figures stand at the songs played so far; when no
            // card can win they are 0.
            forecast.median_song = forecast.low_song = forecast.high_song
                = result.first == 0 ? game.songs_played : 0;
            forecast.tie_chance = result.first == 0 && result.winners > 1 ? 1.0 : 0.0;
            forecast.trials = 1;
            return forecast;
        }
        // Only turns from 1 up get here, and the other outcomes return, so the list ends with one
        // entry per trial and is never empty.
        firsts.push_back(result.first);
        ties += result.winners > 1 ? 1 : 0;
    }
    std::sort(firsts.begin(), firsts.end());
    forecast.outcome = Forecast::Outcome::Expected;
    // Turns count from the next song, song numbers from the first of the round: with 6 songs
    // played, a median turn of 8 is song 14.
    forecast.median_song = game.songs_played + percentile(firsts, 0.5);
    forecast.low_song = game.songs_played + percentile(firsts, 0.1);
    forecast.high_song = game.songs_played + percentile(firsts, 0.9);
    forecast.tie_chance = double(ties) / double(trials);
    forecast.trials = trials;
    return forecast;
}

QString forecast_label_text(const std::optional<Forecast>& forecast)
{
    if (!forecast)
        return QString();
    switch (forecast->outcome) {
    case Forecast::Outcome::AlreadyWon:
        return QStringLiteral("FIRST WIN: NOW");
    case Forecast::Outcome::Never:
        return QStringLiteral("NO CARD CAN WIN");
    case Forecast::Outcome::Expected:
        break;
    }
    QString text = QStringLiteral("FIRST WIN \u2248 SONG %1").arg(forecast->median_song);
    if (forecast->low_song != forecast->high_song)
        text += QStringLiteral(" (%1\u2013%2)").arg(forecast->low_song).arg(forecast->high_song);
    return text + QStringLiteral(" \u00B7 TIE ") + percent_text(forecast->tie_chance);
}

std::optional<std::vector<Forecast>> preview_forecasts(const QStringList& song_titles,
    long long card_count, const std::vector<Pattern>& patterns, const ForecastOptions& options,
    const std::atomic<bool>* stop)
{
    // The songs' titles numbered as the board numbers them: one number per distinct text.
    QHash<QString, int> numbers;
    // `played` stays empty and songs_played stays 0, so in a preview the turns are the song
    // numbers themselves.
    ForecastGame game;
    for (const QString& title : song_titles) {
        const auto it = numbers.constFind(title);
        // The size is read before the insert, so the numbers run from 0 without gaps. Songs with
        // the same title share one number but each keeps its own turn.
        const int t = it != numbers.constEnd() ? *it : static_cast<int>(numbers.size());
        if (it == numbers.constEnd())
            numbers.insert(title, t);
        game.unplayed.push_back(t);
    }
    std::vector<std::int32_t> cells;
    const std::uint64_t seed = seed_of(options);
    // Far past any print (MAX_PRINT_COUNT sheets of two): a mistyped count costs no memory.
    card_count = std::min<long long>(card_count, 2 * MAX_PRINT_COUNT);
    // With fewer songs than cells no card can be drawn. The set then stays empty, and every
    // pattern comes out as Never.
    if (song_titles.size() >= CARD_CELLS && card_count > 0) {
        cells.reserve(static_cast<size_t>(card_count) * CARD_CELLS);
        // The generator is seeded with 32-bit words, so the seed goes in as two halves and keeps
        // all its bits.
        const quint32 halves[2] = { static_cast<quint32>(seed), static_cast<quint32>(seed >> 32) };
        QRandomGenerator random(halves, 2);
        CardTitleDraw draw(static_cast<size_t>(song_titles.size()));
        for (long long n = 0; n < card_count; ++n)
            for (size_t position : draw.next(random))
                cells.push_back(game.unplayed[position]);
    }
    const ForecastCards cards(static_cast<int>(numbers.size()), std::move(cells));
    std::vector<Forecast> each;
    ForecastOptions per = options;
    // One seed for all patterns: each is played over the same cards in the same orders, so their
    // figures can be compared. It differs from the seed the cards were drawn with.
    per.seed = seed + 1;
    for (const Pattern& pattern : patterns) {
        std::optional<Forecast> forecast = forecast_first_win(cards, game, pattern, per, stop);
        // One stopped forecast discards those already made, so the caller gets a figure for each
        // pattern or nothing.
        if (!forecast)
            return std::nullopt;
        each.push_back(*forecast);
    }
    return each;
}

QString preview_text(
    long long card_count, const std::vector<Pattern>& patterns, const std::vector<Forecast>& each)
{
    QString text = QStringLiteral("with %1 %2:")
                       .arg(card_count)
                       .arg(card_count == 1 ? QStringLiteral("card") : QStringLiteral("cards"));
    int songs = 0;
    for (size_t i = 0; i < std::min(patterns.size(), each.size()); ++i) {
        text += i == 0 ? QStringLiteral(" first ") : QStringLiteral(", ");
        text += patterns[i].label();
        if (each[i].outcome == Forecast::Outcome::Expected)
            text += QStringLiteral(" \u2248 song %1").arg(each[i].median_song);
        else
            text += QStringLiteral(": never");
        songs = each[i].songs_total;
    }
    // preview_forecasts gives every pattern the same songs, so the last total read holds for the
    // whole line.
    if (!each.empty())
        text += QStringLiteral(" of %1").arg(songs);
    return text;
}

ForecastJobs::ForecastJobs(WorkerThreads& workers)
    : workers_(workers)
    , cache_(std::make_shared<Cache>())
{ }

ForecastJobs::~ForecastJobs()
{
    stop();
}

void ForecastJobs::stop()
{
    // The job shares ownership of the flag, so letting go of it here leaves the job's own copy
    // valid. The call returns without waiting for the job to notice.
    if (stop_)
        stop_->store(true);
    stop_.reset();
}

std::optional<Forecast> ForecastJobs::run(
    const ForecastRequest& request, Cache& cache, const std::atomic<bool>* stop)
{
    if (!request.index || request.index->cards().empty())
        return std::nullopt;
    std::shared_ptr<const ForecastCards> cards;
    {
        const std::lock_guard lock(cache.mutex);
        if (cache.index == request.index)
            cards = cache.cards;
    }
    // The cards are made outside the lock, so another job is not held up meanwhile. Index and
    // cards are then replaced under one lock, so a job that finds its index in the cache also
    // finds the cards made from it.
    if (!cards) {
        cards = std::make_shared<const ForecastCards>(*request.index);
        const std::lock_guard lock(cache.mutex);
        cache.index = request.index;
        cache.cards = cards;
    }
    const ForecastGame game
        = forecast_game(*request.index, request.played, request.unplayed, request.songs_played);
    return forecast_first_win(*cards, game, request.pattern, request.options, stop);
}

std::optional<QFuture<Forecast>> ForecastJobs::start(ForecastRequest request)
{
    stop();
    // Each job has a flag of its own. With one shared flag, clearing it for the new job could set
    // the stopped one going again.
    auto flag = std::make_shared<std::atomic<bool>>(false);
    stop_ = flag;
    // The job captures the request, the cache and the flag but not this object, so it can end
    // after the object is gone. A forecast that comes back empty adds no result.
    return workers_.start<Forecast>(
        [request = std::move(request), cache = cache_, flag](QPromise<Forecast>& promise) {
            if (std::optional<Forecast> forecast = run(request, *cache, flag.get()))
                promise.addResult(*forecast);
        });
}

} // namespace tunelot
