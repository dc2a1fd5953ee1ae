// Game selection and library editing on the real application object and control window.
#include "library/library_store.h"
#include "tests/library/library_test_util.h"
#include "tests/support/app_fixture.h"
#include "tests/support/fixture_songs.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QTreeWidget>
#include <algorithm>
#include <set>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

// Songs titled prefix0, prefix1, …; their files are real songs of the committed fixtures, so
// that they can be played.
SongListPtr numbered_songs(const QString& prefix, int n)
{
    QStringList titles;
    for (int i = 0; i < n; ++i)
        titles.append(QStringLiteral("%1%2").arg(prefix).arg(i));
    return std::make_shared<SongList>(songs_on_fixtures(titles));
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
        EXPECT_TRUE(save_library_file(paths().library_file, library));
        TavixBingoApp& a = make_app();
        EXPECT_NE(selector(), nullptr);
        EXPECT_NE(tree(), nullptr);
        return a;
    }

    QComboBox* selector() const { return library().game_selector(); }
    QTreeWidget* tree() const { return library().song_list(); }
    QString counter_text() const { return text_of("lbl_song_counter"); }
    QListWidget* history_list() const { return control<QListWidget>("history_list"); }
    SongList games_song_list(const QString& game) const
    {
        const SongListPtr* songs = library().games().find(game);
        return songs && *songs ? **songs : SongList {};
    }

    // The host's choice of a game in the drop-down.
    void select(const QString& name)
    {
        selector()->setCurrentIndex(selector()->findText(name));
        library().on_game_selected();
    }

    void select_rows(std::initializer_list<int> rows)
    {
        tree()->clearSelection();
        for (int row : rows)
            tree()->topLevelItem(row)->setSelected(true);
    }

    QStringList selector_items() const { return combo_items(selector()); }

    QStringList tree_rows() const
    {
        QStringList out;
        for (int i = 0; i < tree()->topLevelItemCount(); ++i)
            out << tree()->topLevelItem(i)->text(0);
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
        for (int position : round().play_queue())
            out << (*round().songs())[static_cast<size_t>(position)].title;
        return out;
    }

    SongList stored(const QString& game) const
    {
        const GamesLibrary library = load_library_file(paths().library_file);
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
    EXPECT_EQ(selector()->currentText(), QString());
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
}

TEST_F(LibraryCommandsTest, SelectingAGameStartsItAfresh)
{
    TavixBingoApp& a = start();
    select(QStringLiteral("Alpha"));
    EXPECT_EQ(round().songs().get(), library().games().find(QStringLiteral("Alpha"))->get())
        << "the playlist is the library's own list";
    EXPECT_EQ(tree_rows(), (QStringList { "A0", "A1", "A2", "A3", "A4" }));
    EXPECT_EQ(counter_text(), QStringLiteral("Song: 0 / 5"));

    ASSERT_TRUE(a.audio_enabled()) << "no audio device";
    set(&Settings::start_offset, QStringLiteral("0"));
    std::set<std::deque<int>> orders;
    for (int round_number = 0; round_number < 30; ++round_number) {
        // Some play happened since the last selection: a song started and entered the history.
        playback().play_next_song();
        round().enter_history();
        ASSERT_FALSE(round().played_history().isEmpty());
        ASSERT_EQ(history_list()->count(), round().played_history().size());
        ASSERT_FALSE(round().played_song_titles().isEmpty());
        ASSERT_EQ(counter_text(), QStringLiteral("Song: 1 / 5"));
        const std::optional<QString> still_playing = round().current_song();
        ASSERT_TRUE(still_playing.has_value());

        select(QStringLiteral("Alpha")); // the game that is already selected
        std::deque<int> sorted = round().play_queue();
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::deque<int> { 0, 1, 2, 3, 4 }));
        orders.insert(round().play_queue());
        EXPECT_TRUE(round().played_history().isEmpty());
        EXPECT_TRUE(round().played_song_titles().isEmpty());
        EXPECT_EQ(history_list()->count(), 0);
        EXPECT_EQ(counter_text(), QStringLiteral("Song: 0 / 5"));
        EXPECT_EQ(round().current_song(), still_playing);
    }
    EXPECT_GT(orders.size(), 1u) << "a fresh random order each time";
    playback().stop_sound();

    select(QStringLiteral("Empty"));
    EXPECT_TRUE(round().songs()->empty());
    EXPECT_TRUE(round().play_queue().empty());
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
    EXPECT_EQ(counter_text(), QStringLiteral("Song: 0 / 0"));

    // A name the drop-down still lists though the library no longer holds it (its deletion
    // could not be saved) changes nothing.
    select(QStringLiteral("Beta"));
    {
        const FileSizeLimit full_disk(16);
        dialogs.yes_no = { true };
        library().delete_game();
        EXPECT_TRUE(settle());
    }
    ASSERT_FALSE(library().games().contains(QStringLiteral("Beta")));
    ASSERT_TRUE(selector_items().contains(QStringLiteral("Beta")));
    select(QStringLiteral("Alpha"));
    const std::deque<int> queue = round().play_queue();
    select(QStringLiteral("Beta"));
    EXPECT_EQ(round().play_queue(), queue);
    EXPECT_EQ(tree_rows().size(), 5);
}

TEST_F(LibraryCommandsTest, RenameTakesTheTopmostSelectedRowAndStoresTheTitleAsTyped)
{
    start();
    select(QStringLiteral("Alpha"));
    const QByteArray before = read_bytes(paths().library_file);

    const struct
    {
        std::optional<QString> answer;
        QString title; // of song 1 afterwards
    } cases[] = {
        { std::nullopt, "A1" }, // cancelled
        { QString(), "A1" }, // confirmed empty
        // Blanks alone would print empty cells: refused as an empty title is.
        { QStringLiteral("   "), "A1" },
        { QStringLiteral("\t \u00a0"), "A1" },
        { QStringLiteral(" Caf\u00e9 \U0001F600 "), QStringLiteral(" Caf\u00e9 \U0001F600 ") },
    };
    for (const auto& c : cases) {
        select_rows({ 3, 1 });
        dialogs.texts = { c.answer };
        library().rename_song_permanent();
        EXPECT_TRUE(settle());
        EXPECT_EQ(dialogs.shown.back().title, QStringLiteral("Rename"));
        EXPECT_EQ(dialogs.shown.back().text, QStringLiteral("Edit Title:"));
        EXPECT_EQ(games_song_list(QStringLiteral("Alpha")).at(1).title, c.title);
        EXPECT_EQ(tree()->topLevelItem(1)->text(0), c.title);
        EXPECT_EQ(tree()->topLevelItem(3)->text(0), QStringLiteral("A3"));
        if (c.title == QStringLiteral("A1"))
            EXPECT_EQ(read_bytes(paths().library_file), before) << "nothing saved";
        else
            EXPECT_EQ(stored(QStringLiteral("Alpha")).at(1).title, c.title);
    }
    EXPECT_EQ(dialogs.last_text_initial, QStringLiteral("A1"))
        << "the prompt shows the current title";

    // No row selected: no prompt.
    const size_t shown = dialogs.shown.size();
    tree()->clearSelection();
    library().rename_song_permanent();
    EXPECT_TRUE(settle());
    EXPECT_EQ(dialogs.shown.size(), shown);
    EXPECT_TRUE(no_messages());
}

TEST_F(LibraryCommandsTest, DeletingATrackKeepsEveryQueuedPositionOnItsSong)
{
    start();
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        // Alpha's five songs again, stored and chosen as a game added under its name is.
        library().add_game(QStringLiteral("Alpha"), *numbered_songs(QStringLiteral("A"), 5));
        ASSERT_TRUE(settle());
        ASSERT_EQ(round().game(), QStringLiteral("Alpha"));
        ASSERT_TRUE(round().take_next_song()); // one song already played
        // Every selected row goes: row and the last one, or the last one alone.
        QStringList expected_queue = queued_titles();
        expected_queue.removeAll(QStringLiteral("A%1").arg(row));
        expected_queue.removeAll(QStringLiteral("A4"));
        QStringList expected_titles = tree_rows();
        expected_titles.removeAt(4);
        if (row != 4)
            expected_titles.removeAt(row);

        select_rows({ 4, row });
        dialogs.yes_no = { true };
        library().delete_single_track();
        EXPECT_TRUE(settle());
        EXPECT_EQ(dialogs.shown.back().title, QStringLiteral("Delete"));
        EXPECT_EQ(dialogs.shown.back().text,
            row == 4 ? QStringLiteral("Remove track?") : QStringLiteral("Remove 2 tracks?"));
        EXPECT_EQ(titles(*round().songs()), expected_titles);
        EXPECT_EQ(titles(games_song_list(QStringLiteral("Alpha"))), expected_titles);
        EXPECT_EQ(tree_rows(), expected_titles);
        EXPECT_EQ(titles(stored(QStringLiteral("Alpha"))), expected_titles);
        EXPECT_EQ(queued_titles(), expected_queue);
        EXPECT_EQ(counter_text(), QStringLiteral("Song: 0 / 5")) << "left alone";
    }

    // Declined, or nothing selected: nothing changes.
    select_rows({ 0 });
    dialogs.yes_no = { false };
    library().delete_single_track();
    EXPECT_TRUE(settle());
    EXPECT_EQ(round().songs()->size(), 4u);
    tree()->clearSelection();
    const size_t shown = dialogs.shown.size();
    library().delete_single_track();
    EXPECT_TRUE(settle());
    EXPECT_EQ(dialogs.shown.size(), shown);

    // The last song gone: the game stays, stored with an empty list.
    for (int i = 0; i < 4; ++i) {
        select_rows({ 0 });
        dialogs.yes_no = { true };
        library().delete_single_track();
        EXPECT_TRUE(settle());
    }
    EXPECT_TRUE(round().play_queue().empty());
    EXPECT_TRUE(stored(QStringLiteral("Alpha")).empty());
    EXPECT_TRUE(load_library_file(paths().library_file).contains(QStringLiteral("Alpha")));
    EXPECT_TRUE(selector_items().contains(QStringLiteral("Alpha")));
    EXPECT_TRUE(no_messages());
}

TEST_F(LibraryCommandsTest, ADeletedGamesPlaylistStaysAndStillPlays)
{
    start();
    select(QStringLiteral("Beta"));
    const SongListPtr beta = round().songs();
    const std::deque<int> queue = round().play_queue();

    dialogs.yes_no = { false };
    library().delete_game();
    EXPECT_TRUE(settle());
    EXPECT_EQ(dialogs.shown.back().title, QStringLiteral("Confirm"));
    EXPECT_EQ(dialogs.shown.back().text, QStringLiteral("Delete 'Beta'?"));
    EXPECT_TRUE(library().games().contains(QStringLiteral("Beta")));

    dialogs.yes_no = { true };
    library().delete_game();
    EXPECT_TRUE(settle());
    EXPECT_FALSE(library().games().contains(QStringLiteral("Beta")));
    EXPECT_EQ(load_library_file(paths().library_file).keys(), (QStringList { "Alpha", "Empty" }));
    EXPECT_EQ(selector_items(), (QStringList { "Alpha", "Empty" }));
    EXPECT_EQ(selector()->currentText(), QString());
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
    EXPECT_EQ(round().songs(), beta);
    EXPECT_EQ(round().songs()->size(), 3u);
    EXPECT_EQ(round().play_queue(), queue);
    EXPECT_EQ(counter_text(), QStringLiteral("Song: 0 / 3"));

    // Empty selector text: not even a question.
    const size_t shown = dialogs.shown.size();
    library().delete_game();
    EXPECT_TRUE(settle());
    EXPECT_EQ(dialogs.shown.size(), shown);

    if (!app->audio_enabled())
        GTEST_SKIP() << "no audio device";
    set(&Settings::start_offset, QStringLiteral("0"));
    playback().play_next_song();
    ASSERT_TRUE(round().current_song().has_value());
    EXPECT_TRUE(titles(*beta).contains(*round().current_song()));
    EXPECT_EQ(round().play_queue().size(), 2u);
    playback().ask_stop_and_reset();
    EXPECT_TRUE(no_messages());
}

// Each command whose save fails ends at its save and tells the host, once, what failed and
// why; its change stays in memory (the host knows), and the next save that succeeds writes it.
TEST_F(LibraryCommandsTest, AFailedSaveEndsTheCommandAndTellsWhy)
{
    start();
    select(QStringLiteral("Alpha"));
    const QByteArray before = read_bytes(paths().library_file);
    const auto told = [this] {
        int boxes = 0;
        for (const ShownMessage& m : dialogs.of_kind(QStringLiteral("error"))) {
            if (!m.text.startsWith(QStringLiteral("The change could not be saved")))
                continue;
            ++boxes;
            EXPECT_TRUE(
                m.text.contains(QStringLiteral("the file is larger than the system allows")))
                << m.text.toStdString();
            EXPECT_TRUE(m.text.contains(QDir::toNativeSeparators(paths().library_file)));
        }
        return boxes;
    };
    {
        const FileSizeLimit full_disk(16);
        select_rows({ 2 });
        dialogs.texts = { QStringLiteral("Renamed") };
        library().rename_song_permanent();
        EXPECT_TRUE(settle());
        EXPECT_EQ(told(), 1);
        select_rows({ 0 });
        dialogs.yes_no = { true };
        library().delete_single_track();
        EXPECT_TRUE(settle());
        EXPECT_EQ(told(), 2);
        select(QStringLiteral("Beta"));
        dialogs.yes_no = { true };
        library().delete_game();
        EXPECT_TRUE(settle());
        EXPECT_EQ(told(), 3);
    }
    EXPECT_EQ(read_bytes(paths().library_file), before);
    EXPECT_TRUE(dialogs.of_kind(QStringLiteral("info")).empty());
    EXPECT_TRUE(dialogs.of_kind(QStringLiteral("warning")).empty());
    // The changes made before each save stay in memory.
    EXPECT_EQ(titles(games_song_list(QStringLiteral("Alpha"))),
        (QStringList { "A1", "Renamed", "A3", "A4" }));
    EXPECT_FALSE(library().games().contains(QStringLiteral("Beta")));
    // The game deletion stopped before the selector: it still lists and shows the game.
    EXPECT_EQ(selector_items(), (QStringList { "Alpha", "Empty", "Beta" }));
    EXPECT_EQ(selector()->currentText(), QStringLiteral("Beta"));
    EXPECT_EQ(tree()->topLevelItemCount(), 3);

    // Deleting that game again: nothing to remove, nothing fails, and the library as it
    // stands is written at last.
    const size_t errors = dialogs.of_kind(QStringLiteral("error")).size();
    dialogs.yes_no = { true };
    library().delete_game();
    EXPECT_TRUE(settle());
    EXPECT_EQ(library().games().keys(), (QStringList { "Alpha", "Empty" }));
    EXPECT_EQ(selector_items(), (QStringList { "Alpha", "Empty" }));
    EXPECT_EQ(
        titles(stored(QStringLiteral("Alpha"))), (QStringList { "A1", "Renamed", "A3", "A4" }));
    EXPECT_EQ(dialogs.of_kind(QStringLiteral("error")).size(), errors);
}

// A save writes the library as it stood when the command asked for it, whatever changes in
// memory while the writer is at work; saves asked one after another land in that order.
TEST_F(LibraryCommandsTest, ASaveWritesTheLibraryAsItStoodWhenAsked)
{
    start();
    select(QStringLiteral("Alpha"));
    select_rows({ 0 });
    dialogs.texts = { QStringLiteral("First") };
    library().rename_song_permanent();
    ASSERT_TRUE(settle());
    // Changed in memory only: the rename's own save failed.
    {
        const FileSizeLimit full_disk(16);
        select_rows({ 4 });
        dialogs.texts = { QStringLiteral("Unsaved") };
        library().rename_song_permanent();
        ASSERT_TRUE(settle());
    }
    ASSERT_EQ(stored(QStringLiteral("Alpha")).at(4).title, QStringLiteral("A4"));
    select_rows({ 1 });
    dialogs.yes_no = { true };
    library().delete_single_track();
    EXPECT_TRUE(settle());
    const SongList alpha = stored(QStringLiteral("Alpha"));
    ASSERT_EQ(alpha.size(), 4u);
    EXPECT_EQ(alpha[0].title, QStringLiteral("First"));
    // The deletion's save came last and holds everything changed before it.
    EXPECT_EQ(alpha[3].title, QStringLiteral("Unsaved"));

    select_rows({ 0 });
    dialogs.texts = { QStringLiteral("Second") };
    library().rename_song_permanent();
    // Changed in memory after the save was asked for, with no save of its own: the round drops
    // a song of the game's list. Not in the file that save writes.
    round().remove_song(3);
    ASSERT_EQ(round().songs()->size(), 3u);
    EXPECT_TRUE(settle());
    ASSERT_EQ(stored(QStringLiteral("Alpha")).size(), 4u);
    EXPECT_EQ(stored(QStringLiteral("Alpha"))[0].title, QStringLiteral("Second"));
    EXPECT_EQ(stored(QStringLiteral("Alpha"))[3].title, QStringLiteral("Unsaved"));
}
