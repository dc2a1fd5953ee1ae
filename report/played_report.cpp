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

QStringList played_report_columns(const QByteArray& header)
{
    QStringList columns;
    for (const QByteArray& name : header.trimmed().split(','))
        columns.append(QString::fromUtf8(name.trimmed()));
    return columns;
}

QString played_song_line(const PlayedSong& song, const QStringList& columns)
{
    QStringList fields;
    fields.reserve(columns.size());
    for (const QString& column : columns) {
        if (column == QLatin1String("started"))
            fields.append(song.started.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
        else if (column == QLatin1String("game"))
            fields.append(csv_field(song.game));
        else if (column == QLatin1String("title"))
            fields.append(csv_field(song.title));
        else if (column == QLatin1String("file"))
            fields.append(csv_field(song.file));
        else if (column == QLatin1String("seconds_played"))
            fields.append(QString::number(std::max(0.0, song.seconds), 'f', 1));
        else if (column == QLatin1String("artist"))
            fields.append(csv_field(song.artist));
        else if (column == QLatin1String("pattern"))
            fields.append(csv_field(song.pattern));
        else
            fields.append(QString());
    }
    return fields.join(u',');
}

namespace {

// The columns the file was begun with: those of its first line when that is a header of the
// report's (it begins with "started,"), else the columns of a new file.
QStringList columns_of_file(QFile& file)
{
    // Far longer than any header of ours; a first line that does not end within it is not one.
    constexpr qint64 MOST = 1024;
    if (!file.seek(0))
        return played_report_columns();
    const QByteArray start = file.read(MOST);
    const qsizetype end = start.indexOf('\n');
    const QByteArray first = end < 0 ? start : start.left(end);
    if (!first.startsWith("started,") || (end < 0 && start.size() >= MOST))
        return played_report_columns();
    return played_report_columns(first);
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
    QStringList columns = played_report_columns();
    if (size == 0) {
        bytes = QByteArray(PLAYED_REPORT_HEADER) + "\r\n";
    } else {
        columns = columns_of_file(file);
        char last = '\n';
        if (!file.seek(size - 1) || !file.getChar(&last))
            return false;
        if (last != '\n')
            bytes = "\r\n";
    }
    bytes += played_song_line(song, columns).toUtf8() + "\r\n";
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
