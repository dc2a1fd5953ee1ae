// A song start whose clip is still being decoded: what happens at once, what waits for the
// clip, what every command does meanwhile, and that the clip of the next song is always being
// decoded ahead for the queue as it stands. A hook holds each decoding open until the test
// lets it go, so "not ready yet" is certain rather than a race.
#include "tests/playback/playback_fixture.h"

#include <QComboBox>
#include <QTreeWidget>
#include <sys/stat.h>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

class SongStartTest : public PlaybackTest
{
protected:
    TavixBingoApp& make_held_player(const QStringList& titles)
    {
        auto& a = make_player(titles);
        a.music()->clips().set_decode_hook([this](const std::atomic<bool>& cancel) {
            while (!gate_open_ && !cancel)
                QThread::msleep(1);
        });
        return a;
    }
    void open_gate() { gate_open_ = true; }
    QString prefetched_path() const
    {
        const ClipJob* job = app->music()->clips().prefetched();
        return job ? job->request().path : QString();
    }

    std::atomic<bool> gate_open_ { false };
};

TEST_F(SongStartTest, TheTitleComesAtOnceAndTheSoundWhenTheClipIsReady)
{
    auto& a = make_held_player({ QStringLiteral("Alpha"), QStringLiteral("Bravo") });
    a.second_window = new QWidget(window.get());
    a.play_next_song();
    pump(100);
    EXPECT_TRUE(a.song_start_pending());
    EXPECT_EQ(a.current_song, QStringLiteral("Alpha"));
    EXPECT_TRUE(a.played_song_titles.contains(QStringLiteral("Alpha")));
    EXPECT_EQ(a.lbl_song_counter->text(), QStringLiteral("Song: 1 / 2"));
    EXPECT_EQ(a.lbl_now_playing->text(), QStringLiteral("PLAYING: Alpha"));
    EXPECT_FALSE(a.is_playing);
    EXPECT_FALSE(a.reveal_job);
    EXPECT_FALSE(Mix_PlayingMusic());
    EXPECT_EQ(countdown_text(), QStringLiteral("TIMER: 00.0"));

    open_gate();
    ASSERT_TRUE(wait_until([&] { return a.is_playing; }));
    EXPECT_TRUE(Mix_PlayingMusic());
    EXPECT_EQ(a.btn_play_pause->text(), QStringLiteral("PAUSE"));
    EXPECT_TRUE(a.reveal_job);
    EXPECT_TRUE(wait_until([&] { return countdown_text() != QStringLiteral("TIMER: 00.0"); }));
    // The next song's clip is decoded ahead once this one is in.
    EXPECT_EQ(prefetched_path(), (*a.current_playlist)[1].file);
    EXPECT_EQ(count(QStringLiteral("error")), 0);
}

// What each command does to a start that waits for its clip. A pause holds it: the clip may
// come, but nothing plays until the host resumes, so a song never begins behind the
// verification dialog.
TEST_F(SongStartTest, CommandsWhileTheClipIsBeingDecoded)
{
    enum class Then
    {
        Nothing,
        Resume,
        BingoAgain
    };
    struct Case
    {
        const char* name;
        std::function<void(TavixBingoApp&)> command;
        Then then;
        std::optional<QString> playing; // the song heard in the end, if any
        bool paused;
    };
    const Case cases[] = {
        { "play/pause", [](auto& a) { a.toggle_play_pause(); }, Then::Nothing, std::nullopt, true },
        { "play/pause twice", [](auto& a) { a.toggle_play_pause(); }, Then::Resume,
            QStringLiteral("Alpha"), false },
        { "bingo", [](auto& a) { a.toggle_play_pause(true); }, Then::BingoAgain, std::nullopt,
            true },
        { "bingo, then continue", [](auto& a) { a.toggle_play_pause(true); }, Then::Resume,
            QStringLiteral("Alpha"), false },
        { "next song", [](auto& a) { a.play_next_song(); }, Then::Nothing, QStringLiteral("Bravo"),
            false },
        { "stop",
            [this](auto& a) {
                dialogs.yes_no.push_back(true);
                a.stop_audio();
            },
            Then::Nothing, std::nullopt, false },
        { "talk-over", [](auto& a) { a.toggle_mute(); }, Then::Nothing, QStringLiteral("Alpha"),
            false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gate_open_ = false;
        auto& a = make_held_player({ QStringLiteral("Alpha"), QStringLiteral("Bravo") });
        a.play_next_song();
        c.command(a);
        open_gate();
        pump(300);
        if (c.then == Then::BingoAgain)
            a.toggle_play_pause(true);
        if (c.then == Then::Resume)
            a.toggle_play_pause();
        pump(200);
        EXPECT_FALSE(a.song_start_pending() && !a.song_start_held());
        EXPECT_EQ(a.is_playing, c.playing.has_value());
        EXPECT_EQ(bool(Mix_PlayingMusic()), c.playing.has_value());
        if (c.playing) {
            EXPECT_EQ(a.current_song, c.playing);
        }
        EXPECT_EQ(a.is_paused, c.paused);
        EXPECT_EQ(a.btn_play_pause->text(),
            c.paused ? QStringLiteral("RESUME")
                     : (c.playing ? QStringLiteral("PAUSE") : a.btn_play_pause->text()));
        EXPECT_EQ(count(QStringLiteral("error")), 0);
        app.reset();
        dialogs.shown.clear();
        dialogs.yes_no.clear();
    }
}

// The clip of the song at the front of the queue is decoded ahead whenever the queue changes:
// at a game selection, at each song start, at Stop, and when DELETE TRACK removes the song
// that was next.
TEST_F(SongStartTest, TheNextClipIsDecodedAheadForTheQueueAsItStands)
{
    auto& a = make_player(
        { QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie") });
    a.games_library.insert_or_assign(QStringLiteral("Game"), a.current_playlist);
    a.game_selector->addItem(QStringLiteral("Game"));
    a.game_selector->setCurrentIndex(a.game_selector->findText(QStringLiteral("Game")));
    a.on_game_selected();
    const auto front = [&] { return (*a.current_playlist)[a.play_queue.front()].file; };
    EXPECT_EQ(prefetched_path(), front());

    // Decoded ahead, the first song starts within the command itself.
    ASSERT_TRUE(prefetch_ready());
    a.play_next_song();
    EXPECT_FALSE(a.song_start_pending());
    EXPECT_TRUE(a.is_playing);
    EXPECT_EQ(prefetched_path(), front());

    // DELETE TRACK of the song that is next: the clip follows the new front of the queue.
    const int next_row = a.play_queue.front();
    const QString deleted = (*a.current_playlist)[next_row].file;
    a.tree->setCurrentItem(a.tree->topLevelItem(next_row));
    dialogs.yes_no.push_back(true);
    a.delete_single_track();
    ASSERT_EQ(a.current_playlist->size(), 2u);
    ASSERT_EQ(a.play_queue.size(), 1u);
    EXPECT_NE(prefetched_path(), deleted);
    EXPECT_EQ(prefetched_path(), front());

    dialogs.yes_no.push_back(true);
    a.stop_audio();
    EXPECT_EQ(prefetched_path(), front());
}

// A clip that cannot be decoded gives the "Error" box with its own message when the decoding
// ends; a FIFO in a song's place is refused without ever waiting for a writer.
TEST_F(SongStartTest, AFailedDecodingIsReportedWhenItEnds)
{
    auto& a = make_held_player({ QStringLiteral("Pipe"), QStringLiteral("Fine") });
    const QString fifo = QDir(home()).filePath(QStringLiteral("pipe.mp3"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    (*a.current_playlist)[0].file = fifo;
    a.play_next_song();
    EXPECT_EQ(count(QStringLiteral("error")), 0);
    open_gate();
    ASSERT_TRUE(wait_until([&] { return count(QStringLiteral("error")) == 1; }));
    const auto error = dialogs.of_kind(QStringLiteral("error"))[0];
    EXPECT_EQ(error.title, QStringLiteral("Error"));
    EXPECT_EQ(error.text, QStringLiteral("Could not play 'pipe.mp3': it is not a regular file"));
    EXPECT_FALSE(a.is_playing);
    EXPECT_FALSE(a.song_start_pending());
    next_song();
    EXPECT_TRUE(a.is_playing);
    EXPECT_EQ(a.current_song, QStringLiteral("Fine"));
}

} // namespace

namespace {

// A clip that comes in while the host reads a question the round waits for (the Stop question
// above all) starts nothing until the answer is in; answered yes, it never starts at all.
TEST_F(SongStartTest, AClipReadyUnderAHeldRoundWaitsForTheAnswer)
{
    auto& a = make_held_player({ QStringLiteral("Alpha"), QStringLiteral("Bravo") });
    a.play_next_song();
    a.hold_round();
    open_gate();
    pump(300);
    EXPECT_FALSE(a.is_playing);
    EXPECT_FALSE(Mix_PlayingMusic());
    a.release_round();
    EXPECT_TRUE(wait_until([&] { return a.is_playing; }));

    gate_open_ = false;
    a.play_next_song();
    a.hold_round();
    open_gate();
    pump(300);
    dialogs.yes_no.push_back(true);
    a.stop_audio();
    a.release_round();
    pump(300);
    EXPECT_FALSE(a.is_playing);
    EXPECT_FALSE(a.current_song);
    EXPECT_FALSE(Mix_PlayingMusic());
}

} // namespace
