// The guest window on the guest screen's controller: one window and one frame loop, closing and
// reopening, pictures scaled per opening, and fixed elements that follow a change at once; on
// the whole program, the window going with the main window at the program's end.
#include "common/brand.h"
#include "common/program_paths.h"
#include "common/settings_model.h"
#include "common/worker_threads.h"
#include "guest/ui/guest_window.h"
#include "tests/support/app_fixture.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

// The guest screen's controller with its real dependencies: the round, the settings, the
// pictures of the resource folder, the worker threads, a main window.
class GuestRig : public ConsoleTest
{
protected:
    void TearDown() override
    {
        close_console();
        TempHomeTest::TearDown();
    }
    QWidget* console_window() const override { return window.get(); }
    SettingsModel& console_settings() const override { return *settings_; }

    void make_console()
    {
        window = std::make_unique<QMainWindow>();
        settings_ = std::make_unique<SettingsModel>();
        round_ = std::make_unique<Round>();
        resources_ = ResourceFiles::look_up(paths());
        workers_ = std::make_unique<WorkerThreads>();
        guest_ = std::make_unique<GuestController>(
            *round_, *settings_, resources_, *workers_, window.get());
    }
    void close_console()
    {
        guest_.reset();
        workers_.reset();
        round_.reset();
        settings_.reset();
        window.reset();
    }
    Round& round() const { return *round_; }
    GuestController& guest() const { return *guest_; }
    // Runs the event loop until the background's scaling has ended and reported back.
    bool settle()
    {
        return wait_until([&] { return !guest_ || !guest_->scaling_background(); }, 10000);
    }

private:
    std::unique_ptr<SettingsModel> settings_;
    std::unique_ptr<Round> round_;
    ResourceFiles resources_;
    std::unique_ptr<WorkerThreads> workers_;
    std::unique_ptr<GuestController> guest_;
};

template <class Console> class GuestSteps : public Console
{
protected:
    // The console's pictures are those a test puts in its resource folder; none by default.
    void SetUp() override
    {
        Console::SetUp();
        ASSERT_TRUE(QDir().mkpath(resources()));
        this->settle_paths(resources());
    }
    QString resources() const { return QDir(this->home()).filePath(QStringLiteral("resources")); }

    static int guest_windows()
    {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->windowTitle() == QStringLiteral("Guest Screen"))
                ++count;
        }
        return count;
    }

    static int pending_frame_timers(QWidget* window)
    {
        int pending = 0;
        for (QTimer* timer : window->findChildren<QTimer*>()) {
            if (timer->isActive())
                ++pending;
        }
        return pending;
    }

    GuestCanvas* canvas() const
    {
        GuestWindow* shown = this->guest().second_window();
        return shown ? shown->canvas() : nullptr;
    }

    // The pictures a layer of the canvas draws, in order.
    static std::vector<QImage> pictures(const FrameItems& items)
    {
        std::vector<QImage> out;
        for (const FrameItem& item : items)
            if (item.kind == GuestItemKind::picture)
                out.push_back(item.picture);
        return out;
    }
    // The background the last frame drew; a null picture when none.
    QImage background() const
    {
        const std::vector<QImage> drawn
            = canvas() ? pictures(canvas()->content()) : std::vector<QImage> {};
        return drawn.empty() ? QImage() : drawn.front();
    }

    // A picture file of the resource folder under `name`.
    void write_picture(const QString& name, const QColor& colour, QSize size = { 64, 48 })
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(QDir(resources()).filePath(name)));
    }

    void write_bytes(const QString& name, const QByteArray& bytes)
    {
        QFile file(QDir(resources()).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

class GuestWindowTest : public GuestSteps<GuestRig>
{
protected:
    // A game of one song whose title is in the history.
    void one_title_in_history(const QString& title)
    {
        round().select_game(QStringLiteral("Night"),
            std::make_shared<SongList>(SongList { { QStringLiteral("/music/a.mp3"), title } }));
        ASSERT_TRUE(round().take_next_song());
        round().enter_history();
        ASSERT_EQ(history_texts(round().played_history()),
            QStringList { QStringLiteral("#1: ") + title });
    }
};

// The guest screen at the program's end.
class ConsoleGuestWindowTest : public GuestSteps<AppTest>
{ };

} // namespace

TEST_F(GuestWindowTest, OpeningTwiceGivesOneWindowAndOneFrameLoop)
{
    make_console();
    ASSERT_EQ(guest_windows(), 0);
    guest().open_second_screen();
    QPointer<QWidget> first = guest().second_window();
    ASSERT_TRUE(first);
    guest().open_second_screen();
    EXPECT_EQ(guest().second_window(), first);
    EXPECT_EQ(guest_windows(), 1);

    QWidget* guest_window = guest().second_window();
    EXPECT_EQ(guest_window->windowTitle(), QStringLiteral("Guest Screen"));
    EXPECT_EQ(guest_window->size(), QSize(800, 600));
    EXPECT_TRUE(guest_window->isWindow());
    // A window of its own: one owned by the console would be minimised with it and could
    // never go behind it on the TV.
    EXPECT_EQ(guest_window->parentWidget(), nullptr);
    EXPECT_FALSE(guest_window->windowHandle() && guest_window->windowHandle()->transientParent());
    EXPECT_TRUE(guest_window->isVisible());
    ASSERT_TRUE(canvas());
    EXPECT_EQ(canvas()->parentWidget(), guest_window);
    EXPECT_EQ(canvas()->size(), QSize(800, 600));
    EXPECT_EQ(pending_frame_timers(guest_window), 1);

    // Frames run on their own and each keeps exactly one timer pending.
    const int start = guest().scroll_y();
    ASSERT_TRUE(wait_until([&] { return guest().scroll_y() <= start - 6; }));
    EXPECT_EQ(pending_frame_timers(guest_window), 1);
    guest().update_tv_frame(); // an extra frame re-arms the same timer
    EXPECT_EQ(pending_frame_timers(guest_window), 1);

    // The canvas follows the window's size; the next frame lays the fixed elements out on it.
    guest_window->resize(1024, 300);
    ASSERT_TRUE(wait_until([&] { return canvas()->size() == QSize(1024, 300); }));
    EXPECT_EQ(canvas()->size(), QSize(1024, 300));
    QSignalSpy frames(guest().second_window()->frame_timer(), &QTimer::timeout);
    ASSERT_TRUE(wait_until([&] { return frames.count() >= 1; }));
    const FrameItems& fixed = canvas()->static_ui();
    ASSERT_FALSE(fixed.empty());
    EXPECT_EQ(fixed[0].rect.right(), 1024 - 30);
}

TEST_F(GuestWindowTest, ClosingEndsTheLoopAndKeepsTheListWhereItWas)
{
    make_console();
    one_title_in_history(QStringLiteral("Song"));
    guest().open_second_screen();
    ASSERT_TRUE(wait_until([&] { return guest().scroll_y() < 590; }));
    QPointer<QWidget> guest_window = guest().second_window();
    QPointer<GuestCanvas> drawn_on = canvas();

    // The window's own close box.
    guest_window->close();
    EXPECT_FALSE(guest().second_window());
    EXPECT_FALSE(canvas());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guest_window);
    EXPECT_FALSE(drawn_on);
    EXPECT_EQ(guest_windows(), 0);

    const int closed_at = guest().scroll_y();
    pump(120);
    EXPECT_EQ(guest().scroll_y(), closed_at) << "no frame after closing";
    guest().update_tv_frame();
    guest().draw_tv_static_elements();
    guest().close_second_screen(); // closing twice changes nothing
    EXPECT_EQ(guest().scroll_y(), closed_at);

    guest().open_second_screen();
    EXPECT_EQ(guest().scroll_y(), closed_at - 2) << "the list carries on from where it was";
    EXPECT_EQ(pending_frame_timers(guest().second_window()), 1);
    ASSERT_TRUE(wait_until([&] { return guest().scroll_y() <= closed_at - 8; }));
    EXPECT_EQ(pending_frame_timers(guest().second_window()), 1);
    EXPECT_EQ(guest_windows(), 1);

    // Closed by the program rather than by the host: gone at once.
    QPointer<QWidget> second = guest().second_window();
    guest().close_second_screen();
    EXPECT_FALSE(second);
}

TEST_F(GuestWindowTest, AGameModeChangeShowsAtOnce)
{
    make_console();
    guest().open_second_screen();
    GuestCanvas* canvas = this->canvas();
    ASSERT_NE(canvas, nullptr);
    ASSERT_EQ(canvas->static_ui().at(1).text, QString::fromLatin1(MODE_SINGLE));

    // The pattern button's change, which redraws the fixed elements while the screen is open.
    round().set_game_mode(GameMode::Blackout);
    const FrameItem& mode = canvas->static_ui().at(1);
    EXPECT_EQ(mode.text, QString::fromLatin1(MODE_BLACKOUT));
    // What the canvas paints right now, before any further frame.
    const int frames_before = guest().scroll_y();
    const QImage shown = canvas->grab().toImage();
    EXPECT_EQ(guest().scroll_y(), frames_before);
    int pink = 0;
    const QRect area = mode.rect.toAlignedRect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (shown.pixelColor(x, y) == QColor(TAVIX_PINK))
                ++pink;
        }
    }
    EXPECT_GT(pink, 100);
}

// The round as it always was draws the described fixed elements and nothing more; another
// pattern, or a round of stages, adds its picture and the stage's lines at once.
TEST_F(GuestWindowTest, AnotherPatternOrAStageShowsItsPictureAtOnce)
{
    make_console();
    guest().open_second_screen();
    GuestCanvas* canvas = this->canvas();
    ASSERT_NE(canvas, nullptr);
    const size_t described = canvas->static_ui().size();
    round().set_pattern(*builtin_pattern(QStringLiteral("X")));
    EXPECT_EQ(canvas->static_ui().at(1).text, QStringLiteral("X"));
    EXPECT_EQ(canvas->static_ui().size(), described + 25);
    round().set_stages(RoundStages(
        { { blackout_bingo(), QStringLiteral("pizza") }, { single_bingo(), QString() } }));
    EXPECT_EQ(canvas->static_ui().at(1).text, QString::fromLatin1(MODE_BLACKOUT));
    EXPECT_EQ(canvas->static_ui().size(), described + 25 + 3);
    bool prize = false;
    for (const FrameItem& item : canvas->static_ui())
        prize = prize || item.text == QStringLiteral("PRIZE: pizza");
    EXPECT_TRUE(prize);
    round().set_stages(RoundStages(double_bingo()));
    EXPECT_EQ(canvas->static_ui().size(), described);
}

TEST_F(GuestWindowTest, PicturesAreScaledOncePerOpening)
{
    write_picture(QStringLiteral("tv_background.jpg"), QColor(0, 0, 200), { 320, 200 });
    write_picture(QStringLiteral("logo.png"), QColor(200, 0, 0));
    write_picture(QStringLiteral("qrcode.png"), QColor(0, 200, 0), { 33, 33 });
    make_console();
    guest().open_second_screen();
    // The background is scaled in the background; the frames go on meanwhile, and the first
    // one after it draws it.
    ASSERT_TRUE(settle());
    ASSERT_TRUE(wait_until([&] { return !background().isNull(); }));

    const QSize screen = window->screen()->size();
    EXPECT_EQ(background().size(), screen);
    const std::vector<QImage> fixed_pictures = pictures(canvas()->static_ui());
    ASSERT_EQ(fixed_pictures.size(), 2u);
    EXPECT_EQ(fixed_pictures[0].size(), QSize(100, 100));
    EXPECT_EQ(fixed_pictures[1].size(), QSize(150, 150));
    const qint64 logo_key = fixed_pictures[0].cacheKey();
    const qint64 bg_key = background().cacheKey();

    const int start = guest().scroll_y();
    ASSERT_TRUE(wait_until([&] { return guest().scroll_y() <= start - 6; }));
    EXPECT_EQ(pictures(canvas()->static_ui()).at(0).cacheKey(), logo_key)
        << "not rescaled at every redraw";
    EXPECT_EQ(background().cacheKey(), bg_key);

    const QImage shown = canvas()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(70, 70), QColor(200, 0, 0));
    EXPECT_EQ(shown.pixelColor(800 - 95, 600 - 95), QColor(0, 200, 0));
    const QColor bg = shown.pixelColor(400, 20);
    EXPECT_LT(bg.red(), 20);
    EXPECT_GT(bg.blue(), 180);

    // A reopening scales the background anew.
    guest().close_second_screen();
    guest().open_second_screen();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(wait_until([&] { return background().cacheKey() != bg_key; }));
}

TEST_F(GuestWindowTest, DamagedPicturesAreLeftOutAndTheFrameStillDraws)
{
    // A good background, a damaged logo and an empty QR code; a first opening, then the
    // background file is damaged.
    write_picture(QStringLiteral("tv_background.jpg"), QColor(0, 0, 200), { 320, 200 });
    write_bytes(QStringLiteral("logo.png"), QByteArray("\x89PNG\r\n\x1a\n truncated"));
    write_bytes(QStringLiteral("qrcode.png"), QByteArray());
    make_console();
    guest().open_second_screen();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(wait_until([&] { return !background().isNull(); }));
    const qint64 earlier = background().cacheKey();
    guest().close_second_screen();

    QFile::remove(QDir(resources()).filePath(QStringLiteral("tv_background.jpg")));
    write_bytes(
        QStringLiteral("tv_background.jpg"), QByteArray("\xff\xd8\xff\xe0 not really a jpeg"));
    one_title_in_history(QStringLiteral("Still Shown"));
    guest().open_second_screen();
    ASSERT_TRUE(settle());
    guest().update_tv_frame();
    ASSERT_TRUE(guest().second_window());
    // The earlier opening's background stays; logo and QR are simply absent.
    ASSERT_FALSE(background().isNull());
    EXPECT_EQ(background().cacheKey(), earlier);
    const FrameItems& fixed = canvas()->static_ui();
    EXPECT_EQ(fixed.size(), 2u);
    const FrameItems& content = canvas()->content();
    ASSERT_EQ(content.size(), 3u); // background, band, the title
    EXPECT_EQ(content[2].text, QStringLiteral("Still Shown"));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(ConsoleGuestWindowTest, TheWindowGoesWithTheMainWindow)
{
    make_app();
    guest().open_second_screen();
    QPointer<QWidget> guest_window = guest().second_window();
    ASSERT_TRUE(guest_window);
    // The application object first, as at the program's end: the window goes with it.
    this->app.reset();
    EXPECT_FALSE(guest_window);
    pump(80); // and nothing of it is left to run
    window.reset();

    // Closing the main window closes the guest screen and deletes it, as its close box does.
    make_app();
    window->show();
    guest().open_second_screen();
    guest_window = guest().second_window();
    QPointer<GuestCanvas> drawn_on = canvas();
    ASSERT_TRUE(guest_window && guest_window->isVisible());
    window->close();
    EXPECT_FALSE(guest().second_window());
    EXPECT_FALSE(canvas());
    EXPECT_TRUE(wait_until([&] { return !guest_window; }));
    EXPECT_FALSE(drawn_on);
    // A window closed by its own close box is deleted by the application object at the latest.
    guest().open_second_screen();
    guest_window = guest().second_window();
    ASSERT_TRUE(guest_window);
    guest_window->close();
    EXPECT_FALSE(guest().second_window());
    this->app.reset();
    EXPECT_FALSE(guest_window);
}

TEST_F(ConsoleGuestWindowTest, ClosingTheMainWindowEndsTheProgramWithTheGuestScreenOpen)
{
    make_app();
    window->show();
    guest().open_second_screen();
    ASSERT_TRUE(guest().second_window() && guest().second_window()->isVisible());

    // The program's own event loop, ended by the host closing the main window; a guard ends it
    // otherwise.
    bool last_closed = false;
    const QMetaObject::Connection watch
        = QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [&] { last_closed = true; });
    QTimer::singleShot(0, window.get(), [this] { window->close(); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(5000);
    const int code = QApplication::exec();
    QObject::disconnect(watch);
    EXPECT_TRUE(last_closed) << "the open guest screen kept the program running";
    EXPECT_EQ(code, 0);
}
