// The guest window on the real application object: one window and one frame loop, closing and
// reopening, pictures scaled per opening, and fixed elements that follow a change at once.
#include "common/brand.h"
#include "guest/guest_window.h"
#include "tests/support/app_fixture.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

using namespace tunelot;
using tunelot::testing::AppTest;

namespace {

class GuestWindowTest : public AppTest
{
protected:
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

    static GuestCanvas* canvas_of(TavixBingoApp& target)
    {
        return dynamic_cast<GuestCanvas*>(target.tv_canvas.data());
    }

    QString write_picture(const QString& name, const QColor& colour, QSize size = { 64, 48 })
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = home() + QLatin1Char('/') + name;
        EXPECT_TRUE(image.save(path));
        return path;
    }

    QString write_bytes(const QString& name, const QByteArray& bytes)
    {
        const QString path = home() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    void use_pictures(
        TavixBingoApp& target, const QString& background, const QString& logo, const QString& qr)
    {
        target.tv_bg_path = background;
        target.logo_path = logo;
        target.qr_path = qr;
        target.has_tv_bg = !background.isEmpty();
        target.has_logo = !logo.isEmpty();
        target.has_qr = !qr.isEmpty();
    }
};

} // namespace

TEST_F(GuestWindowTest, OpeningTwiceGivesOneWindowAndOneFrameLoop)
{
    TavixBingoApp& tavix = make_app();
    ASSERT_EQ(guest_windows(), 0);
    tavix.open_second_screen();
    QPointer<QWidget> first = tavix.second_window;
    ASSERT_TRUE(first);
    tavix.open_second_screen();
    EXPECT_EQ(tavix.second_window, first);
    EXPECT_EQ(guest_windows(), 1);

    QWidget* guest = tavix.second_window;
    EXPECT_EQ(guest->windowTitle(), QStringLiteral("Guest Screen"));
    EXPECT_EQ(guest->size(), QSize(800, 600));
    EXPECT_TRUE(guest->isWindow());
    // A window of its own: one owned by the console would be minimised with it and could
    // never go behind it on the TV.
    EXPECT_EQ(guest->parentWidget(), nullptr);
    EXPECT_FALSE(guest->windowHandle() && guest->windowHandle()->transientParent());
    EXPECT_TRUE(guest->isVisible());
    ASSERT_TRUE(tavix.tv_canvas);
    EXPECT_EQ(tavix.tv_canvas->parentWidget(), guest);
    EXPECT_EQ(tavix.tv_canvas->size(), QSize(800, 600));
    EXPECT_EQ(pending_frame_timers(guest), 1);

    // Frames run on their own and each keeps exactly one timer pending.
    const int start = tavix.scroll_y;
    ASSERT_TRUE(wait_until([&] { return tavix.scroll_y <= start - 6; }));
    EXPECT_EQ(pending_frame_timers(guest), 1);
    tavix.update_tv_frame(); // an extra frame re-arms the same timer
    EXPECT_EQ(pending_frame_timers(guest), 1);

    // The canvas follows the window's size.
    guest->resize(1024, 300);
    pump(80);
    EXPECT_EQ(tavix.tv_canvas->size(), QSize(1024, 300));
    const FrameItems& fixed = canvas_of(tavix)->static_ui();
    ASSERT_FALSE(fixed.empty());
    EXPECT_EQ(fixed[0].rect.right(), 1024 - 30);
}

TEST_F(GuestWindowTest, ClosingEndsTheLoopAndKeepsTheListWhereItWas)
{
    TavixBingoApp& tavix = make_app();
    tavix.played_history = { QStringLiteral("#1: Song") };
    tavix.open_second_screen();
    ASSERT_TRUE(wait_until([&] { return tavix.scroll_y < 590; }));
    QPointer<QWidget> guest = tavix.second_window;

    // The window's own close box.
    guest->close();
    EXPECT_FALSE(tavix.second_window);
    EXPECT_FALSE(tavix.tv_canvas);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guest);
    EXPECT_EQ(guest_windows(), 0);

    const int closed_at = tavix.scroll_y;
    pump(120);
    EXPECT_EQ(tavix.scroll_y, closed_at) << "no frame after closing";
    tavix.update_tv_frame();
    tavix.draw_tv_static_elements();
    tavix.close_second_screen(); // closing twice changes nothing
    EXPECT_EQ(tavix.scroll_y, closed_at);

    tavix.open_second_screen();
    EXPECT_EQ(tavix.scroll_y, closed_at - 2) << "the list carries on from where it was";
    EXPECT_EQ(pending_frame_timers(tavix.second_window), 1);
    ASSERT_TRUE(wait_until([&] { return tavix.scroll_y <= closed_at - 8; }));
    EXPECT_EQ(pending_frame_timers(tavix.second_window), 1);
    EXPECT_EQ(guest_windows(), 1);

    // Closed by the program rather than by the host: gone at once.
    QPointer<QWidget> second = tavix.second_window;
    tavix.close_second_screen();
    EXPECT_FALSE(second);
}

TEST_F(GuestWindowTest, AGameModeChangeShowsAtOnce)
{
    TavixBingoApp& tavix = make_app();
    tavix.open_second_screen();
    GuestCanvas* canvas = canvas_of(tavix);
    ASSERT_NE(canvas, nullptr);
    ASSERT_EQ(canvas->static_ui().at(1).text, QString::fromLatin1(MODE_SINGLE));

    // The pattern button's command, which redraws the fixed elements while the screen is open.
    tavix.set_game_mode(QString::fromLatin1(MODE_BLACKOUT));
    const FrameItem& mode = canvas->static_ui().at(1);
    EXPECT_EQ(mode.text, QString::fromLatin1(MODE_BLACKOUT));
    // What the canvas paints right now, before any further frame.
    const int frames_before = tavix.scroll_y;
    const QImage shown = canvas->grab().toImage();
    EXPECT_EQ(tavix.scroll_y, frames_before);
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

TEST_F(GuestWindowTest, PicturesAreScaledOncePerOpening)
{
    TavixBingoApp& tavix = make_app();
    use_pictures(tavix, write_picture(QStringLiteral("bg.jpg"), QColor(0, 0, 200), { 320, 200 }),
        write_picture(QStringLiteral("logo.png"), QColor(200, 0, 0)),
        write_picture(QStringLiteral("qr.png"), QColor(0, 200, 0), { 33, 33 }));
    tavix.open_second_screen();
    // The background is scaled in the background; the frames go on meanwhile.
    ASSERT_TRUE(settle());

    const QSize screen = window->screen()->size();
    ASSERT_TRUE(tavix.tv_bg_image_ref.has_value());
    EXPECT_EQ(tavix.tv_bg_image_ref->size(), screen);
    EXPECT_EQ(tavix.tv_logo_img.size(), QSize(100, 100));
    EXPECT_EQ(tavix.tv_qr_img.size(), QSize(150, 150));
    const qint64 logo_key = tavix.tv_logo_img.cacheKey();
    const qint64 bg_key = tavix.tv_bg_image_ref->cacheKey();

    const int start = tavix.scroll_y;
    ASSERT_TRUE(wait_until([&] { return tavix.scroll_y <= start - 6; }));
    EXPECT_EQ(tavix.tv_logo_img.cacheKey(), logo_key) << "not rescaled at every redraw";
    EXPECT_EQ(tavix.tv_bg_image_ref->cacheKey(), bg_key);

    const QImage shown = tavix.tv_canvas->grab().toImage();
    EXPECT_EQ(shown.pixelColor(70, 70), QColor(200, 0, 0));
    EXPECT_EQ(shown.pixelColor(800 - 95, 600 - 95), QColor(0, 200, 0));
    const QColor bg = shown.pixelColor(400, 20);
    EXPECT_LT(bg.red(), 20);
    EXPECT_GT(bg.blue(), 180);

    // A reopening scales the background anew.
    tavix.close_second_screen();
    tavix.open_second_screen();
    ASSERT_TRUE(settle());
    EXPECT_NE(tavix.tv_bg_image_ref->cacheKey(), bg_key);
}

TEST_F(GuestWindowTest, DamagedPicturesAreLeftOutAndTheFrameStillDraws)
{
    TavixBingoApp& tavix = make_app();
    // A first opening with a good background, then the file is damaged.
    const QString background
        = write_picture(QStringLiteral("bg.jpg"), QColor(0, 0, 200), { 320, 200 });
    use_pictures(tavix, background, QString(), QString());
    tavix.open_second_screen();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(tavix.tv_bg_image_ref.has_value());
    const qint64 earlier = tavix.tv_bg_image_ref->cacheKey();
    tavix.close_second_screen();

    QFile::remove(background);
    write_bytes(QStringLiteral("bg.jpg"), QByteArray("\xff\xd8\xff\xe0 not really a jpeg"));
    use_pictures(tavix, background,
        write_bytes(QStringLiteral("logo.png"), QByteArray("\x89PNG\r\n\x1a\n truncated")),
        write_bytes(QStringLiteral("qr.png"), QByteArray()));
    tavix.played_history = { QStringLiteral("#1: Still Shown") };
    tavix.open_second_screen();
    ASSERT_TRUE(settle());
    tavix.update_tv_frame();
    ASSERT_TRUE(tavix.second_window);
    // The earlier opening's background stays; logo and QR are simply absent.
    ASSERT_TRUE(tavix.tv_bg_image_ref.has_value());
    EXPECT_EQ(tavix.tv_bg_image_ref->cacheKey(), earlier);
    const FrameItems& fixed = canvas_of(tavix)->static_ui();
    EXPECT_EQ(fixed.size(), 2u);
    const FrameItems& content = canvas_of(tavix)->content();
    ASSERT_EQ(content.size(), 3u); // background, band, the title
    EXPECT_EQ(content[2].text, QStringLiteral("Still Shown"));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(GuestWindowTest, TheWindowGoesWithTheMainWindow)
{
    TavixBingoApp& tavix = make_app();
    tavix.open_second_screen();
    QPointer<QWidget> guest = tavix.second_window;
    ASSERT_TRUE(guest);
    // The application object first, as at the program's end: the window goes with it.
    this->app.reset();
    EXPECT_FALSE(guest);
    pump(80);
    window.reset();

    // Closing the main window closes the guest screen and deletes it, as its close box does.
    TavixBingoApp& again = make_app();
    window->show();
    again.open_second_screen();
    guest = again.second_window;
    ASSERT_TRUE(guest && guest->isVisible());
    window->close();
    EXPECT_FALSE(again.second_window);
    EXPECT_FALSE(again.tv_canvas);
    EXPECT_TRUE(wait_until([&] { return !guest; }));
    // A window closed by its own close box is deleted by the application object at the latest.
    again.open_second_screen();
    guest = again.second_window;
    ASSERT_TRUE(guest);
    guest->close();
    EXPECT_FALSE(again.second_window);
    this->app.reset();
    EXPECT_FALSE(guest);
}

TEST_F(GuestWindowTest, ClosingTheMainWindowEndsTheProgramWithTheGuestScreenOpen)
{
    TavixBingoApp& tavix = make_app();
    window->show();
    tavix.open_second_screen();
    ASSERT_TRUE(tavix.second_window && tavix.second_window->isVisible());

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
