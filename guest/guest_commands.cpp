// The guest screen operations: opening and closing the TV window, one frame of its loop, and
// the fixed elements other commands redraw when their change must show at once.
#include "app/tavix_bingo_app.h"

#include "common/lanczos.h"
#include "common/worker_threads.h"
#include "guest/frame_composer.h"
#include "guest/guest_window.h"

#include <QFutureWatcher>
#include <QGuiApplication>
#include <QImageReader>
#include <QMainWindow>
#include <QScreen>

using namespace tunelot;

namespace {

GuestWindow* guest_window_of(const TavixBingoApp& app)
{
    return dynamic_cast<GuestWindow*>(app.second_window.data());
}

// A picture file scaled with Lanczos to exactly width × height; null when it cannot be read.
// An opaque picture drops the scaler's alpha channel: it is then copied, not blended, at every
// frame.
QImage scaled_picture(const QString& path, int width, int height)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    const QImage source = reader.read();
    QImage image = lanczos_scaled(source, width, height);
    if (image.isNull() || source.hasAlphaChannel())
        return image;
    return image.convertToFormat(QImage::Format_RGB32);
}

QSize screen_size(const QWidget* main_window)
{
    const QScreen* screen = main_window ? main_window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize();
}

GuestState guest_state(const TavixBingoApp& app, const GuestCanvas& canvas)
{
    GuestState state;
    state.width = canvas.width();
    state.height = canvas.height();
    state.dpi = canvas.logicalDpiY();
    state.played_history = app.played_history;
    state.scroll_y = app.scroll_y;
    state.tv_font_size = app.tv_font_size;
    state.song_revealed = app.song_revealed;
    state.current_song = app.current_song;
    state.verification_active = app.verification_active;
    state.verification_cid = app.verification_cid;
    state.verification_songs = app.verification_songs;
    state.played_song_titles = app.played_song_titles;
    state.current_game_mode = app.current_game_mode;
    if (app.tv_bg_image_ref)
        state.background = *app.tv_bg_image_ref;
    if (app.has_logo)
        state.logo = app.tv_logo_img;
    if (app.has_qr)
        state.qr = app.tv_qr_img;
    return state;
}

} // namespace

void TavixBingoApp::open_second_screen()
{
    if (second_window)
        return;

    const std::weak_ptr<const bool> link = guest_link_;
    auto* window = new GuestWindow(
        root,
        [this, link] {
            if (link.lock())
                close_second_screen();
        },
        [this, link] {
            if (link.lock())
                update_tv_frame();
        });
    second_window = window;
    tv_canvas = window->canvas();

    // The background is scaled to the whole screen once per opening, as a job of its own
    // (half a second for a TV's size): the first frames show the picture of an earlier opening,
    // if any, and the new one from the frame after it is ready. A picture that fails leaves
    // the earlier one in place.
    if (has_tv_bg && !tv_bg_scaling_)
        scale_tv_background(screen_size(root));
    // The logo and QR code do not change while the window is open: scaled here once rather
    // than at every redraw of the fixed elements.
    if (has_logo)
        window->logo = scaled_picture(logo_path, 100, 100);
    if (has_qr)
        window->qr = scaled_picture(qr_path, 150, 150);

    window->show();
    update_tv_frame();
}

void TavixBingoApp::scale_tv_background(QSize screen)
{
    const QString path = tv_bg_path;
    const std::optional<QFuture<QImage>> scaling
        = workers_->start<QImage>([path, screen](QPromise<QImage>& promise) {
              promise.addResult(scaled_picture(path, screen.width(), screen.height()));
          });
    if (scaling) {
        tv_bg_scaling_ = std::make_unique<QFutureWatcher<QImage>>();
        QFutureWatcher<QImage>* watcher = tv_bg_scaling_.get();
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [this] {
            QFutureWatcher<QImage>* done = tv_bg_scaling_.release();
            const QFuture<QImage> picture = done->future();
            if (picture.resultCount() > 0 && !picture.result().isNull())
                tv_bg_image_ref = picture.result();
            // Inside its own report: the event loop deletes it afterwards.
            done->deleteLater();
        });
        watcher->setFuture(*scaling);
        return;
    }
    // No thread to be had: scaled here, as the opening always did.
    QImage background = scaled_picture(path, screen.width(), screen.height());
    if (!background.isNull())
        tv_bg_image_ref = std::move(background);
}

void TavixBingoApp::close_second_screen()
{
    GuestWindow* window = guest_window_of(*this);
    if (!second_window)
        return;
    second_window = nullptr;
    tv_canvas = nullptr;
    if (!window)
        return;
    // The frame timer belongs to the window and goes with it: the loop ends here.
    window->stop_frames();
    window->hide();
    if (window->handling_close_request()) {
        // Not inside its own close event: the event loop deletes it, or else the application
        // object does as it goes.
        window->deleteLater();
        closed_guest_windows_.append(window);
    } else {
        delete window;
    }
}

void TavixBingoApp::delete_closed_guest_windows()
{
    for (const QPointer<QWidget>& window : std::as_const(closed_guest_windows_))
        delete window.data();
    closed_guest_windows_.clear();
}

void TavixBingoApp::update_tv_frame()
{
    GuestWindow* window = guest_window_of(*this);
    if (!window)
        return;
    GuestCanvas* canvas = window->canvas();
    const GuestState state = guest_state(*this, *canvas);
    canvas->set_content(window->composer().compose_content(state));

    // This frame was drawn at the position before the step.
    const int shade = shade_height(static_cast<int>(played_history.size()), tv_font_size);
    scroll_y = next_scroll_y(scroll_y, shade, state.height);

    draw_tv_static_elements();
    window->schedule_next_frame();
}

void TavixBingoApp::draw_tv_static_elements()
{
    auto* canvas = dynamic_cast<GuestCanvas*>(tv_canvas.data());
    GuestWindow* window = guest_window_of(*this);
    if (!canvas || !window)
        return;
    if (has_logo)
        tv_logo_img = window->logo;
    if (has_qr)
        tv_qr_img = window->qr;
    canvas->set_static_ui(window->composer().compose_static(guest_state(*this, *canvas)));
    canvas->update();
}
