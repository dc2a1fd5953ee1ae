// A round survives SIGKILL: the real program's start in a process of its own (resume_driver) is
// driven to the third song of a DOUBLE game and paused, killed, started again over the same
// HOME, and "Resume Game" answered yes.
#include "library/library_store.h"
#include "tests/support/app_fixture.h"
#include "tests/support/fixture_songs.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <csignal>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

using Report = QMap<QString, QString>;

// Cuts each line at its first ": ", so a value may hold the separator too: "counter: Song: 3 / 5"
// gives the key "counter" and the value "Song: 3 / 5". Lines without a key are skipped, and a
// repeated key keeps its last value.
Report parse_report(const QByteArray& out)
{
    Report report;
    for (const QByteArray& line : out.split('\n')) {
        const int colon = line.indexOf(": ");
        if (colon > 0)
            report.insert(
                QString::fromUtf8(line.left(colon)), QString::fromUtf8(line.mid(colon + 2)));
    }
    return report;
}

class ResumeProcessTest : public TempHomeTest
{
protected:
    // The library is on disk before either child starts, because the driver picks the game at
    // index 0. Five songs leave two in the queue after the three that are played.
    void SetUp() override
    {
        TempHomeTest::SetUp();
        GamesLibrary library;
        QStringList titles;
        for (int i = 0; i < 5; ++i)
            titles.append(QStringLiteral("Track %1").arg(i));
        auto songs = std::make_shared<SongList>(songs_on_fixtures(titles));
        library.insert_or_assign(QStringLiteral("Quiz Night"), songs);
        QFile file(paths().library_file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(library_to_json(library)));
    }

    // Both children get the same HOME, which is how the second finds what the first left behind.
    // The offscreen and dummy drivers let them run without a display or a sound device.
    void start(QProcess& program, const char* mode)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(TUNELOT_RESUME_DRIVER), QStringList { QLatin1String(mode) });
        ASSERT_TRUE(program.waitForStarted(10000));
    }
};

TEST_F(ResumeProcessTest, AKilledRoundResumesWhereItStood)
{
    QProcess first;
    start(first, "drive");
    QByteArray out;
    // Output comes in pieces, so the marker is sought in all that has been gathered. The 20 s
    // limit applies to each wait, and a child that ends early also stops the loop.
    while (!out.contains("ready: yes") && first.waitForReadyRead(20000))
        out += first.readAllStandardOutput();
    ASSERT_TRUE(out.contains("ready: yes")) << out.data() << first.readAllStandardError().data();
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    // The first process must be gone before the second opens the same data folder.
    ASSERT_TRUE(first.waitForFinished(10000));
    const Report before = parse_report(out);
    EXPECT_EQ(before.value(QStringLiteral("counter")), QStringLiteral("Song: 3 / 5"));
    EXPECT_EQ(before.value(QStringLiteral("mode")), QStringLiteral("DOUBLE BINGO"));
    EXPECT_EQ(before.value(QStringLiteral("mixer_paused")), QStringLiteral("1"));
    EXPECT_FALSE(before.contains(QStringLiteral("question")));

    QProcess second;
    start(second, "resume");
    ASSERT_TRUE(second.waitForFinished(30000));
    // The driver exits with 2 or 3 when its start fails and with 4 when its 30 s timer runs out. A
    // wait that times out inside it leaves the code at 0 and shows only in the values below.
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().data();
    const Report after = parse_report(second.readAllStandardOutput());
    EXPECT_EQ(after.value(QStringLiteral("question")),
        QStringLiteral("Resume Game | Resume \"Quiz Night\" at song 3 of 5?"));
    for (const char* key : { "counter", "history", "history_field", "played", "mode",
             "double_button", "queue", "current", "now_playing", "paused", "mixer_paused" })
        EXPECT_EQ(after.value(QLatin1String(key)), before.value(QLatin1String(key))) << key;
    EXPECT_EQ(after.value(QStringLiteral("button")), QStringLiteral("RESUME"));
    // Paused at the moment it stood: what was left of the play time, to the journal's
    // rounding.
    EXPECT_NEAR(after.value(QStringLiteral("remaining")).toDouble(),
        before.value(QStringLiteral("remaining")).toDouble(), 0.01);
    EXPECT_FALSE(after.contains(QStringLiteral("message")))
        << after.value(QStringLiteral("message")).toStdString();

    // PLAY / PAUSE plays on, the countdown from the time left.
    EXPECT_EQ(after.value(QStringLiteral("after_play_mixer_paused")), QStringLiteral("0"));
    EXPECT_EQ(after.value(QStringLiteral("after_play_mixer_playing")), QStringLiteral("1"));
    // Skips the seven characters of "TIMER: ".
    const double shown = after.value(QStringLiteral("after_play_countdown")).mid(7).toDouble();
    const double left = after.value(QStringLiteral("before_play_remaining")).toDouble();
    EXPECT_LT(shown, left);
    // With 29.3 s left, the driver waits for a display below 29.1, and this bound wants it above
    // 27.3.
    EXPECT_GT(shown, left - 2.0);
    // The next song is the next position of the old queue.
    const int next = before.value(QStringLiteral("queue")).split(u',').front().toInt();
    // Queue entries are positions in the song list, and SetUp names each song by its position: a
    // queue of "4,1" means "Track 4" comes next.
    EXPECT_EQ(after.value(QStringLiteral("next_current")), QStringLiteral("Track %1").arg(next));
    EXPECT_EQ(after.value(QStringLiteral("next_counter")), QStringLiteral("Song: 4 / 5"));
}

} // namespace
