// The round held while the host reads a question: with the real control window and the real
// Qt message boxes, answered by a timer after the host has read them, nothing of the round
// advances under an open question (no end of a play time, no automatic advance, no song), and
// on No the round goes on as if nothing had been asked. Also: which boxes hold the round, and
// a failed start right after a revealed song shows nothing large on the guest screen.
#include "guest/ui/guest_window.h"
#include "tests/playback/playback_fixture.h"
#include "tests/support/box_answerer.h"

#include <QElapsedTimer>
#include <QTreeWidget>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

const QString STOP = QStringLiteral("Stop");

class RoundHoldTest : public PlaybackTest
{
protected:
    // Closes the console and forgets the round it kept for the next start, so that the next
    // case starts afresh, with nothing shown yet.
    void next_case()
    {
        close_app();
        QFile::remove(paths().show_state_file);
        dialogs.shown.clear();
        dialogs.yes_no.clear();
    }
    // Three songs that end as soon as they start, AUTO-PLAY on, the real message boxes.
    void make_round(const QString& play_seconds = QStringLiteral("0"))
    {
        make_player(
            { QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie") }, true);
        set(&Settings::play_duration, play_seconds);
        set(&Settings::auto_play_active, true);
        window->show();
    }
    QString counter() const { return text_of("lbl_song_counter"); }
    // The game chosen again with only its first song queued.
    void queue_only_the_first_song()
    {
        round().set_play_order([](int) { return std::deque<int> { 0 }; });
        library().select_game(QStringLiteral("Friday"));
    }
    // The first song of the list chosen in the song list, for DELETE TRACK.
    void choose_first_song_in_the_list() const
    {
        library().song_list()->setCurrentItem(library().song_list()->topLevelItem(0));
    }
};

// The case: STOP pressed 0.2 s after a song's end, while the 1500 ms advance is due;
// the host reads the question for 3 s.
TEST_F(RoundHoldTest, TheAdvanceWaitsUnderTheStopQuestionAndKeepsItsRemainingTime)
{
    make_round();
    button("btn_next")->click();
    ASSERT_EQ(counter(), QStringLiteral("Song: 1 / 3"));
    // The song has begun and ended: its advance is due.
    ASSERT_TRUE(wait_until([&] { return playback().auto_advance_pending(); }));
    ASSERT_FALSE(round().is_playing());
    pump(200); // STOP comes 0.2 s after the end; the advance still waits meanwhile
    ASSERT_TRUE(playback().auto_advance_pending());

    BoxAnswerer host;
    QString counter_while_open;
    bool held_while_open = false;
    host.click(STOP, 3000, QMessageBox::No, [&](QMessageBox* box) {
        counter_while_open = counter();
        held_while_open = round().held();
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
    });
    QElapsedTimer clock;
    button("btn_stop")->click(); // returns once the question is answered
    clock.start();
    EXPECT_TRUE(host.idle());
    EXPECT_EQ(counter_while_open, QStringLiteral("Song: 1 / 3")) << "a song started under it";
    EXPECT_TRUE(held_while_open);
    EXPECT_FALSE(round().held());

    // Answered No: the advance comes after the 1.3 s it had left, not at once and not anew.
    ASSERT_TRUE(wait_until([&] { return counter() == QStringLiteral("Song: 2 / 3"); }, 4000));
    const qint64 after = clock.elapsed();
    EXPECT_GT(after, 900);
    EXPECT_LT(after, 2500);
    EXPECT_EQ(host.most_open(), 1);
}

TEST_F(RoundHoldTest, AnEndOfPlayTimeUnderTheStopQuestionIsHandledOnNo)
{
    make_round(QStringLiteral("1"));
    button("btn_next")->click();
    ASSERT_TRUE(wait_until([&] { return round().is_playing(); }));

    BoxAnswerer host;
    bool playing_while_open = false;
    QString label_while_open;
    host.click(STOP, 3000, QMessageBox::No, [&](QMessageBox*) {
        playing_while_open = round().is_playing();
        label_while_open = countdown_text();
    });
    button("btn_stop")->click();
    // The countdown went on counting to its end; the end itself waited for the answer.
    EXPECT_TRUE(playing_while_open);
    EXPECT_TRUE(label_while_open.startsWith(QStringLiteral("TIMER: 0.")))
        << label_while_open.toStdString();
    EXPECT_EQ(counter(), QStringLiteral("Song: 1 / 3"));

    ASSERT_TRUE(wait_until([&] { return !round().is_playing(); }, 1000))
        << "the end was not handled";
    EXPECT_EQ(countdown_text(), QStringLiteral("TIMER: 00.0"));
    EXPECT_EQ(counter(), QStringLiteral("Song: 1 / 3"));
    EXPECT_TRUE(wait_until([&] { return counter() == QStringLiteral("Song: 2 / 3"); }, 3000));
}

TEST_F(RoundHoldTest, StopAnsweredYesUnderADueAdvanceStartsNothing)
{
    make_round();
    // A short advance, due while the host still reads the question.
    playback().set_auto_advance_delay_ms(300);
    button("btn_next")->click();
    // The song has begun and ended: its advance is due.
    ASSERT_TRUE(wait_until([&] { return playback().auto_advance_pending(); }));
    ASSERT_FALSE(round().is_playing());

    BoxAnswerer host;
    host.click(STOP, 600, QMessageBox::Yes);
    button("btn_stop")->click();
    EXPECT_EQ(counter(), QStringLiteral("Song: 0 / 3"));
    EXPECT_FALSE(playback().auto_advance_pending());
    pump(500); // past the advance's delay: no song starts
    EXPECT_EQ(counter(), QStringLiteral("Song: 0 / 3"));
    EXPECT_FALSE(round().current_song());
    EXPECT_EQ(text_of("lbl_now_playing"), QStringLiteral("READY"));
}

// With the queue empty, the due advance brings "Done!" and then the Stop question, one after
// the other and never inside the question that was open when it fell due.
TEST_F(RoundHoldTest, DoneAndItsStopQuestionNeverNestInAnotherQuestion)
{
    make_round();
    queue_only_the_first_song();
    button("btn_next")->click();
    // The song has begun and ended: its advance is due.
    ASSERT_TRUE(wait_until([&] { return playback().auto_advance_pending(); }));
    ASSERT_FALSE(round().is_playing());
    pump(200); // STOP comes 0.2 s after the end; the advance still waits meanwhile
    ASSERT_TRUE(playback().auto_advance_pending());

    BoxAnswerer host;
    host.click(STOP, 1600, QMessageBox::No);
    host.click(QStringLiteral("End"), 300, QMessageBox::Ok);
    host.click(STOP, 300, QMessageBox::No);
    button("btn_stop")->click();
    ASSERT_TRUE(wait_until([&] { return host.idle(); }, 5000));
    pump(100); // no further box opens
    EXPECT_EQ(host.seen(), (QStringList { STOP, QStringLiteral("End"), STOP }));
    EXPECT_EQ(host.most_open(), 1);
    EXPECT_FALSE(round().held());
}

// The other destructive questions hold the round too; a shortened advance is due while each
// is open.
TEST_F(RoundHoldTest, EveryDestructiveQuestionHoldsTheAdvance)
{
    struct Case
    {
        const char* button;
        QString title;
    };
    const Case cases[] = {
        { "btn_delete_track", QStringLiteral("Delete") },
        { "btn_delete_game", QStringLiteral("Confirm") },
        { "btn_master_reset", QStringLiteral("MASTER RESET") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        make_round();
        playback().set_auto_advance_delay_ms(300);
        choose_first_song_in_the_list();
        button("btn_next")->click();
        // The song has begun and ended: its advance is due.
        ASSERT_TRUE(wait_until([&] { return playback().auto_advance_pending(); }));
        ASSERT_FALSE(round().is_playing());

        BoxAnswerer host;
        QString counter_while_open;
        host.click(
            c.title, 800, QMessageBox::No, [&](QMessageBox*) { counter_while_open = counter(); });
        button(c.button)->click();
        EXPECT_EQ(counter_while_open, QStringLiteral("Song: 1 / 3"));
        EXPECT_TRUE(wait_until([&] { return counter() == QStringLiteral("Song: 2 / 3"); }, 2000));
        next_case();
    }
}

TEST_F(RoundHoldTest, WhichBoxesHoldTheRound)
{
    make_player({ QStringLiteral("Alpha") });
    choose_first_song_in_the_list();
    QStringList held;
    dialogs.on_message = [&](const ShownMessage& m) {
        if (round().held())
            held.append(m.title);
    };
    library().delete_single_track();
    library().delete_game();
    app->wipe_all_memory();
    // The game chosen again with nothing queued: "Done!", then the Stop question.
    round().set_play_order([](int) { return std::deque<int> {}; });
    library().select_game(QStringLiteral("Friday"));
    playback().play_next_song();
    playback().ask_stop_and_reset();
    EXPECT_EQ(held,
        (QStringList { QStringLiteral("Delete"), QStringLiteral("Confirm"),
            QStringLiteral("MASTER RESET"), QStringLiteral("End"), STOP, STOP }));
    EXPECT_FALSE(round().held());
}

TEST_F(RoundHoldTest, AFailedStartRightAfterARevealShowsNoTitleLarge)
{
    make_app();
    short_settings();
    SongList songs = songs_titled({ QStringLiteral("Alpha"), QStringLiteral("Bravo") });
    songs[1].file = QDir(home()).filePath(QStringLiteral("missing.mp3"));
    add_and_select_game(QStringLiteral("Friday"), songs);
    set(&Settings::reveal_time, QStringLiteral("0"));
    guest().open_second_screen();
    button("btn_next")->click();
    ASSERT_TRUE(wait_until([&] { return round().song_revealed(); }));

    button("btn_next")->click();
    // The missing file is found out when its clip is prepared, off the UI thread.
    ASSERT_TRUE(wait_until([&] { return count(QStringLiteral("error")) == 1; }));
    // Nobody heard it: it is not the current song, and not revealed.
    EXPECT_EQ(round().current_song(), std::nullopt);
    EXPECT_FALSE(round().song_revealed());
    guest().update_tv_frame(); // the next frame, drawn from the round as it stands
    GuestWindow* guest_window = guest().second_window();
    ASSERT_TRUE(guest_window);
    for (const FrameItem& item : guest_window->canvas()->content())
        EXPECT_NE(item.text, QStringLiteral("Bravo")) << "the unheard title is on the TV";
}

} // namespace
