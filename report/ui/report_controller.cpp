#include "report/ui/report_controller.h"

#include "common/program_paths.h"
#include "round/round.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

namespace tunelot {

namespace {

// Desktop/TAVIX_Played_Songs under the home folder, made with its parents; the data folder when
// it cannot be made, as for the card sheets.
QString played_report_folder(const ProgramPaths& paths)
{
    const QString folder
        = QDir(paths.user_home).filePath(QStringLiteral("Desktop/TAVIX_Played_Songs"));
    if (QDir().mkpath(folder) && QFileInfo(folder).isDir())
        return folder;
    return paths.data_folder;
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

ReportController::ReportController(const ProgramPaths& paths, Round& round, QObject* parent)
    : QObject(parent)
    , paths_(paths)
    , round_(round)
    , wall_([] { return QDateTime::currentDateTime(); })
    , steady_(steady_now_ms)
{
    // The game a song belongs to is the round's, also once the master reset or the game's
    // deletion has left the round without one: its songs play on, and are the game's songs.
    connect(&round_, &Round::game_selected, this, [this] { game_ = round_.game(); });
    connect(&round_, &Round::song_started_playing, this, &ReportController::song_started);
    connect(&round_, &Round::paused, this, [this] { heard_.pause(steady_()); });
    connect(&round_, &Round::resumed, this, [this] { heard_.resume(steady_()); });
    connect(&round_, &Round::play_time_ended, this, [this] { heard_.stop(steady_()); });
    for (const auto signal : { &Round::song_left, &Round::game_selected })
        connect(&round_, signal, this, &ReportController::write_played_song);
    connect(&round_, &Round::round_ended, this, &ReportController::write_played_song);
}

void ReportController::set_clocks(
    std::function<QDateTime()> wall, std::function<qint64()> steady_ms)
{
    wall_ = std::move(wall);
    steady_ = std::move(steady_ms);
}

void ReportController::song_started()
{
    write_played_song(); // a song never left (none should be) is written first
    const QString game = round_.game().isEmpty() ? game_ : round_.game();
    const QString& file = round_.current_song_file();
    song_ = PlayedSong { wall_(), game, round_.current_song().value_or(QString()), file, 0,
        artist_of_ ? artist_of_(file) : QString(), round_.pattern().name };
    heard_.start(steady_());
}

void ReportController::write_played_song()
{
    if (!song_)
        return;
    PlayedSong song = std::move(*song_);
    song_.reset();
    song.seconds = heard_.seconds(steady_());
    // A report that cannot be written is the night's loss alone: nothing is shown, and the
    // round goes on as if it had been.
    append_played_song(played_report_folder(paths_), song);
}

} // namespace tunelot
