// The host's win board with 50,000 cards in one game of 100 songs: the index built from the
// cards (off the UI thread in the program), a full recount (a game chosen, a pattern changed, a
// Stop) and the update at each song start, over a whole night of songs in each pattern. The
// song start's figure includes the label's counts.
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
    const QByteArray name = mode.section(u' ', 0, 0).toLower().toLatin1();
    std::printf("win_board_recount_%s: %.2f ms\n", name.constData(), recount);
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

    QElapsedTimer timer;
    timer.start();
    auto index = std::make_shared<const BoardIndex>(cards);
    std::printf("win_board_index_%d_cards: %.2f ms\n", CARDS, ms_since(timer));

    QStringList order = titles;
    std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
    for (const char* mode : { MODE_SINGLE, MODE_DOUBLE, MODE_BLACKOUT })
        night(index, order, QString::fromLatin1(mode));

    WinBoard board(index, QSet<QString>(order.begin(), order.begin() + 40), MODE_SINGLE);
    timer.restart();
    board.set_mode(QString::fromLatin1(MODE_DOUBLE));
    std::printf("win_board_pattern_change_40_played: %.2f ms\n", ms_since(timer));
    timer.restart();
    board.follow_played({});
    std::printf("win_board_stop: %.2f ms\n", ms_since(timer));
    return 0;
}
