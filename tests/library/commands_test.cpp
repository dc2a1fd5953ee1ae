// Game selection and library editing on the real application object and control window.
#include "library/library_store.h"
#include "tests/library/library_test_util.h"
#include "tests/support/app_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QTreeWidget>
#include <algorithm>
#include <set>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

SongListPtr numbered_songs(const QString& prefix, int n)
{
    auto songs = std::make_shared<SongList>();
    for (int i = 0; i < n; ++i)
        songs->push_back({ QStringLiteral("/music/%1%2.mp3").arg(prefix).arg(i),
            QStringLiteral("%1%2").arg(prefix).arg(i) });
    return songs;
}

class LibraryCommandsTest : public AppTest
{
protected:
    // Alpha (5 songs), Empty (none), Beta (real files of the committed tree), stored before start.
    TavixBingoApp& start()
    {
        GamesLibrary library;
        library.insert_or_assign(QStringLiteral("Alpha"), numbered_songs(QStringLiteral("A"), 5));
        library.insert_or_assign(QStringLiteral("Empty"), std::make_shared<SongList>());
        library.insert_or_assign(QStringLiteral("Beta"),
            std::make_shared<SongList>(SongList {
                { fixture_tree() + QStringLiteral("/03 - Neon Harbour.mp3"),
                    QStringLiteral("Neon Harbour") },
                { fixture_tree() + QStringLiteral("/tagged.mp3"), QStringLiteral("01 - Intro") },
                { fixture_tree() + QStringLiteral("/Track_Upper.MP3"),
                    QStringLiteral("Track Upper") } }));
        EXPECT_TRUE(save_library_file(LIBRARY_FILE, library));
        TavixBingoApp& a = make_app();
        EXPECT_NE(a.game_selector, nullptr);
        EXPECT_NE(a.tree, nullptr);
        return a;
    }

    void select(const QString& name)
    {
        app->game_selector->setCurrentIndex(app->game_selector->findText(name));
        app->on_game_selected();
    }

    void select_rows(std::initializer_list<int> rows)
    {
        app->tree->clearSelection();
        for (int row : rows)
            app->tree->topLevelItem(row)->setSelected(true);
    }

    QStringList selector_items() const { return combo_items(app->game_selector); }

    QStringList tree_rows() const
    {
        QStringList out;
        for (int i = 0; i < app->tree->topLevelItemCount(); ++i)
            out << app->tree->topLevelItem(i)->text(0);
        return out;
    }

    static QStringList titles(const SongList& songs)
    {
        QStringList out;
        for (const SongEntry& s : songs)
            out << s.title;
        return out;
    }

    QStringList queued_titles() const
    {
        QStringList out;
        for (int position : app->play_queue)
            out << (*app->current_playlist)[static_cast<size_t>(position)].title;
        return out;
    }

    SongList stored(const QString& game) const
    {
        const GamesLibrary library = load_library_file(LIBRARY_FILE);
        const SongListPtr* songs = library.find(game);
        return songs ? **songs : SongList {};
    }

    // What the host saw besides the prompts and questions the test answered.
    bool no_messages() const
    {
        return dialogs.of_kind(QStringLiteral("info")).empty()
            && dialogs.of_kind(QStringLiteral("warning")).empty()
            && dialogs.of_kind(QStringLiteral("error")).empty();
    }
};

} // namespace

TEST_F(LibraryCommandsTest, TheStoredGamesAreListedInTheirOrderAtStart)
{
    start();
    EXPECT_EQ(selector_items(), (QStringList { "Alpha", "Empty", "Beta" }));
    EXPECT_EQ(app->game_selector->currentText(), QString());
    EXPECT_EQ(app->tree->topLevelItemCount(), 0);
}

TEST_F(LibraryCommandsTest, SelectingAGameStartsItAfresh)
{
    start();
    app->current_song = QStringLiteral("Still playing");
    select(QStringLiteral("Alpha"));
    EXPECT_EQ(app->current_playlist.get(), app->games_library.find(QStringLiteral("Alpha"))->get())
        << "the playlist is the library's own list";
    EXPECT_EQ(tree_rows(), (QStringList { "A0", "A1", "A2", "A3", "A4" }));
    EXPECT_EQ(app->lbl_song_counter->text(), QStringLiteral("Song: 0 / 5"));

    std::set<std::deque<int>> orders;
    for (int round = 0; round < 30; ++round) {
        // Some play happened since the last selection.
        app->play_queue.pop_front();
        app->played_history.prepend(QStringLiteral("#1: A0"));
        app->played_song_titles.insert(QStringLiteral("A0"));
        app->history_list->addItem(QStringLiteral("#1: A0"));
        app->lbl_song_counter->setText(QStringLiteral("Song: 1 / 5"));

        select(QStringLiteral("Alpha")); // the game that is already selected
        std::deque<int> sorted = app->play_queue;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::deque<int> { 0, 1, 2, 3, 4 }));
        orders.insert(app->play_queue);
        EXPECT_TRUE(app->played_history.isEmpty());
        EXPECT_TRUE(app->played_song_titles.isEmpty());
        EXPECT_EQ(app->history_list->count(), 0);
        EXPECT_EQ(app->lbl_song_counter->text(), QStringLiteral("Song: 0 / 5"));
    }
    EXPECT_GT(orders.size(), 1u) << "a fresh random order each time";
    EXPECT_EQ(app->current_song, QStringLiteral("Still playing"));

    select(QStringLiteral("Empty"));
    EXPECT_TRUE(app->current_playlist->empty());
    EXPECT_TRUE(app->play_queue.empty());
    EXPECT_EQ(app->tree->topLevelItemCount(), 0);
    EXPECT_EQ(app->lbl_song_counter->text(), QStringLiteral("Song: 0 / 0"));

    // A name the library no longer holds changes nothing.
    select(QStringLiteral("Alpha"));
    const std::deque<int> queue = app->play_queue;
    app->games_library.erase(QStringLiteral("Beta"));
    select(QStringLiteral("Beta"));
    EXPECT_EQ(app->play_queue, queue);
    EXPECT_EQ(tree_rows().size(), 5);
}

TEST_F(LibraryCommandsTest, RenameTakesTheTopmostSelectedRowAndStoresTheTitleAsTyped)
{
    start();
    select(QStringLiteral("Alpha"));
    const QByteArray before = read_bytes(LIBRARY_FILE);

    const struct
    {
        std::optional<QString> answer;
        QString title; // of song 1 afterwards
    } cases[] = {
        { std::nullopt, "A1" }, // cancelled
        { QString(), "A1" }, // confirmed empty
        { QStringLiteral("   "), "   " }, // spaces only are kept
        { QStringLiteral(" Caf\u00e9 \U0001F600 "), QStringLiteral(" Caf\u00e9 \U0001F600 ") },
    };
    for (const auto& c : cases) {
        select_rows({ 3, 1 });
        dialogs.texts = { c.answer };
        app->rename_song_permanent();
        EXPECT_TRUE(settle());
        EXPECT_EQ(dialogs.shown.back().title, QStringLiteral("Rename"));
        EXPECT_EQ(dialogs.shown.back().text, QStringLiteral("Edit Title:"));
        EXPECT_EQ((*app->games_library.find(QStringLiteral("Alpha")))->at(1).title, c.title);
        EXPECT_EQ(app->tree->topLevelItem(1)->text(0), c.title);
        EXPECT_EQ(app->tree->topLevelItem(3)->text(0), QStringLiteral("A3"));
        if (c.title == QStringLiteral("A1"))
            EXPECT_EQ(read_bytes(LIBRARY_FILE), before) << "nothing saved";
        else
            EXPECT_EQ(stored(QStringLiteral("Alpha")).at(1).title, c.title);
    }
    EXPECT_EQ(dialogs.last_text_initial, QStringLiteral("   "))
        << "the prompt shows the current title";

    // No row selected: no prompt.
    const size_t shown = dialogs.shown.size();
    app->tree->clearSelection();
    app->rename_song_permanent();
    EXPECT_TRUE(settle());
    EXPECT_EQ(dialogs.shown.size(), shown);
    EXPECT_TRUE(no_messages());
}

TEST_F(LibraryCommandsTest, DeletingATrackKeepsEveryQueuedPositionOnItsSong)
{
    start();
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        app->games_library.insert_or_assign(
            QStringLiteral("Alpha"), numbered_songs(QStringLiteral("A"), 5));
        select(QStringLiteral("Alpha"));
        app->play_queue.pop_back(); // one song already played
        QStringList expected_queue = queued_titles();
        expected_queue.removeAll(QStringLiteral("A%1").arg(row));
        QStringList expected_titles = tree_rows();
        expected_titles.removeAt(row);

        select_rows({ 4, row });
        dialogs.yes_no = { true };
        app->delete_single_track();
        EXPECT_TRUE(settle());
        EXPECT_EQ(dialogs.shown.back().title, QStringLiteral("Delete"));
        EXPECT_EQ(dialogs.shown.back().text, QStringLiteral("Remove track?"));
        EXPECT_EQ(titles(*app->current_playlist), expected_titles);
        EXPECT_EQ(titles(**app->games_library.find(QStringLiteral("Alpha"))), expected_titles);
        EXPECT_EQ(tree_rows(), expected_titles);
        EXPECT_EQ(titles(stored(QStringLiteral("Alpha"))), expected_titles);
        EXPECT_EQ(queued_titles(), expected_queue);
        EXPECT_EQ(app->lbl_song_counter->text(), QStringLiteral("Song: 0 / 5")) << "left alone";
    }

    // Declined, or nothing selected: nothing changes.
    select_rows({ 0 });
    dialogs.yes_no = { false };
    app->delete_single_track();
    EXPECT_TRUE(settle());
    EXPECT_EQ(app->current_playlist->size(), 4u);
    app->tree->clearSelection();
    const size_t shown = dialogs.shown.size();
    app->delete_single_track();
    EXPECT_TRUE(settle());
    EXPECT_EQ(dialogs.shown.size(), shown);

    // The last song gone: the game stays, stored with an empty list.
    for (int i = 0; i < 4; ++i) {
        select_rows({ 0 });
        dialogs.yes_no = { true };
        app->delete_single_track();
        EXPECT_TRUE(settle());
    }
    EXPECT_TRUE(app->play_queue.empty());
    EXPECT_TRUE(stored(QStringLiteral("Alpha")).empty());
    EXPECT_TRUE(load_library_file(LIBRARY_FILE).contains(QStringLiteral("Alpha")));
    EXPECT_TRUE(selector_items().contains(QStringLiteral("Alpha")));
    EXPECT_TRUE(no_messages());
}

TEST_F(LibraryCommandsTest, ADeletedGamesPlaylistStaysAndStillPlays)
{
    start();
    select(QStringLiteral("Beta"));
    const SongListPtr beta = app->current_playlist;
    const std::deque<int> queue = app->play_queue;

    dialogs.yes_no = { false };
    app->delete_game();
    EXPECT_TRUE(settle());
    EXPECT_EQ(dialogs.shown.back().title, QStringLiteral("Confirm"));
    EXPECT_EQ(dialogs.shown.back().text, QStringLiteral("Delete 'Beta'?"));
    EXPECT_TRUE(app->games_library.contains(QStringLiteral("Beta")));

    dialogs.yes_no = { true };
    app->delete_game();
    EXPECT_TRUE(settle());
    EXPECT_FALSE(app->games_library.contains(QStringLiteral("Beta")));
    EXPECT_EQ(load_library_file(LIBRARY_FILE).keys(), (QStringList { "Alpha", "Empty" }));
    EXPECT_EQ(selector_items(), (QStringList { "Alpha", "Empty" }));
    EXPECT_EQ(app->game_selector->currentText(), QString());
    EXPECT_EQ(app->tree->topLevelItemCount(), 0);
    EXPECT_EQ(app->current_playlist, beta);
    EXPECT_EQ(app->current_playlist->size(), 3u);
    EXPECT_EQ(app->play_queue, queue);
    EXPECT_EQ(app->lbl_song_counter->text(), QStringLiteral("Song: 0 / 3"));

    // Empty selector text: not even a question.
    const size_t shown = dialogs.shown.size();
    app->delete_game();
    EXPECT_TRUE(settle());
    EXPECT_EQ(dialogs.shown.size(), shown);

    if (!app->audio_enabled)
        GTEST_SKIP() << "no audio device";
    app->start_offset = QStringLiteral("0");
    app->play_next_song();
    ASSERT_TRUE(app->current_song.has_value());
    EXPECT_TRUE(titles(*beta).contains(*app->current_song));
    EXPECT_EQ(app->play_queue.size(), 2u);
    app->stop_audio();
    EXPECT_TRUE(no_messages());
}

TEST_F(LibraryCommandsTest, AFailedSaveEndsTheCommandWithoutAMessage)
{
    start();
    select(QStringLiteral("Alpha"));
    const QByteArray before = read_bytes(LIBRARY_FILE);
    {
        const FileSizeLimit full_disk(16);
        select_rows({ 2 });
        dialogs.texts = { QStringLiteral("Renamed") };
        app->rename_song_permanent();
        EXPECT_TRUE(settle());
        select_rows({ 0 });
        dialogs.yes_no = { true };
        app->delete_single_track();
        EXPECT_TRUE(settle());
        select(QStringLiteral("Beta"));
        dialogs.yes_no = { true };
        app->delete_game();
        EXPECT_TRUE(settle());
    }
    EXPECT_EQ(read_bytes(LIBRARY_FILE), before);
    EXPECT_TRUE(no_messages());
    // The changes made before each save stay in memory.
    EXPECT_EQ(titles(**app->games_library.find(QStringLiteral("Alpha"))),
        (QStringList { "A1", "Renamed", "A3", "A4" }));
    EXPECT_FALSE(app->games_library.contains(QStringLiteral("Beta")));
    // The game deletion stopped before the selector: it still lists and shows the game.
    EXPECT_EQ(selector_items(), (QStringList { "Alpha", "Empty", "Beta" }));
    EXPECT_EQ(app->game_selector->currentText(), QStringLiteral("Beta"));
    EXPECT_EQ(app->tree->topLevelItemCount(), 3);

    // Deleting that game again: nothing to remove, nothing fails, and the library as it
    // stands is written at last.
    dialogs.yes_no = { true };
    app->delete_game();
    EXPECT_TRUE(settle());
    EXPECT_EQ(app->games_library.keys(), (QStringList { "Alpha", "Empty" }));
    EXPECT_EQ(selector_items(), (QStringList { "Alpha", "Empty" }));
    EXPECT_EQ(
        titles(stored(QStringLiteral("Alpha"))), (QStringList { "A1", "Renamed", "A3", "A4" }));
    EXPECT_TRUE(no_messages());
}

// A save writes the library as it stood when the command asked for it, whatever changes in
// memory while the writer is at work; saves asked one after another land in that order.
TEST_F(LibraryCommandsTest, ASaveWritesTheLibraryAsItStoodWhenAsked)
{
    start();
    select(QStringLiteral("Alpha"));
    select_rows({ 0 });
    dialogs.texts = { QStringLiteral("First") };
    app->rename_song_permanent();
    // Changed in memory only, after the save was asked for: not in the file it writes.
    (*app->current_playlist)[4].title = QStringLiteral("Unsaved");
    select_rows({ 1 });
    dialogs.yes_no = { true };
    app->delete_single_track();
    EXPECT_TRUE(settle());
    const SongList alpha = stored(QStringLiteral("Alpha"));
    ASSERT_EQ(alpha.size(), 4u);
    EXPECT_EQ(alpha[0].title, QStringLiteral("First"));
    // The deletion's save came last and holds everything changed before it.
    EXPECT_EQ(alpha[3].title, QStringLiteral("Unsaved"));

    select_rows({ 0 });
    dialogs.texts = { QStringLiteral("Second") };
    app->rename_song_permanent();
    (*app->current_playlist)[3].title = QStringLiteral("Later");
    EXPECT_TRUE(settle());
    EXPECT_EQ(stored(QStringLiteral("Alpha"))[0].title, QStringLiteral("Second"));
    EXPECT_EQ(stored(QStringLiteral("Alpha"))[3].title, QStringLiteral("Unsaved"));
}
