// The transport on playback and the real mixer (dummy driver): the play states and their
// transitions, the widget texts, the counter, the history, Stop, talk-over, the end of a song,
// the pending advance, and songs or settings that do not work; on the whole console, what Stop
// does to the guest screen and what a song nobody heard does to the win board.
#include "tests/playback/playback_fixture.h"

#include "cards/card_store.h"
#include "common/number_text.h"
#include "common/ui/widgets.h"

#include <algorithm>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

// Compared character for character with the box's text, so the variation selector after each
// warning sign and the blank line between the two sentences count as much as the words.
const QString STOP_QUESTION
    = QStringLiteral("\u26A0\uFE0F WARNING \u26A0\uFE0F\n\nStop game and RESET session?");

// The steps a table row can be built from; run() turns each into calls on the controller. Stop is
// split by its answer, and a resume that ends the song at once is kept apart from a plain
// play/pause, because the two have to wait for different things.
enum class Command
{
    Next,
    PlayPause,
    Bingo,
    StopYes,
    StopNo,
    Mute,
    TimeUp,
    PlayPauseTimeUp
};

class TransportTest : public PlayerTest
{
protected:
    void run(Command command)
    {
        PlaybackController& a = playback();
        switch (command) {
        case Command::Next:
            next_song();
            break;
        case Command::PlayPause:
            a.play_or_pause();
            EXPECT_TRUE(settle_start());
            break;
        case Command::Bingo:
            a.pause_for_claim();
            break;
        case Command::StopYes:
            dialogs.yes_no.push_back(true);
            a.ask_stop_and_reset();
            break;
        case Command::StopNo:
            dialogs.yes_no.push_back(false);
            a.ask_stop_and_reset();
            break;
        case Command::Mute:
            a.toggle_mute();
            break;
        case Command::TimeUp: // AUTO-PLAY is off: the Stop question comes, answered no
            end_play_time();
            break;
        case Command::PlayPauseTimeUp: { // a resume with no time left ends the song again
            const int questions = count(QStringLiteral("question"));
            a.play_or_pause();
            EXPECT_TRUE(wait_until([&] { return count(QStringLiteral("question")) > questions; }));
            break;
        }
        }
    }
};

// Transport commands whose effects reach other features.
class ConsoleTransportTest : public PlaybackTest
{ };

// What a row leaves behind. playing and paused are separate flags, not one state: a song that
// ended and was then paused is neither playing nor resumed, so it has playing false and paused
// true.
struct Expected
{
    std::optional<QString> song;
    bool playing;
    bool paused;
    QString button;
    const char* colour;
    bool music_on; // the mixer plays (and is not paused)
    // Questions over the whole row, not just its last command: next, time up, pause and a resume
    // that ends again make 2.
    int questions = 0;
};

struct Transition
{
    const char* name;
    std::vector<Command> commands;
    Expected expected;
};

// Each row starts from a fresh, idle console and is checked after its last command. Songs are
// queued in list order, so the first start gives Alpha and the second Bravo. No row starts more
// than two songs, so Charlie keeps the queue from running out, which would bring a "Done!" box and
// a further question.
TEST_F(TransportTest, PlayStatesAndTheirTransitions)
{
    using C = Command;
    const QString A = QStringLiteral("Alpha"), B = QStringLiteral("Bravo");
    const QString pause = QStringLiteral("PAUSE"), resume = QStringLiteral("RESUME");
    // The button tells two kinds of "no current song" apart: a console that has not started one
    // shows PLAY / PAUSE, one reset by Stop shows PLAY. After a song's end it keeps PAUSE in
    // orange although nothing plays, and turns to RESUME on the next press.
    const Transition table[] = {
        { "idle, next song", { C::Next }, { A, true, false, pause, TAVIX_ORANGE, true } },
        { "idle, play/pause starts", { C::PlayPause },
            { A, true, false, pause, TAVIX_ORANGE, true } },
        { "idle, bingo does nothing", { C::Bingo },
            { std::nullopt, false, false, QStringLiteral("PLAY / PAUSE"), TAVIX_GREEN, false } },
        { "idle, talk-over does nothing", { C::Mute },
            { std::nullopt, false, false, QStringLiteral("PLAY / PAUSE"), TAVIX_GREEN, false } },
        { "playing, pause", { C::Next, C::PlayPause },
            { A, true, true, resume, TAVIX_GREEN, false } },
        { "paused, resume", { C::Next, C::PlayPause, C::PlayPause },
            { A, true, false, pause, TAVIX_ORANGE, true } },
        { "playing, bingo pauses", { C::Next, C::Bingo },
            { A, true, true, resume, TAVIX_GREEN, false } },
        { "paused, bingo changes nothing", { C::Next, C::PlayPause, C::Bingo },
            { A, true, true, resume, TAVIX_GREEN, false } },
        { "playing, next song", { C::Next, C::Next },
            { B, true, false, pause, TAVIX_ORANGE, true } },
        { "paused, next song", { C::Next, C::PlayPause, C::Next },
            { B, true, false, pause, TAVIX_ORANGE, true } },
        { "playing, time up", { C::Next, C::TimeUp },
            { A, false, false, pause, TAVIX_ORANGE, false, 1 } },
        { "ended, play/pause pauses", { C::Next, C::TimeUp, C::PlayPause },
            { A, false, true, resume, TAVIX_GREEN, false, 1 } },
        { "ended then paused, resume ends again",
            { C::Next, C::TimeUp, C::PlayPause, C::PlayPauseTimeUp },
            { A, false, false, pause, TAVIX_ORANGE, false, 2 } },
        { "ended, bingo pauses", { C::Next, C::TimeUp, C::Bingo },
            { A, false, true, resume, TAVIX_GREEN, false, 1 } },
        { "ended, next song", { C::Next, C::TimeUp, C::Next },
            { B, true, false, pause, TAVIX_ORANGE, true, 1 } },
        { "ended, talk-over does nothing", { C::Next, C::TimeUp, C::Mute },
            { A, false, false, pause, TAVIX_ORANGE, false, 1 } },
        { "playing, stop answered no", { C::Next, C::StopNo },
            { A, true, false, pause, TAVIX_ORANGE, true, 1 } },
        { "playing, stop", { C::Next, C::StopYes },
            { std::nullopt, false, false, QStringLiteral("PLAY"), TAVIX_GREEN, false, 1 } },
        { "paused, stop keeps the pause flag", { C::Next, C::PlayPause, C::StopYes },
            { std::nullopt, false, true, QStringLiteral("PLAY"), TAVIX_GREEN, false, 1 } },
    };
    for (const auto& t : table) {
        SCOPED_TRACE(t.name);
        make_player({ A, B, QStringLiteral("Charlie") });
        for (const auto command : t.commands)
            run(command);
        const auto& e = t.expected;
        EXPECT_EQ(round().current_song(), e.song);
        EXPECT_EQ(round().is_playing(), e.playing);
        EXPECT_EQ(round().is_paused(), e.paused);
        expect_button(play_button(), e.button, e.colour);
        // SDL_mixer still reports paused music as playing, so the pause has to be asked for
        // separately to learn whether anything is heard.
        EXPECT_EQ(Mix_PlayingMusic() && !Mix_PausedMusic(), e.music_on);
        EXPECT_EQ(count(QStringLiteral("question")), e.questions);
        EXPECT_EQ(count(QStringLiteral("error")), 0);
        // The loop passes over nothing when no question came, so the count above is what proves
        // how many there were; this only checks their wording.
        for (const auto& q : dialogs.of_kind(QStringLiteral("question"))) {
            EXPECT_EQ(q.title, QStringLiteral("Stop"));
            EXPECT_EQ(q.text, STOP_QUESTION);
        }
        next_case();
    }
}

TEST_F(TransportTest, BingoWhilePausedLeavesEveryFieldAlone)
{
    make_player({ QStringLiteral("Alpha"), QStringLiteral("Bravo") });
    guest_screen_open(true);
    next_song();
    // Played a little: the countdown has ticked below the play time.
    ASSERT_TRUE(wait_until([&] { return countdown_text() != QStringLiteral("TIMER: 5.0"); }));
    playback().play_or_pause();
    const double remaining = playback().remaining_play_time();
    const double reveal_left = playback().state().reveal_remaining_ms;
    const QString countdown = countdown_text();
    const auto queue = round().play_queue();
    pump(120); // paused: nothing moves, so a second pause would have more to take off
    playback().pause_for_claim();
    EXPECT_EQ(playback().remaining_play_time(), remaining);
    EXPECT_EQ(playback().state().reveal_remaining_ms, reveal_left);
    EXPECT_FALSE(playback().reveal_pending());
    EXPECT_EQ(countdown_text(), countdown);
    EXPECT_EQ(round().play_queue(), queue);
    EXPECT_TRUE(round().is_paused());
    EXPECT_TRUE(Mix_PausedMusic());
}

TEST_F(TransportTest, CounterNowPlayingAndHistoryFollowTheSongs)
{
    make_player({ QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie") });
    const QStringList counters = { QStringLiteral("Song: 1 / 3"), QStringLiteral("Song: 2 / 3"),
        QStringLiteral("Song: 3 / 3") };
    const QStringList titles
        = { QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie") };
    QSet<int> song_ids;
    for (int i = 0; i < 3; ++i) {
        next_song();
        EXPECT_EQ(text_of("lbl_song_counter"), counters[i]);
        EXPECT_EQ(text_of("lbl_now_playing"), QStringLiteral("PLAYING: ") + titles[i]);
        EXPECT_TRUE(
            label("lbl_now_playing")->styleSheet().contains(QString::fromLatin1(TAVIX_GREEN)));
        EXPECT_GE(round().current_song_id(), 1000);
        EXPECT_LE(round().current_song_id(), 9999);
        song_ids.insert(round().current_song_id());
    }
    // The guest screen is closed: a song enters the history when the next one starts.
    const QStringList history = { QStringLiteral("#2: Bravo"), QStringLiteral("#1: Alpha") };
    EXPECT_EQ(history_texts(round().played_history()), history);
    ASSERT_EQ(history_list()->count(), 2);
    EXPECT_EQ(history_list()->item(0)->text(), history[0]);
    EXPECT_EQ(history_list()->item(1)->text(), history[1]);
    EXPECT_EQ(round().played_song_titles(), QSet<QString>(titles.begin(), titles.end()));

    // The fourth start finds the queue empty: "Done!", then the Stop question (answered no):
    // the last song stays the current one, its music halted, and enters the history.
    next_song();
    ASSERT_EQ(count(QStringLiteral("info")), 1);
    EXPECT_EQ(dialogs.of_kind(QStringLiteral("info"))[0].title, QStringLiteral("End"));
    EXPECT_EQ(dialogs.of_kind(QStringLiteral("info"))[0].text, QStringLiteral("Done!"));
    EXPECT_EQ(count(QStringLiteral("question")), 1);
    EXPECT_EQ(round().current_song(), QStringLiteral("Charlie"));
    EXPECT_FALSE(Mix_PlayingMusic());
    EXPECT_EQ(history_entry_text(round().played_history().first()), QStringLiteral("#3: Charlie"));
}

// One entry per title: a title that comes twice, and titles that themselves hold ": ".
TEST_F(TransportTest, HistoryEntersEachTitleOnce)
{
    const QStringList titles
        = { QStringLiteral("Intro: Live"), QStringLiteral("Same"), QStringLiteral("Same"),
              QStringLiteral("Live"), QStringLiteral("Intro: Live"), QStringLiteral("End") };
    make_player(titles);
    for (int i = 0; i < titles.size(); ++i)
        next_song();
    const QStringList history = { QStringLiteral("#3: Live"), QStringLiteral("#2: Same"),
        QStringLiteral("#1: Intro: Live") };
    EXPECT_EQ(history_texts(round().played_history()), history);
    EXPECT_EQ(history_list()->count(), 3);
    EXPECT_EQ(round().played_song_titles().size(), 4);
    // Entering the current song again changes nothing either.
    round().enter_history();
    round().enter_history();
    EXPECT_EQ(round().played_history().size(), 4);
    EXPECT_EQ(history_entry_text(round().played_history().first()), QStringLiteral("#4: End"));
}

TEST_F(ConsoleTransportTest, StopResetsTheSessionForAFreshStart)
{
    make_player({ QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie"),
        QStringLiteral("Delta") });
    guest().open_second_screen();
    next_song();
    next_song();
    playback().toggle_mute();
    guest().update_tv_frame(); // a frame scrolls the title list
    ASSERT_NE(guest().scroll_y(), 600);
    const int song_id = round().current_song_id();
    dialogs.yes_no.push_back(true);
    playback().ask_stop_and_reset();

    EXPECT_FALSE(round().current_song());
    EXPECT_FALSE(round().is_playing());
    EXPECT_FALSE(round().song_revealed());
    EXPECT_TRUE(round().played_history().isEmpty());
    EXPECT_TRUE(round().played_song_titles().isEmpty());
    EXPECT_EQ(history_list()->count(), 0);
    std::vector<int> queue(round().play_queue().begin(), round().play_queue().end());
    std::sort(queue.begin(), queue.end());
    EXPECT_EQ(queue, (std::vector<int> { 0, 1, 2, 3 }));
    EXPECT_EQ(text_of("lbl_song_counter"), QStringLiteral("Song: 0 / 4"));
    EXPECT_EQ(text_of("lbl_now_playing"), QStringLiteral("READY"));
    EXPECT_EQ(countdown_text(), QStringLiteral("TIMER: 00.0"));
    EXPECT_EQ(guest().scroll_y(), 600);
    EXPECT_FALSE(playback().reveal_pending());
    EXPECT_FALSE(Mix_PlayingMusic());
    // Left alone by Stop: talk-over, the song id.
    EXPECT_TRUE(playback().is_muted());
    EXPECT_EQ(button("btn_mute")->text(), QStringLiteral("UNMUTE"));
    EXPECT_EQ(Mix_VolumeMusic(-1), 13);
    EXPECT_EQ(round().current_song_id(), song_id);

    // A game without songs: the counter shows 0 / 0, and nothing plays.
    add_and_select_game(QStringLiteral("Empty"), {});
    dialogs.yes_no.push_back(true);
    playback().ask_stop_and_reset();
    EXPECT_TRUE(round().play_queue().empty());
    EXPECT_EQ(text_of("lbl_song_counter"), QStringLiteral("Song: 0 / 0"));
    next_song();
    playback().play_or_pause();
    EXPECT_FALSE(round().current_song());
    EXPECT_EQ(count(QStringLiteral("info")), 0);
}

TEST_F(TransportTest, TalkOverStaysOnAcrossSongsAndStop)
{
    make_player({ QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie") });
    next_song();
    playback().toggle_mute();
    expect_button(button("btn_mute"), QStringLiteral("UNMUTE"), TAVIX_RED);
    EXPECT_EQ(Mix_VolumeMusic(-1), 13); // a tenth of 128
    next_song();
    EXPECT_EQ(Mix_VolumeMusic(-1), 13);
    dialogs.yes_no.push_back(true);
    playback().ask_stop_and_reset();
    playback().toggle_mute(); // idle: nothing happens
    EXPECT_TRUE(playback().is_muted());
    next_song();
    EXPECT_EQ(Mix_VolumeMusic(-1), 13);
    playback().toggle_mute();
    EXPECT_FALSE(playback().is_muted());
    expect_button(button("btn_mute"), QStringLiteral("TALKOVER"), TAVIX_YELLOW);
    EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME);
}

TEST_F(TransportTest, AutoPlayOffAsksToStopAtEverySongsEnd)
{
    make_player({ QStringLiteral("Alpha"), QStringLiteral("Bravo") });
    set(&Settings::play_duration, QStringLiteral("0"));
    // An advance armed by mistake would come within this delay.
    playback().set_auto_advance_delay_ms(100);
    next_song();
    ASSERT_TRUE(wait_until([&] { return count(QStringLiteral("question")) == 1; }));
    EXPECT_FALSE(round().is_playing()); // answered no: the song stays ended
    EXPECT_EQ(round().current_song(), QStringLiteral("Alpha"));
    EXPECT_FALSE(playback().auto_advance_pending());
    pump(300);
    EXPECT_EQ(round().current_song(), QStringLiteral("Alpha")); // no advance without AUTO-PLAY
    next_song();
    EXPECT_EQ(round().current_song(), QStringLiteral("Bravo"));
    ASSERT_TRUE(wait_until([&] { return count(QStringLiteral("question")) == 2; }));
    EXPECT_EQ(history_texts(round().played_history()), QStringList { QStringLiteral("#1: Alpha") });
}

// Alpha gets no play time, so its end arms the advance at once. The play time is raised to 5 s
// while the advance is pending: Bravo reads it when it starts and is then still playing when the
// wait looks, where with 0 it could end between two looks.
TEST_F(TransportTest, AutoPlayStartsTheNextSongAfterTheEnd)
{
    make_player({ QStringLiteral("Alpha"), QStringLiteral("Bravo") });
    set(&Settings::auto_play_active, true);
    set(&Settings::fade_out_time, QStringLiteral("0.2"));
    set(&Settings::play_duration, QStringLiteral("0"));
    next_song();
    ASSERT_TRUE(wait_until([&] { return !round().is_playing(); }));
    EXPECT_TRUE(playback().auto_advance_pending());
    EXPECT_EQ(round().current_song(), QStringLiteral("Alpha"));
    set(&Settings::play_duration, QStringLiteral("5"));
    // The advance's own 1500 ms.
    ASSERT_TRUE(wait_until(
        [&] { return round().current_song() == QStringLiteral("Bravo") && round().is_playing(); },
        4000));
    EXPECT_EQ(count(QStringLiteral("question")), 0);
}

// The advance pending after a song's end is withdrawn by the commands that take the game
// elsewhere: no song may then start by itself.
TEST_F(TransportTest, CommandsWithdrawAPendingAdvance)
{
    struct Case
    {
        const char* name;
        Command command;
        std::optional<QString> song_after; // the song once the advance would have fired
    };
    // After a pause the ended Alpha stays current, and after Stop there is no song. After "next
    // song" it is Bravo, started by the command; an advance left over from Alpha's end would move
    // on from there to Charlie.
    const Case cases[] = {
        { "stop answered yes", Command::StopYes, std::nullopt },
        { "pause", Command::PlayPause, QStringLiteral("Alpha") },
        { "bingo pause", Command::Bingo, QStringLiteral("Alpha") },
        { "next song", Command::Next, QStringLiteral("Bravo") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make_player(
            { QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie") });
        set(&Settings::auto_play_active, true);
        set(&Settings::play_duration, QStringLiteral("0"));
        playback().set_auto_advance_delay_ms(200);
        next_song();
        // The command has to arrive inside the 200 ms in which the advance is pending, so it
        // follows as soon as the advance is armed.
        ASSERT_TRUE(wait_until([&] { return playback().auto_advance_pending(); }));
        set(&Settings::play_duration, QStringLiteral("5"));
        run(c.command);
        EXPECT_FALSE(playback().auto_advance_pending());
        pump(500); // well past the advance's delay
        EXPECT_EQ(round().current_song(), c.song_after);
        // Charlie stands for the one start too many. Bravo has 5 s to play, so it cannot end
        // within the 500 ms and arm an advance of its own.
        EXPECT_EQ(round().played_song_titles().contains(QStringLiteral("Charlie")), false);
        next_case();
    }
}

// A song file that does not play: the "Error" box with the player's message, saying that the
// song does not count; nobody heard it, so its title is not played, never enters the history,
// and the next song goes on.
TEST_F(TransportTest, ASongThatDoesNotPlayShowsTheErrorAndTheGameGoesOn)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        bool create;
    };
    const Case cases[] = {
        { "missing.mp3", {}, false },
        { "empty.ogg", {}, true },
        { "notes.wav", QByteArray("just text, no sound\n").repeated(20), true },
        { "photo.m4a",
            QByteArray("\x00\x00\x00\x18"
                       "ftypM4A ",
                12)
                + QByteArray(3000, 'x'),
            true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.create ? make_file(QString::fromLatin1(c.name), c.bytes)
                                      : QDir(home()).filePath(QString::fromLatin1(c.name));
        SongList songs = songs_titled({ QStringLiteral("Broken"), QStringLiteral("Fine") });
        songs[0].file = path;
        make_player_of(songs);
        next_song();

        ASSERT_EQ(count(QStringLiteral("error")), 1);
        const auto error = dialogs.of_kind(QStringLiteral("error"))[0];
        EXPECT_EQ(error.title, QStringLiteral("Error"));
        EXPECT_TRUE(error.text.startsWith(
            QStringLiteral("Could not play '%1': ").arg(QString::fromLatin1(c.name))))
            << error.text.toStdString();
        EXPECT_TRUE(error.text.endsWith(
            QStringLiteral("\n\n\"Broken\" was not heard, so it does not count as played.")))
            << error.text.toStdString();
        EXPECT_EQ(round().current_song(), std::nullopt);
        EXPECT_FALSE(round().played_song_titles().contains(QStringLiteral("Broken")));
        EXPECT_EQ(text_of("lbl_now_playing"), QStringLiteral("NOT PLAYED: Broken"));
        EXPECT_FALSE(round().is_playing());
        EXPECT_EQ(play_button()->text(), QStringLiteral("PLAY"));
        EXPECT_FALSE(Mix_PlayingMusic());
        EXPECT_FALSE(playback().countdown_running());
        EXPECT_EQ(countdown_text(), QStringLiteral("TIMER: 00.0")); // no countdown runs
        EXPECT_EQ(text_of("lbl_song_counter"), QStringLiteral("Song: 1 / 2"));

        next_song();
        EXPECT_EQ(round().current_song(), QStringLiteral("Fine"));
        EXPECT_TRUE(round().is_playing());
        EXPECT_TRUE(Mix_PlayingMusic());
        EXPECT_EQ(round().played_song_titles(), QSet<QString> { QStringLiteral("Fine") });
        round().enter_history();
        EXPECT_EQ(
            history_texts(round().played_history()), QStringList { QStringLiteral("#1: Fine") });
        EXPECT_EQ(count(QStringLiteral("error")), 1);
        next_case();
    }
}

// A song whose sound never began does not count anywhere: not for the win board (nor so for a
// claim), not in the history. With AUTO-PLAY on the game goes on after the usual gap, the box
// saying so; a run of such songs (every song shorter than Start(s)) stops after three, so the
// host is not kept closing a box per song, and NEXT SONG >> goes on from there.
TEST_F(ConsoleTransportTest, ASongNobodyHeardCountsNowhereAndAutoPlayPassesOverAFew)
{
    CardDatabase issued;
    QStringList card { QStringLiteral("Song 0") };
    for (int i = 0; i < 4; ++i)
        card.append(QStringLiteral("FREE SPACE"));
    for (int i = 0; i < 20; ++i)
        card.append(QStringLiteral("Other %1").arg(i));
    issued[QStringLiteral("Friday")].insert_or_assign(QStringLiteral("1"), card);
    ASSERT_TRUE(save_cards_file(paths().cards_file, issued));
    make_player({ QStringLiteral("Song 0"), QStringLiteral("Song 1"), QStringLiteral("Song 2"),
        QStringLiteral("Song 3"), QStringLiteral("Song 4") });
    set(&Settings::auto_play_active, true);
    playback().set_auto_advance_delay_ms(20);
    // The fixtures sound for 4 s: a start at 30 s lies past their end.
    set(&Settings::start_offset, QStringLiteral("30"));
    ASSERT_EQ(text_of("lbl_win_board"), QStringLiteral("AT BINGO: 0   ONE AWAY: 1"));

    button("btn_next")->click();
    ASSERT_TRUE(wait_until([&] { return count(QStringLiteral("error")) == 3; }));
    pump(200); // well past the gap: nothing more starts by itself
    const auto errors = dialogs.of_kind(QStringLiteral("error"));
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_TRUE(errors[0].text.contains(QStringLiteral("lies past the end of the song")))
        << errors[0].text.toStdString();
    EXPECT_TRUE(errors[0].text.endsWith(QStringLiteral(
        "\"Song 0\" was not heard, so it does not count as played. The next song follows.")))
        << errors[0].text.toStdString();
    EXPECT_TRUE(errors[2].text.endsWith(
        QStringLiteral("3 songs in a row could not be played, so AUTO-PLAY waits here. Check the "
                       "songs and Start(s), then press NEXT SONG >> to go on.")))
        << errors[2].text.toStdString();
    EXPECT_EQ(text_of("lbl_song_counter"), QStringLiteral("Song: 3 / 5"));
    EXPECT_EQ(text_of("lbl_now_playing"), QStringLiteral("NOT PLAYED: Song 2"));
    EXPECT_TRUE(round().played_song_titles().isEmpty());
    EXPECT_TRUE(round().played_history().isEmpty());
    EXPECT_TRUE(history_list()->count() == 0);
    EXPECT_EQ(text_of("lbl_win_board"), QStringLiteral("AT BINGO: 0   ONE AWAY: 1"));
    EXPECT_FALSE(playback().auto_advance_pending());

    // The host mends Start(s) and goes on: the round plays on, and a song heard counts.
    set(&Settings::start_offset, QStringLiteral("0"));
    button("btn_next")->click();
    ASSERT_TRUE(settle_start());
    EXPECT_EQ(round().current_song(), QStringLiteral("Song 3"));
    EXPECT_TRUE(round().is_playing());
    EXPECT_EQ(round().played_song_titles(), QSet<QString> { QStringLiteral("Song 3") });
    EXPECT_EQ(count(QStringLiteral("error")), 3);
}

// A setting whose text is no number (a journal of an older run can bring one back; the entries
// take numbers only) never stops a song: the start reads the default in its place, silently.
TEST_F(TransportTest, AnUnreadableSettingPlaysWithItsDefault)
{
    struct Case
    {
        const char* label;
        WholeSetting Settings::*whole;
        RealSetting Settings::*real;
        const char* text;
    };
    const Case cases[] = {
        { "Fade In:", nullptr, &Settings::fade_in_time, "soft" },
        { "Start(s):", &Settings::start_offset, nullptr, "" },
        { "Play(s):", &Settings::play_duration, nullptr, "forty-two" },
        { "Play(s):", &Settings::play_duration, nullptr, "inf" },
        { "Reveal(s):", &Settings::reveal_time, nullptr, "1e999" },
        { "Fade Out:", nullptr, &Settings::fade_out_time, "1,5" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + c.text);
        make_player({ QStringLiteral("Alpha"), QStringLiteral("Bravo") });
        guest_screen_open(true);
        if (c.whole)
            set(c.whole, QString::fromLatin1(c.text));
        else
            set(c.real, QString::fromLatin1(c.text));
        if (c.whole == &Settings::start_offset) {
            // The default start, 30 s, lies past the end of the 4 s fixture: the song's own
            // failure, never the setting's.
            next_song();
            ASSERT_EQ(count(QStringLiteral("error")), 1);
            EXPECT_TRUE(dialogs.of_kind(QStringLiteral("error"))[0].text.contains(
                QStringLiteral("the start offset of 30 s lies past the end of the song")));
            next_case();
            continue;
        }
        next_song();
        EXPECT_EQ(count(QStringLiteral("error")), 0);
        EXPECT_EQ(round().current_song(), QStringLiteral("Alpha"));
        EXPECT_TRUE(Mix_PlayingMusic());
        EXPECT_TRUE(round().is_playing());
        EXPECT_TRUE(playback().reveal_pending());
        EXPECT_TRUE(playback().countdown_running());
        end_play_time();
        EXPECT_EQ(count(QStringLiteral("error")), 0);
        next_case();
    }
}

// Settings of any text never crash a start: huge, negative, odd numbers.
TEST_F(TransportTest, OddNumbersInTheSettingsStillPlay)
{
    struct Case
    {
        const char* start;
        const char* fade_in;
        const char* reveal;
        bool revealed_at_once; // no reveal delay left to wait
    };
    const Case cases[] = {
        { "-30", "-1", "-5", true },
        { " 1 ", "1e9", "1e12", false },
        { "0.99", "0.0004", "0", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " / " + c.fade_in + " / " + c.reveal);
        make_player({ QStringLiteral("Alpha") });
        guest_screen_open(true);
        set(&Settings::start_offset, QString::fromLatin1(c.start));
        set(&Settings::fade_in_time, QString::fromLatin1(c.fade_in));
        set(&Settings::reveal_time, QString::fromLatin1(c.reveal));
        next_song();
        EXPECT_EQ(count(QStringLiteral("error")), 0);
        EXPECT_TRUE(round().is_playing());
        if (c.revealed_at_once)
            EXPECT_TRUE(wait_until([&] { return round().song_revealed(); }));
        else
            EXPECT_TRUE(playback().reveal_pending());
        next_case();
    }
}

// Without an audio device nothing ever plays; Stop still asks and resets.
TEST_F(TransportTest, WithoutAudioOnlyStopWorks)
{
    // No driver of this name: the device does not open.
    const QByteArray driver = qgetenv("SDL_AUDIODRIVER");
    qputenv("SDL_AUDIODRIVER", "no_such_driver");
    make_console();
    qputenv("SDL_AUDIODRIVER", driver);
    ASSERT_FALSE(audio_enabled());
    short_settings();
    select_game(QStringLiteral("Friday"),
        songs_titled({ QStringLiteral("Alpha"), QStringLiteral("Bravo") }));
    next_song();
    playback().play_or_pause();
    playback().pause_for_claim();
    playback().toggle_mute();
    EXPECT_FALSE(round().current_song());
    EXPECT_FALSE(round().is_playing());
    EXPECT_FALSE(playback().is_muted());
    EXPECT_FALSE(Mix_PlayingMusic());
    EXPECT_TRUE(dialogs.shown.empty());

    // A title played and entered through the round itself, as no song can play.
    ASSERT_TRUE(round().take_next_song());
    round().enter_history();
    ASSERT_FALSE(round().played_song_titles().isEmpty());
    ASSERT_FALSE(round().played_history().isEmpty());
    dialogs.yes_no.push_back(true);
    playback().ask_stop_and_reset();
    EXPECT_EQ(count(QStringLiteral("question")), 1);
    EXPECT_TRUE(round().played_song_titles().isEmpty());
    EXPECT_TRUE(round().played_history().isEmpty());
    EXPECT_EQ(round().play_queue().size(), 2u);
    EXPECT_EQ(text_of("lbl_now_playing"), QStringLiteral("READY"));
}

} // namespace
