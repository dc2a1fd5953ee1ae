// The win board and the forecast through the console's own controller, as a night runs them: the
// round, the card store over a real cards file of one game of 100 songs (50,000 cards, then
// 200), and the verification with its board and forecast labels, on the worker threads. In each
// pattern (every built-in one and a drawn one) the songs are chosen one after another as the
// next song does; measured are the UI thread's part of each song start (the board brought to
// the new title and its label), the time from the song's start until the forecast beside the
// board shows the new figures, and the longest gap of a 5 ms probe timer on the UI thread over
// the whole night (what the TV would see).
#include "bench/stall_probe.h"
#include "cards/card_batch.h"
#include "cards/card_store.h"
#include "cards/cards_file.h"
#include "common/store_writer.h"
#include "common/ui/host_dialogs.h"
#include "common/worker_threads.h"
#include "round/round.h"
#include "verify/drawn_pattern.h"
#include "verify/ui/host_forecast.h"
#include "verify/ui/verify_controller.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tunelot;
using tunelot::bench::StallProbe;

namespace {

constexpr int SONGS = 100;
const QString GAME = QStringLiteral("Hall Night");

class QuietDialogs final : public HostDialogs
{
public:
    bool ask_yes_no(QWidget*, const QString&, const QString&) override { return false; }
    std::optional<QString> ask_text(
        QWidget*, const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    std::optional<long long> ask_integer(
        QWidget*, const QString&, const QString&, long long, long long) override
    {
        return std::nullopt;
    }
    std::optional<QString> choose_folder(QWidget*) override { return std::nullopt; }
    void info(QWidget*, const QString&, const QString&) override { }
    void warning(QWidget*, const QString&, const QString&) override { }
    void error(QWidget*, const QString&, const QString&) override { }
    std::unique_ptr<HostProgress> begin_progress(QWidget*, const QString&) override
    {
        return nullptr;
    }
};

bool run_until(const std::function<bool()>& done, int limit_ms = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

std::shared_ptr<SongList> songs_of_the_night()
{
    auto songs = std::make_shared<SongList>();
    for (int s = 0; s < SONGS; ++s)
        songs->push_back({ QStringLiteral("/music/%1.mp3").arg(s),
            QStringLiteral("Song Title %1 of the Night").arg(s) });
    return songs;
}

CardDatabase cards_of_the_night(const SongList& songs, int count)
{
    CardDatabase db;
    GameCards& cards = db[GAME];
    cards.reserve(static_cast<size_t>(count));
    QRandomGenerator random(7);
    CardTitleDraw draw(songs.size());
    for (int n = 1; n <= count; ++n) {
        CardRecord record;
        for (size_t position : draw.next(random))
            record.append(songs[position].title);
        cards.insert_or_assign(QString::number(n), StoredCard(record));
    }
    return db;
}

QByteArray slug(const Pattern& pattern)
{
    return pattern.name.toLower().replace(u' ', u'_').toLatin1();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The console's verification over `count` cards; each pattern played for `songs` songs.
void night(int count, int songs_per_pattern)
{
    QTemporaryDir folder;
    const QString cards_file = folder.filePath(QStringLiteral("tavix_active_cards.json"));
    const std::shared_ptr<SongList> songs = songs_of_the_night();
    if (!save_cards_file(cards_file, cards_of_the_night(*songs, count)))
        return;
    QMainWindow window;
    QuietDialogs dialogs;
    WorkerThreads workers;
    StoreWriter writer;
    Round round;
    CardStore store(cards_file, folder.filePath(QStringLiteral("tavix_card_numbers.json")), writer,
        CardStore::Deck());
    std::vector<StoreDamage> damaged;
    store.begin_loading(workers);
    store.finish_loading(damaged, QDateTime::currentDateTime());
    VerifyController verify(round, store, dialogs, nullptr, workers, &window);
    QLabel* board = verify.make_board_label(&window);
    QLabel* forecast = verify.make_forecast_label(&window);
    int updates = 0;
    QObject::connect(&verify.forecast(), &HostForecast::updated, [&] { ++updates; });

    std::vector<Pattern> patterns = builtin_patterns();
    patterns.push_back(drawn_pattern(
        QStringLiteral("BIG T"), 0x1F | (1u << 7) | (1u << 12) | (1u << 17) | (1u << 22)));
    StallProbe probe;
    for (const Pattern& pattern : patterns) {
        round.set_pattern(pattern);
        round.select_game(GAME, songs);
        run_until([&] { return !verify.board_pending() && !verify.forecast().pending(); });
        std::vector<double> starts, ready;
        probe.begin();
        for (int s = 0; s < songs_per_pattern; ++s) {
            QElapsedTimer clock;
            clock.start();
            const int before = updates;
            round.take_next_song();
            starts.push_back(double(clock.nsecsElapsed()) / 1e6);
            run_until([&] { return updates > before && !verify.forecast().pending(); });
            ready.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        const double gap = probe.end_ms();
        const QByteArray name = slug(pattern);
        std::printf("controller_%d_cards_%s_song_start: median %.3f ms, max %.3f ms\n", count,
            name.constData(), median(starts), *std::max_element(starts.begin(), starts.end()));
        std::printf("controller_%d_cards_%s_forecast_ready: median %.1f ms, max %.1f ms  \"%s\"  "
                    "\"%s\"\n",
            count, name.constData(), median(ready), *std::max_element(ready.begin(), ready.end()),
            qPrintable(board->text()), qPrintable(forecast->text()));
        std::printf(
            "controller_%d_cards_%s_ui_longest_gap: %.1f ms\n", count, name.constData(), gap);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A hall's cards: a forecast takes a good part of a second, so a part of a night each.
    night(50000, 20);
    night(200, SONGS - 1);
    return 0;
}
