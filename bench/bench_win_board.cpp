// The host's win board with 50,000 cards in one game of 100 songs: the index built from the
// cards (off the UI thread in the program), a full recount (a game chosen, a pattern changed, a
// Stop) and the update at each song start, over a whole night of songs in each pattern (every
// built-in one and a drawn one). The song start's figure includes the label's counts.
#include "cards/card_batch.h"
#include "verify/drawn_pattern.h"
#include "verify/game_mode.h"
#include "verify/win_board.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace tunelot;

namespace {

constexpr int CARDS = 50000;
constexpr int SONGS = 100;

// Milliseconds of the wall clock and of the processor's time for this process since the
// stopwatch was (re)started: on a machine shared with other builds the second shows what the
// work itself costs.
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
    void print(const char* name) const
    {
        std::printf("%s: %.2f ms\n%s_cpu: %.2f ms\n", name, wall_ms(), name, cpu_ms());
    }

private:
    QElapsedTimer wall_;
    std::clock_t cpu_;
};

GameCards one_large_game(const QStringList& titles)
{
    GameCards cards;
    cards.reserve(CARDS);
    QRandomGenerator random(7);
    CardTitleDraw draw(static_cast<size_t>(titles.size()));
    for (int n = 1; n <= CARDS; ++n) {
        CardRecord record;
        for (size_t position : draw.next(random))
            record.append(titles.at(static_cast<qsizetype>(position)));
        cards.insert_or_assign(QString::number(n), StoredCard(record));
    }
    return cards;
}

// The figures' name for a pattern: "single", "double" and "blackout" for the three described
// ones, the name in lower case with underscores for the others.
QByteArray figure_name(const Pattern& pattern)
{
    if (game_mode_of(pattern))
        return pattern.name.section(u' ', 0, 0).toLower().toLatin1();
    return pattern.name.toLower().replace(u' ', u'_').toLatin1();
}

void night(const std::shared_ptr<const BoardIndex>& index, const QStringList& order,
    const Pattern& pattern)
{
    const QByteArray name = figure_name(pattern);
    Stopwatch timer;
    WinBoard board(index, {}, pattern);
    timer.print(QByteArray("win_board_recount_" + name).constData());
    std::vector<double> starts;
    QSet<QString> played;
    Stopwatch night;
    for (const QString& title : order) {
        played.insert(title);
        timer.restart();
        board.follow_played(played);
        const BoardCounts counts = board.counts();
        starts.push_back(timer.wall_ms());
        (void)counts;
    }
    std::printf("win_board_song_start_%s_mean_cpu: %.3f ms\n", name.constData(),
        night.cpu_ms() / double(order.size()));
    std::sort(starts.begin(), starts.end());
    std::printf(
        "win_board_song_start_%s_median: %.3f ms\n", name.constData(), starts[starts.size() / 2]);
    std::printf("win_board_song_start_%s_max: %.3f ms\n", name.constData(), starts.back());
}

} // namespace

int main()
{
    QStringList titles;
    for (int s = 0; s < SONGS; ++s)
        titles << QStringLiteral("Song Title %1 of the Night").arg(s);
    const GameCards cards = one_large_game(titles);

    Stopwatch timer;
    auto index = std::make_shared<const BoardIndex>(cards);
    timer.print("win_board_index_50000_cards");

    QStringList order = titles;
    std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
    std::vector<Pattern> patterns = builtin_patterns();
    // A host's own: a T across the top and down the middle.
    patterns.push_back(drawn_pattern(
        QStringLiteral("BIG T"), 0x1F | (1u << 7) | (1u << 12) | (1u << 17) | (1u << 22)));
    for (const Pattern& pattern : patterns)
        night(index, order, pattern);

    WinBoard board(index, QSet<QString>(order.begin(), order.begin() + 40), GameMode::Single);
    timer.restart();
    board.set_mode(GameMode::Double);
    timer.print("win_board_pattern_change_40_played");
    timer.restart();
    board.follow_played({});
    timer.print("win_board_stop");
    return 0;
}
