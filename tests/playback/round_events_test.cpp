// The changes of the round as its signals tell them, through the real console: each one once,
// in the order it happens, from the command that makes it, with the round's getters already
// showing it when the signal comes.
#include "tests/playback/playback_fixture.h"

#include <QTreeWidget>
#include <string>
#include <vector>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

QString end_name(RoundEnd why)
{
    switch (why) {
    case RoundEnd::Stopped:
        return QStringLiteral("Stopped");
    case RoundEnd::Done:
        return QStringLiteral("Done");
    case RoundEnd::GameDeleted:
        return QStringLiteral("GameDeleted");
    case RoundEnd::Reset:
        return QStringLiteral("Reset");
    }
    return QStringLiteral("?");
}

class RoundEventsTest : public PlaybackTest
{
protected:
    using Told = std::vector<std::string>;

    // A library of two games of 25 songs (enough for a card), the files cycling through the
    // fixtures, queued in list order; "Quiz" chosen with every change followed from here on.
    void start()
    {
        QStringList titles;
        for (int i = 1; i <= 25; ++i)
            titles.append(QStringLiteral("Song %1").arg(i));
        make_app();
        ASSERT_TRUE(app->audio_enabled());
        short_settings();
        // Long enough that no play time ends unless a test ends it.
        set(&Settings::play_duration, QStringLiteral("60"));
        add_and_select_game(QStringLiteral("Other"), songs_titled(titles));
        add_and_select_game(QStringLiteral("Quiz"), songs_titled(titles));
        cards().set_document_opener([](const QString&) { return true; });
        follow();
        library().select_game(QStringLiteral("Quiz"));
    }

    // Every signal of the round, and the cards issued, recorded by name with what it tells;
    // a signal whose change the round's getters do not yet show is noted apart.
    void follow()
    {
        const Round* r = &round();
        const auto note = [this](const char* what, bool shown, const QString& detail = {}) {
            std::string entry = what;
            if (!detail.isEmpty())
                entry += ' ' + detail.toStdString();
            told_.push_back(entry);
            if (!shown)
                not_shown_.push_back(entry);
        };
        const auto current = [r] { return r->current_song().value_or(QStringLiteral("<none>")); };
        QObject::connect(r, &Round::game_selected, [=] { note("game_selected", true, r->game()); });
        QObject::connect(r, &Round::song_chosen,
            [=] { note("song_chosen", r->song_in_round() && !r->song_revealed(), current()); });
        QObject::connect(r, &Round::song_left, [=, this] {
            note("song_left", !r->song_in_round());
            left_.push_back(current());
        });
        QObject::connect(r, &Round::song_started_playing, [=, this] {
            playing_when_started_ = r->is_playing() && r->current_song().has_value();
            note("song_started_playing", r->is_playing() && !r->is_paused(), current());
        });
        QObject::connect(r, &Round::paused, [=] { note("paused", r->is_paused()); });
        QObject::connect(r, &Round::resumed, [=] { note("resumed", !r->is_paused()); });
        QObject::connect(
            r, &Round::play_time_ended, [=] { note("play_time_ended", !r->is_playing()); });
        QObject::connect(r, &Round::history_entered, [=](const HistoryEntry& entry) {
            note("history_entered", r->played_history().value(0) == entry,
                history_entry_text(entry));
        });
        QObject::connect(r, &Round::song_revealed_on_screen,
            [=] { note("song_revealed_on_screen", r->song_revealed()); });
        QObject::connect(r, &Round::queue_changed, [=] { note("queue_changed", true); });
        QObject::connect(r, &Round::game_mode_changed,
            [=] { note("game_mode_changed", true, r->pattern().name); });
        QObject::connect(
            r, &Round::winner_check_changed, [=] { note("winner_check_changed", true); });
        QObject::connect(r, &Round::round_ended, [=](RoundEnd why) {
            note("round_ended", why != RoundEnd::Stopped || !r->current_song(), end_name(why));
        });
        QObject::connect(r, &Round::hold_began, [=] { note("hold_began", r->held()); });
        QObject::connect(r, &Round::released, [=] { note("released", !r->held()); });
        QObject::connect(&card_store(), &CardStore::cards_issued, [=, this](const QString& game) {
            note("cards_issued", card_store().cards().find(game) != nullptr, game);
        });
        // The round's last word: it goes with the console.
        QObject::connect(r, &QObject::destroyed, [=] { note("round_gone", true); });
    }

    // What was told since the last look.
    Told told()
    {
        Told out;
        out.swap(told_);
        return out;
    }

    void TearDown() override
    {
        EXPECT_EQ(not_shown_, Told {}) << "told before the round showed it";
        PlaybackTest::TearDown();
    }

    Told told_;
    Told not_shown_;
    std::vector<QString> left_;
    bool playing_when_started_ = false;
};

} // namespace

TEST_F(RoundEventsTest, EachChangeOfTheRoundIsToldOnceInTheOrderItHappens)
{
    start();
    EXPECT_EQ(told(), (Told { "game_selected Quiz" }));

    // The first song: nothing to leave; its start is told once its sound has begun.
    next_song();
    EXPECT_EQ(told(), (Told { "song_chosen Song 1", "song_started_playing Song 1" }));
    EXPECT_TRUE(playing_when_started_);

    playback().play_or_pause();
    playback().play_or_pause();
    EXPECT_EQ(told(), (Told { "paused", "resumed" }));

    // The end of the play time, then the Stop question answered no: the round is held while
    // the question is open, and nothing more.
    end_play_time();
    EXPECT_EQ(told(), (Told { "play_time_ended", "hold_began", "released" }));

    // With the guest screen open the next title is revealed at once. The song left enters the
    // history first.
    set(&Settings::reveal_time, QStringLiteral("0"));
    guest().open_second_screen();
    const std::optional<QString> first = round().current_song();
    next_song();
    ASSERT_TRUE(wait_until([&] { return round().song_revealed(); }));
    EXPECT_EQ(told(),
        (Told { "history_entered #1: Song 1", "song_left", "song_chosen Song 2",
            "song_started_playing Song 2", "history_entered #2: Song 2",
            "song_revealed_on_screen" }));
    EXPECT_EQ(left_, (std::vector<QString> { *first }));
    guest().close_second_screen();

    verify().set_game_mode(GameMode::Double);
    library().song_list()->setCurrentItem(library().song_list()->topLevelItem(3));
    dialogs.yes_no = { true };
    library().delete_single_track();
    EXPECT_EQ(told(),
        (Told { "game_mode_changed DOUBLE BINGO", "hold_began", "released", "queue_changed" }));

    // Another game: the song sounding is left once, and not again by the next song; it was
    // the old game's, and never enters the new game's history.
    library().select_game(QStringLiteral("Other"));
    EXPECT_EQ(told(), (Told { "song_left", "game_selected Other" }));
    next_song();
    EXPECT_EQ(told(), (Told { "song_chosen Song 1", "song_started_playing Song 1" }));

    // Stop answered yes ends the round; answered no changes nothing but the hold.
    dialogs.yes_no = { false, true };
    playback().ask_stop_and_reset();
    EXPECT_EQ(told(), (Told { "hold_began", "released" }));
    playback().ask_stop_and_reset();
    EXPECT_EQ(told(), (Told { "hold_began", "released", "song_left", "round_ended Stopped" }));
    ASSERT_TRUE(settle());
}

TEST_F(RoundEventsTest, TheEndsOfARoundPrintingAndClosing)
{
    start();
    told();

    // "Done!": the game chosen again with nothing queued. The Stop question follows, under
    // the same hold; its yes tells the end again.
    round().set_play_order([](int) { return std::deque<int> {}; });
    library().select_game(QStringLiteral("Quiz"));
    EXPECT_EQ(told(), (Told { "game_selected Quiz" }));
    dialogs.yes_no = { true };
    playback().play_next_song();
    EXPECT_EQ(
        told(), (Told { "hold_began", "round_ended Done", "round_ended Stopped", "released" }));

    dialogs.integers = { 1 };
    cards().generate_cards();
    ASSERT_TRUE(settle());
    EXPECT_EQ(told(), (Told { "cards_issued Quiz" }));
    EXPECT_EQ(card_store().cards().find(QStringLiteral("Quiz"))->size(), 2u);

    // Deleting the selected game, and the master reset.
    dialogs.yes_no = { true, true };
    library().delete_game();
    app->wipe_all_memory();
    EXPECT_EQ(told(),
        (Told { "hold_began", "released", "round_ended GameDeleted", "hold_began", "released",
            "round_ended Reset" }));
    ASSERT_TRUE(settle());

    // Closing changes nothing of the round: its one last word is that it goes.
    close_app();
    EXPECT_EQ(told(), (Told { "round_gone" }));
}
