// The played-songs report: each song whose sound began is written as the round leaves it (the
// next song, Stop, another game, the program closing), with the seconds it was heard.
#include "app/startup.h"
#include "app/tavix_bingo_app.h"
#include "playback/played_report.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

using namespace tunelot;

namespace {

// Desktop/TAVIX_Played_Songs under the home folder, made with its parents; the data folder when
// it cannot be made, as for the card sheets.
QString played_report_folder()
{
    const QString folder = QDir(USER_HOME).filePath(QStringLiteral("Desktop/TAVIX_Played_Songs"));
    if (QDir().mkpath(folder) && QFileInfo(folder).isDir())
        return folder;
    return DATA_FOLDER;
}

qint64 steady_now_ms()
{
    static QElapsedTimer since_start = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return since_start.elapsed();
}

} // namespace

struct TavixBingoApp::PlayedReport
{
    std::function<QDateTime()> wall = [] { return QDateTime::currentDateTime(); };
    std::function<qint64()> steady = steady_now_ms;
    // The song sounding now, from its start until the round leaves it.
    std::optional<PlayedSong> song;
    HeardClock heard;
};

void TavixBingoApp::set_report_clocks(
    std::function<QDateTime()> wall, std::function<qint64()> steady_ms)
{
    report_->wall = std::move(wall);
    report_->steady = std::move(steady_ms);
}

void TavixBingoApp::follow_report(RoundEvent event)
{
    if (!report_)
        report_ = std::make_shared<PlayedReport>();
    PlayedReport& report = *report_;
    switch (event) {
    case RoundEvent::SongStarted:
        write_played_song(); // a song never left (none should be) is written first
        report.song
            = PlayedSong { report.wall(), game_selector ? game_selector->currentText() : QString(),
                  current_song.value_or(QString()), current_song_file_, 0 };
        report.heard.start(report.steady());
        return;
    case RoundEvent::Paused:
        report.heard.pause(report.steady());
        return;
    case RoundEvent::Resumed:
        report.heard.resume(report.steady());
        return;
    case RoundEvent::PlayTimeEnded:
        report.heard.stop(report.steady());
        return;
    case RoundEvent::SongLeft:
    case RoundEvent::GameSelected:
    case RoundEvent::RoundEnded:
    case RoundEvent::Closing:
        write_played_song();
        return;
    default:
        return;
    }
}

void TavixBingoApp::write_played_song()
{
    if (!report_ || !report_->song)
        return;
    PlayedReport& report = *report_;
    if (!report.song)
        return;
    PlayedSong song = std::move(*report.song);
    report.song.reset();
    song.seconds = report.heard.seconds(report.steady());
    // A report that cannot be written is the night's loss alone: nothing is shown, and the
    // round goes on as if it had been.
    append_played_song(played_report_folder(), song);
}
