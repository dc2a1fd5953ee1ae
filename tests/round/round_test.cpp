// The round's own rules, without a window: what each operation does to the state, what it tells,
// and in which order; the hold and the steps that wait for it.
#include "round/round.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace tunelot;

namespace {

// Builds the shared list a round is given. The file path is derived from the title, so "A" gets
// "/music/A.mp3". A test that keeps the returned pointer can change the list after the round has
// it.
SongListPtr songs_titled(const QStringList& titles)
{
    auto songs = std::make_shared<SongList>();
    for (const QString& title : titles)
        songs->push_back({ QStringLiteral("/music/") + title + QStringLiteral(".mp3"), title });
    return songs;
}

// Stands in as the play order: for 3 songs it gives 0, 1, 2, so a test can say which title comes
// next.
std::deque<int> in_order(int n)
{
    std::deque<int> order;
    for (int i = 0; i < n; ++i)
        order.push_back(i);
    return order;
}

// Every signal of the round, by name, in the order told.
class Told
{
public:
    explicit Told(Round& round)
    {
        const auto note
            = [this](const char* name) { return [this, name] { names.push_back(name); }; };
        QObject::connect(&round, &Round::game_selected, note("game_selected"));
        QObject::connect(&round, &Round::song_chosen, note("song_chosen"));
        QObject::connect(&round, &Round::song_left, note("song_left"));
        QObject::connect(&round, &Round::song_started_playing, note("song_started"));
        QObject::connect(&round, &Round::paused, note("paused"));
        QObject::connect(&round, &Round::resumed, note("resumed"));
        QObject::connect(&round, &Round::play_time_ended, note("play_time_ended"));
        QObject::connect(&round, &Round::history_entered, [this](const HistoryEntry& entry) {
            names.push_back("history " + history_entry_text(entry).toStdString());
        });
        QObject::connect(&round, &Round::song_revealed_on_screen, note("revealed"));
        QObject::connect(&round, &Round::queue_changed, note("queue_changed"));
        QObject::connect(&round, &Round::game_mode_changed, note("mode_changed"));
        QObject::connect(&round, &Round::winner_check_changed, note("check_changed"));
        QObject::connect(&round, &Round::round_ended,
            [this](RoundEnd why) { names.push_back("ended " + std::to_string(int(why))); });
        QObject::connect(&round, &Round::hold_began, note("held"));
        QObject::connect(&round, &Round::released, note("released"));
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(names);
        return out;
    }
    std::vector<std::string> names;
};

using Names = std::vector<std::string>;

class RoundTest : public ::testing::Test
{
protected:
    // The order is set before a test selects a game, since that is when the queue is built.
    RoundTest() { round.set_play_order(in_order); }
    Round round;
    // Declared after the round because its initializer connects to it; members are built in the
    // order of declaration.
    Told told { round };
};

} // namespace

TEST_F(RoundTest, AGameIsPlayedSongBySongAndEachSongIsToldOnce)
{
    const SongListPtr songs = songs_titled({ "A", "B: two", "C" });
    round.select_game(QStringLiteral("Pub"), songs);
    EXPECT_EQ(told.take(), (Names { "game_selected" }));
    EXPECT_EQ(round.game(), QStringLiteral("Pub"));
    EXPECT_EQ(round.song_counter(), 0);
    EXPECT_EQ(round.song_total(), 3);

    const auto first = round.take_next_song();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title, QStringLiteral("A"));
    EXPECT_EQ(round.current_song(), QStringLiteral("A"));
    EXPECT_EQ(round.current_song_file(), QStringLiteral("/music/A.mp3"));
    EXPECT_GE(round.current_song_id(), 1000);
    EXPECT_LE(round.current_song_id(), 9999);
    EXPECT_EQ(round.song_counter(), 1);
    EXPECT_TRUE(round.played_song_titles().contains(QStringLiteral("A")));
    EXPECT_FALSE(round.is_playing());
    round.song_started();
    EXPECT_TRUE(round.is_playing() && !round.is_paused());
    round.set_paused(true);
    round.set_paused(false);
    round.reveal();
    EXPECT_TRUE(round.song_revealed());
    round.enter_history(); // already there by its title
    round.end_play_time();
    EXPECT_FALSE(round.is_playing());
    EXPECT_EQ(told.take(),
        (Names { "song_chosen", "song_started", "paused", "resumed", "history #1: A", "revealed",
            "play_time_ended" }));

    // The next song: the one left is told once, the new title is never shown revealed.
    round.leave_song();
    round.leave_song();
    ASSERT_TRUE(round.take_next_song());
    EXPECT_FALSE(round.song_revealed());
    round.enter_history();
    round.enter_history();
    EXPECT_EQ(history_texts(round.played_history()),
        (QStringList { QStringLiteral("#2: B: two"), QStringLiteral("#1: A") }));
    EXPECT_EQ(told.take(), (Names { "song_left", "song_chosen", "history #2: B: two" }));
}

TEST_F(RoundTest, PositionsThatNoLongerExistArePassedOverAndAnEmptyQueueGivesNothing)
{
    const SongListPtr songs = songs_titled({ "A", "B", "C", "D" });
    round.set_play_order([](int) { return std::deque<int> { 3, 1 }; });
    round.select_game(QStringLiteral("Pub"), songs);
    // The list shrinks behind the round's back (another game's edit of a shared list).
    songs->resize(2);
    // The queue is 3, 1 and the list now has two songs. Position 3 is past the end and is dropped;
    // position 1 is B.
    const auto song = round.take_next_song();
    ASSERT_TRUE(song);
    EXPECT_EQ(song->title, QStringLiteral("B"));
    EXPECT_FALSE(round.take_next_song());
    EXPECT_TRUE(round.play_queue().empty());
    EXPECT_EQ(round.current_song(), QStringLiteral("B")) << "the last song stays current";
}

TEST_F(RoundTest, ADeletedSongLeavesTheQueueAndTheOthersKeepTheirSongs)
{
    const SongListPtr songs = songs_titled({ "A", "B", "C", "D" });
    // The order puts positions above, at and below the removed row in the queue, so each case is
    // covered.
    round.set_play_order([](int) { return std::deque<int> { 3, 1, 0, 2 }; });
    round.select_game(QStringLiteral("Pub"), songs);
    told.take();
    round.remove_song(1);
    // Removing row 1 drops position 1 and moves the higher ones down: 3 becomes 2, 2 becomes 1,
    // and 0 stays. Without the shift the queue would point at the wrong songs.
    EXPECT_EQ(round.play_queue(), (std::deque<int> { 2, 0, 1 }));
    EXPECT_EQ(round.song_total(), 3);
    EXPECT_EQ((*songs)[round.play_queue().front()].title, QStringLiteral("D"));
    round.remove_song(7); // no such row: nothing changes, nothing is told
    EXPECT_EQ(round.song_total(), 3);
    EXPECT_EQ(told.take(), (Names { "queue_changed" }));
}

// "SKIP" of the host's next song: it goes to the end of the queue, so it still plays before
// "Done!" (cards hold its title); the counter does not move, since no song was taken.
TEST_F(RoundTest, TheNextSongPlayedLastGoesToTheEndOfTheQueue)
{
    const SongListPtr songs = songs_titled({ "A", "B", "C" });
    round.select_game(QStringLiteral("Pub"), songs);
    told.take();
    round.play_next_last();
    EXPECT_EQ(round.play_queue(), (std::deque<int> { 1, 2, 0 }));
    EXPECT_EQ(round.song_counter(), 0);
    EXPECT_EQ(told.take(), (Names { "queue_changed" }));
    ASSERT_TRUE(round.take_next_song());
    round.leave_song();
    ASSERT_TRUE(round.take_next_song());
    // One song left: there is nothing to play before it, and nothing is told.
    round.play_next_last();
    EXPECT_EQ(round.play_queue(), (std::deque<int> { 0 }));
    EXPECT_EQ(told.take(), (Names { "song_chosen", "song_left", "song_chosen" }));
}

TEST_F(RoundTest, StopResetsTheSessionWithAFreshOrderAndOtherEndingsKeepTheState)
{
    round.select_game(QStringLiteral("Pub"), songs_titled({ "A", "B", "C" }));
    round.take_next_song();
    round.song_started();
    round.reveal();
    // Setting a new order leaves the present queue alone; it is used when stop() builds the queue
    // again.
    round.set_play_order([](int n) {
        std::deque<int> backwards;
        for (int i = n - 1; i >= 0; --i)
            backwards.push_back(i);
        return backwards;
    });
    told.take();
    round.stop();
    // The song is left before the end is told, so listeners hear of both in that order.
    EXPECT_EQ(told.take(), (Names { "song_left", "ended 0" }));
    EXPECT_FALSE(round.current_song());
    EXPECT_FALSE(round.is_playing() || round.song_revealed());
    EXPECT_TRUE(round.played_history().isEmpty() && round.played_song_titles().isEmpty());
    // All three positions are back, including the song already played.
    EXPECT_EQ(round.play_queue(), (std::deque<int> { 2, 1, 0 }));
    EXPECT_EQ(round.game(), QStringLiteral("Pub"));

    // The fresh order begins at position 2, so this takes C, the title expected to survive both
    // endings below.
    round.take_next_song();
    round.end(RoundEnd::Done);
    EXPECT_EQ(round.game(), QStringLiteral("Pub"));
    round.end(RoundEnd::GameDeleted);
    EXPECT_TRUE(round.game().isEmpty()) << "the round belongs to no game any more";
    EXPECT_EQ(round.song_total(), 3) << "but keeps its songs";
    EXPECT_EQ(round.current_song(), QStringLiteral("C"));
}

TEST_F(RoundTest, ThePatternAndTheWinnerCheckAreToldAsTheyChange)
{
    EXPECT_EQ(round.game_mode(), GameMode::Single);
    round.set_game_mode(GameMode::Blackout);
    EXPECT_EQ(round.game_mode(), GameMode::Blackout);
    round.show_winner_check(12, { QStringLiteral("A") });
    EXPECT_TRUE(round.winner_check().active);
    EXPECT_EQ(round.winner_check().card_number, 12);
    round.clear_winner_check();
    EXPECT_FALSE(round.winner_check().active);
    EXPECT_EQ(told.take(), (Names { "mode_changed", "check_changed", "check_changed" }));
}

// A round of stages: the pattern of the stage played now judges; a pattern chosen plays this stage
// for it and keeps its prize; a win moves on to the next stage, until the last; a Stop or another
// game plays the stages from the first again, and a list of stages given mid-round keeps the
// stage played.
TEST_F(RoundTest, StagesMoveOnAfterAWinAndStartAgainWithTheRound)
{
    round.select_game(QStringLiteral("Pub"), songs_titled({ "A", "B", "C" }));
    told.take();
    const Pattern& five = *builtin_pattern(QStringLiteral("FIVE ANYWHERE"));
    round.set_stages(RoundStages({ { five, QStringLiteral("a drink") },
        { single_bingo(), QStringLiteral("pizza") }, { blackout_bingo(), QString() } }));
    EXPECT_EQ(round.pattern(), five);
    EXPECT_EQ(round.game_mode(), std::nullopt);
    round.set_game_mode(GameMode::Double);
    EXPECT_EQ(round.stages().current().prize, QStringLiteral("a drink"));
    EXPECT_EQ(round.game_mode(), GameMode::Double);
    EXPECT_TRUE(round.advance_stage());
    EXPECT_EQ(round.stages().current_index(), 1);
    EXPECT_TRUE(round.advance_stage());
    EXPECT_FALSE(round.advance_stage()); // the last stage: nothing is told
    EXPECT_EQ(round.pattern(), blackout_bingo());
    EXPECT_EQ(
        told.take(), (Names { "mode_changed", "mode_changed", "mode_changed", "mode_changed" }));

    // Given again mid-round, from the stage played; a shorter list from its last.
    round.set_stages(round.stages(), true);
    EXPECT_EQ(round.stages().current_index(), 2);
    round.set_stages(RoundStages({ { five, QString() }, { single_bingo(), QString() } }), true);
    EXPECT_EQ(round.stages().current_index(), 1);
    told.take();

    round.stop();
    EXPECT_EQ(round.stages().current_index(), 0);
    EXPECT_EQ(round.pattern(), five);
    EXPECT_EQ(told.take(), (Names { "ended 0", "mode_changed" }));
    round.advance_stage();
    round.select_game(QStringLiteral("Quiz"), songs_titled({ "D" }));
    EXPECT_EQ(round.stages().current_index(), 0);
    // A Stop at the first stage tells no change of pattern, as before stages.
    told.take();
    round.stop();
    EXPECT_EQ(told.take(), (Names { "ended 0" }));
}

// Steps that wait for the hold run once the last hold is released, from the event loop, in the
// order they came; a step that finds the round held again waits again.
TEST_F(RoundTest, StepsWaitForTheLastReleaseAndRunInOrder)
{
    std::vector<int> ran;
    round.when_free([&] { ran.push_back(0); });
    EXPECT_EQ(ran, (std::vector<int> { 0 })) << "a free round runs the step at once";
    round.hold();
    // Holds are counted: the second is not told, and it takes two releases to free the round.
    round.hold();
    round.when_free([&] { ran.push_back(1); });
    round.when_free([&] {
        ran.push_back(2);
        round.hold(); // held again by the step itself
    });
    round.when_free([&] { ran.push_back(3); });
    round.release();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran.size(), 1u) << "still held once";
    round.release();
    EXPECT_EQ(ran.size(), 1u) << "the steps run from the event loop, not inside the release";
    // The waits share a limit of two seconds, so a step that does not run fails the test instead
    // of hanging it.
    QElapsedTimer clock;
    clock.start();
    while (ran.size() < 3 && clock.elapsed() < 2000)
        QCoreApplication::processEvents();
    EXPECT_EQ(ran, (std::vector<int> { 0, 1, 2 })) << "step 3 waits for the hold step 2 made";
    EXPECT_TRUE(round.held());
    round.release();
    while (ran.size() < 4 && clock.elapsed() < 2000)
        QCoreApplication::processEvents();
    EXPECT_EQ(ran, (std::vector<int> { 0, 1, 2, 3 }));
    // The count goes 1, 2, 1, 0, then 1, 0. Only leaving zero and coming back to it are told.
    EXPECT_EQ(told.take(), (Names { "held", "released", "held", "released" }));
    round.release(); // an extra release changes nothing
    EXPECT_FALSE(round.held());
}

TEST_F(RoundTest, ARoundPutBackIsToldAsAGameSelected)
{
    RestoredRound back;
    back.game = QStringLiteral("Pub");
    back.songs = songs_titled({ "A", "B", "C" });
    back.play_queue = { 2 };
    back.played_history = { { 1, QStringLiteral("A") } };
    back.played_song_titles = { QStringLiteral("A"), QStringLiteral("B") };
    back.current_song = QStringLiteral("B");
    back.is_playing = true;
    back.is_paused = true;
    back.stages = RoundStages(double_bingo());
    round.restore(back);
    EXPECT_EQ(told.take(), (Names { "game_selected" }));
    EXPECT_EQ(round.song_counter(), 2);
    EXPECT_TRUE(round.song_in_round());
    EXPECT_TRUE(round.is_playing() && round.is_paused());
    EXPECT_EQ(round.game_mode(), GameMode::Double);
    round.leave_song();
    EXPECT_EQ(told.take(), (Names { "song_left" }));
}
