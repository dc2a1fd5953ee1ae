// The night's played-songs report for the venue's licensing returns: one CSV file per game and
// day, a line for each song heard, appended as the song is left.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace tunelot {

// The report's first line: the columns as they always were, then the song's artist and the
// pattern being played.
inline constexpr char PLAYED_REPORT_HEADER[]
    = "started,game,title,file,seconds_played,artist,pattern";

// One song as heard: when its sound began (local time), the game, its title and file, and the
// seconds it sounded, pauses left out.
struct PlayedSong
{
    QDateTime started;
    QString game;
    QString title;
    QString file;
    double seconds = 0;
    QString artist {}; // empty when none is known
    QString pattern {}; // the pattern being played when its sound began ("SINGLE BINGO", …)
};

// The columns of a file's header, in its order (PLAYED_REPORT_HEADER's for a new file).
QStringList played_report_columns(const QByteArray& header = PLAYED_REPORT_HEADER);

// A field as RFC 4180 writes it: quoted, with its quotes doubled, when it holds a comma, a
// quote, a carriage return or a line feed; as it stands otherwise. A field that begins like a
// spreadsheet formula (=, +, -, @, a tab or a carriage return) gets an apostrophe first.
QString csv_field(const QString& text);

// The song's line without its line end: the start as local ISO 8601 date and time to the
// second ("2026-12-16T21:04:05"), the seconds with one decimal ("41.5"), then the artist and
// the pattern; only the `columns` named, in their order (a column it does not know stays empty).
QString played_song_line(
    const PlayedSong& song, const QStringList& columns = played_report_columns());

// The file a song goes to: "{game cleaned as the card sheets' names}_{YYYY-MM-DD}.csv", the day
// being that of the song's start.
QString played_report_file_name(const QString& game, const QDate& day);

// Appends the song's line to its file in folder, the header first when the file is new or
// empty. A file begun with other columns (by a console that wrote fewer, earlier that day: no
// artist, no pattern) goes on with the columns of its own header, so that every line of a file
// fits its header. Each line is ended by CR LF and flushed to the system before this returns.
// A file left without its last line end (a crash while writing) gets one before the new line.
// False when the file could not be opened or written; nothing else happens then.
bool append_played_song(const QString& folder, const PlayedSong& song);

// How long a song has sounded: a clock that runs from its start, stops for a pause and at the
// end of its play time, and goes on at a resume. Times are milliseconds of a steady clock.
class HeardClock
{
public:
    void start(qint64 now_ms);
    void pause(qint64 now_ms);
    void resume(qint64 now_ms);
    // The end of the play time: the clock stops for good.
    void stop(qint64 now_ms);
    double seconds(qint64 now_ms) const;

private:
    qint64 heard_ms_ = 0;
    std::optional<qint64> running_since_;
    bool stopped_ = false;
};

} // namespace tunelot
