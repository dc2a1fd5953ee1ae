// The played-songs report's rules: RFC 4180 fields, the line, the file's name and the appending
// of lines to it, and the clock of the seconds heard.
#include "report/played_report.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tunelot;

TEST(PlayedReport, FieldsAndLines)
{
    const struct
    {
        QString text, field;
    } fields[] = {
        { QStringLiteral("Plain Song"), QStringLiteral("Plain Song") },
        { QStringLiteral("Hello, Goodbye"), QStringLiteral("\"Hello, Goodbye\"") },
        { QStringLiteral("The \"Best\""), QStringLiteral("\"The \"\"Best\"\"\"") },
        { QStringLiteral("Two\nLines"), QStringLiteral("\"Two\nLines\"") },
        { QStringLiteral("Carriage\rReturn"), QStringLiteral("\"Carriage\rReturn\"") },
        { QString(), QString() },
        { QString::fromUtf8("Caf\u00e9 'ol\u00e9'"), QString::fromUtf8("Caf\u00e9 'ol\u00e9'") },
        // Tags that a spreadsheet would run as formulas are kept as text.
        { QStringLiteral("=HYPERLINK(\"http://x\")"),
            QStringLiteral("\"'=HYPERLINK(\"\"http://x\"\")\"") },
        { QStringLiteral("+1 Song"), QStringLiteral("'+1 Song") },
        { QStringLiteral("-Intro"), QStringLiteral("'-Intro") },
        { QStringLiteral("@Home"), QStringLiteral("'@Home") },
        { QStringLiteral("A=B"), QStringLiteral("A=B") },
    };
    for (const auto& f : fields)
        EXPECT_EQ(csv_field(f.text), f.field) << f.text.toStdString();

    PlayedSong song { QDateTime(QDate(2026, 12, 16), QTime(21, 4, 5)), QStringLiteral("Pop, 80s"),
        QStringLiteral("A \"B\", C\nD"), QStringLiteral("/music/a.mp3"), 41.46,
        QStringLiteral("Earth, Wind & Fire") };
    // The described columns in their order, the artist and the pattern after them.
    EXPECT_EQ(played_song_line(song),
        QStringLiteral("2026-12-16T21:04:05,\"Pop, 80s\",\"A \"\"B\"\", C\nD\",/music/a.mp3,41.5,"
                       "\"Earth, Wind & Fire\","));
    EXPECT_EQ(
        played_song_line(song, played_report_columns("started,game,title,file,seconds_played")),
        QStringLiteral("2026-12-16T21:04:05,\"Pop, 80s\",\"A \"\"B\"\", C\nD\",/music/a.mp3,41.5"));
    // An artist is a field like any other: a formula's start is kept as text; none is empty.
    song.artist = QStringLiteral("=cmd|' /C calc'!A0");
    EXPECT_TRUE(played_song_line(song).endsWith(QStringLiteral(",41.5,'=cmd|' /C calc'!A0,")));
    song.artist.clear();
    EXPECT_TRUE(played_song_line(song).endsWith(QStringLiteral(",41.5,,")));
    // The pattern is a field like the others: a host's own pattern may be named anything.
    song.pattern = QStringLiteral("=Big, T");
    EXPECT_TRUE(played_song_line(song).endsWith(QStringLiteral(",41.5,,\"'=Big, T\"")));
    // Only the columns asked for, in their order; one it does not know stays empty.
    song.artist = QStringLiteral("Queen");
    EXPECT_EQ(played_song_line(song,
                  played_report_columns("seconds_played,title,artist,started,game,size,file")),
        QStringLiteral(
            "41.5,\"A \"\"B\"\", C\nD\",Queen,2026-12-16T21:04:05,\"Pop, 80s\",,/music/a.mp3"));
    EXPECT_EQ(played_report_file_name(QStringLiteral("Pop: 80s / Hits?"), QDate(2026, 1, 2)),
        QStringLiteral("Pop_80s__Hits_2026-01-02.csv"));
}

TEST(PlayedReport, AppendsWithOneHeaderAndMendsACutLine)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PlayedSong song { QDateTime(QDate(2026, 12, 16), QTime(23, 59, 58)), QStringLiteral("Night"),
        QStringLiteral("One"), QStringLiteral("one.mp3"), 3, {}, QStringLiteral("SINGLE BINGO") };
    ASSERT_TRUE(append_played_song(dir.path(), song));
    song.title = QStringLiteral("Two");
    song.pattern = QStringLiteral("FOUR CORNERS");
    ASSERT_TRUE(append_played_song(dir.path(), song));
    const QString path = dir.filePath(QStringLiteral("Night_2026-12-16.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(),
        QByteArray("started,game,title,file,seconds_played,artist,pattern\r\n"
                   "2026-12-16T23:59:58,Night,One,one.mp3,3.0,,SINGLE BINGO\r\n"
                   "2026-12-16T23:59:58,Night,Two,one.mp3,3.0,,FOUR CORNERS\r\n"));
    file.close();

    // A line cut short by a crash gets its end before the next line.
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("2026-12-16T23:59:59,Night,Cut");
    file.close();
    song.title = QStringLiteral("Three");
    ASSERT_TRUE(append_played_song(dir.path(), song));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().endsWith(
        "Cut\r\n2026-12-16T23:59:58,Night,Three,one.mp3,3.0,,FOUR CORNERS\r\n"));

    // A folder that cannot be written: false, and nothing made.
    EXPECT_FALSE(append_played_song(dir.filePath(QStringLiteral("missing/folder")), song));
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("missing"))).exists());
}

// A file begun that day by a console that wrote fewer columns goes on with its own header's
// columns, so that a spreadsheet reads every line under the right heading; a file without a
// header of ours gets the columns of a new file.
TEST(PlayedReport, AFileBegunWithOtherColumnsKeepsThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const PlayedSong song { QDateTime(QDate(2026, 12, 16), QTime(21, 0, 0)), QStringLiteral("Pub"),
        QStringLiteral("Three"), QStringLiteral("three.mp3"), 7.5, {}, QStringLiteral("X") };
    const struct
    {
        QByteArray begun, added;
    } cases[] = {
        { "started,game,title,file,seconds_played\r\n2026-12-16T20:58:00,Pub,Two,two.mp3,9.0\r\n",
            "2026-12-16T21:00:00,Pub,Three,three.mp3,7.5\r\n" },
        // LF line ends, as a hand edit may leave them.
        { "started,game,title,file,seconds_played\n",
            "2026-12-16T21:00:00,Pub,Three,three.mp3,7.5\r\n" },
        // Begun with the artist but before the pattern.
        { "started,game,title,file,seconds_played,artist\r\n",
            "2026-12-16T21:00:00,Pub,Three,three.mp3,7.5,\r\n" },
        { "started,game,title,file,seconds_played,artist,pattern\r\n",
            "2026-12-16T21:00:00,Pub,Three,three.mp3,7.5,,X\r\n" },
        { "not a header\r\n", "2026-12-16T21:00:00,Pub,Three,three.mp3,7.5,,X\r\n" },
    };
    const QString path = dir.filePath(QStringLiteral("Pub_2026-12-16.csv"));
    for (const auto& c : cases) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.begun);
        file.close();
        ASSERT_TRUE(append_played_song(dir.path(), song));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll().toStdString(), QByteArray(c.begun + c.added).toStdString());
    }
}

// A day's file begun before the report had its artist column goes on as it began: every line
// of a file has its header's columns. A file begun now has the artist, whatever came before.
TEST(PlayedReport, AFileBegunWithoutTheArtistGoesOnWithoutIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray old_header = "started,game,title,file,seconds_played";
    const QByteArray old_line = "2026-12-16T21:00:00,Night,Old,old.mp3,42.0";
    const struct
    {
        const char* game;
        QByteArray begun; // the file as an earlier console left it
        QByteArray added; // what this song's line appends
    } cases[] = {
        { "Old", old_header + "\r\n" + old_line + "\r\n",
            "2026-12-16T23:59:58,Old,New,new.mp3,3.0\r\n" },
        { "Old_LF", old_header + "\n" + old_line + "\n",
            "2026-12-16T23:59:58,Old_LF,New,new.mp3,3.0\r\n" },
        // Cut short by a crash right after its header.
        { "Old_Cut", old_header, "\r\n2026-12-16T23:59:58,Old_Cut,New,new.mp3,3.0\r\n" },
        { "New", QByteArray(PLAYED_REPORT_HEADER) + "\r\n",
            "2026-12-16T23:59:58,New,New,new.mp3,3.0,Queen,\r\n" },
        // A first line of neither form (edited by hand) is no reason to drop the artist.
        { "Edited", "when,what\r\n", "2026-12-16T23:59:58,Edited,New,new.mp3,3.0,Queen,\r\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.game);
        const QString path = dir.filePath(QStringLiteral("%1_2026-12-16.csv").arg(c.game));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.begun);
        file.close();
        const PlayedSong song { QDateTime(QDate(2026, 12, 16), QTime(23, 59, 58)),
            QString::fromLatin1(c.game), QStringLiteral("New"), QStringLiteral("new.mp3"), 3,
            QStringLiteral("Queen") };
        ASSERT_TRUE(append_played_song(dir.path(), song));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.begun + c.added);
        file.close();
    }
}

TEST(PlayedReport, HeardClockLeavesOutPausesAndTheEnd)
{
    HeardClock clock;
    clock.start(1000);
    EXPECT_DOUBLE_EQ(clock.seconds(3000), 2.0);
    clock.pause(3000);
    clock.pause(4000); // a second pause changes nothing
    EXPECT_DOUBLE_EQ(clock.seconds(9000), 2.0);
    clock.resume(10000);
    clock.resume(11000); // nor a second resume
    EXPECT_DOUBLE_EQ(clock.seconds(12500), 4.5);
    clock.stop(13000);
    clock.resume(14000); // a resume after the end of the play time: the song is over
    EXPECT_DOUBLE_EQ(clock.seconds(20000), 5.0);
    clock.start(30000);
    EXPECT_DOUBLE_EQ(clock.seconds(30250), 0.25);
}
