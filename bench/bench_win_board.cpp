// The host's win board with 50,000 cards in one game of 100 songs: the index built from the
// cards, a full recount (a game chosen, a pattern changed) and the update at each song start,
// over a whole night of songs in each pattern.
#include "cards/card_batch.h"
#include "common/brand.h"
#include "verify/win_board.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tunelot;

namespace {

constexpr int CARDS = 50000;
constexpr int SONGS = 100;

double ms_since(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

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

void night(
    const std::shared_ptr<const BoardIndex>& index, const QStringList& order, const QString& mode)
{
    QElapsedTimer timer;
    timer.start();
    WinBoard board(index, {}, mode);
    const double recount = ms_since(timer);
    std::vector<double> starts;
    QSet<QString> played;
    for (const QString& title : order) {
        played.insert(title);
        timer.restart();
        board.follow_played(played);
        const BoardCounts counts = board.counts();
        starts.push_back(ms_since(timer));
        (void)counts;
    }
    std::sort(starts.begin(), starts.end());
    const BoardCounts end = board.counts();
    std::printf("%-15s recount %6.2f ms   song start: median %5.3f ms, max %5.3f ms   "
                "(at the end: %lld at bingo)\n",
        qPrintable(mode), recount, starts[starts.size() / 2], starts.back(), end.at_bingo);
}

} // namespace

int main()
{
    QStringList titles;
    for (int s = 0; s < SONGS; ++s)
        titles << QStringLiteral("Song Title %1 of the Night").arg(s);
    const GameCards cards = one_large_game(titles);

    QElapsedTimer timer;
    timer.start();
    auto index = std::make_shared<const BoardIndex>(cards);
    std::printf("%d cards, %d songs: index built in %.2f ms\n", CARDS, SONGS, ms_since(timer));

    QStringList order = titles;
    std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
    for (const char* mode : { MODE_SINGLE, MODE_DOUBLE, MODE_BLACKOUT })
        night(index, order, QString::fromLatin1(mode));

    WinBoard board(index, QSet<QString>(order.begin(), order.begin() + 40), MODE_SINGLE);
    timer.restart();
    board.set_mode(QString::fromLatin1(MODE_DOUBLE));
    std::printf("pattern changed with 40 songs played: recount %.2f ms\n", ms_since(timer));
    timer.restart();
    board.follow_played({});
    std::printf("Stop (marks cleared): recount %.2f ms\n", ms_since(timer));
    return 0;
}
