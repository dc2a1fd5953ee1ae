// The played-songs report at the console: each song whose sound began is written as the round
// leaves it (the next song, Stop, another game, the program closing), with the seconds it was
// heard. It follows the round and nothing else.
#pragma once

#include "report/played_report.h"

#include <QDateTime>
#include <QObject>
#include <functional>
#include <optional>

namespace tunelot {

class Round;
struct ProgramPaths;

class ReportController final : public QObject
{
    Q_OBJECT

public:
    ReportController(const ProgramPaths& paths, Round& round, QObject* parent = nullptr);

    // The clocks of the report: the wall clock of a song's start and a steady clock in
    // milliseconds for the seconds heard (tests set their own).
    void set_clocks(std::function<QDateTime()> wall, std::function<qint64()> steady_ms);
    // The song sounding now is written (the program is closing).
    void write_played_song();
    // Where a song's artist comes from (by its file), read as its sound begins; none: no
    // artist is known.
    void set_artist_of(std::function<QString(const QString& file)> artist_of)
    {
        artist_of_ = std::move(artist_of);
    }

private:
    void song_started();

    const ProgramPaths& paths_;
    Round& round_;
    std::function<QDateTime()> wall_;
    std::function<qint64()> steady_;
    std::function<QString(const QString& file)> artist_of_;
    // The game last chosen (or resumed), whose songs the round plays.
    QString game_;
    // The song sounding now, from its start until the round leaves it.
    std::optional<PlayedSong> song_;
    HeardClock heard_;
};

} // namespace tunelot
