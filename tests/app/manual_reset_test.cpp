// "USER MANUAL" and "MASTER RESET" through the buttons of the real control window.
#include "cards/card_store.h"
#include "library/library_store.h"
#include "tests/support/app_fixture.h"
#include "verify/patterns_file.h"
#include "verify/ui/patterns_controller.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

// Opening with WriteOnly replaces whatever the file held, and the bytes are on disk on return
// because the local QFile closes itself when it goes out of scope. The ASSERT makes only this
// helper return, so it has to stay void, and a caller runs on after a failure unless it checks for
// one.
void write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The search goes by object name through all descendants of root, so it finds a manual window only
// while root owns it, even though that window stands on its own on the screen.
QList<QWidget*> manual_windows(QWidget* root)
{
    return root->findChildren<QWidget*>("manual_window");
}

// Tests that need stored data call make_show() first, which writes the files, starts the console
// through make_app() and plays one song. They then press real buttons and compare three places:
// the stores in memory, the files under paths(), and the widgets.
class ManualResetTest : public AppTest
{
protected:
    QString patterns_file() const
    {
        return QDir(paths().data_folder).filePath(QString::fromLatin1(PATTERNS_FILE_NAME));
    }

    // The console over two stored games and one card, "Quiz Night" chosen and its first song
    // played into the history; both stored files on disk.
    void make_show()
    {
        // Both files must be written before make_app(), since nothing else here hands the games
        // and cards to the console. "Disco" is stored with no songs and only makes the selector
        // hold a second game.
        GamesLibrary games;
        games.insert_or_assign("Disco", std::make_shared<SongList>());
        games.insert_or_assign("Quiz Night",
            std::make_shared<SongList>(
                SongList { { "/music/a.mp3", "Alpha" }, { "/music/b.mp3", "Beta" } }));
        ASSERT_TRUE(save_library_file(paths().library_file, games));
        CardDatabase issued;
        // The card is a list of 25 cells that all read "Alpha".
        issued["Quiz Night"].insert_or_assign("1", QStringList(25, "Alpha"));
        ASSERT_TRUE(save_cards_file(paths().cards_file, issued));
        write_file(paths().win_sound_path, "kept");
        make_app();
        // A fixed order makes the first song drawn predictable: "Alpha" heads the list, so the
        // history must read "#1: Alpha".
        round().set_play_order(in_list_order);
        library().select_game("Quiz Night");
        ASSERT_EQ(round().game(), "Quiz Night");
        const std::optional<SongEntry> first = round().take_next_song();
        ASSERT_TRUE(first);
        ASSERT_EQ(first->title, "Alpha");
        // Taking a song and entering it in the history are separate steps; the history is checked
        // only after both.
        round().enter_history();
        ASSERT_EQ(history_texts(round().played_history()), QStringList { "#1: Alpha" });
        ASSERT_TRUE(settle());
    }
    QComboBox* selector() const { return library().game_selector(); }
    QTreeWidget* tree() const { return library().song_list(); }
};

} // namespace

TEST_F(ManualResetTest, ManualHoldsTheGuideReadOnlyOneWindowPerPress)
{
    make_app();
    // The expected text is put together at run time because the data folder's path is part of it.
    const QString expected = "\n"
                             "\U0001F3A4 TUNELOT - HOST OPERATIONS GUIDE (v6.1.1)\n"
                             "\n"
                             "1. BEFORE THE SHOW STARTS\n"
                             "   - Data Folder: "
        + paths().data_folder
        + "\n"
          "   - Connect HDMI and ensure 'Extended Display' mode.\n"
          "   - Click 'OPEN TV SCREEN' and drag it to the venue TV.\n"
          "\n"
          "2. PRINTING TICKETS\n"
          "   - Choose Layout (1 or 2 cards per sheet).\n"
          "   - Click 'GENERATE PDF CARDS'.\n"
          "   - Cards are automatically saved to 'Desktop/TAVIX_Bingo_Cards'.\n"
          "\n"
          "3. STARTING THE ROUND\n"
          "   - Set current pattern (SINGLE, DOUBLE, or BLACKOUT).\n"
          "\n"
          "4. HANDLING A WINNER (BINGO / PAUSE)\n"
          "   - Click the PINK 'BINGO / PAUSE' button.\n"
          "   - Type the Card ID and click 'VERIFY CARD'.\n"
          "\n"
          "5. CONTINUING OR ADVANCING\n"
          "   - 'CONTINUE CURRENT': Resumes exactly where you left off.\n";
    EXPECT_EQ(paths().user_manual_text, expected);
    // The sections, each with the blank line that follows it, add up to 8 + 5 + 3 + 4 + 2 = 22
    // line ends, the first 8 including the title and the empty lines around it.
    EXPECT_EQ(paths().user_manual_text.count('\n'), 22);

    // The second click can open another window while the first is still up because the manual is
    // not modal, hence two windows below.
    button("btn_user_manual")->click();
    button("btn_user_manual")->click();
    const auto windows = manual_windows(window.get());
    ASSERT_EQ(windows.size(), 2);
    for (QWidget* manual : windows) {
        EXPECT_EQ(manual->windowTitle(), "Host Manual");
        EXPECT_EQ(manual->size(), QSize(700, 800));
        EXPECT_TRUE(manual->isVisible());
        EXPECT_FALSE(manual->isModal());
        auto* text = manual->findChild<QPlainTextEdit*>();
        ASSERT_NE(text, nullptr);
        // The guide as it always was, and after it what the console does beyond it.
        const QString shown = text->toPlainText();
        EXPECT_TRUE(shown.startsWith(expected));
        EXPECT_TRUE(shown.mid(expected.size()).startsWith("\n6. KEYS OF THE PLAYER\n"));
        EXPECT_TRUE(text->isReadOnly());

        // Typing and pasting into it change nothing.
        text->setFocus();
        // sendEvent delivers the key before it returns, so the text can be compared straight
        // afterwards with no event loop running.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
        QCoreApplication::sendEvent(text, &press);
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(text, &del);
        text->paste();
        EXPECT_EQ(text->toPlainText(), shown);
    }
    // They belong to the main window and go with it.
    window.reset();
    app.reset();
}

TEST_F(ManualResetTest, AnsweringNoLeavesEverything)
{
    // An ASSERT that fails inside make_show() only leaves make_show(); this wrapper ends the test
    // too, instead of letting it go on with a half-built console.
    ASSERT_NO_FATAL_FAILURE(make_show());
    button("btn_master_reset")->click();
    // No answer is queued in dialogs.yes_no, and the question then counts as a no. A size of 1
    // also shows that no result message follows a refusal.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, "question");
    EXPECT_EQ(dialogs.shown[0].title, "MASTER RESET");
    EXPECT_EQ(dialogs.shown[0].text,
        "\u26A0\uFE0F MASTER RESET \u26A0\uFE0F\n"
        "This will permanently DELETE ALL data (libraries and cards). Continue?");
    EXPECT_EQ(library().games().size(), 2u);
    EXPECT_EQ(card_store().cards().size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(paths().library_file));
    EXPECT_TRUE(QFileInfo::exists(paths().cards_file));
    EXPECT_EQ(selector()->count(), 2);
    EXPECT_EQ(selector()->currentText(), "Quiz Night");
    EXPECT_EQ(tree()->topLevelItemCount(), 2);
}

TEST_F(ManualResetTest, YesWipesMemoryFilesAndLists)
{
    struct Case
    {
        const char* name;
        bool files_on_disk;
    };
    // Both cases share one fixture and its folder, so each pass builds its own console with
    // make_show() and tears it down at the end.
    for (const Case c :
        { Case { "with both files", true }, Case { "with nothing stored", false } }) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(make_show());
        const QString kept_copy
            = QDir(paths().data_folder)
                  .filePath(QStringLiteral("tavix_active_cards.damaged-2027-01-03-2130.json"));
        // The files go only after the console has loaded them, so memory is full while the disk is
        // empty. The reset must treat a missing file as already deleted and still report success.
        if (!c.files_on_disk) {
            QFile::remove(paths().library_file);
            QFile::remove(paths().cards_file);
        } else {
            // The numbering's marks, the host's own patterns and a damaged file kept aside go
            // with the rest.
            for (const QString& path : { paths().card_numbers_file, kept_copy, patterns_file() }) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(R"({"Pub": 40})");
            }
        }
        // Clearing the record keeps the indexes below valid in the second pass: shown[0] is the
        // question and shown[1] the result. One queued yes is enough, as only the question needs
        // an answer.
        dialogs.shown.clear();
        dialogs.yes_no = { true };
        button("btn_master_reset")->click();
        EXPECT_TRUE(settle());

        EXPECT_TRUE(library().games().empty());
        EXPECT_TRUE(card_store().cards().empty());
        EXPECT_FALSE(QFileInfo::exists(paths().library_file));
        EXPECT_FALSE(QFileInfo::exists(paths().cards_file));
        EXPECT_FALSE(QFileInfo::exists(paths().card_numbers_file));
        EXPECT_FALSE(QFileInfo::exists(kept_copy));
        EXPECT_FALSE(QFileInfo::exists(patterns_file()));
        EXPECT_TRUE(app->patterns().own().empty());
        // The first case wrote a mark of 40 for "Pub", so a 1 here shows that the numbering starts
        // over and that no old mark is still in use.
        EXPECT_EQ(card_store().next_card_number(QStringLiteral("Pub")), 1);
        EXPECT_EQ(selector()->count(), 0);
        EXPECT_EQ(selector()->currentText(), "");
        EXPECT_EQ(tree()->topLevelItemCount(), 0);
        ASSERT_EQ(dialogs.shown.size(), 2u);
        EXPECT_EQ(dialogs.shown[1].kind, "info");
        EXPECT_EQ(dialogs.shown[1].title, "Reset");
        EXPECT_EQ(dialogs.shown[1].text, "System wiped clean.");

        // What the reset leaves alone: the data folder and its win sound, the playlist of the
        // game that was selected, the history and the titles played, the pattern.
        EXPECT_TRUE(QFileInfo(paths().data_folder).isDir());
        EXPECT_TRUE(QFileInfo::exists(paths().win_sound_path));
        // The round must still reach its song list after the library has dropped the game, so
        // emptying the library may not destroy a list that is being played.
        ASSERT_TRUE(round().songs());
        ASSERT_EQ(round().songs()->size(), 2u);
        EXPECT_EQ(round().songs()->at(1).title, "Beta");
        EXPECT_EQ(history_texts(round().played_history()), QStringList { "#1: Alpha" });
        EXPECT_EQ(control<QListWidget>("history_list")->count(), 1);
        EXPECT_TRUE(round().played_song_titles().contains("Alpha"));
        // make_show() never sets a pattern, so this is the one the round started with.
        EXPECT_EQ(round().pattern().name, "SINGLE BINGO");
        // The console must be gone before the next pass, where make_show() writes new files and
        // starts another.
        app.reset();
        window.reset();
    }
}

TEST_F(ManualResetTest, AFileThatCannotBeDeletedIsReportedAndTheProgramGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(make_show());
    // A non-empty folder where the library file should be: no one can delete it as a file.
    const QString library_file = paths().library_file;
    // The file has to go first, because mkpath cannot create a folder where a file of that name
    // exists.
    QFile::remove(library_file);
    ASSERT_TRUE(QDir().mkpath(library_file));
    write_file(QDir(library_file).filePath("inside.txt"), "x");
    dialogs.shown.clear();
    dialogs.yes_no = { true };
    button("btn_master_reset")->click();
    EXPECT_TRUE(settle());

    // Memory is emptied even though one deletion fails, so the console shows no games while
    // something still lies at the library path.
    EXPECT_TRUE(library().games().empty());
    EXPECT_TRUE(card_store().cards().empty());
    EXPECT_FALSE(QFileInfo::exists(paths().cards_file)); // the other file is still deleted
    EXPECT_EQ(selector()->count(), 0);
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
    // The error takes the place of the "System wiped clean." message: question plus error makes
    // two dialogs, with no info among them.
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].kind, "error");
    // The message shows the path with the platform's own separators, so the expected path is
    // converted before the search.
    EXPECT_TRUE(dialogs.shown[1].text.contains(QDir::toNativeSeparators(library_file)));
    EXPECT_TRUE(dialogs.of_kind("info").empty());

    // The console still answers: another reset asks again.
    dialogs.yes_no = { false };
    button("btn_master_reset")->click();
    // The refused question adds one dialog to the two already recorded, and nothing follows it.
    EXPECT_EQ(dialogs.shown.size(), 3u);
}
