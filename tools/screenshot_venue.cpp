// Pictures of the venue for the README: the VENUE dialog of a venue with its own name, logo, QR
// picture, colour and the columns layout, and the control window's header as it then looks.
// Built on a throw-away home folder; the pictures are made here.
//
//   tunelot_screenshot_venue <resource folder> <output folder>
#include "app/startup.h"
#include "app/tavix_bingo_app.h"
#include "common/ui/host_dialogs.h"
#include "phones/ui/join_qr.h"
#include "venue/ui/venue_controller.h"
#include "venue/ui/venue_dialog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace {

// Turns the event loop until `done` holds and returns true, or false once `limit_ms` has passed. A
// condition that already holds costs no waiting.
bool wait_for(const std::function<bool()>& done, int limit_ms = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Handles events for at least `ms`, for changes such as layout and repainting that have no
// condition to wait for.
void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A venue's logo: a round badge with its initials.
QString make_logo(const QString& folder)
{
    QImage logo(480, 480, QImage::Format_ARGB32);
    // A new QImage holds arbitrary memory; the fill clears it and leaves the corners around the
    // badge transparent.
    logo.fill(Qt::transparent);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x22, 0xc5, 0x5e));
    p.setPen(QPen(Qt::white, 18));
    // The 18 px pen reaches 9 px beyond the ellipse's edge, so the ring spans 15 to 465 and stays
    // within the 480 px picture.
    p.drawEllipse(QRectF(24, 24, 432, 432));
    QFont font(QStringLiteral("Liberation Serif"));
    font.setBold(true);
    font.setPixelSize(190);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 480, 480), Qt::AlignCenter, QStringLiteral("C&A"));
    // The painter has to let go of the image before it is saved.
    p.end();
    const QString path = folder + QStringLiteral("/crown_logo.png");
    // An empty path tells the caller that the file could not be written.
    return logo.save(path) ? path : QString();
}

// Draws the code with the same function as the phones' join code, for a web address; the result is
// a file path, empty on failure.
QString make_qr(const QString& folder)
{
    const QImage code
        = tunelot::phones::join_qr_image(QStringLiteral("https://thecrown.example/"), 300);
    const QString path = folder + QStringLiteral("/crown_qr.png");
    return code.save(path) ? path : QString();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <resource folder> <output folder>\n", argv[0]);
        return 2;
    }
    // Declared first, so the folder is removed only after everything that uses it is gone; HOME
    // points there before the paths are settled.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QApplication application(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    QDir().mkpath(out.path());
    const std::optional<tunelot::ProgramPaths> paths
        = tunelot::settle_program_paths(QDir(QString::fromLocal8Bit(argv[1])).absolutePath());
    if (!paths)
        return 1;
    tunelot::QtHostDialogs dialogs;
    QMainWindow window;
    TavixBingoApp app(&window, *paths, &dialogs);
    window.setWindowState(Qt::WindowNoState);
    window.resize(1280, 950);
    window.show();

    tunelot::VenueController& venue = app.venue();
    venue.set_name(QStringLiteral("The Crown & Anchor"));
    venue.take_picture_file(tunelot::VenuePicture::logo, make_logo(home.path()));
    venue.take_picture_file(tunelot::VenuePicture::qr, make_qr(home.path()));
    venue.set_accent(QColor(0x22, 0xc5, 0x5e));
    venue.set_tv_layout(tunelot::TvLayout::columns);
    // The pictures handed over above are dealt with in the background, so the dialog is opened
    // only when that work is done.
    if (!wait_for([&] { return !app.background_work_pending(); }))
        return 1;
    venue.open_dialog();
    tunelot::VenueDialog* dialog = venue.dialog();
    if (!dialog || !wait_for([&] { return !dialog->previews_pending(); }))
        return 1;
    // The size is fitted after the previews have arrived, since they can change what the layout
    // needs.
    dialog->adjustSize();
    settle(300);
    bool ok = dialog->grab().save(out.filePath(QStringLiteral("venue_dialog.png")));
    // Closed and settled first, so that the window has repainted before its header is taken.
    dialog->close();
    settle(300);
    // Only the top 230 px of the 1280 px wide window, evaluated before `&& ok` so that an earlier
    // failure doesn't skip it.
    ok = window.grab(QRect(0, 0, 1280, 230)).save(out.filePath(QStringLiteral("venue_header.png")))
        && ok;
    return ok ? 0 : 1;
}
