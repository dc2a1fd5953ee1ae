// The show journal's cost with a game of 5,000 songs half played: the part of one write that
// runs on the UI thread (taking the round's snapshot and handing it to the writer), and the
// whole write on the writer's thread (the line made, written and flushed, the file replaced).
// Target: under 2 ms on the UI thread.
#include "app/startup.h"
#include "app/tavix_bingo_app.h"
#include "common/ui/host_dialogs.h"
#include "journal/ui/journal_controller.h"
#include "library/ui/library_controller.h"
#include "round/round.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMainWindow>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tunelot;

namespace {

class SilentDialogs final : public HostDialogs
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

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    const std::optional<ProgramPaths> paths = settle_program_paths(resource_folder());
    if (!paths)
        return 1;
    constexpr int SONGS = 5000;
    SilentDialogs dialogs;
    QMainWindow window;
    TavixBingoApp app(&window, *paths, &dialogs);

    SongList songs;
    for (int i = 0; i < SONGS; ++i)
        songs.push_back(
            { QStringLiteral("/home/host/Music/Venue Hits/Disc %1/%2 - Artist Name - A Song "
                             "Title Of Usual Length.mp3")
                    .arg(i / 100)
                    .arg(i),
                QStringLiteral("Artist Name - A Song Title Of Usual Length %1").arg(i) });
    // Stored, then chosen once written, as a folder import's game is.
    app.library().add_game(QStringLiteral("Big Night"), std::move(songs));
    while (app.round().game().isEmpty() || app.background_work_pending())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    // Half played: 2,500 titles in the history and the set, 2,500 positions left; the last one
    // is the current song.
    for (int k = 0; k < SONGS / 2; ++k) {
        app.round().take_next_song();
        app.round().enter_history();
    }
    while (app.background_work_pending())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);

    constexpr int RUNS = 200;
    std::vector<double> ui_ms, whole_ms;
    for (int run = 0; run < RUNS; ++run) {
        QElapsedTimer clock;
        clock.start();
        app.journal().write_show_journal();
        ui_ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        while (app.background_work_pending())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        whole_ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("journal write, game of %d songs, %d played (%lld bytes)\n", SONGS, SONGS / 2,
        static_cast<long long>(QFileInfo(paths->show_state_file).size()));
    std::printf(
        "  UI thread:   median %.3f ms, 95th percentile %.3f ms, worst %.3f ms (target < 2 ms)\n",
        percentile(ui_ms, 0.5), percentile(ui_ms, 0.95),
        *std::max_element(ui_ms.begin(), ui_ms.end()));
    std::printf(
        "  whole write: median %.2f ms, worst %.2f ms (on the writer's thread, flushed to disk)\n",
        percentile(whole_ms, 0.5), *std::max_element(whole_ms.begin(), whole_ms.end()));
    return 0;
}
