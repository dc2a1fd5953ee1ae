// The forecast of the first winner against a plain simulation written here, song by song over
// the cards' titles, on games of 30 to 200 songs and 10 to 50,000 cards; its texts; and the job
// that makes it off the UI thread.
#include "cards/card_batch.h"
#include "common/brand.h"
#include "common/worker_threads.h"
#include "verify/forecast.h"

#include <QHash>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <random>

using namespace tunelot;

namespace {

const QString FREE = QString::fromLatin1(FREE_SPACE);

QStringList song_titles(int songs)
{
    QStringList titles;
    for (int s = 0; s < songs; ++s)
        titles << QStringLiteral("Song %1").arg(s);
    return titles;
}

// Cards as a print draws them, with a FREE SPACE centre on every third.
GameCards printed(const QStringList& titles, int count, quint32 seed)
{
    GameCards cards;
    QRandomGenerator random(seed);
    CardTitleDraw draw(static_cast<size_t>(titles.size()));
    for (int n = 1; n <= count; ++n) {
        CardRecord record;
        for (size_t position : draw.next(random))
            record.append(titles.at(static_cast<qsizetype>(position)));
        if (n % 3 == 0)
            record[12] = FREE;
        cards.insert_or_assign(QString::number(n), StoredCard(record));
    }
    return cards;
}

struct Plain
{
    double median, low, high, ties;
};

// The plain way: the songs to come in a random order, one at a time, marking the cells of their
// title on every card that holds it, until a card fills the pattern; the first winning song's
// number, and whether it made two winners or more. Then the percentiles of those songs, with
// linear interpolation between ranks.
Plain plain_simulation(const GameCards& cards, const QSet<QString>& played,
    const QStringList& unplayed, const Pattern& pattern, int trials, std::uint32_t seed)
{
    std::vector<CellMask> start;
    QHash<QString, std::vector<std::pair<int, int>>> where; // title → (card, cell)
    for (const auto& [key, stored] : cards) {
        const int c = static_cast<int>(start.size());
        start.push_back(0);
        for (int cell = 0; cell < CARD_CELLS && cell < stored.titles.size(); ++cell) {
            const QString& title = stored.titles.at(cell);
            if (title == FREE || played.contains(title))
                start.back() |= cell_bit(cell);
            else
                where[title].push_back({ c, cell });
        }
    }
    std::mt19937 random(seed);
    std::vector<double> firsts;
    int ties = 0;
    const int played_songs = static_cast<int>(played.size());
    for (int t = 0; t < trials; ++t) {
        QStringList order = unplayed;
        std::shuffle(order.begin(), order.end(), random);
        std::vector<CellMask> marked = start;
        int winners = 0;
        int song = 0;
        for (const CellMask m : marked)
            winners += pattern_filled(m, pattern);
        for (; winners == 0 && song < order.size(); ++song) {
            for (const auto& [c, cell] : where.value(order.at(song))) {
                const bool before = pattern_filled(marked[c], pattern);
                marked[c] |= cell_bit(cell);
                winners += !before && pattern_filled(marked[c], pattern);
            }
        }
        firsts.push_back(played_songs + song);
        ties += winners >= 2;
    }
    std::sort(firsts.begin(), firsts.end());
    const auto at = [&](double q) {
        const double rank = q * double(firsts.size() - 1);
        const auto below = static_cast<size_t>(rank);
        const size_t above = std::min(below + 1, firsts.size() - 1);
        return firsts[below] + (firsts[above] - firsts[below]) * (rank - double(below));
    };
    return { at(0.5), at(0.1), at(0.9), double(ties) / trials };
}

struct GridCase
{
    int songs, cards, played;
    const char* pattern;
    int trials; // each side's
};

// The forecast's median and 80 % range within one song of the plain simulation's, and its
// chance of a tie close to it where both made enough trials to say.
void expect_agreement(const GridCase& c)
{
    SCOPED_TRACE(QStringLiteral("%1 songs, %2 cards, %3 played, %4")
                     .arg(c.songs)
                     .arg(c.cards)
                     .arg(c.played)
                     .arg(QLatin1String(c.pattern))
                     .toStdString());
    const QStringList titles = song_titles(c.songs);
    const GameCards cards = printed(titles, c.cards, quint32(c.songs * 7 + c.cards));
    const QSet<QString> played(titles.begin(), titles.begin() + c.played);
    const QStringList unplayed = titles.mid(c.played);
    const Pattern& pattern = *builtin_pattern(QLatin1String(c.pattern));

    const BoardIndex index(cards);
    const std::optional<Forecast> forecast
        = forecast_first_win(ForecastCards(index), forecast_game(index, played, unplayed, c.played),
            pattern, ForecastOptions { c.trials, 99 });
    ASSERT_TRUE(forecast.has_value());
    ASSERT_EQ(forecast->outcome, Forecast::Outcome::Expected);
    EXPECT_EQ(forecast->songs_total, c.songs);
    EXPECT_EQ(forecast->trials, c.trials);

    const Plain plain = plain_simulation(cards, played, unplayed, pattern, c.trials, 5);
    EXPECT_NEAR(forecast->median_song, plain.median, 1.0);
    EXPECT_NEAR(forecast->low_song, plain.low, 1.0);
    EXPECT_NEAR(forecast->high_song, plain.high, 1.0);
    EXPECT_LE(forecast->low_song, forecast->median_song);
    EXPECT_LE(forecast->median_song, forecast->high_song);
    EXPECT_GT(forecast->low_song, c.played);
    if (c.trials >= 1000) {
        EXPECT_NEAR(forecast->tie_chance, plain.ties, 0.05);
    }
}

} // namespace

// Games of 30 to 200 songs, 10 to 10,000 cards, in several patterns, some songs played.
TEST(Forecast, AgreesWithAPlainSimulation)
{
    const GridCase cases[] = {
        { 30, 10, 0, "SINGLE BINGO", 3000 },
        { 200, 10, 0, "BLACKOUT BINGO", 3000 },
        { 200, 10, 8, "FIVE ANYWHERE", 3000 },
        { 75, 200, 5, "DOUBLE BINGO", 2000 },
        { 120, 1000, 2, "POSTAGE STAMP", 400 },
        { 90, 2000, 0, "FRAME", 300 },
        { 30, 10000, 0, "X", 300 },
    };
    for (const GridCase& c : cases)
        expect_agreement(c);
}

// A hall's 50,000 cards: the first line scatters over a few songs, so a few hundred trials.
TEST(Forecast, AgreesWithAPlainSimulationInAHall)
{
    expect_agreement({ 200, 50000, 3, "SINGLE BINGO", 300 });
}

// What needs no simulation: a card already at bingo, no card that can ever win, the one song
// that completes the only card, and a forecast stopped on its way.
TEST(Forecast, PlainOutcomes)
{
    const QStringList titles = song_titles(30);
    QStringList free_row = titles.mid(0, 25);
    for (int i = 10; i < 15; ++i)
        free_row[i] = FREE;
    QStringList renamed = titles.mid(0, 25); // the centre's title is no longer a song's
    renamed[12] = QStringLiteral("Song 12 (old title)");
    const auto forecast_of = [&](const QStringList& card, const QSet<QString>& played,
                                 const QStringList& unplayed, const Pattern& p) {
        GameCards cards;
        cards.insert_or_assign(QStringLiteral("1"), StoredCard(card));
        cards.insert_or_assign(QStringLiteral("2"), StoredCard(card));
        const BoardIndex index(cards);
        return forecast_first_win(ForecastCards(index),
            forecast_game(index, played, unplayed, static_cast<int>(played.size())), p,
            ForecastOptions { 50, 1 });
    };

    const auto now = forecast_of(free_row, {}, titles, single_bingo());
    ASSERT_TRUE(now);
    EXPECT_EQ(now->outcome, Forecast::Outcome::AlreadyWon);
    EXPECT_EQ(forecast_label_text(now), QStringLiteral("FIRST WIN: NOW"));

    const auto never = forecast_of(renamed, {}, titles, blackout_bingo());
    ASSERT_TRUE(never);
    EXPECT_EQ(never->outcome, Forecast::Outcome::Never);
    EXPECT_EQ(forecast_label_text(never), QStringLiteral("NO CARD CAN WIN"));
    // The lines that avoid the renamed centre still can.
    EXPECT_EQ(
        forecast_of(renamed, {}, titles, single_bingo())->outcome, Forecast::Outcome::Expected);

    // Everything of the card played but cell 24, whose song is one of the six to come: the two
    // copies of the card win together on it, song 25 at the earliest and 30 at the latest.
    const QSet<QString> all_but_one(titles.begin(), titles.begin() + 24);
    const QStringList rest = titles.mid(24);
    const auto last = forecast_of(titles.mid(0, 25), all_but_one, rest, blackout_bingo());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->outcome, Forecast::Outcome::Expected);
    EXPECT_GE(last->low_song, 25);
    EXPECT_LE(last->high_song, 30);
    EXPECT_DOUBLE_EQ(last->tie_chance, 1.0);

    GameCards some = printed(titles, 50, 3);
    const BoardIndex index(some);
    std::atomic<bool> stop { true };
    EXPECT_FALSE(forecast_first_win(
        ForecastCards(index), forecast_game(index, {}, titles, 0), single_bingo(), {}, &stop));
}

TEST(Forecast, Texts)
{
    const auto expected = [](int median, int low, int high, double tie) {
        Forecast f;
        f.outcome = Forecast::Outcome::Expected;
        f.median_song = median;
        f.low_song = low;
        f.high_song = high;
        f.tie_chance = tie;
        f.songs_total = 81;
        return f;
    };
    EXPECT_EQ(forecast_label_text(std::nullopt), QString());
    EXPECT_EQ(forecast_label_text(expected(14, 11, 18, 0.12)),
        QString::fromUtf8("FIRST WIN \u2248 SONG 14 (11\u201318) \u00B7 TIE 12 %"));
    EXPECT_EQ(forecast_label_text(expected(5, 5, 5, 1.0)),
        QString::fromUtf8("FIRST WIN \u2248 SONG 5 \u00B7 TIE 100 %"));
    EXPECT_EQ(forecast_label_text(expected(40, 30, 52, 0.003)),
        QString::fromUtf8("FIRST WIN \u2248 SONG 40 (30\u201352) \u00B7 TIE <1 %"));
    EXPECT_EQ(forecast_label_text(expected(40, 30, 52, 0.0)),
        QString::fromUtf8("FIRST WIN \u2248 SONG 40 (30\u201352) \u00B7 TIE 0 %"));
    EXPECT_EQ(forecast_label_text(expected(6, 5, 7, 0.997)),
        QString::fromUtf8("FIRST WIN \u2248 SONG 6 (5\u20137) \u00B7 TIE >99 %"));

    const std::vector<Pattern> two { single_bingo(), blackout_bingo() };
    EXPECT_EQ(preview_text(60, two, { expected(9, 7, 12, 0), expected(70, 66, 74, 0) }),
        QString::fromUtf8(
            "with 60 cards: first LINE \u2248 song 9, BLACKOUT \u2248 song 70 of 81"));
    Forecast never;
    never.songs_total = 81;
    EXPECT_EQ(preview_text(1, { *builtin_pattern(QStringLiteral("FRAME")) }, { never }),
        QStringLiteral("with 1 card: first FRAME: never of 81"));
}

// Before a print: the cards a print would draw, forecast for each pattern of the round.
TEST(Forecast, PreviewBeforeAPrint)
{
    const QStringList titles = song_titles(81);
    const std::vector<Pattern> patterns { single_bingo(), blackout_bingo() };
    const auto each = preview_forecasts(titles, 60, patterns, ForecastOptions { 400, 8 });
    ASSERT_TRUE(each);
    ASSERT_EQ(each->size(), 2u);
    for (const Forecast& f : *each) {
        EXPECT_EQ(f.outcome, Forecast::Outcome::Expected);
        EXPECT_EQ(f.songs_total, 81);
        EXPECT_GE(f.low_song, 1);
        EXPECT_LE(f.high_song, 81);
    }
    // A line comes long before a full card; the same seed gives the same cards and figures.
    EXPECT_LT((*each)[0].high_song, (*each)[1].low_song);
    EXPECT_EQ(preview_forecasts(titles, 60, patterns, ForecastOptions { 400, 8 }), each);
    // More cards, an earlier first line.
    const auto hall = preview_forecasts(titles, 2000, patterns, ForecastOptions { 100, 8 });
    EXPECT_LT((*hall)[0].median_song, (*each)[0].median_song);
    // A game too small to print gives no card, so none can win.
    const auto tiny = preview_forecasts(song_titles(20), 60, patterns, ForecastOptions { 10, 1 });
    EXPECT_EQ((*tiny)[0].outcome, Forecast::Outcome::Never);
}

// The job: off the calling thread, the same figures as the work done where it stands, the
// latest request alone kept; no cards, no result.
TEST(Forecast, JobsOffTheCallingThread)
{
    const QStringList titles = song_titles(60);
    const auto index = std::make_shared<const BoardIndex>(printed(titles, 300, 4));
    ForecastRequest request;
    request.index = index;
    request.played = QSet<QString>(titles.begin(), titles.begin() + 4);
    request.unplayed = titles.mid(4);
    request.songs_played = 4;
    request.pattern = double_bingo();
    request.options = ForecastOptions { 300, 21 };

    ForecastJobs::Cache cache;
    const std::optional<Forecast> here = ForecastJobs::run(request, cache, nullptr);
    ASSERT_TRUE(here);

    WorkerThreads workers;
    ForecastJobs jobs(workers);
    std::optional<QFuture<Forecast>> first = jobs.start(request);
    std::optional<QFuture<Forecast>> second = jobs.start(request);
    ASSERT_TRUE(first && second);
    second->waitForFinished();
    ASSERT_EQ(second->resultCount(), 1);
    EXPECT_EQ(second->result(), *here);
    first->waitForFinished();
    EXPECT_LE(first->resultCount(), 1); // stopped, unless it was done first

    ForecastRequest none = request;
    none.index = std::make_shared<const BoardIndex>(GameCards {});
    std::optional<QFuture<Forecast>> empty = jobs.start(none);
    ASSERT_TRUE(empty);
    empty->waitForFinished();
    EXPECT_EQ(empty->resultCount(), 0);

    std::atomic<bool> stop { true };
    EXPECT_FALSE(ForecastJobs::run(request, cache, &stop));
}
