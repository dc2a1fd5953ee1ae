// "LEVEL" on the console: on by default beside "AUTO-PLAY" and in its look; the clip decoded
// ahead follows it while the song playing is left alone; the history says how loud each song
// was; and a measurement that is not ready in time never holds a song back.
#include "tests/playback/playback_fixture.h"

#include <QAccessible>
#include <QCheckBox>
#include <QFrame>
#include <QListWidget>
#include <atomic>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

template <class Console> class LevelSteps : public Console
{
protected:
    QCheckBox* check_box(const char* name) const
    {
        return this->window->template findChild<QCheckBox*>(QLatin1String(name));
    }
    const ClipJob* prefetched() const { return this->playback().music()->clips().prefetched(); }
    bool level_active() const { return this->console_settings().get().level_active; }
    QString history_tooltip(const QString& title) const
    {
        QListWidget* history = this->history_list();
        for (int row = 0; row < history->count(); ++row)
            if (history->item(row)->text().endsWith(QStringLiteral(": ") + title))
                return history->item(row)->toolTip();
        ADD_FAILURE() << "no history entry for " << title.toStdString();
        return {};
    }
};

class LevelTest : public LevelSteps<PlayerTest>
{ };

// Where "LEVEL" sits in the control window.
class ConsoleLevelTest : public LevelSteps<PlaybackTest>
{ };

TEST_F(ConsoleLevelTest, LevelSitsBesideAutoPlayInItsLook)
{
    make_app();
    window->resize(1280, 950);
    window->show();
    QCheckBox* auto_play = check_box("chk_auto_play");
    QCheckBox* level = check_box("chk_level");
    ASSERT_TRUE(auto_play && level);
    // Laid out once shown.
    ASSERT_TRUE(wait_until([&] { return level->isVisible() && !level->geometry().isEmpty(); }));
    EXPECT_EQ(level->text(), QStringLiteral("LEVEL"));
    EXPECT_TRUE(level->isChecked());
    EXPECT_TRUE(level_active());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(level);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("LEVEL"));
    EXPECT_FALSE(accessible->text(QAccessible::Description).isEmpty());

    EXPECT_EQ(level->styleSheet(), auto_play->styleSheet());
    for (const auto role : { QPalette::Base, QPalette::Text, QPalette::WindowText })
        EXPECT_EQ(level->palette().color(role), auto_play->palette().color(role)) << role;
    EXPECT_EQ(level->font(), auto_play->font());
    EXPECT_EQ(level->focusPolicy(), auto_play->focusPolicy());

    // On the same line, to the right; "AUTO-PLAY" still in the middle of the panel.
    auto* panel = window->findChild<QFrame*>(QStringLiteral("right_panel"));
    ASSERT_TRUE(panel);
    const auto in_panel = [&](QWidget* w) { return QRect(w->mapTo(panel, QPoint()), w->size()); };
    const QRect a = in_panel(auto_play), l = in_panel(level);
    EXPECT_EQ(a.center().y(), l.center().y());
    EXPECT_GT(l.left(), a.right() + 10);
    EXPECT_LT(l.right(), panel->width());
    EXPECT_NEAR(a.center().x(), panel->rect().center().x(), 2);

    level->click();
    EXPECT_FALSE(level_active());
    level->click();
    EXPECT_TRUE(level_active());
}

// Unticking LEVEL while a song plays: that song goes on as it was, the clip decoded ahead is
// made again unlevelled, and from the next song on songs play as recorded. The history's
// tooltips say which was which.
TEST_F(LevelTest, LevelActsFromTheNextSongOn)
{
    make_player({ QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie") });
    PlaybackController& a = playback();
    next_song_at_once();
    ASSERT_TRUE(round().is_playing());
    ASSERT_TRUE(prefetched());
    EXPECT_TRUE(prefetched()->request().level);
    const QString alpha_loudness = a.current_song_loudness();
    EXPECT_TRUE(alpha_loudness.contains(QStringLiteral(" LUFS, gain ")))
        << alpha_loudness.toStdString();

    check_box("chk_level")->setChecked(false);
    EXPECT_TRUE(round().is_playing());
    EXPECT_TRUE(Mix_PlayingMusic());
    EXPECT_EQ(round().current_song(), QStringLiteral("Alpha"));
    EXPECT_EQ(a.current_song_loudness(), alpha_loudness);
    ASSERT_TRUE(prefetched());
    EXPECT_FALSE(prefetched()->request().level);
    EXPECT_EQ(prefetched()->request().path, (*round().songs())[1].file);

    next_song_at_once();
    EXPECT_EQ(round().current_song(), QStringLiteral("Bravo"));
    EXPECT_TRUE(a.current_song_loudness().endsWith(QStringLiteral(" LUFS, played as recorded")))
        << a.current_song_loudness().toStdString();
    check_box("chk_level")->setChecked(true);
    next_song_at_once();
    EXPECT_TRUE(a.current_song_loudness().contains(QStringLiteral(" LUFS, gain ")));

    EXPECT_EQ(history_tooltip(QStringLiteral("Alpha")), alpha_loudness);
    EXPECT_TRUE(history_tooltip(QStringLiteral("Bravo")).endsWith(QStringLiteral("as recorded")));
    EXPECT_EQ(count(QStringLiteral("error")), 0);
}

// A clip decoded ahead is measured however long that takes. A song start that has to wait for
// its clip gives the measurement a moment once the clip is decoded; past it, the song plays as
// recorded rather than later, and says so.
TEST_F(LevelTest, AMeasurementNotReadyInTimeLetsTheSongPlayAsRecorded)
{
    make_player({ QStringLiteral("Alpha"), QStringLiteral("Bravo") });
    PlaybackController& a = playback();
    std::atomic<int> measuring { 0 };
    a.music()->clips().set_measure_hook([&](const std::function<bool()>& give_up) {
        ++measuring;
        while (!give_up())
            QThread::msleep(1);
    });
    // Decoded on demand: the start waits for it, and for the measurement only a moment.
    a.music()->drop_prefetch();
    next_song();
    ASSERT_TRUE(round().is_playing());
    EXPECT_EQ(round().current_song(), QStringLiteral("Alpha"));
    EXPECT_EQ(a.current_song_loudness(),
        QStringLiteral("Loudness not measured in time, played as recorded"));

    // The next song's clip, decoded ahead, waits for its measurement as long as it takes...
    ASSERT_TRUE(wait_until([&] { return measuring >= 2; }));
    pump(3 * MEASURE_GRACE_MS); // well past the grace a start would give it
    ASSERT_TRUE(prefetched());
    EXPECT_FALSE(prefetched()->is_ready());
    // ...until a start waits for it.
    next_song();
    EXPECT_EQ(round().current_song(), QStringLiteral("Bravo"));
    EXPECT_TRUE(round().is_playing());
    EXPECT_EQ(a.current_song_loudness(),
        QStringLiteral("Loudness not measured in time, played as recorded"));
    EXPECT_EQ(count(QStringLiteral("error")), 0);
}

} // namespace
