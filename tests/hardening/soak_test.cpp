// A long evening in a few seconds: several hundred songs through the real transport on the dummy
// audio driver, with the guest screen open, AUTO-PLAY on, play times of 0 and 1 s, and random
// pauses, talk-overs, stops and game changes in between. After every step the history, the
// titles played, the counter and the song playing must agree with the songs the queue has given
// out; the countdown, the reveal and the automatic advance may each be pending only in the state
// of the song that allows it (the countdown only while a song plays unpaused), none once nothing
// plays; and after the last Stop nothing may start, tick or reveal any more. The automatic advance
// is shortened to 20 ms for the run and put back to its 1500 ms for the checks after Stop.
#include "app/startup.h"
#include "library/library_store.h"
#include "tests/support/app_fixture.h"
#include "tests/support/fixture_songs.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <random>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

constexpr unsigned SEED = 20240611;
constexpr int GAMES = 3;
constexpr int SONGS_PER_GAME = 120;
constexpr int SONGS_TO_PLAY = 300;
constexpr int SHORT_ADVANCE_MS = 20;

QString song_title(int game, int song)
{
    return QStringLiteral("G%1 Song %2").arg(game).arg(song, 3, 10, QLatin1Char('0'));
}

QString game_name(int game)
{
    return QStringLiteral("Soak Game %1").arg(game);
}

class SoakTest : public AppTest
{
protected:
    // What the queue looked like when the history and the titles played last started empty
    // (a Stop or a game change), and the song that was playing then, if any.
    struct Session
    {
        SongListPtr list;
        std::deque<int> order;
        std::optional<QString> carried;
    };

    // `given_out`: how many songs the session that ends here had started.
    void begin_session(std::optional<QString> carried, int given_out)
    {
        songs_before_session_ += given_out;
        session_ = Session { round().songs(), round().play_queue(), std::move(carried) };
    }

    int songs_started() const { return songs_before_session_ + started_in_session(); }

    int started_in_session() const
    {
        return int(session_.order.size() - round().play_queue().size());
    }

    QString started_title(int i) const
    {
        return (*session_.list)[size_t(session_.order[size_t(i)])].title;
    }

    // The history the songs given out since the session began call for, newest first. A song
    // enters when the next one starts or when its reveal fires; a song carried over a game
    // change was the old game's, and never enters the new game's history.
    QStringList expected_history() const
    {
        const int k = started_in_session();
        QStringList oldest_first;
        for (int i = 0; i + 1 < k; ++i)
            oldest_first.append(started_title(i));
        if (k >= 1 && round().song_revealed())
            oldest_first.append(started_title(k - 1));
        QStringList newest_first;
        for (int n = 0; n < oldest_first.size(); ++n)
            newest_first.prepend(QStringLiteral("#%1: %2").arg(n + 1).arg(oldest_first[n]));
        return newest_first;
    }

    QStringList history_rows() const
    {
        QStringList rows;
        const auto* history = control<QListWidget>("history_list");
        for (int i = 0; i < history->count(); ++i)
            rows.append(history->item(i)->text());
        return rows;
    }

    void check(const char* after)
    {
        SCOPED_TRACE(after);
        const int k = started_in_session();
        QSet<QString> titles;
        for (int i = 0; i < k; ++i)
            titles.insert(started_title(i));
        ASSERT_EQ(round().played_song_titles(), titles);
        ASSERT_EQ(history_texts(round().played_history()), expected_history());
        ASSERT_EQ(history_rows(), history_texts(round().played_history()));
        ASSERT_EQ(text_of("lbl_song_counter"),
            QStringLiteral("Song: %1 / %2").arg(k).arg(session_.list->size()));
        if (k >= 1)
            ASSERT_EQ(round().current_song(), started_title(k - 1));
        else
            ASSERT_EQ(round().current_song(), session_.carried);
        ASSERT_EQ(Mix_VolumeMusic(-1), playback().is_muted() ? 13 : MIX_MAX_VOLUME);
        check_timers();
        ASSERT_TRUE(dialogs.of_kind(QStringLiteral("error")).empty());
    }

    // The timers in step with the song: the countdown runs only unpaused, and only while a song
    // plays (or, for a song whose time ran out and was resumed, as a run with no time left that
    // ends it again at once); the automatic advance waits only after a song's end and never
    // under a pause; the reveal waits only for a title not yet revealed, never under a pause.
    void check_timers()
    {
        if (playback().countdown_running()) {
            ASSERT_FALSE(round().is_paused()) << "a countdown run under a pause";
            if (!round().is_playing()) {
                ASSERT_LE(playback().remaining_play_time(), 0.0)
                    << "a countdown run with time left outlived its song's play";
            }
        }
        if (playback().auto_advance_pending()) {
            ASSERT_FALSE(round().is_playing()) << "an automatic advance while a song plays";
            ASSERT_FALSE(round().is_paused()) << "an automatic advance under a pause";
        }
        if (playback().reveal_pending()) {
            ASSERT_TRUE(round().current_song().has_value());
            ASSERT_FALSE(round().song_revealed()) << "a reveal pending for a revealed title";
            ASSERT_FALSE(round().is_paused()) << "a reveal running under a pause";
        }
    }

    // Nothing of a song is left running: no countdown, no reveal, no automatic advance.
    void expect_no_timers()
    {
        EXPECT_FALSE(playback().countdown_running());
        EXPECT_FALSE(playback().reveal_pending());
        EXPECT_FALSE(playback().auto_advance_pending());
    }

    // Play times of 0 and 1 s, reveals after 0 or 1 s, for the next song to start.
    void pick_settings()
    {
        set(&Settings::play_duration, coin(0.08) ? QStringLiteral("1") : QStringLiteral("0"));
        set(&Settings::reveal_time, coin(0.5) ? QStringLiteral("1") : QStringLiteral("0"));
    }

    bool coin(double p) { return std::bernoulli_distribution(p)(random_); }
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }

    void press_next()
    {
        pick_settings();
        const int k = started_in_session();
        button("btn_next")->click();
        ASSERT_EQ(started_in_session(), k + 1);
    }

    void stop_answered_yes()
    {
        ++tally_["stops"];
        const int given_out = started_in_session();
        dialogs.yes_no = { true };
        stop_button_->click();
        begin_session(std::nullopt, given_out);
        ASSERT_FALSE(round().current_song().has_value());
        ASSERT_EQ(text_of("lbl_countdown"), QStringLiteral("TIMER: 00.0"));
        ASSERT_FALSE(playback().countdown_running()) << "the countdown outlived Stop";
        ASSERT_FALSE(playback().reveal_pending()) << "the reveal outlived Stop";
        ASSERT_FALSE(playback().auto_advance_pending()) << "the automatic advance outlived Stop";
    }

    void change_game()
    {
        ++tally_["game changes"];
        current_game_ = (current_game_ + between(1, GAMES - 1)) % GAMES;
        const std::optional<QString> playing = round().current_song();
        const int given_out = started_in_session();
        // With songs played, the host is asked first whether to end the round: yes.
        const bool asked = !round().played_song_titles().isEmpty();
        if (asked)
            dialogs.yes_no = { true };
        const auto questions = dialogs.of_kind(QStringLiteral("question")).size();
        library().game_selector()->setCurrentIndex(current_game_);
        Q_EMIT library().game_selector()->activated(current_game_);
        ASSERT_EQ(dialogs.of_kind(QStringLiteral("question")).size(), questions + (asked ? 1 : 0));
        ASSERT_TRUE(dialogs.yes_no.empty());
        begin_session(playing, given_out);
        ASSERT_EQ(started_in_session(), 0);
        // Straight on with the new game, so that the carried song's place in it is settled.
        press_next();
    }

    Session session_;
    std::mt19937 random_ { SEED };
    QPushButton* stop_button_ = nullptr;
    int current_game_ = 0;
    int songs_before_session_ = 0;
    // What the run went through, printed at its end.
    std::map<std::string, int> tally_;
};

TEST_F(SoakTest, HundredsOfSongsKeepTheHistoryAndTheTimersInStep)
{
    std::cout << "soak seed: " << SEED << std::endl;
    RecordProperty("seed", int(SEED));

    GamesLibrary games;
    for (int g = 0; g < GAMES; ++g) {
        QStringList titles;
        for (int s = 0; s < SONGS_PER_GAME; ++s)
            titles.append(song_title(g, s));
        // The ogg, wav and mp3 fixtures in turn.
        games.insert_or_assign(
            game_name(g), std::make_shared<SongList>(songs_on_fixtures(titles, 3)));
    }
    ASSERT_TRUE(save_library_file(paths().library_file, games));

    TavixBingoApp& a = make_app();
    ASSERT_TRUE(a.audio_enabled());
    for (QPushButton* candidate : a.root()->findChildren<QPushButton*>())
        if (candidate->text() == QStringLiteral("STOP"))
            stop_button_ = candidate;
    ASSERT_NE(stop_button_, nullptr);
    set(&Settings::start_offset, QStringLiteral("0"));
    set(&Settings::fade_in_time, QStringLiteral("0"));
    set(&Settings::fade_out_time, QStringLiteral("0"));
    set(&Settings::auto_play_active, true);
    playback().set_auto_advance_delay_ms(SHORT_ADVANCE_MS);
    guest().open_second_screen();
    ASSERT_TRUE(guest().second_window());

    library().game_selector()->setCurrentIndex(current_game_);
    Q_EMIT library().game_selector()->activated(current_game_);
    begin_session(std::nullopt, 0);
    check("selecting the first game");

    while (songs_started() < SONGS_TO_PLAY) {
        // A queue about to run out ends in "Done!"; the host stops or changes game first.
        if (round().play_queue().size() < 6) {
            if (coin(0.5))
                stop_answered_yes();
            else
                change_game();
            check("a queue running low");
            if (HasFatalFailure())
                return;
            continue;
        }
        const int action = between(0, 99);
        if (action < 40) {
            // The song runs out and AUTO-PLAY starts the next one.
            if (!round().current_song()) {
                press_next();
            } else {
                if (round().is_paused())
                    button("btn_play_pause")->click();
                pick_settings();
                const int k = started_in_session();
                ASSERT_TRUE(wait_until([&] { return started_in_session() > k; }, 5000))
                    << "the automatic advance did not come";
                ++tally_["automatic advances waited for"];
            }
            check("the automatic advance");
        } else if (action < 70) {
            // Pressed at once, or after the song has had a moment (in which AUTO-PLAY may
            // start one or two more).
            press_next();
            pump(between(0, 40));
            check("NEXT SONG >>");
        } else if (action < 82) {
            if (round().current_song()) {
                button("btn_play_pause")->click();
                ++tally_["pauses"];
                check("a pause");
                if (coin(0.3))
                    button("btn_mute")->click();
                const int k = started_in_session();
                pump(between(0, 120));
                check("a paused wait");
                ASSERT_EQ(started_in_session(), k) << "a paused song gave way to the next";
                if (round().is_paused())
                    button("btn_play_pause")->click();
                check("a resume");
            }
        } else if (action < 90) {
            button("btn_mute")->click();
            ++tally_["talk-over presses"];
            check("a talk-over");
        } else if (action < 95) {
            stop_answered_yes();
            pump(between(0, 60));
            check("a stop");
            ASSERT_EQ(started_in_session(), 0) << "a song started by itself after Stop";
        } else {
            change_game();
            check("a game change");
        }
        if (round().song_revealed())
            ++tally_["steps ending on a revealed title"];
        if (HasFatalFailure())
            return;
    }
    std::cout << "soak: " << songs_started() << " songs started";
    for (const auto& [what, count] : tally_)
        std::cout << ", " << count << " " << what;
    std::cout << std::endl;

    // After Stop nothing fires: the countdown of a 1 s song with its reveal pending, and the
    // automatic advance at its real 1500 ms delay after a song that has run out.
    playback().set_auto_advance_delay_ms(1500);
    for (const char* play : { "1", "0" }) {
        SCOPED_TRACE(play);
        if (round().play_queue().size() < 2)
            stop_answered_yes();
        set(&Settings::play_duration, QString::fromLatin1(play));
        set(&Settings::reveal_time, QStringLiteral("1"));
        button("btn_next")->click();
        if (QLatin1String(play) == QLatin1String("0")) {
            ASSERT_TRUE(wait_until([&] { return !round().is_playing(); }, 2000));
        }
        stop_answered_yes();
        const int song_id = round().current_song_id();
        pump(1800);
        check("after Stop");
        EXPECT_EQ(started_in_session(), 0);
        EXPECT_EQ(round().current_song_id(), song_id) << "a song started after Stop";
        EXPECT_EQ(text_of("lbl_countdown"), QStringLiteral("TIMER: 00.0"));
        EXPECT_FALSE(round().song_revealed());
        EXPECT_TRUE(round().played_history().isEmpty());
        EXPECT_EQ(Mix_PlayingMusic(), 0);
        expect_no_timers();
    }
}

} // namespace
