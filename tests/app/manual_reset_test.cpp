// "USER MANUAL" and "MASTER RESET" through the buttons of the real control window.
#include "tests/support/app_fixture.h"

#include <QComboBox>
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

void write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QList<QWidget*> manual_windows(QWidget* root)
{
    return root->findChildren<QWidget*>("manual_window");
}

class ManualResetTest : public AppTest
{
protected:
    QPushButton* button(const char* name) { return window->findChild<QPushButton*>(name); }

    // Two games in memory and in the widgets, one card, and both stored files on disk.
    void fill_show()
    {
        auto songs = std::make_shared<SongList>(
            SongList { { "/music/a.mp3", "Alpha" }, { "/music/b.mp3", "Beta" } });
        app->games_library.insert_or_assign("Quiz Night", songs);
        app->games_library.insert_or_assign("Disco", std::make_shared<SongList>());
        app->card_database["Quiz Night"].insert_or_assign("1", QStringList(25, "Alpha"));
        app->current_playlist = songs;
        app->game_selector->addItems({ "Quiz Night", "Disco" });
        app->game_selector->setCurrentIndex(0);
        for (const SongEntry& song : *songs)
            app->tree->addTopLevelItem(new QTreeWidgetItem(QStringList { song.title }));
        app->played_history = QStringList { "#1: Alpha" };
        app->history_list->addItem("#1: Alpha");
        app->played_song_titles.insert("Alpha");
        write_file(LIBRARY_FILE, "{\"Quiz Night\": []}");
        write_file(CARDS_FILE, "{\"Quiz Night\": {}}");
        write_file(WIN_SOUND_PATH, "kept");
    }
};

} // namespace

TEST_F(ManualResetTest, ManualHoldsTheGuideReadOnlyOneWindowPerPress)
{
    make_app();
    const QString expected = "\n"
                             "\U0001F3A4 TUNELOT - HOST OPERATIONS GUIDE (v6.1.1)\n"
                             "\n"
                             "1. BEFORE THE SHOW STARTS\n"
                             "   - Data Folder: "
        + DATA_FOLDER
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
    EXPECT_EQ(USER_MANUAL_TEXT, expected);
    EXPECT_EQ(USER_MANUAL_TEXT.count('\n'), 22);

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
        EXPECT_EQ(text->toPlainText(), expected);
        EXPECT_TRUE(text->isReadOnly());

        // Typing and pasting into it change nothing.
        text->setFocus();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
        QCoreApplication::sendEvent(text, &press);
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(text, &del);
        text->paste();
        EXPECT_EQ(text->toPlainText(), expected);
    }
    // They belong to the main window and go with it.
    window.reset();
    app.reset();
}

TEST_F(ManualResetTest, AnsweringNoLeavesEverything)
{
    make_app();
    fill_show();
    button("btn_master_reset")->click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, "question");
    EXPECT_EQ(dialogs.shown[0].title, "MASTER RESET");
    EXPECT_EQ(dialogs.shown[0].text,
        "\u26A0\uFE0F MASTER RESET \u26A0\uFE0F\n"
        "This will permanently DELETE ALL data (libraries and cards). Continue?");
    EXPECT_EQ(app->games_library.size(), 2u);
    EXPECT_EQ(app->card_database.size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(LIBRARY_FILE));
    EXPECT_TRUE(QFileInfo::exists(CARDS_FILE));
    EXPECT_EQ(app->game_selector->count(), 2);
    EXPECT_EQ(app->game_selector->currentText(), "Quiz Night");
    EXPECT_EQ(app->tree->topLevelItemCount(), 2);
}

TEST_F(ManualResetTest, YesWipesMemoryFilesAndLists)
{
    struct Case
    {
        const char* name;
        bool files_on_disk;
    };
    for (const Case c :
        { Case { "with both files", true }, Case { "with nothing stored", false } }) {
        SCOPED_TRACE(c.name);
        make_app();
        fill_show();
        if (!c.files_on_disk) {
            QFile::remove(LIBRARY_FILE);
            QFile::remove(CARDS_FILE);
        }
        dialogs.shown.clear();
        dialogs.yes_no = { true };
        button("btn_master_reset")->click();
        EXPECT_TRUE(settle());

        EXPECT_TRUE(app->games_library.empty());
        EXPECT_TRUE(app->card_database.empty());
        EXPECT_FALSE(QFileInfo::exists(LIBRARY_FILE));
        EXPECT_FALSE(QFileInfo::exists(CARDS_FILE));
        EXPECT_EQ(app->game_selector->count(), 0);
        EXPECT_EQ(app->game_selector->currentText(), "");
        EXPECT_EQ(app->tree->topLevelItemCount(), 0);
        ASSERT_EQ(dialogs.shown.size(), 2u);
        EXPECT_EQ(dialogs.shown[1].kind, "info");
        EXPECT_EQ(dialogs.shown[1].title, "Reset");
        EXPECT_EQ(dialogs.shown[1].text, "System wiped clean.");

        // What the reset leaves alone: the data folder and its win sound, the playlist of the
        // game that was selected, the history and the titles played, the pattern.
        EXPECT_TRUE(QFileInfo(DATA_FOLDER).isDir());
        EXPECT_TRUE(QFileInfo::exists(WIN_SOUND_PATH));
        ASSERT_EQ(app->current_playlist->size(), 2u);
        EXPECT_EQ(app->current_playlist->at(1).title, "Beta");
        EXPECT_EQ(app->played_history, QStringList { "#1: Alpha" });
        EXPECT_EQ(app->history_list->count(), 1);
        EXPECT_TRUE(app->played_song_titles.contains("Alpha"));
        EXPECT_EQ(app->current_game_mode, "SINGLE BINGO");
        app.reset();
        window.reset();
    }
}

TEST_F(ManualResetTest, AFileThatCannotBeDeletedIsReportedAndTheProgramGoesOn)
{
    make_app();
    fill_show();
    // A non-empty folder where the library file should be: no one can delete it as a file.
    QFile::remove(LIBRARY_FILE);
    ASSERT_TRUE(QDir().mkpath(LIBRARY_FILE));
    write_file(QDir(LIBRARY_FILE).filePath("inside.txt"), "x");
    dialogs.shown.clear();
    dialogs.yes_no = { true };
    button("btn_master_reset")->click();
    EXPECT_TRUE(settle());

    EXPECT_TRUE(app->games_library.empty());
    EXPECT_TRUE(app->card_database.empty());
    EXPECT_FALSE(QFileInfo::exists(CARDS_FILE)); // the other file is still deleted
    EXPECT_EQ(app->game_selector->count(), 0);
    EXPECT_EQ(app->tree->topLevelItemCount(), 0);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].kind, "error");
    EXPECT_TRUE(dialogs.shown[1].text.contains(QDir::toNativeSeparators(LIBRARY_FILE)));
    EXPECT_TRUE(dialogs.of_kind("info").empty());

    // The console still answers: another reset asks again.
    dialogs.yes_no = { false };
    button("btn_master_reset")->click();
    EXPECT_EQ(dialogs.shown.size(), 3u);
}
