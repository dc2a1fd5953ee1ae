/*
 * Counts every title in one pass, then goes through the songs again in list order to pick the
 * titles counted twice or more; the message is worded from that result alone.
 */
#include "library/shared_titles.h"

#include <QHash>

namespace tunelot {

namespace {

// More lines than this would bury the rest of the message.
constexpr std::size_t LINES_SHOWN = 5;

} // namespace

std::vector<SharedTitle> shared_titles(const SongList& songs)
{
    QHash<QString, long long> count;
    count.reserve(static_cast<qsizetype>(songs.size()));
    for (const SongEntry& song : songs)
        ++count[song.title];
    std::vector<SharedTitle> shared;
    for (const SongEntry& song : songs) {
        const auto found = count.find(song.title);
        // For titles A, B, A the first A is listed with 2 and erased, B has only 1, and the second
        // A finds no entry.
        if (found == count.end() || found.value() < 2)
            continue;
        shared.push_back({ song.title, found.value() });
        count.erase(found); // each title once, where it first comes
    }
    return shared;
}

QString shared_titles_text(const std::vector<SharedTitle>& shared)
{
    if (shared.empty())
        return {};
    QStringList lines;
    // The number is filled in before the title, so a "%1" inside a title stays as it is.
    for (std::size_t i = 0; i < shared.size() && i < LINES_SHOWN; ++i)
        lines.append(
            QStringLiteral("%1 songs are titled '%2'.").arg(shared[i].songs).arg(shared[i].title));
    if (shared.size() > LINES_SHOWN) {
        long long songs = 0;
        // With seven titles, the last two shared by 2 and 3 songs, the line says 2 more titles and
        // 5 songs.
        for (std::size_t i = LINES_SHOWN; i < shared.size(); ++i)
            songs += shared[i].songs;
        lines.append(QStringLiteral("%1 more titles are each shared by two songs or more (%2 "
                                    "songs in all).")
                         .arg(static_cast<long long>(shared.size() - LINES_SHOWN))
                         .arg(songs));
    }
    lines.append(QStringLiteral("A card holds each title once."));
    return lines.join(u'\n');
}

} // namespace tunelot
