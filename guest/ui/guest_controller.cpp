// The guest screen operations: opening and closing the TV window, one frame of its loop, and
// the fixed elements that a change of the round redraws at once.
#include "guest/ui/guest_controller.h"

#include "common/brand.h"
#include "common/lanczos.h"
#include "common/program_paths.h"
#include "common/settings_model.h"
#include "common/ui/widgets.h"
#include "common/worker_threads.h"
#include "guest/frame_composer.h"
#include "guest/ui/guest_window.h"
#include "round/round.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QPushButton>
#include <QScreen>

namespace tunelot {

namespace {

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

} // namespace

GuestController::GuestController(Round& round, const SettingsModel& settings,
    const ResourceFiles& resources, WorkerThreads& workers, QWidget* main_window, QObject* parent)
    : QObject(parent)
    , round_(round)
    , settings_(settings)
    , resources_(resources)
    , workers_(workers)
    , main_window_(main_window)
{
    // The pattern shows at once; a Stop sends the title list back to its start.
    connect(&round_, &Round::game_mode_changed, this, [this] {
        if (window_)
            draw_tv_static_elements();
    });
    // A winner check cleared redraws the fixed elements at once; the grid is gone from the next
    // frame.
    connect(&round_, &Round::winner_check_changed, this, [this] {
        if (window_ && !round_.winner_check().active)
            draw_tv_static_elements();
    });
    connect(&round_, &Round::round_ended, this, [this](RoundEnd why) {
        if (why == RoundEnd::Stopped && window_) {
            scroll_y_ = 600;
            draw_tv_static_elements();
        }
    });
}

GuestController::~GuestController()
{
    // The background's scaling is waited for by the worker threads' owner.
    scaling_.reset();
    // The guest screen is a window of its own, and never outlives the program's state.
    close_second_screen();
    delete_closed_windows();
}

QPushButton* GuestController::make_open_button(QWidget* parent)
{
    return named_button(
        parent, "btn_open_tv", QStringLiteral("OPEN TV SCREEN"), [this] { open_second_screen(); },
        from_palette(TAVIX_PURPLE));
}

void GuestController::open_second_screen()
{
    if (window_)
        return;
    const QPointer<GuestController> self(this);
    auto* window = new GuestWindow(
        main_window_,
        [self] {
            if (self)
                self->close_second_screen();
        },
        [self] {
            if (self)
                self->update_tv_frame();
        });
    window_ = window;

    // The background is scaled to the whole screen once per opening, as a job of its own
    // (half a second for a TV's size): the first frames show the picture of an earlier opening,
    // if any, and the new one from the frame after it is ready. A picture that fails leaves
    // the earlier one in place.
    if (resources_.has_tv_bg && !scaling_.pending())
        scale_background(screen_size(main_window_));
    // The logo and QR code do not change while the window is open: scaled here once rather
    // than at every redraw of the fixed elements.
    if (resources_.has_logo)
        logo_ = scaled_picture(resources_.logo_path, 100, 100);
    if (resources_.has_qr)
        qr_ = scaled_picture(resources_.qr_path, 150, 150);

    window->show();
    update_tv_frame();
    Q_EMIT opened();
}

void GuestController::scale_background(QSize screen)
{
    const QString path = resources_.tv_bg_path;
    const std::optional<QFuture<QImage>> scaling
        = workers_.start<QImage>([path, screen](QPromise<QImage>& promise) {
              promise.addResult(scaled_picture(path, screen.width(), screen.height()));
          });
    if (!scaling) {
        // No thread to be had: scaled here, as the opening always did.
        QImage background = scaled_picture(path, screen.width(), screen.height());
        if (!background.isNull())
            tv_background_ = std::move(background);
        return;
    }
    scaling_.follow(*scaling, this, [this](const QFuture<QImage>& picture) {
        if (picture.resultCount() > 0 && !picture.result().isNull())
            tv_background_ = picture.result();
    });
}

void GuestController::close_second_screen()
{
    GuestWindow* window = window_;
    if (!window)
        return;
    window_ = nullptr;
    // The frame timer belongs to the window and goes with it: the loop ends here.
    window->stop_frames();
    window->hide();
    if (window->handling_close_request()) {
        // Not inside its own close event: the event loop deletes it, or else this controller
        // does as it goes.
        window->deleteLater();
        closed_windows_.append(window);
    } else {
        delete window;
    }
    Q_EMIT closed();
}

void GuestController::delete_closed_windows()
{
    for (const QPointer<QWidget>& window : std::as_const(closed_windows_))
        delete window.data();
    closed_windows_.clear();
}

GuestState GuestController::state(int width, int height, double dpi) const
{
    GuestState state;
    state.width = width;
    state.height = height;
    state.dpi = dpi;
    state.played_history = round_.played_history();
    state.scroll_y = scroll_y_;
    state.tv_font_size = settings_.get().tv_font_size;
    state.song_revealed = round_.song_revealed();
    state.current_song = round_.current_song();
    const WinnerCheck& check = round_.winner_check();
    state.verification_active = check.active;
    state.verification_cid = check.card_number;
    state.verification_songs = check.titles;
    state.played_song_titles = round_.played_song_titles();
    state.current_game_mode = game_mode_text(round_.game_mode());
    if (tv_background_)
        state.background = *tv_background_;
    if (resources_.has_logo)
        state.logo = tv_logo_img_;
    if (resources_.has_qr)
        state.qr = tv_qr_img_;
    state.join_qr = join_qr_;
    state.join_text = join_text_;
    return state;
}

void GuestController::set_join_code(const QImage& qr, const QString& text)
{
    join_qr_ = qr;
    join_text_ = text;
    if (window_)
        draw_tv_static_elements();
}

void GuestController::update_tv_frame()
{
    GuestWindow* window = window_;
    if (!window)
        return;
    GuestCanvas* canvas = window->canvas();
    const GuestState now = state(canvas->width(), canvas->height(), canvas->logicalDpiY());
    canvas->set_content(window->composer().compose_content(now));

    // This frame was drawn at the position before the step.
    const int shade
        = shade_height(static_cast<int>(round_.played_history().size()), now.tv_font_size);
    scroll_y_ = next_scroll_y(scroll_y_, shade, now.height);

    draw_tv_static_elements();
    window->schedule_next_frame();
}

void GuestController::draw_tv_static_elements()
{
    GuestWindow* window = window_;
    if (!window)
        return;
    GuestCanvas* canvas = window->canvas();
    if (resources_.has_logo)
        tv_logo_img_ = logo_;
    if (resources_.has_qr)
        tv_qr_img_ = qr_;
    canvas->set_static_ui(window->composer().compose_static(
        state(canvas->width(), canvas->height(), canvas->logicalDpiY())));
    canvas->update();
}

} // namespace tunelot
