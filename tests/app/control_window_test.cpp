// The control window: its state after the build, the logo and check-in pictures, the marked
// pattern button, the vertical-only scrolling and the right panel's bottom button.
#include "common/ui/widgets.h"
#include "tests/app/coordinate_picture.h"
#include "tests/support/app_fixture.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

// Renders the widget off screen and reads a pixel of the result, so a test compares what is really
// painted and not only what a style declares.
QColor colour_at_edge(QWidget* widget)
{
    // The very corner: a raised or focus border would show here before the background does.
    return widget->grab().toImage().pixelColor(0, 0);
}

// Adds to the common fixture a resource folder, a lookup by object name and a wait for the layout.
// GoogleTest makes a new fixture object for each test, so the folder is shared only by the
// consoles made within one test.
class ControlWindowTest : public AppTest
{
protected:
    // Resource folder of the test's own making, for the next console made.
    QString use_resources()
    {
        // An EXPECT, because the ASSERT macros return without a value and so cannot stand in a
        // function that returns a QString.
        EXPECT_TRUE(resources_.isValid());
        settle_paths(resources_.path());
        return resources_.path();
    }
    // Only builds the path; the file need not exist.
    QString resource(const QString& name) const { return QDir(resources_.path()).filePath(name); }

    // Searches all descendants of the window and gives null when none has both this name and this
    // type. Some tests rely on that null to show that a label was never made.
    template <class W> W* find(const char* name)
    {
        return window->findChild<W*>(QString::fromLatin1(name));
    }

    // Waits until the shown window's layouts have followed its last show or resize: the window
    // exposed, and the scrolled columns exactly as wide as the area they scroll in.
    bool lay_out()
    {
        if (!QTest::qWaitForWindowExposed(window.get()))
            return false;
        // A missing scroll area makes the result false through the short circuit, before the
        // condition can use the null pointer. The width must also be above 0, or two widths still
        // at 0 would pass for a finished layout.
        auto* scroll = find<QScrollArea>("scroll_area");
        return scroll && wait_until([&] {
            return scroll->widget()->width() == scroll->viewport()->width()
                && scroll->widget()->width() > 0;
        });
    }

private:
    // Removes the folder and the pictures in it when the fixture is destroyed.
    QTemporaryDir resources_;
};

} // namespace

TEST_F(ControlWindowTest, AfterTheBuildWithAnEmptyLibrary)
{
    make_app();
    QComboBox* selector = library().game_selector();
    QTreeWidget* tree = library().song_list();
    // Stops the test here, since the lines below use both pointers.
    ASSERT_TRUE(selector && tree);
    // The library's getters and the object names must lead to the same widgets, because other
    // tests use either way to reach them.
    EXPECT_EQ(find<QComboBox>("game_selector"), selector);
    EXPECT_EQ(find<QTreeWidget>("tree"), tree);
    EXPECT_EQ(selector->count(), 0);
    EXPECT_EQ(selector->currentText(), "");
    EXPECT_FALSE(selector->isEditable());
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_EQ(tree->headerItem()->text(0), "Song Title");
    EXPECT_EQ(tree->columnWidth(0), 400);
    EXPECT_EQ(control<QListWidget>("history_list")->count(), 0);
    // With no game selected the round has no song list: song_total() is 0, and song_counter() is 0
    // minus an empty queue, so both numbers are 0.
    EXPECT_EQ(text_of("lbl_song_counter"), "Song: 0 / 0");
    EXPECT_EQ(text_of("lbl_countdown"), "TIMER: 00.0");
    EXPECT_EQ(text_of("lbl_now_playing"), "READY");
    EXPECT_EQ(button("btn_play_pause")->text(), "PLAY / PAUSE");
    EXPECT_EQ(button("btn_next")->text(), "NEXT SONG >>");
    EXPECT_EQ(button("btn_mute")->text(), "TALKOVER");

    // Every button is flat: black Arial 12 bold on its own colour.
    const std::pair<const char*, const char*> buttons[] = {
        { "btn_master_reset", "#7f1d1d" },
        { "btn_add_folder", "#1d4ed8" },
        { "btn_delete_game", "#b91c1c" },
        { "btn_delete_track", "#ff0000" },
        { "btn_generate_cards", "#EC4899" },
        { "btn_play_pause", "#00ff00" },
        { "btn_next", "#00ffff" },
        { "btn_stop", "#ff9900" },
        { "btn_mute", "#ffff00" },
        { "btn_bingo", "#EC4899" },
        { "btn_user_manual", "#64748b" },
        { "btn_open_tv", "#9333EA" },
    };
    window->show();
    for (const auto& [name, colour] : buttons) {
        SCOPED_TRACE(name);
        // A button that is missing ends the whole test, not just its row; a wrong colour or font
        // is only recorded, and the loop goes on to the next button.
        auto* button = find<QPushButton>(name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button_background(button), colour);
        EXPECT_EQ(colour_at_edge(button), QColor(colour));
        EXPECT_EQ(button->font().family(), "Arial");
        EXPECT_EQ(button->font().pointSize(), 12);
        EXPECT_TRUE(button->font().bold());
        EXPECT_EQ(button->palette().color(QPalette::ButtonText), QColor(Qt::black));
    }
}

TEST_F(ControlWindowTest, SingleIsMarkedAtBuildAndTheMarkFollowsThePattern)
{
    make_app();
    window->show();
    const QColor pink("#EC4899"), idle("#475569");
    QPushButton* single = button("btn_single");
    QPushButton* double_ = button("btn_double");
    QPushButton* blackout = button("btn_blackout");
    ASSERT_TRUE(single && double_ && blackout);
    // A round starts with the single stage of SINGLE BINGO, so this button is marked before
    // anything is clicked.
    EXPECT_EQ(colour_at_edge(single), pink);
    EXPECT_EQ(colour_at_edge(double_), idle);
    EXPECT_EQ(colour_at_edge(blackout), idle);

    // No wait is needed after the click: click() runs its slots directly, and the round sends its
    // signals inside the operation that made the change.
    blackout->click();
    EXPECT_EQ(round().pattern().name, "BLACKOUT BINGO");
    // The mark has to leave the old button as well as reach the new one.
    EXPECT_EQ(colour_at_edge(single), idle);
    EXPECT_EQ(colour_at_edge(blackout), pink);
    EXPECT_EQ(blackout->font().pointSize(), 12);
}

TEST_F(ControlWindowTest, PicturesOfTheHeaderFromTheResourceFolder)
{
    struct Case
    {
        const char* name;
        int logo_width; // 0: no logo.png, -1: a damaged one
        bool check_in; // Host_Check_In.png present
        bool check_in_damaged;
        int shown_logo_width; // 0: no logo in the header
    };
    // The expected widths fit a division by the whole part of width / 100. For 250 that is 2,
    // giving 125; for 1000 it is 10, giving 100; for 199 it is 1, so the picture keeps its 199
    // pixels.
    const Case cases[] = {
        { "wide logo and check-in", 250, true, false, 125 },
        { "very wide logo", 1000, false, false, 100 },
        { "logo just under 200", 199, false, false, 199 },
        { "small logo", 100, false, false, 100 },
        { "damaged logo and check-in", -1, true, true, 0 },
        { "nothing", 0, false, false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = use_resources();
        // Every case uses the same folder, so it is emptied first; otherwise the check-in picture
        // of the first case would still show in the second. The call removes the folder itself
        // too, hence the mkpath after it.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        if (c.logo_width > 0) {
            ASSERT_TRUE(coordinate_picture(c.logo_width, 60).save(resource("logo.png")));
        }
        if (c.logo_width < 0) {
            // The file object closes at the end of this block, which writes its bytes out before
            // the console is made.
            QFile damaged(resource("logo.png"));
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
            // The bytes begin with the PNG signature and then break off, so neither the file's
            // presence nor its first bytes are enough to count as a logo.
            damaged.write("\x89PNG\r\n\x1a\n but then nothing of a picture");
        }
        if (c.check_in && !c.check_in_damaged) {
            QImage code(200, 200, QImage::Format_RGB32);
            code.fill(Qt::white);
            ASSERT_TRUE(code.save(resource("Host_Check_In.png")));
        }
        if (c.check_in_damaged) {
            QFile damaged(resource("Host_Check_In.png"));
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
            damaged.write("not a picture at all");
        }

        // Made only now, with the folder settled and its pictures written, so that this console
        // finds the files of its own case.
        make_app();
        window->show();
        auto* logo = find<QLabel>("lbl_logo");
        if (c.shown_logo_width > 0) {
            ASSERT_NE(logo, nullptr);
            EXPECT_EQ(logo->pixmap().width(), c.shown_logo_width);
            EXPECT_TRUE(logo->isVisible());
        } else {
            // Without a readable logo there is no label at all, not an empty or hidden one.
            EXPECT_EQ(logo, nullptr);
        }

        // The header's right group: the check-in block when its picture reads, then the reset.
        auto* group = find<QWidget>("header_right_group");
        ASSERT_NE(group, nullptr);
        // Direct children only, or the picture and caption inside the check-in block would be
        // counted too. The list follows the order in which children were added, so back() is the
        // last one.
        const QList<QWidget*> members
            = group->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        const bool block_shown = c.check_in && !c.check_in_damaged;
        ASSERT_EQ(members.size(), block_shown ? 2 : 1);
        EXPECT_EQ(members.back()->objectName(), "btn_master_reset");
        if (block_shown) {
            EXPECT_EQ(find<QLabel>("lbl_host_qr")->pixmap().size(), QSize(80, 80));
            EXPECT_EQ(find<QLabel>("lbl_host_qr_caption")->text(), "Host Check in");
        } else {
            EXPECT_EQ(find<QLabel>("lbl_host_qr_caption"), nullptr);
        }
        // Both are dropped, the app first, so that the next case begins without a console or a
        // window.
        app.reset();
        window.reset();
    }
}

TEST_F(ControlWindowTest, OnlyTheColumnsScrollAndNeverSideways)
{
    make_app();
    // Takes away a maximised or full-screen state, under which the size asked for next might not
    // be applied.
    window->setWindowState(Qt::WindowNoState);
    window->resize(900, 420);
    window->show();
    ASSERT_TRUE(lay_out());
    auto* scroll = find<QScrollArea>("scroll_area");
    auto* header = find<QWidget>("header");
    auto* stats = find<QWidget>("stats_bar");
    ASSERT_TRUE(scroll && header && stats);
    QWidget* content = scroll->widget();
    EXPECT_EQ(content->width(), scroll->viewport()->width());
    // Proves that the window is too low for its columns; with nothing to scroll, the position
    // checks below would show nothing.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);

    // Positions are taken relative to the window, so a widget inside the scrolled content changes
    // its position and one outside it does not.
    const QPoint header_at = header->mapTo(window.get(), QPoint());
    const QPoint stats_at = stats->mapTo(window.get(), QPoint());
    QTreeWidget* tree = library().song_list();
    const QPoint tree_at = tree->mapTo(window.get(), QPoint());
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    // A content widget scrolled by 300 pixels stands at y = -300, so this waits until the move has
    // reached the widget and not just the scroll bar.
    ASSERT_TRUE(
        wait_until([&] { return content->y() == -scroll->verticalScrollBar()->maximum(); }));
    EXPECT_EQ(header->mapTo(window.get(), QPoint()), header_at);
    EXPECT_EQ(stats->mapTo(window.get(), QPoint()), stats_at);
    const QPoint tree_now = tree->mapTo(window.get(), QPoint());
    EXPECT_EQ(tree_now.x(), tree_at.x());
    // The song list moves up by exactly the scrolled distance: from y = 500 with a maximum of 300
    // it would end at 200.
    EXPECT_EQ(tree_now.y(), tree_at.y() - scroll->verticalScrollBar()->maximum());

    // Narrower than the columns' natural width: still exactly the viewport's width.
    window->resize(500, 420);
    ASSERT_TRUE(lay_out());
    EXPECT_EQ(content->width(), scroll->viewport()->width());
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
}

TEST_F(ControlWindowTest, OpenTvScreenSitsOnTheRightPanelsBottomEdge)
{
    make_app();
    window->setWindowState(Qt::WindowNoState);
    // Much taller than the panel's controls need, so the spare height has to show up somewhere.
    window->resize(1280, 1600);
    window->show();
    ASSERT_TRUE(lay_out());
    auto* panel = find<QWidget>("right_panel");
    auto* manual = find<QPushButton>("btn_user_manual");
    auto* open_tv = find<QPushButton>("btn_open_tv");
    auto* left = find<QWidget>("left_column");
    ASSERT_TRUE(panel && manual && open_tv && left);
    // Both rectangles are in the panel's coordinates. QRect::bottom() is the last row inside, top
    // + height - 1, so the space below starts at bottom() + 1: in a panel 800 high, a bottom() of
    // 787 leaves 12 pixels.
    const QRect tv = QRect(open_tv->mapTo(panel, QPoint()), open_tv->size());
    const QRect man = QRect(manual->mapTo(panel, QPoint()), manual->size());
    // 10 pixels under the button, then the 2-pixel border.
    EXPECT_EQ(panel->height() - (tv.bottom() + 1), 10 + 2);
    // The spare height lies between the two buttons, which is what pushes the lower one down to
    // the edge.
    EXPECT_GT(tv.top() - man.bottom(), 100);
    // Full-width buttons span the panel inside its border; the columns share the width.
    EXPECT_EQ(tv.width(), panel->width() - 4);
    EXPECT_EQ(panel->height(), left->height());
    EXPECT_GT(panel->width(), 0);
}

TEST_F(ControlWindowTest, ControlsReachTheirOperations)
{
    make_app();
    window->show();
    // A failed ASSERT inside the helper returns only from the helper; this wrapper ends the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(
        add_and_select_game(QStringLiteral("Quiz"), { { "/music/a.mp3", "Alpha" } }));
    QTreeWidget* tree = library().song_list();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    tree->setCurrentItem(tree->topLevelItem(0));
    // An item view receives its mouse events on the viewport, and visualItemRect() uses the
    // viewport's coordinates.
    QWidget* rows = tree->viewport();
    const QPointF on_row = tree->visualItemRect(tree->topLevelItem(0)).center();
    // Sends the double click alone, without the presses and releases around it. The button is
    // passed twice: as the one that caused the event and as the one held down.
    const auto double_click = [&](Qt::MouseButton button) {
        QMouseEvent event(QEvent::MouseButtonDblClick, on_row, rows->mapToGlobal(on_row), button,
            button, Qt::NoModifier);
        QCoreApplication::sendEvent(rows, &event);
    };

    // Only the first mouse button renames.
    double_click(Qt::RightButton);
    EXPECT_TRUE(dialogs.shown.empty());
    double_click(Qt::LeftButton);
    // The list of dialogs is not cleared in this test, so each size below counts all dialogs so
    // far, and each step must add exactly one.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, "text");

    find<QPushButton>("btn_add_folder")->click();
    // No folder was queued as an answer, and no prompt for a name follows.
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].kind, "folder");

    find<QPushButton>("btn_master_reset")->click();
    ASSERT_EQ(dialogs.shown.size(), 3u);
    EXPECT_EQ(dialogs.shown[2].title, "MASTER RESET");

    find<QPushButton>("btn_user_manual")->click();
    EXPECT_EQ(window->findChildren<QWidget*>("manual_window").size(), 1);
}

// Screen readers and automation find every control of both windows by its name: the entries
// and sliders by the labels before them, the buttons by their texts.
TEST_F(ControlWindowTest, EveryControlHasItsAccessibleName)
{
    make_app();
    window->show();
    // The names are checked in the verification dialog as well, so it has to be open.
    verify().show_bingo_popup();
    ASSERT_TRUE(verify().pop());
    const auto names_of = [](QWidget* scope) {
        QStringList names;
        for (QWidget* control : scope->findChildren<QWidget*>()) {
            // The controls of our making: not the scroll bars, headers and pop-up list that
            // Qt adds to them (they have names of their own).
            const bool is_control = qobject_cast<QAbstractButton*>(control)
                || qobject_cast<QLineEdit*>(control) || qobject_cast<QSlider*>(control)
                || qobject_cast<QComboBox*>(control)
                || (qobject_cast<QAbstractItemView*>(control)
                    && !qobject_cast<QHeaderView*>(control)
                    && !control->parentWidget()->inherits("QComboBoxPrivateContainer"));
            // Descendants include the controls of other windows owned by this one, such as a
            // dialog; they are left out so that each window's names are counted separately.
            if (!is_control || control->window() != scope)
                continue;
            // The query can give null; that is treated as an empty name and fails the same check.
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
            const QString name = accessible ? accessible->text(QAccessible::Name) : QString();
            EXPECT_FALSE(name.isEmpty()) << control->metaObject()->className() << " "
                                         << control->objectName().toStdString() << " has no name";
            names.append(name);
        }
        return names;
    };
    const QStringList main_names = names_of(window.get());
    // Exactly one control must carry each name: 0 means that it is missing, 2 that a screen reader
    // could not tell two controls apart.
    for (const char* name :
        { "Start(s)", "Play(s)", "Reveal(s)", "Fade In", "Fade Out", "TV Font", "Font Size", "Game",
            "Songs", "History", "MASTER RESET", "STOP", "AUTO-PLAY", "2 Cards / Sheet" })
        EXPECT_EQ(main_names.count(QString::fromLatin1(name)), 1) << name;
    const QStringList dialog_names = names_of(verify().pop());
    for (const char* name : { "Enter Card ID", "VERIFY CARD", "CLEAR TV GRID", "Continue to DOUBLE",
             "CONTINUE CURRENT ROUND" })
        EXPECT_EQ(dialog_names.count(QString::fromLatin1(name)), 1) << name;
    verify().pop()->close();
}
