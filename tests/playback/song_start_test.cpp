// A song start whose clip is still being decoded: what happens at once, what waits for the
// clip, what every command does meanwhile, and that the clip of the next song is always being
// decoded ahead for the queue as it stands. A hook holds each decoding open until the test
// lets it go, so "not ready yet" is certain rather than a race.
#include "tests/playback/playback_fixture.h"

#include <QTreeWidget>
#include <sys/stat.h>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

// Holds every decoding from now on until the gate opens.
template <class Console> class HeldDecoding : public Console
{
protected:
    void hold_decoding()
    {
        music().clips().set_decode_hook([this](const std::atomic<bool>& cancel) {
            while (!gate_open_ && !cancel)
                QThread::msleep(1);
        });
    }
    MusicPlayer& music() const { return *this->playback().music(); }
    void open_gate() { gate_open_ = true; }
    QString prefetched_path() const
    {
        const ClipJob* job = music().clips().prefetched();
        return job ? job->request().path : QString();
    }
    QString file_at(int row) const { return (*this->round().songs())[size_t(row)].file; }

    std::atomic<bool> gate_open_ { false };
};

class SongStartTest : public HeldDecoding<PlayerTest>
{
protected:
    void make_held_player(const QStringList& titles) { make_held_player_of(songs_titled(titles)); }
    // The player of these songs, every decoding from now on held until the gate opens. The
    // clip decoded ahead at the game's selection is dropped, so the first start decodes anew.
    void make_held_player_of(const SongList& songs)
    {
        make_player_of(songs);
        hold_decoding();
        music().drop_prefetch();
    }
};

// The clip decoded ahead follows the queue as the library changes it.
class ConsoleSongStartTest : public HeldDecoding<PlaybackTest>
{ };

TEST_F(SongStartTest, TheTitleComesAtOnceAndTheSoundWhenTheClipIsReady)
{
    make_held_player({ QStringLiteral("Alpha"), QStringLiteral("Bravo") });
    guest_screen_open(true);
    playback().play_next_song();
    pump(100); // the gate is shut: the start only waits meanwhile
    EXPECT_TRUE(playback().song_start_pending());
    EXPECT_EQ(round().current_song(), QStringLiteral("Alpha"));
    EXPECT_TRUE(round().played_song_titles().contains(QStringLiteral("Alpha")));
    EXPECT_EQ(text_of("lbl_song_counter"), QStringLiteral("Song: 1 / 2"));
    EXPECT_EQ(text_of("lbl_now_playing"), QStringLiteral("PLAYING: Alpha"));
    EXPECT_FALSE(round().is_playing());
    EXPECT_FALSE(playback().reveal_pending());
    EXPECT_FALSE(Mix_PlayingMusic());
    EXPECT_EQ(countdown_text(), QStringLiteral("TIMER: 00.0"));

    open_gate();
    ASSERT_TRUE(wait_until([&] { return round().is_playing(); }));
    EXPECT_TRUE(Mix_PlayingMusic());
    EXPECT_EQ(play_button()->text(), QStringLiteral("PAUSE"));
    EXPECT_TRUE(playback().reveal_pending());
    EXPECT_TRUE(wait_until([&] { return countdown_text() != QStringLiteral("TIMER: 00.0"); }));
    // The next song's clip is decoded ahead once this one is in.
    EXPECT_EQ(prefetched_path(), file_at(1));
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
        std::function<void(PlaybackController&)> command;
        Then then;
        std::optional<QString> playing; // the song heard in the end, if any
        bool paused;
    };
    const Case cases[] = {
        { "play/pause", [](auto& p) { p.play_or_pause(); }, Then::Nothing, std::nullopt, true },
        { "play/pause twice", [](auto& p) { p.play_or_pause(); }, Then::Resume,
            QStringLiteral("Alpha"), false },
        { "bingo", [](auto& p) { p.pause_for_claim(); }, Then::BingoAgain, std::nullopt, true },
        { "bingo, then continue", [](auto& p) { p.pause_for_claim(); }, Then::Resume,
            QStringLiteral("Alpha"), false },
        { "next song", [](auto& p) { p.play_next_song(); }, Then::Nothing, QStringLiteral("Bravo"),
            false },
        { "stop",
            [this](auto& p) {
                dialogs.yes_no.push_back(true);
                p.ask_stop_and_reset();
            },
            Then::Nothing, std::nullopt, false },
        { "talk-over", [](auto& p) { p.toggle_mute(); }, Then::Nothing, QStringLiteral("Alpha"),
            false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gate_open_ = false;
        make_held_player({ QStringLiteral("Alpha"), QStringLiteral("Bravo") });
        playback().play_next_song();
        c.command(playback());
        open_gate();
        // The clip is in: the song has begun, or its start waits on the pause.
        ASSERT_TRUE(settle_start());
        if (c.then == Then::BingoAgain)
            playback().pause_for_claim();
        if (c.then == Then::Resume)
            playback().play_or_pause();
        EXPECT_FALSE(playback().song_start_pending() && !playback().song_start_held());
        EXPECT_EQ(round().is_playing(), c.playing.has_value());
        EXPECT_EQ(bool(Mix_PlayingMusic()), c.playing.has_value());
        if (c.playing) {
            EXPECT_EQ(round().current_song(), c.playing);
        }
        EXPECT_EQ(round().is_paused(), c.paused);
        EXPECT_EQ(play_button()->text(),
            c.paused ? QStringLiteral("RESUME")
                     : (c.playing ? QStringLiteral("PAUSE") : play_button()->text()));
        EXPECT_EQ(count(QStringLiteral("error")), 0);
        next_case();
    }
}

// The clip of the song at the front of the queue is decoded ahead whenever the queue changes:
// at a game selection, at each song start, at Stop, and when DELETE TRACK removes the song
// that was next.
TEST_F(ConsoleSongStartTest, TheNextClipIsDecodedAheadForTheQueueAsItStands)
{
    make_player({ QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie") });
    library().select_game(QStringLiteral("Friday"));
    const auto front = [&] { return file_at(round().play_queue().front()); };
    EXPECT_EQ(prefetched_path(), front());

    // Decoded ahead, the first song starts within the command itself.
    ASSERT_TRUE(prefetch_ready());
    playback().play_next_song();
    EXPECT_FALSE(playback().song_start_pending());
    EXPECT_TRUE(round().is_playing());
    EXPECT_EQ(prefetched_path(), front());

    // DELETE TRACK of the song that is next: the clip follows the new front of the queue.
    const int next_row = round().play_queue().front();
    const QString deleted = file_at(next_row);
    library().song_list()->setCurrentItem(library().song_list()->topLevelItem(next_row));
    dialogs.yes_no.push_back(true);
    library().delete_single_track();
    ASSERT_EQ(round().songs()->size(), 2u);
    ASSERT_EQ(round().play_queue().size(), 1u);
    EXPECT_NE(prefetched_path(), deleted);
    EXPECT_EQ(prefetched_path(), front());

    dialogs.yes_no.push_back(true);
    playback().ask_stop_and_reset();
    EXPECT_EQ(prefetched_path(), front());
}

// A clip that cannot be decoded gives the "Error" box with its own message when the decoding
// ends; a FIFO in a song's place is refused without ever waiting for a writer.
TEST_F(SongStartTest, AFailedDecodingIsReportedWhenItEnds)
{
    const QString fifo = QDir(home()).filePath(QStringLiteral("pipe.mp3"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    SongList songs = songs_titled({ QStringLiteral("Pipe"), QStringLiteral("Fine") });
    songs[0].file = fifo;
    make_held_player_of(songs);
    playback().play_next_song();
    EXPECT_EQ(count(QStringLiteral("error")), 0);
    open_gate();
    ASSERT_TRUE(wait_until([&] { return count(QStringLiteral("error")) == 1; }));
    const auto error = dialogs.of_kind(QStringLiteral("error"))[0];
    EXPECT_EQ(error.title, QStringLiteral("Error"));
    EXPECT_TRUE(error.text.startsWith(
        QStringLiteral("Could not play 'pipe.mp3': it is not a regular file\n\n")))
        << error.text.toStdString();
    EXPECT_FALSE(round().is_playing());
    EXPECT_FALSE(playback().song_start_pending());
    next_song();
    EXPECT_TRUE(round().is_playing());
    EXPECT_EQ(round().current_song(), QStringLiteral("Fine"));
}

// A clip that comes in while the host reads a question the round waits for (the Stop question
// above all) starts nothing until the answer is in; answered yes, it never starts at all.
TEST_F(SongStartTest, AClipReadyUnderAHeldRoundWaitsForTheAnswer)
{
    make_held_player({ QStringLiteral("Alpha"), QStringLiteral("Bravo") });
    playback().play_next_song();
    round().hold();
    open_gate();
    ASSERT_TRUE(wait_until([&] { return playback().song_start_ready(); }));
    EXPECT_FALSE(round().is_playing());
    EXPECT_FALSE(Mix_PlayingMusic());
    round().release();
    EXPECT_TRUE(wait_until([&] { return round().is_playing(); }));

    // The next clip decoded anew, under the gate, rather than taken ready from the prefetch.
    gate_open_ = false;
    music().drop_prefetch();
    playback().play_next_song();
    ASSERT_TRUE(playback().song_start_pending());
    round().hold();
    open_gate();
    ASSERT_TRUE(wait_until([&] { return playback().song_start_ready(); }));
    dialogs.yes_no.push_back(true);
    playback().ask_stop_and_reset();
    round().release();
    pump(300); // the start that waited for the release finds nothing left to start
    EXPECT_FALSE(round().is_playing());
    EXPECT_FALSE(round().current_song());
    EXPECT_FALSE(Mix_PlayingMusic());
}

} // namespace
