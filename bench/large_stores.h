// The stores of a venue that has used the console for years: a library of 20,000 songs in 200
// games and a card store of 50,000 cards whose titles come from those games. Deterministic, so
// that every run of a benchmark measures the same bytes.
#pragma once

#include "cards/cards_file.h"
#include "library/song_entry.h"

#include <QRandomGenerator>
#include <QString>
#include <ctime>

namespace tunelot::bench {

inline constexpr int LARGE_GAMES = 200;
inline constexpr int SONGS_PER_GAME = 100;
inline constexpr int CARD_GAMES = 20;
inline constexpr int CARDS_PER_GAME = 2500;

inline QString game_name(int g)
{
    return QStringLiteral("Friday Night %1").arg(g + 1, 3, 10, QLatin1Char('0'));
}

// Paths as the folder walk writes them, titles of about 25 characters; one song in ten has an
// accented title and one game in twenty an accented name, which the file holds as \u escapes.
inline GamesLibrary large_library()
{
    GamesLibrary library;
    library.reserve(LARGE_GAMES);
    for (int g = 0; g < LARGE_GAMES; ++g) {
        auto songs = std::make_shared<SongList>();
        songs->reserve(SONGS_PER_GAME);
        const QString folder = QStringLiteral("/home/host/Music/Bingo Sets/Set %1/")
                                   .arg(g + 1, 3, 10, QLatin1Char('0'));
        for (int s = 0; s < SONGS_PER_GAME; ++s) {
            const QString title = s % 10 == 0
                ? QString::fromUtf8("Caf\u00e9 del Mar %1-%2 (Live)").arg(g).arg(s)
                : QStringLiteral("Song Title %1 of Game %2").arg(s).arg(g);
            songs->push_back(SongEntry { folder
                    + QStringLiteral("%1 - The Band - ").arg(s + 1, 2, 10, QLatin1Char('0')) + title
                    + QStringLiteral(".mp3"),
                title });
        }
        QString name = game_name(g);
        if (g % 20 == 0)
            name += QString::fromUtf8(" \u00e0 la carte");
        library.insert_or_assign(name, std::move(songs));
    }
    return library;
}

// 50,000 cards: 2,500 for each of the first 20 games (or all of them for the first game, a
// venue's one big game), 25 titles drawn from the game's songs.
inline CardDatabase large_card_store(const GamesLibrary& library, bool one_game = false)
{
    CardDatabase db;
    QRandomGenerator random(11);
    const int games = one_game ? 1 : CARD_GAMES;
    const int per_game = CARD_GAMES * CARDS_PER_GAME / games;
    int g = 0;
    for (const auto& [name, songs] : library) {
        if (g++ >= games)
            break;
        GameCards& cards = db[name];
        cards.reserve(per_game);
        for (int n = 1; n <= per_game; ++n) {
            CardRecord titles;
            titles.reserve(CARD_CELLS);
            for (int i = 0; i < CARD_CELLS; ++i)
                titles.append((*songs)[random.bounded(static_cast<int>(songs->size()))].title);
            cards.insert_or_assign(QString::number(n), std::move(titles));
        }
    }
    return db;
}

// CPU time of this thread, user and system: on a machine shared with other work the wall time
// also counts the waits for a core; this does not.
inline double thread_cpu_ms()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

} // namespace tunelot::bench
