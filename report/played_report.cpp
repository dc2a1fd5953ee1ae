// The night's played-songs report for the venue's licensing returns: one CSV file per game and
// day, a line for each song heard, appended as the song is left.
#include "report/played_report.h"

#include "cards/card_layout.h"

#include <QDir>
#include <QFile>

namespace tunelot {

QString csv_field(const QString& text)
{
    // Titles and file names come from the songs' tags and folders. A spreadsheet opening the
    // report would run one that begins like a formula ("=HYPERLINK(…)"), so such a field is
    // written with an apostrophe first, which spreadsheets read as "text follows".
    static const QString formula_start = QStringLiteral("=+-@\t\r");
    const QString field
        = !text.isEmpty() && formula_start.contains(text.front()) ? u'\'' + text : text;
    static const QString special = QStringLiteral(",\"\r\n");
    bool quote = false;
    for (QChar c : field)
        quote = quote || special.contains(c);
    if (!quote)
        return field;
    QString doubled = field;
    doubled.replace(u'"', QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

QString played_song_line(const PlayedSong& song, bool with_artist)
{
    QStringList fields {
        song.started.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")),
        csv_field(song.game),
        csv_field(song.title),
        csv_field(song.file),
        QString::number(std::max(0.0, song.seconds), 'f', 1),
    };
    if (with_artist)
        fields.append(csv_field(song.artist));
    return fields.join(u',');
}

namespace {

// Whether the file was begun without the artist column: its first line is that header.
bool begun_without_artist(QFile& file)
{
    const QByteArray old_header = QByteArray(PLAYED_REPORT_HEADER_WITHOUT_ARTIST);
    if (!file.seek(0))
        return false;
    const QByteArray start = file.read(old_header.size() + 2);
    return start == old_header + "\r\n" || start.left(old_header.size() + 1) == old_header + '\n'
        || start == old_header;
}

} // namespace

QString played_report_file_name(const QString& game, const QDate& day)
{
    return file_name_game(game) + u'_' + day.toString(QStringLiteral("yyyy-MM-dd"))
        + QStringLiteral(".csv");
}

bool append_played_song(const QString& folder, const PlayedSong& song)
{
    QFile file(QDir(folder).filePath(played_report_file_name(song.game, song.started.date())));
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        return false;
    QByteArray bytes;
    const qint64 size = file.size();
    bool with_artist = true;
    if (size == 0) {
        bytes = QByteArray(PLAYED_REPORT_HEADER) + "\r\n";
    } else {
        with_artist = !begun_without_artist(file);
        char last = '\n';
        if (!file.seek(size - 1) || !file.getChar(&last))
            return false;
        if (last != '\n')
            bytes = "\r\n";
    }
    bytes += played_song_line(song, with_artist).toUtf8() + "\r\n";
    // One write for the whole line, then out of our buffer: a crash later loses nothing of it.
    return file.write(bytes) == bytes.size() && file.flush();
}

void HeardClock::start(qint64 now_ms)
{
    heard_ms_ = 0;
    stopped_ = false;
    running_since_ = now_ms;
}

void HeardClock::pause(qint64 now_ms)
{
    if (running_since_)
        heard_ms_ += std::max<qint64>(0, now_ms - *running_since_);
    running_since_.reset();
}

void HeardClock::resume(qint64 now_ms)
{
    if (!stopped_ && !running_since_)
        running_since_ = now_ms;
}

void HeardClock::stop(qint64 now_ms)
{
    pause(now_ms);
    stopped_ = true;
}

double HeardClock::seconds(qint64 now_ms) const
{
    qint64 ms = heard_ms_;
    if (running_since_)
        ms += std::max<qint64>(0, now_ms - *running_since_);
    return double(ms) / 1000.0;
}

} // namespace tunelot
