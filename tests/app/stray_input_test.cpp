// Stray input on the real control window destroys nothing: the flat buttons take no keyboard
// focus, the destructive questions answer No to Return and Escape, and the game drop-down
// changes the game only on a deliberate choice, never on a wheel notch, an arrow key or a
// typed letter over it while it is closed.
#include "library/library_store.h"
#include "tests/support/app_fixture.h"
#include "tests/support/box_answerer.h"
#include "tests/support/fixture_songs.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Two games of 26 songs, on real song files so that a round can be played.
GamesLibrary two_games()
{
    GamesLibrary library;
    for (const QString& game : { QStringLiteral("Game A"), QStringLiteral("Game B") }) {
        auto songs = std::make_shared<SongList>();
        for (int i = 0; i < 26; ++i)
            songs->push_back(
                { fixture_song("steps.ogg"), game + QStringLiteral(" song %1").arg(i) });
        library.insert_or_assign(game, songs);
    }
    return library;
}

class StrayInputTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(save_library_file(paths().library_file, two_games()));
        stored_ = file_bytes(paths().library_file);
        ASSERT_FALSE(stored_.isEmpty());
    }

    // The control window shown and active, as after a start.
    TavixBingoApp& start(bool real_dialogs)
    {
        TavixBingoApp& a = make_app(real_dialogs);
        window->setWindowState(Qt::WindowNoState);
        window->resize(1000, 500); // shorter than its contents: the area scrolls
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return a;
    }

    QString counter() const { return text_of("lbl_song_counter"); }

    // "Game A" chosen in the drop-down as the host would, its first song started.
    void first_song_of_game_a()
    {
        set(&Settings::start_offset, QStringLiteral("0")); // the fixture plays 4 s
        QComboBox* combo = library().game_selector();
        combo->setCurrentIndex(0);
        Q_EMIT combo->activated(0);
        ASSERT_EQ(round().game(), QStringLiteral("Game A"));
        ASSERT_EQ(round().songs()->size(), 26u);
        playback().play_next_song();
        ASSERT_EQ(counter(), QStringLiteral("Song: 1 / 26"));
    }

    QByteArray stored_;
};

TEST_F(StrayInputTest, SpaceAndReturnRightAfterTheStartDestroyNothing)
{
    start(true);
    for (QPushButton* button : window->findChildren<QPushButton*>())
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << button->text().toStdString();
    QWidget* focus = QApplication::focusWidget();
    EXPECT_FALSE(qobject_cast<QPushButton*>(focus));

    // Should a question come up after all, Return answers it as a host would.
    BoxAnswerer host;
    for (Qt::Key key : { Qt::Key_Space, Qt::Key_Return, Qt::Key_Tab, Qt::Key_Space, Qt::Key_Return,
             Qt::Key_Escape }) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, key);
        EXPECT_FALSE(qobject_cast<QPushButton*>(QApplication::focusWidget()));
        // Nothing the key might have set off: no question, no save, no song, no change of
        // the game.
        pump(50);
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }
    pump(100);
    EXPECT_TRUE(host.seen().isEmpty()) << host.seen().join(u',').toStdString();
    EXPECT_FALSE(app->background_work_pending());
    EXPECT_EQ(file_bytes(paths().library_file), stored_);
    EXPECT_EQ(library().games().size(), 2u);
    EXPECT_TRUE(round().game().isEmpty());
    EXPECT_FALSE(round().current_song().has_value());
}

TEST_F(StrayInputTest, ReturnAndEscapeAnswerEveryDestructiveQuestionNo)
{
    struct Case
    {
        const char* button;
        QString title;
    };
    const Case cases[] = {
        { "btn_master_reset", QStringLiteral("MASTER RESET") },
        { "btn_delete_game", QStringLiteral("Confirm") },
        { "btn_delete_track", QStringLiteral("Delete") },
        { "btn_stop", QStringLiteral("Stop") },
    };
    start(true);
    ASSERT_NO_FATAL_FAILURE(first_song_of_game_a());
    library().song_list()->setCurrentItem(library().song_list()->topLevelItem(0));

    for (Qt::Key key : { Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.title.toStdString() + " " + std::to_string(key));
            BoxAnswerer host;
            host.press_key(c.title, 100, key, [](QMessageBox* box) {
                EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
            });
            button(c.button)->click();
            EXPECT_TRUE(host.idle());
            EXPECT_EQ(host.seen(), QStringList { c.title });
        }
        // Another game chosen while a song has been played: the round is kept.
        BoxAnswerer host;
        host.press_key(QStringLiteral("Change Game"), 100, key, [](QMessageBox* box) {
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
        });
        QComboBox* combo = library().game_selector();
        combo->setCurrentIndex(1);
        Q_EMIT combo->activated(1);
        EXPECT_TRUE(host.idle());
        EXPECT_EQ(host.seen(), QStringList { QStringLiteral("Change Game") });
    }
    EXPECT_EQ(file_bytes(paths().library_file), stored_);
    EXPECT_EQ(library().games().size(), 2u);
    EXPECT_EQ(round().songs()->size(), 26u);
    EXPECT_EQ(counter(), QStringLiteral("Song: 1 / 26"));
    EXPECT_EQ(library().game_selector()->currentText(), QStringLiteral("Game A"));
}

TEST_F(StrayInputTest, OnlyADeliberateChoiceInTheDropDownChangesTheGame)
{
    start(false);
    ASSERT_NO_FATAL_FAILURE(first_song_of_game_a());
    QComboBox* combo = library().game_selector();
    const SongListPtr game_a = round().songs();
    const QSet<QString> played = round().played_song_titles();

    const auto unchanged = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(combo->currentText(), QStringLiteral("Game A"));
        EXPECT_EQ(round().songs(), game_a);
        EXPECT_EQ(round().played_song_titles(), played);
        EXPECT_EQ(counter(), QStringLiteral("Song: 1 / 26"));
    };

    // A wheel notch over the closed drop-down scrolls the window instead.
    auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("scroll_area"));
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    const int scrolled_before = scroll->verticalScrollBar()->value();
    const QPointF inside(combo->width() / 2.0, combo->height() / 2.0);
    QWheelEvent notch(inside, combo->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    // As from the window system: only such a wheel event goes on to the parents.
    QSpontaneKeyEvent::setSpontaneous(&notch);
    QApplication::instance()->notify(combo, &notch);
    unchanged("wheel");
    EXPECT_GT(scroll->verticalScrollBar()->value(), scrolled_before);

    // Nor does a notch over either font slider change a size: it too scrolls the window.
    for (const char* name : { "slider_card_font", "slider_tv_font" }) {
        SCOPED_TRACE(name);
        auto* slider = window->findChild<QSlider*>(QLatin1String(name));
        ASSERT_NE(slider, nullptr);
        const int value = slider->value();
        scroll->verticalScrollBar()->setValue(0);
        const QPointF middle(slider->width() / 2.0, slider->height() / 2.0);
        QWheelEvent over(middle, slider->mapToGlobal(middle), QPoint(), QPoint(0, -120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&over);
        QApplication::instance()->notify(slider, &over);
        EXPECT_EQ(slider->value(), value);
        EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
        EXPECT_EQ(slider->focusPolicy(), Qt::ClickFocus);
    }

    // Arrow keys, paging keys and type-ahead over the closed drop-down.
    combo->setFocus();
    for (Qt::Key key : { Qt::Key_Down, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Up, Qt::Key_Home })
        QTest::keyClick(combo, key);
    QTest::keyClicks(combo, QStringLiteral("GameB")); // a space would open the list
    QTest::keyClick(combo, Qt::Key_Return);
    // Nothing the keys might have set off: the list stays closed, the game as it was.
    pump(50);
    ASSERT_FALSE(combo->view()->isVisible());
    unchanged("keys");

    // A keyboard choice in the open list, confirmed with Return, selects (a song has been
    // played: the host is asked first whether to end the round, and says yes).
    dialogs.yes_no = { true, true };
    QTest::keyClick(combo, Qt::Key_Space);
    ASSERT_TRUE(wait_until([&] { return combo->view()->isVisible(); }));
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Return);
    ASSERT_TRUE(wait_until([&] { return !combo->view()->isVisible(); }));
    EXPECT_EQ(combo->currentText(), QStringLiteral("Game B"));
    EXPECT_EQ(counter(), QStringLiteral("Song: 0 / 26"));
    EXPECT_TRUE(round().played_song_titles().isEmpty());

    // A click on an entry of the open list selects, also the game already shown.
    playback().play_next_song();
    ASSERT_EQ(counter(), QStringLiteral("Song: 1 / 26"));
    combo->showPopup();
    ASSERT_TRUE(wait_until([&] { return combo->view()->isVisible(); }));
    pump(QApplication::doubleClickInterval() + 100);
    QAbstractItemView* list = combo->view();
    const QRect cell = list->visualRect(list->model()->index(1, combo->modelColumn()));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(wait_until([&] { return !list->isVisible(); }));
    EXPECT_EQ(combo->currentText(), QStringLiteral("Game B"));
    EXPECT_EQ(counter(), QStringLiteral("Song: 0 / 26"));
    EXPECT_EQ(dialogs.of_kind(QStringLiteral("question")).size(), 2u);
}

} // namespace
