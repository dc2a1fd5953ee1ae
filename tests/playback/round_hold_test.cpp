// The round held while the host reads a question: with the real control window and the real
// Qt message boxes, answered by a timer after the host has read them, nothing of the round
// advances under an open question (no end of a play time, no automatic advance, no song), and
// on No the round goes on as if nothing had been asked. Also: which boxes hold the round, and
// a failed start right after a revealed song shows nothing large on the guest screen.
#include "guest/guest_window.h"
#include "tests/playback/playback_fixture.h"
#include "tests/support/box_answerer.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QTreeWidget>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

const QString STOP = QStringLiteral("Stop");

class RoundHoldTest : public PlaybackTest
{
protected:
    // Three songs that end as soon as they start, AUTO-PLAY on, the real message boxes.
    TavixBingoApp& make_round(const QString& play_seconds = QStringLiteral("0"))
    {
        auto& a = make_player(
            { QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie") }, true);
        a.play_duration = play_seconds;
        a.auto_play_active = true;
        window->show();
        return a;
    }
    QPushButton* button(const char* name) const
    {
        return window->findChild<QPushButton*>(QLatin1String(name));
    }
    QString counter() const { return app->lbl_song_counter->text(); }
};

// The case: STOP pressed 0.2 s after a song's end, while the 1500 ms advance is due;
// the host reads the question for 3 s.
TEST_F(RoundHoldTest, TheAdvanceWaitsUnderTheStopQuestionAndKeepsItsRemainingTime)
{
    auto& a = make_round();
    button("btn_next")->click();
    ASSERT_EQ(counter(), QStringLiteral("Song: 1 / 3"));
    ASSERT_TRUE(wait_until([&] { return !a.is_playing; }));
    pump(200);

    BoxAnswerer host;
    QString counter_while_open;
    bool held_while_open = false;
    host.click(STOP, 3000, QMessageBox::No, [&](QMessageBox* box) {
        counter_while_open = counter();
        held_while_open = a.round_held();
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
    });
    QElapsedTimer clock;
    button("btn_stop")->click(); // returns once the question is answered
    clock.start();
    EXPECT_TRUE(host.idle());
    EXPECT_EQ(counter_while_open, QStringLiteral("Song: 1 / 3")) << "a song started under it";
    EXPECT_TRUE(held_while_open);
    EXPECT_FALSE(a.round_held());

    // Answered No: the advance comes after the 1.3 s it had left, not at once and not anew.
    ASSERT_TRUE(wait_until([&] { return counter() == QStringLiteral("Song: 2 / 3"); }, 4000));
    const qint64 after = clock.elapsed();
    EXPECT_GT(after, 900);
    EXPECT_LT(after, 2500);
    EXPECT_EQ(host.most_open(), 1);
}

TEST_F(RoundHoldTest, AnEndOfPlayTimeUnderTheStopQuestionIsHandledOnNo)
{
    auto& a = make_round(QStringLiteral("1"));
    button("btn_next")->click();
    pump(300);

    BoxAnswerer host;
    bool playing_while_open = false;
    QString label_while_open;
    host.click(STOP, 3000, QMessageBox::No, [&](QMessageBox*) {
        playing_while_open = a.is_playing;
        label_while_open = countdown_text();
    });
    button("btn_stop")->click();
    // The countdown went on counting to its end; the end itself waited for the answer.
    EXPECT_TRUE(playing_while_open);
    EXPECT_TRUE(label_while_open.startsWith(QStringLiteral("TIMER: 0.")))
        << label_while_open.toStdString();
    EXPECT_EQ(counter(), QStringLiteral("Song: 1 / 3"));

    ASSERT_TRUE(wait_until([&] { return !a.is_playing; }, 1000)) << "the end was not handled";
    EXPECT_EQ(countdown_text(), QStringLiteral("TIMER: 00.0"));
    EXPECT_EQ(counter(), QStringLiteral("Song: 1 / 3"));
    EXPECT_TRUE(wait_until([&] { return counter() == QStringLiteral("Song: 2 / 3"); }, 3000));
}

TEST_F(RoundHoldTest, StopAnsweredYesUnderADueAdvanceStartsNothing)
{
    auto& a = make_round();
    button("btn_next")->click();
    ASSERT_TRUE(wait_until([&] { return !a.is_playing; }));

    BoxAnswerer host;
    host.click(STOP, 1600, QMessageBox::Yes);
    button("btn_stop")->click();
    EXPECT_EQ(counter(), QStringLiteral("Song: 0 / 3"));
    pump(1700);
    EXPECT_EQ(counter(), QStringLiteral("Song: 0 / 3"));
    EXPECT_FALSE(a.current_song);
    EXPECT_EQ(a.lbl_now_playing->text(), QStringLiteral("READY"));
}

// With the queue empty, the due advance brings "Done!" and then the Stop question, one after
// the other and never inside the question that was open when it fell due.
TEST_F(RoundHoldTest, DoneAndItsStopQuestionNeverNestInAnotherQuestion)
{
    auto& a = make_round();
    a.play_queue = { 0 };
    button("btn_next")->click();
    ASSERT_TRUE(wait_until([&] { return !a.is_playing; }));
    pump(200);

    BoxAnswerer host;
    host.click(STOP, 1600, QMessageBox::No);
    host.click(QStringLiteral("End"), 300, QMessageBox::Ok);
    host.click(STOP, 300, QMessageBox::No);
    button("btn_stop")->click();
    ASSERT_TRUE(wait_until([&] { return host.idle(); }, 5000));
    pump(100);
    EXPECT_EQ(host.seen(), (QStringList { STOP, QStringLiteral("End"), STOP }));
    EXPECT_EQ(host.most_open(), 1);
    EXPECT_FALSE(a.round_held());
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
        auto& a = make_round();
        a.set_auto_advance_delay_ms(300);
        a.game_selector->addItem(QStringLiteral("Quiz"));
        a.game_selector->setCurrentIndex(0);
        a.tree->addTopLevelItem(new QTreeWidgetItem(QStringList { QStringLiteral("Alpha") }));
        a.tree->setCurrentItem(a.tree->topLevelItem(0));
        button("btn_next")->click();
        ASSERT_TRUE(wait_until([&] { return !a.is_playing; }));

        BoxAnswerer host;
        QString counter_while_open;
        host.click(
            c.title, 800, QMessageBox::No, [&](QMessageBox*) { counter_while_open = counter(); });
        button(c.button)->click();
        EXPECT_EQ(counter_while_open, QStringLiteral("Song: 1 / 3"));
        EXPECT_TRUE(wait_until([&] { return counter() == QStringLiteral("Song: 2 / 3"); }, 2000));
        app.reset();
        window.reset();
    }
}

TEST_F(RoundHoldTest, WhichBoxesHoldTheRound)
{
    auto& a = make_player({ QStringLiteral("Alpha") });
    a.game_selector->addItem(QStringLiteral("Quiz"));
    a.game_selector->setCurrentIndex(0);
    a.tree->addTopLevelItem(new QTreeWidgetItem(QStringList { QStringLiteral("Alpha") }));
    a.tree->setCurrentItem(a.tree->topLevelItem(0));
    QStringList held;
    dialogs.on_message = [&](const ShownMessage& m) {
        if (a.round_held())
            held.append(m.title);
    };
    a.delete_single_track();
    a.delete_game();
    a.wipe_all_memory();
    a.play_queue.clear();
    a.play_next_song(); // the empty queue: "Done!", then the Stop question
    a.stop_audio();
    EXPECT_EQ(held,
        (QStringList { QStringLiteral("Delete"), QStringLiteral("Confirm"),
            QStringLiteral("MASTER RESET"), QStringLiteral("End"), STOP, STOP }));
    EXPECT_FALSE(a.round_held());
}

TEST_F(RoundHoldTest, AFailedStartRightAfterARevealShowsNoTitleLarge)
{
    auto& a = make_player({ QStringLiteral("Alpha"), QStringLiteral("Bravo") });
    a.reveal_time = QStringLiteral("0");
    (*a.current_playlist)[1].file = QDir(home()).filePath(QStringLiteral("missing.mp3"));
    a.open_second_screen();
    button("btn_next")->click();
    ASSERT_TRUE(wait_until([&] { return a.song_revealed; }));

    button("btn_next")->click();
    // The missing file is found out when its clip is prepared, off the UI thread.
    ASSERT_TRUE(wait_until([&] { return count(QStringLiteral("error")) == 1; }));
    EXPECT_EQ(a.current_song, QStringLiteral("Bravo"));
    EXPECT_FALSE(a.song_revealed);
    pump(100);
    auto* guest = dynamic_cast<GuestWindow*>(a.second_window.data());
    ASSERT_TRUE(guest);
    for (const FrameItem& item : guest->canvas()->content())
        EXPECT_NE(item.text, QStringLiteral("Bravo")) << "the unheard title is on the TV";
}

} // namespace
