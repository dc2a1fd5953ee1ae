// "+ ADD FOLDER" on the real application object: the new game, what stops it, the progress
// and its Cancel, and the event loop that keeps running meanwhile.
#include "cards/card_store.h"
#include "library/folder_import.h"
#include "library/library_store.h"
#include "tests/library/library_test_util.h"
#include "tests/support/app_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QProgressDialog>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <thread>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

// Drives add_new_game() on the application object with scripted dialog answers, then compares the
// library in memory, the library file, the drop-down, the song list and the round. start() must
// come first: it writes a small library to disk and only then makes the application. add() scripts
// one folder and one name, gives the command and waits for settle(), so checks after it see the
// finished import. The import hook gives a test a hold on the walk, so that a Cancel or a timer
// can come in the middle of it.
class AddFolderTest : public AppTest
{
protected:
    // The paths settled at start-up have the tag reader on, as with TagLib linked in.
    TavixBingoApp& start()
    {
        // Alpha has a song and Omega has none, because replacing a game asks the host first only
        // when it has songs.
        GamesLibrary library;
        library.insert_or_assign(QStringLiteral("Alpha"),
            std::make_shared<SongList>(
                SongList { { QStringLiteral("/a.mp3"), QStringLiteral("A") } }));
        library.insert_or_assign(QStringLiteral("Omega"), std::make_shared<SongList>());
        EXPECT_TRUE(save_library_file(paths().library_file, library));
        return make_app();
    }

    void add(const std::optional<QString>& folder, const std::optional<QString>& name)
    {
        // Both lists are assigned, not appended to: a name left unused after a cancelled folder
        // chooser must not answer the next call. An answer of nullopt stands for a cancelled
        // dialog.
        dialogs.folders = { folder };
        dialogs.texts = { name };
        library().add_new_game();
        EXPECT_TRUE(settle());
    }

    QComboBox* selector() const { return library().game_selector(); }
    QTreeWidget* tree() const { return library().song_list(); }
    QStringList selector_items() const { return combo_items(selector()); }
    QStringList game_names() const { return library().games().keys(); }
    // The game must exist, as the result of find() is dereferenced unchecked. The reference is to
    // the library's own list, so take it anew after an import that may replace that game.
    const SongList& songs_of(const QString& game) const { return **library().games().find(game); }

    // Questions, text prompts and progress are not counted, so a test that expects a prompt can
    // still use this.
    bool no_messages() const
    {
        return dialogs.of_kind(QStringLiteral("info")).empty()
            && dialogs.of_kind(QStringLiteral("warning")).empty()
            && dialogs.of_kind(QStringLiteral("error")).empty();
    }

    // Holds the walk at its first file until `release` holds (at most a few seconds).
    void hold_walk(std::function<bool()> release)
    {
        // The hook outlives this call and takes `release` with it, so whatever `release` captures
        // by reference must live until the walk is over.
        library().set_import_file_hook(
            [release = std::move(release), held = false](const std::atomic<bool>& stop) mutable {
                // Only the first file waits; without this, a walk over 12 files could run into the
                // time limit 12 times.
                if (held)
                    return;
                held = true;
                const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                // The stop flag ends the wait as well, or a Cancel would sit out the full time.
                // The time limit turns a release that never comes into failed checks instead of a
                // test that hangs.
                while (!release() && !stop && std::chrono::steady_clock::now() < give_up)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
    }
};

} // namespace

TEST_F(AddFolderTest, TheFolderBecomesTheSelectedGame)
{
    start();
    add(fixture_tree(), QStringLiteral("Party Night"));

    const SongList expected = import_folder(fixture_tree(), true);
    // A fixed count, so that an empty or missing tree cannot make the comparisons below agree on
    // nothing; it also makes expected[0] valid.
    ASSERT_EQ(expected.size(), 12u);
    EXPECT_EQ(game_names(), (QStringList { "Alpha", "Omega", "Party Night" }));
    EXPECT_EQ(songs_of(QStringLiteral("Party Night")), expected);
    // Read back from disk: the game has to be saved by the import itself, not only held in memory.
    EXPECT_EQ(
        **load_library_file(paths().library_file).find(QStringLiteral("Party Night")), expected);

    EXPECT_EQ(selector_items(), (QStringList { "Alpha", "Omega", "Party Night" }));
    EXPECT_EQ(selector()->currentText(), QStringLiteral("Party Night"));
    // Compares addresses: the round plays the very list object the library holds, not an equal
    // copy.
    EXPECT_EQ(round().songs().get(), library().games().find(QStringLiteral("Party Night"))->get());
    ASSERT_EQ(tree()->topLevelItemCount(), 12);
    EXPECT_EQ(tree()->topLevelItem(0)->text(0), expected[0].title);
    EXPECT_EQ(round().play_queue().size(), 12u);
    EXPECT_EQ(text_of("lbl_song_counter"), QStringLiteral("Song: 0 / 12"));

    const auto prompts = dialogs.of_kind(QStringLiteral("text"));
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].title, QStringLiteral("New Game"));
    EXPECT_EQ(prompts[0].text, QStringLiteral("Enter Game Name:"));
    EXPECT_TRUE(no_messages());
}

TEST_F(AddFolderTest, WithoutTheTagReaderEveryTitleIsTheCleanedFileName)
{
    start();
    const QString tagged = fixture_tree() + QStringLiteral("/sub_b/tagged.wav");
    // The file does carry a title, so the nullopt below comes from the reader being off and not
    // from a file without a tag.
    EXPECT_EQ(library().get_audio_title(tagged), QStringLiteral("Wave Song"));
    // The same console started where the tag reader cannot be used.
    close_app();
    turn_tag_reader_off();
    // make_app() and not start(), which would write the library file again; the one from the first
    // start is still in place.
    make_app();
    EXPECT_EQ(library().get_audio_title(tagged), std::nullopt);

    add(fixture_tree() + QStringLiteral("/sub_b"), QStringLiteral("Plain"));
    const SongList& songs = songs_of(QStringLiteral("Plain"));
    ASSERT_EQ(songs.size(), 3u);
    for (const SongEntry& song : songs)
        EXPECT_EQ(song.title, library().clean_filename(QFileInfo(song.file).fileName()));
}

TEST_F(AddFolderTest, ANameInUseGetsTheNewSongsAndKeepsItsPlaceAndCards)
{
    // Card 1 of Alpha issued before start.
    CardDatabase issued;
    issued[QStringLiteral("Alpha")].insert_or_assign(
        QStringLiteral("1"), CardRecord(25, QStringLiteral("A")));
    // Written before start(), so that the card store finds the card when the application is made.
    ASSERT_TRUE(save_cards_file(paths().cards_file, issued));
    start();
    // Must hold before the import, or the check of card 1 at the end would prove nothing about
    // keeping it.
    ASSERT_TRUE(card_store().cards().find(QStringLiteral("Alpha")));
    // Alpha has a song: the host is asked first, and says yes.
    dialogs.yes_no = { true };
    add(fixture_tree() + QStringLiteral("/sub_b"), QStringLiteral("Alpha"));
    ASSERT_EQ(dialogs.of_kind(QStringLiteral("question")).size(), 1u);
    EXPECT_EQ(dialogs.of_kind(QStringLiteral("question"))[0].title, QStringLiteral("Replace Game"));
    // Alpha stays first. Removing the game and adding it anew would give Omega, Alpha.
    EXPECT_EQ(game_names(), (QStringList { "Alpha", "Omega" }));
    EXPECT_EQ(songs_of(QStringLiteral("Alpha")).size(), 3u);
    EXPECT_EQ(load_library_file(paths().library_file).keys(), (QStringList { "Alpha", "Omega" }));
    EXPECT_EQ(selector_items(), (QStringList { "Alpha", "Omega" }));
    EXPECT_EQ(selector()->currentText(), QStringLiteral("Alpha"));
    EXPECT_TRUE(card_store().cards().find(QStringLiteral("Alpha"))->contains(QStringLiteral("1")));

    // A name of spaces is a name, taken as typed.
    add(fixture_tree() + QStringLiteral("/sub_b"), QStringLiteral("  "));
    // Two spaces are neither trimmed nor taken for an empty name, which would add no game; as a
    // new name it goes last.
    EXPECT_EQ(game_names(), (QStringList { "Alpha", "Omega", "  " }));
    // A game without songs is replaced without a question.
    add(fixture_tree() + QStringLiteral("/sub_b"), QStringLiteral("Omega"));
    EXPECT_EQ(songs_of(QStringLiteral("Omega")).size(), 3u);
    // Still the one question from Alpha: neither the new name nor the empty Omega asked for
    // another.
    EXPECT_EQ(dialogs.of_kind(QStringLiteral("question")).size(), 1u);
}

TEST_F(AddFolderTest, NothingHappensWithoutAFolderANameOrAnAudioFile)
{
    start();
    QTemporaryDir no_audio;
    ASSERT_TRUE(write_bytes(no_audio.filePath(QStringLiteral("cover.jpg")), "jpeg"));
    ASSERT_TRUE(QDir(no_audio.path()).mkdir(QStringLiteral("sub")));
    // Neither a picture nor a .flac file, here one folder down, counts as audio for the import, so
    // this folder is as good as empty.
    ASSERT_TRUE(write_bytes(no_audio.filePath(QStringLiteral("sub/song.flac")), "flac"));
    const QByteArray before = read_bytes(paths().library_file);

    const struct
    {
        const char* what;
        std::optional<QString> folder;
        std::optional<QString> name;
    } cases[] = {
        { "folder chooser cancelled", std::nullopt, QStringLiteral("Game") },
        { "name prompt cancelled", fixture_tree(), std::nullopt },
        { "empty name", fixture_tree(), QString() },
        { "no audio file", no_audio.path(), QStringLiteral("Game") },
        { "no such folder", no_audio.filePath(QStringLiteral("gone")), QStringLiteral("Game") },
    };
    // The cases share one application and one `before`, so a game wrongly added by one case fails
    // the later ones too; look at the first trace that fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        add(c.folder, c.name);
        EXPECT_EQ(game_names(), (QStringList { "Alpha", "Omega" }));
        EXPECT_EQ(read_bytes(paths().library_file), before);
        EXPECT_EQ(selector_items(), (QStringList { "Alpha", "Omega" }));
        // No game was chosen since the start, and an import that comes to nothing must not choose
        // one.
        EXPECT_EQ(selector()->currentText(), QString());
    }
    // Five cases but four prompts: a cancelled folder chooser ends the command before the name is
    // asked. The folder without audio and the missing one still get their prompt.
    EXPECT_TRUE(dialogs.of_kind(QStringLiteral("text")).size() == 4);
    EXPECT_TRUE(no_messages());
}

TEST_F(AddFolderTest, CancelInTheProgressMakesNoGame)
{
    start();
    const QByteArray before = read_bytes(paths().library_file);

    // At the first report, before the walk starts.
    dialogs.cancel_progress_at = 1;
    add(fixture_tree(), QStringLiteral("Cancelled early"));
    EXPECT_FALSE(library().games().contains(QStringLiteral("Cancelled early")));

    // In the middle of the walk: the walk is held until the Cancel reaches it.
    dialogs.cancel_progress_at = 2;
    // Atomic because the walk's thread sets it while the test's thread runs the event loop;
    // declared outside the hook so that it can be read after the import.
    std::atomic<bool> walk_saw_stop { false };
    library().set_import_file_hook([&walk_saw_stop](const std::atomic<bool>& stop) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!stop && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Set only when the stop flag was seen. A wait that merely ran out of time leaves it
        // false, and the test fails.
        if (stop)
            walk_saw_stop = true;
    });
    add(fixture_tree(), QStringLiteral("Cancelled midway"));
    EXPECT_TRUE(walk_saw_stop);
    EXPECT_EQ(game_names(), (QStringList { "Alpha", "Omega" }));
    EXPECT_EQ(read_bytes(paths().library_file), before);
    // Both imports got as far as their progress, so the missing games are due to the Cancel and
    // not to an earlier refusal.
    EXPECT_EQ(dialogs.of_kind(QStringLiteral("progress")).size(), 2u);
    EXPECT_TRUE(no_messages());
}

TEST_F(AddFolderTest, TimersRunWhileTheWalkIsUnderWay)
{
    start();
    // A timer that comes due during the import fires before the walk may go on; it also tries a
    // second import, which is refused while the first one runs.
    std::atomic<bool> fired { false };
    QTimer::singleShot(10, window.get(), [&] {
        // The second command has a folder waiting, so if it were let through it would open the
        // chooser and show up in the count below.
        dialogs.folders.push_back(fixture_tree());
        library().add_new_game();
        // Set last, after the second command has returned, so the first walk is still held while
        // that command is tried.
        fired = true;
    });
    // The hook sleeps while it waits, so the timer can fire in time only if the walk leaves the
    // event loop's thread free.
    hold_walk([&] { return fired.load(); });
    add(fixture_tree(), QStringLiteral("Live"));

    EXPECT_TRUE(fired);
    EXPECT_EQ(dialogs.of_kind(QStringLiteral("folder")).size(), 1u) << "no second import began";
    EXPECT_EQ(songs_of(QStringLiteral("Live")).size(), 12u);
    EXPECT_EQ(selector()->currentText(), QStringLiteral("Live"));
}

// A game whose library file cannot be written is not added (it would vanish at the next start),
// and the host is told once what failed and why.
TEST_F(AddFolderTest, AFailedSaveAddsNoGameAndTellsWhy)
{
    start();
    // Chooses Alpha so that there is a selection and a shown song list for the failed import to
    // leave alone.
    selector()->setCurrentIndex(0);
    library().on_game_selected();
    ASSERT_TRUE(settle()); // the show journal of that choice, written before the disk fills
    const QByteArray before = read_bytes(paths().library_file);
    {
        // The limit holds for the whole process, so the block covers just the import, with the
        // settle() inside add(), and lifts it before anything else is written.
        const FileSizeLimit full_disk(16);
        add(fixture_tree(), QStringLiteral("Unsaved"));
    }
    EXPECT_EQ(read_bytes(paths().library_file), before);
    EXPECT_EQ(game_names(), (QStringList { "Alpha", "Omega" }));
    EXPECT_EQ(selector_items(), (QStringList { "Alpha", "Omega" }));
    EXPECT_EQ(selector()->currentText(), QStringLiteral("Alpha"));
    EXPECT_EQ(tree()->topLevelItemCount(), 1);
    const std::vector<ShownMessage> errors = dialogs.of_kind(QStringLiteral("error"));
    ASSERT_EQ(errors.size(), 1u);
    // Only the start is compared; the message may go on after the reason.
    EXPECT_TRUE(errors[0].text.startsWith(
        QStringLiteral("The folder could not be added as \"Unsaved\": the library file could not "
                       "be written, because the file is larger than the system allows")))
        << errors[0].text.toStdString();
    EXPECT_TRUE(dialogs.of_kind(QStringLiteral("info")).empty());

    // Once the disk takes it, the same folder adds the game.
    add(fixture_tree(), QStringLiteral("Unsaved"));
    // The name is free again: the failed try left nothing behind that would block it or add it
    // twice.
    EXPECT_EQ(game_names(), (QStringList { "Alpha", "Omega", "Unsaved" }));
    EXPECT_EQ(load_library_file(paths().library_file).keys(), game_names());
}

TEST_F(AddFolderTest, AddingAFolderWhileASongPlaysLetsItPlayOn)
{
    start();
    if (!app->audio_enabled())
        GTEST_SKIP() << "no audio device";
    add(fixture_tree() + QStringLiteral("/sub_b"), QStringLiteral("First"));
    set(&Settings::start_offset, QStringLiteral("0"));
    playback().play_next_song();
    ASSERT_TRUE(wait_until([&] { return round().is_playing(); }));
    const std::optional<QString> playing = round().current_song();

    // A song played: the new game joins the library and the drop-down, and the round of
    // "First" goes on as it was; the host is told.
    const std::deque<int> queue = round().play_queue();
    add(fixture_tree(), QStringLiteral("Second"));
    EXPECT_EQ(selector_items(), (QStringList { "Alpha", "Omega", "First", "Second" }));
    EXPECT_EQ(selector()->currentText(), QStringLiteral("First"));
    EXPECT_EQ(round().game(), QStringLiteral("First"));
    // `queue` is a copy taken before the second import, so this compares the round with its
    // earlier state and not with itself.
    EXPECT_EQ(round().play_queue(), queue);
    EXPECT_EQ(round().played_song_titles(), QSet<QString> { *playing });
    EXPECT_TRUE(round().is_playing());
    EXPECT_EQ(round().current_song(), playing);
    EXPECT_EQ(songs_of(QStringLiteral("Second")).size(), 12u);
    const auto told = dialogs.of_kind(QStringLiteral("info"));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].title, QStringLiteral("Success"));
    // The 12 is the size of the new game, and the 1 is the single song played so far in the round
    // of 'First'.
    EXPECT_TRUE(told[0].text.startsWith(
        QStringLiteral("'Second' was added to the library with 12 songs.\n\nThe round of "
                       "'First' goes on at song 1: choose 'Second' in the list when you want "
                       "to play it.")))
        << told[0].text.toStdString();
    playback().ask_stop_and_reset();
}

namespace {

// The real progress dialog with scripted answers to everything else.
class RealProgressDialogs final : public HostDialogs
{
public:
    // Keeps a reference, so the script must outlive this object.
    explicit RealProgressDialogs(ScriptedDialogs& script)
        : script_(script)
    { }
    bool ask_yes_no(QWidget* p, const QString& t, const QString& x) override
    {
        return script_.ask_yes_no(p, t, x);
    }
    std::optional<QString> ask_text(
        QWidget* p, const QString& t, const QString& l, const QString& i) override
    {
        return script_.ask_text(p, t, l, i);
    }
    std::optional<long long> ask_integer(
        QWidget* p, const QString& t, const QString& l, long long m, long long x) override
    {
        return script_.ask_integer(p, t, l, m, x);
    }
    std::optional<QString> choose_folder(QWidget* p) override { return script_.choose_folder(p); }
    void info(QWidget* p, const QString& t, const QString& x) override { script_.info(p, t, x); }
    void warning(QWidget* p, const QString& t, const QString& x) override
    {
        script_.warning(p, t, x);
    }
    void error(QWidget* p, const QString& t, const QString& x) override { script_.error(p, t, x); }
    // The one call that does not go to the script: its cancel_progress_at has no effect here, and
    // the test has to press Cancel itself.
    std::unique_ptr<HostProgress> begin_progress(QWidget* parent, const QString& title) override
    {
        return real_.begin_progress(parent, title);
    }

private:
    // The fixture's own script, so answers set by add() are used here and messages end up where
    // no_messages() looks.
    ScriptedDialogs& script_;
    QtHostDialogs real_;
};

} // namespace

TEST_F(AddFolderTest, ALongImportShowsTheProgressDialogAndItsCancelWorks)
{
    start();
    // The same application, but with the real progress dialog.
    app.reset();
    RealProgressDialogs real(dialogs);
    // Made on the same paths, so it loads the library that start() wrote. It holds a pointer to
    // `real`, a local that dies before the fixture's members do.
    app = std::make_unique<TavixBingoApp>(window.get(), paths(), &real);
    hold_walk([] { return false; }); // until the Cancel reaches the walk

    QString label;
    QTimer press_cancel;
    QObject::connect(&press_cancel, &QTimer::timeout, [&] {
        // Null when no modal widget is up yet or when it is of another kind; the timer then simply
        // tries again 20 ms later.
        auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        // The label doubles as the mark that Cancel was pressed, so later ticks do nothing.
        if (progress && progress->isVisible() && label.isEmpty()) {
            label = progress->labelText();
            progress->cancel();
        }
    });
    press_cancel.start(20);
    add(fixture_tree(), QStringLiteral("Too Long"));
    press_cancel.stop();

    // The count is still 0 because the walk is held at its first file.
    EXPECT_TRUE(label.startsWith(QStringLiteral("Audio files found: 0"))) << label.toStdString();
    EXPECT_FALSE(library().games().contains(QStringLiteral("Too Long")));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the dialog is gone";
    EXPECT_TRUE(no_messages());
    close_app(); // before the dialogs it was given
}
