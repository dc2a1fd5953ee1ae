// The TV where it belongs: with a second display the guest screen opens full screen there (the
// host's chosen display, kept with the venue), never over the console; the background is scaled
// to that display; a display pulled out takes the TV back to a window; Escape leaves full
// screen. Run on Qt's offscreen platform with three displays (tests/fixtures/guest).
#include "common/program_paths.h"
#include "common/settings_model.h"
#include "common/worker_threads.h"
#include "guest/columns_geometry.h"
#include "guest/ui/guest_controller.h"
#include "round/round.h"
#include "tests/support/app_fixture.h"
#include "venue/ui/venue_controller.h"
#include "venue/ui/venue_dialog.h"
#include "venue/venue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

using namespace tunelot;

namespace {

using tunelot::testing::wait_until;

QScreen* screen_named(const char* name)
{
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == QLatin1String(name))
            return screen;
    return nullptr;
}

class TvScreensTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::screens().size(), 3) << "run with the three-display platform";
        console.setGeometry(QRect(100, 100, 800, 600)); // on the laptop's display
        console.show();
        ASSERT_EQ(console.screen(), screen_named("Laptop"));
        background = QDir(dir.path()).filePath(QStringLiteral("tv_background.jpg"));
        QImage picture(64, 36, QImage::Format_RGB32);
        picture.fill(Qt::darkBlue);
        ASSERT_TRUE(picture.save(background));
        resources.tv_bg_path = background;
        resources.has_tv_bg = true;
        guest = std::make_unique<GuestController>(round, settings, resources, workers, &console);
    }
    void TearDown() override
    {
        guest.reset();
        workers.wait_all();
    }
    QWidget* window() const { return guest->second_window(); }

    QTemporaryDir dir;
    QString background;
    Round round;
    SettingsModel settings;
    ResourceFiles resources;
    WorkerThreads workers;
    QWidget console;
    std::unique_ptr<GuestController> guest;
};

} // namespace

TEST_F(TvScreensTest, OpensFullScreenOnTheChosenDisplayNeverTheConsoles)
{
    struct Case
    {
        const char* chosen;
        const char* fills;
    };
    const Case cases[] = {
        { "", "HDMI-TV" }, // no choice: the first display that is not the console's
        { "Projector", "Projector" }, // the host's choice
        { "Laptop", "HDMI-TV" }, // the console's own display is never filled
        { "Gone", "HDMI-TV" }, // a chosen display not connected tonight
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        Venue venue;
        venue.tv_display = QLatin1String(c.chosen);
        guest->set_venue(venue, dir.path());
        guest->open_second_screen();
        ASSERT_TRUE(window());
        QScreen* tv = screen_named(c.fills);
        EXPECT_EQ(guest->tv_screen(), tv);
        EXPECT_TRUE(window()->isFullScreen());
        EXPECT_TRUE(wait_until([&] { return window()->geometry() == tv->geometry(); }))
            << window()->geometry().x() << "," << window()->geometry().width();
        EXPECT_EQ(window()->screen(), tv);
        EXPECT_TRUE(wait_until(
            [&] { return guest->second_window()->canvas()->size() == tv->geometry().size(); }));
        // Closing works as it always did.
        guest->close_second_screen();
        EXPECT_FALSE(window());
        EXPECT_EQ(guest->tv_screen(), nullptr);
    }
}

TEST_F(TvScreensTest, TheBackgroundIsScaledToTheTvsDisplay)
{
    guest->open_second_screen();
    ASSERT_TRUE(wait_until([&] { return !guest->scaling_background(); }));
    guest->update_tv_frame();
    const FrameItems& content = guest->second_window()->canvas()->content();
    ASSERT_FALSE(content.empty());
    ASSERT_EQ(content.front().kind, GuestItemKind::picture);
    EXPECT_EQ(content.front().picture.size(), QSize(1920, 1080)); // the TV's, not the laptop's
}

TEST_F(TvScreensTest, ADisplayPulledOutOrEscapeMakesTheTvAWindowAgain)
{
    guest->open_second_screen();
    ASSERT_TRUE(window());
    QScreen* tv = guest->tv_screen();
    ASSERT_EQ(tv, screen_named("HDMI-TV"));
    // Another display going away changes nothing.
    guest->screen_removed(screen_named("Projector"));
    EXPECT_TRUE(window()->isFullScreen());
    // The TV's own: a window of the described size, the frames going on.
    guest->screen_removed(tv);
    EXPECT_FALSE(window()->isFullScreen());
    EXPECT_TRUE(wait_until([&] { return window()->size() == QSize(800, 600); }));
    EXPECT_EQ(guest->tv_screen(), nullptr);
    const int before = guest->scroll_y();
    EXPECT_TRUE(wait_until([&] { return guest->scroll_y() < before - 4; }));
    guest->close_second_screen();

    // Escape on the full-screen TV: a window where its close box is.
    guest->open_second_screen();
    ASSERT_TRUE(window()->isFullScreen());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(window(), &escape);
    EXPECT_FALSE(window()->isFullScreen());
    EXPECT_TRUE(wait_until([&] { return window()->size() == QSize(800, 600); }));
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(window(), &again); // a window already: nothing
    EXPECT_EQ(window()->size(), QSize(800, 600));
}

TEST_F(TvScreensTest, TheColumnsLayoutFillsTheTvWithTheVenuesPicturesAtTheirSizes)
{
    QImage logo(640, 640, QImage::Format_RGB32);
    logo.fill(Qt::red);
    ASSERT_TRUE(logo.save(QDir(dir.path()).filePath(QStringLiteral("tavix_venue_logo_1.png"))));
    Venue venue;
    venue.name = QStringLiteral("The Crown");
    venue.logo = QStringLiteral("tavix_venue_logo_1.png");
    venue.tv_layout = TvLayout::columns;
    venue.accent = QColor(0x22, 0xc5, 0x5e);
    guest->set_venue(venue, dir.path());
    round.select_game(QStringLiteral("Pub Night"),
        std::make_shared<SongList>(SongList { { QStringLiteral("/a.mp3"), QStringLiteral("A") } }));
    guest->open_second_screen();
    const ColumnsGeometry g = columns_geometry(1920, 1080);
    // The logo is scaled as a job; the next redraw shows it at the layout's size.
    ASSERT_TRUE(wait_until([&] {
        guest->draw_tv_static_elements();
        for (const FrameItem& item : guest->second_window()->canvas()->static_ui())
            if (item.kind == GuestItemKind::picture
                && item.picture.size() == g.logo.size().toSize())
                return true;
        return false;
    }));
    bool caption = false, game = false;
    for (const FrameItem& item : guest->second_window()->canvas()->static_ui()) {
        caption = caption || item.text == QStringLiteral("The Crown");
        game = game || item.text == QStringLiteral("Pub Night");
        if (item.text == QStringLiteral("SINGLE BINGO")) {
            EXPECT_EQ(item.fill, *venue.accent);
        }
    }
    EXPECT_TRUE(caption && game);

    // Back to no venue: the described look at once.
    guest->set_venue(Venue {}, dir.path());
    const FrameItems& fixed = guest->second_window()->canvas()->static_ui();
    ASSERT_FALSE(fixed.empty());
    EXPECT_EQ(fixed[0].text, QStringLiteral("TUNELOT MUSIC BINGO"));
}

namespace {

// The whole console on the three displays, its window on the laptop's.
class TvDisplayChoiceTest : public tunelot::testing::AppTest
{
protected:
    void start()
    {
        make_app();
        window->setWindowState(Qt::WindowNoState);
        window->setGeometry(QRect(100, 100, 1200, 650));
        window->show();
        ASSERT_TRUE(settle());
        ASSERT_EQ(window->screen(), screen_named("Laptop"));
    }
    QComboBox* display_choice()
    {
        button("btn_venue")->click();
        return app->venue().dialog()->findChild<QComboBox*>(QStringLiteral("venue_tv_display"));
    }
};

} // namespace

// The display chosen in the VENUE dialog is the one "OPEN TV SCREEN" fills, at once and at the
// next start.
TEST_F(TvDisplayChoiceTest, TheDisplayChosenInTheVenueDialogIsFilledAndKept)
{
    start();
    QComboBox* displays = display_choice();
    ASSERT_TRUE(displays);
    // Any display but the console's, then every display the system has.
    EXPECT_EQ(displays->count(), 4);
    EXPECT_EQ(displays->itemData(0).toString(), QString());
    const int projector = displays->findData(QStringLiteral("Projector"));
    ASSERT_GE(projector, 0);
    EXPECT_EQ(displays->itemText(projector), QStringLiteral("Projector (1280 × 720)"));
    displays->setCurrentIndex(projector);
    Q_EMIT displays->activated(projector); // the host's pick
    ASSERT_TRUE(settle());
    EXPECT_EQ(app->venue().venue().tv_display, QStringLiteral("Projector"));

    button("btn_open_tv")->click();
    ASSERT_TRUE(guest().is_open());
    EXPECT_EQ(guest().tv_screen(), screen_named("Projector"));
    EXPECT_TRUE(guest().second_window()->isFullScreen());
    guest().close_second_screen();

    close_app();
    start();
    EXPECT_EQ(display_choice()->currentData().toString(), QStringLiteral("Projector"));
    button("btn_open_tv")->click();
    EXPECT_EQ(guest().tv_screen(), screen_named("Projector"));
}
