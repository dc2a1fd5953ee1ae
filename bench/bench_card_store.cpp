// The card store at the size of a busy venue's year: 50,000 cards over 20 games whose titles
// come from 300-song lists (titles of about 25 characters, one in ten with an accent). Prints the
// time to save the store to its file and to load it back (best of several runs), the file's size,
// and the heap the loaded store takes.
#include "cards/cards_file.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <malloc.h>

using namespace tunelot;

namespace {

CardDatabase busy_store()
{
    CardDatabase db;
    QRandomGenerator random(11);
    for (int g = 0; g < 20; ++g) {
        std::vector<QString> songs;
        for (int s = 0; s < 300; ++s)
            songs.push_back(s % 10 == 0
                    ? QString::fromUtf8("Caf\u00e9 del Mar %1-%2 (Live)").arg(g).arg(s)
                    : QStringLiteral("Song Title %1 of Game %2").arg(s).arg(g));
        GameCards& cards = db[QStringLiteral("Game Night %1").arg(g)];
        for (int n = 1; n <= 2500; ++n) {
            CardRecord titles;
            for (int i = 0; i < CARD_CELLS; ++i)
                titles.append(songs[random.bounded(300)]);
            cards.insert_or_assign(QString::number(n), titles);
        }
    }
    return db;
}

// CPU time of this thread, user and system: on a machine shared with other work the wall time
// also counts the waits for a core; this does not.
double cpu_ms()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double best_ms(const std::vector<double>& runs)
{
    return *std::min_element(runs.begin(), runs.end());
}

size_t heap_in_use()
{
    return mallinfo2().uordblks;
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tavix_active_cards.json"));
    std::vector<double> saves, loads, parses, save_cpu, load_cpu;
    {
        const CardDatabase db = busy_store();
        // The reading alone, from text already in memory.
        const std::string text = cards_file_text(db);
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer clock;
            clock.start();
            const CardDatabase parsed = parse_cards_file(text);
            parses.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        }
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer clock;
            clock.start();
            const double cpu = cpu_ms();
            if (!save_cards_file(path, db))
                std::fprintf(stderr, "save failed\n");
            saves.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            save_cpu.push_back(cpu_ms() - cpu);
        }
    }
    size_t cards = 0;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer clock;
        clock.start();
        const double cpu = cpu_ms();
        const CardDatabase db = load_cards_file(path);
        loads.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        load_cpu.push_back(cpu_ms() - cpu);
        cards = 0;
        for (const auto& game : db)
            cards += game.second.size();
    }
    malloc_trim(0);
    const size_t before = heap_in_use();
    const CardDatabase kept = load_cards_file(path);
    const size_t after = heap_in_use();

    std::printf("cards_store_size: %zu cards\n", cards);
    std::printf("cards_save_50k: %.1f ms\n", best_ms(saves));
    std::printf("cards_load_50k: %.1f ms\n", best_ms(loads));
    std::printf("cards_save_50k_cpu: %.1f ms\n", best_ms(save_cpu));
    std::printf("cards_load_50k_cpu: %.1f ms\n", best_ms(load_cpu));
    std::printf("cards_parse_only_50k: %.1f ms\n", best_ms(parses));
    std::printf("cards_file_size: %.1f MB\n", QFileInfo(path).size() / 1048576.0);
    std::printf("cards_loaded_heap: %.1f MB\n", (after - before) / 1048576.0);
    return kept.empty() ? 1 : 0;
}
