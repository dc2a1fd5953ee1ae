// The changes of the round that a listener is told of: each one once, in the order it happens,
// from the command that makes it, with the application's fields already showing it.
#include "tests/playback/playback_fixture.h"

#include "cards/card_store.h"

#include <QComboBox>
#include <QTreeWidget>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

using Events = std::vector<RoundEvent>;

const char* name(RoundEvent event)
{
    switch (event) {
    case RoundEvent::SongStarted:
        return "SongStarted";
    case RoundEvent::SongRevealed:
        return "SongRevealed";
    case RoundEvent::Paused:
        return "Paused";
    case RoundEvent::Resumed:
        return "Resumed";
    case RoundEvent::PlayTimeEnded:
        return "PlayTimeEnded";
    case RoundEvent::SongLeft:
        return "SongLeft";
    case RoundEvent::GameModeChanged:
        return "GameModeChanged";
    case RoundEvent::GameSelected:
        return "GameSelected";
    case RoundEvent::QueueChanged:
        return "QueueChanged";
    case RoundEvent::RoundEnded:
        return "RoundEnded";
    case RoundEvent::CardsPrinted:
        return "CardsPrinted";
    case RoundEvent::Closing:
        return "Closing";
    }
    return "?";
}

} // namespace

namespace tunelot {
// Readable events in failure messages.
inline void PrintTo(RoundEvent event, std::ostream* out)
{
    *out << name(event);
}
} // namespace tunelot

namespace {

class RoundEventsTest : public PlaybackTest
{
protected:
    // A library of two games, the first chosen: 25 songs (enough for a card), the files
    // cycling through the fixtures; every change is recorded from here on, with the state the
    // listener saw.
    TavixBingoApp& start()
    {
        QStringList titles;
        for (int i = 1; i <= 25; ++i)
            titles.append(QStringLiteral("Song %1").arg(i));
        TavixBingoApp& a = make_player(titles);
        a.games_library.insert_or_assign(QStringLiteral("Quiz"), a.current_playlist);
        a.games_library.insert_or_assign(
            QStringLiteral("Other"), std::make_shared<SongList>(*a.current_playlist));
        a.game_selector->addItems(a.games_library.keys());
        a.set_document_opener([](const QString&) { return true; });
        a.add_round_listener([this, &a](RoundEvent event) {
            events_.push_back(event);
            if (event == RoundEvent::SongStarted)
                playing_when_started_ = a.is_playing && a.current_song.has_value();
            if (event == RoundEvent::SongLeft)
                left_.push_back(a.current_song.value_or(QStringLiteral("<none>")));
        });
        choose(0);
        return a;
    }

    void choose(int game)
    {
        app->game_selector->setCurrentIndex(game);
        app->on_game_selected();
    }

    // What the listener was told since the last look.
    Events told()
    {
        Events out;
        out.swap(events_);
        return out;
    }

    Events events_;
    std::vector<QString> left_;
    bool playing_when_started_ = false;
};

} // namespace

TEST_F(RoundEventsTest, EachChangeOfTheRoundIsToldOnceInTheOrderItHappens)
{
    TavixBingoApp& a = start();
    EXPECT_EQ(told(), (Events { RoundEvent::GameSelected }));

    // The first song: nothing to leave; its start is told once its sound has begun.
    next_song();
    EXPECT_EQ(told(), (Events { RoundEvent::SongStarted }));
    EXPECT_TRUE(playing_when_started_);

    a.toggle_play_pause();
    a.toggle_play_pause();
    EXPECT_EQ(told(), (Events { RoundEvent::Paused, RoundEvent::Resumed }));

    // The end of the play time, then the Stop question answered no: nothing more.
    end_play_time();
    EXPECT_EQ(told(), (Events { RoundEvent::PlayTimeEnded }));

    // With the guest screen open the next title is revealed at once.
    a.reveal_time = QStringLiteral("0");
    a.open_second_screen();
    const std::optional<QString> first = a.current_song;
    next_song();
    ASSERT_TRUE(wait_until([&] { return a.song_revealed; }));
    EXPECT_EQ(told(),
        (Events { RoundEvent::SongLeft, RoundEvent::SongStarted, RoundEvent::SongRevealed }));
    EXPECT_EQ(left_, (std::vector<QString> { *first }));
    a.close_second_screen();

    a.set_game_mode(QStringLiteral("DOUBLE BINGO"));
    a.tree->setCurrentItem(a.tree->topLevelItem(3));
    dialogs.yes_no = { true };
    a.delete_single_track();
    EXPECT_EQ(told(), (Events { RoundEvent::GameModeChanged, RoundEvent::QueueChanged }));

    // Another game: the song sounding is left once, and not again by the next song.
    choose(1);
    EXPECT_EQ(told(), (Events { RoundEvent::SongLeft, RoundEvent::GameSelected }));
    next_song();
    EXPECT_EQ(told(), (Events { RoundEvent::SongStarted }));

    // Stop answered yes ends the round; answered no changes nothing.
    dialogs.yes_no = { false, true };
    a.stop_audio();
    EXPECT_EQ(told(), Events {});
    a.stop_audio();
    EXPECT_EQ(told(), (Events { RoundEvent::SongLeft, RoundEvent::RoundEnded }));
    ASSERT_TRUE(settle());
}

TEST_F(RoundEventsTest, TheEndsOfARoundPrintingAndClosing)
{
    TavixBingoApp& a = start();
    told();

    // "Done!": the queue is empty. The Stop question follows; its yes tells the end again.
    a.play_queue.clear();
    dialogs.yes_no = { true };
    a.play_next_song();
    EXPECT_EQ(told(), (Events { RoundEvent::RoundEnded, RoundEvent::RoundEnded }));

    dialogs.integers = { 1 };
    a.generate_cards();
    ASSERT_TRUE(settle());
    EXPECT_EQ(told(), (Events { RoundEvent::CardsPrinted }));
    EXPECT_EQ(a.card_database.find(QStringLiteral("Quiz"))->size(), 2u);

    // Deleting the selected game, and the master reset.
    dialogs.yes_no = { true, true };
    a.delete_game();
    a.wipe_all_memory();
    EXPECT_EQ(told(), (Events { RoundEvent::RoundEnded, RoundEvent::RoundEnded }));
    ASSERT_TRUE(settle());

    // The last word, with every field still in place.
    app.reset();
    EXPECT_EQ(told(), (Events { RoundEvent::Closing }));
}
