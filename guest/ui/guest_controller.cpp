// The guest screen operations: opening and closing the TV window, one frame of its loop, and
// the fixed elements that a change of the round redraws at once.
#include "guest/ui/guest_controller.h"

#include "common/brand.h"
#include "common/lanczos.h"
#include "common/program_paths.h"
#include "common/settings_model.h"
#include "common/ui/widgets.h"
#include "common/worker_threads.h"
#include "guest/columns_geometry.h"
#include "guest/frame_composer.h"
#include "guest/tv_screen.h"
#include "guest/ui/guest_window.h"
#include "round/round.h"
#include "verify/game_mode.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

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

// The pattern's picture shows its next frame after this many frames: about a second.
constexpr int FRAMES_PER_PATTERN_STEP = 33;

} // namespace

GuestController::GuestController(Round& round, const SettingsModel& settings,
    const ResourceFiles& resources, WorkerThreads& workers, QWidget* main_window, QObject* parent)
    : QObject(parent)
    , round_(round)
    , settings_(settings)
    , resources_(resources)
    , workers_(workers)
    , main_window_(main_window)
    , pictures_(resources)
    , caption_(QString::fromLatin1(BRAND_CAPTION))
    , accent_(TAVIX_PINK)
{
    // A display going away takes the full-screen TV off it.
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &GuestController::screen_removed);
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
    // The pictures' scaling is waited for by the worker threads' owner.
    scaling_.reset();
    scaling_pictures_.reset();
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
    place_window(window);

    // The background is scaled to the whole screen once per opening, as a job of its own
    // (half a second for a TV's size): the first frames show the picture of an earlier opening,
    // if any, and the new one from the frame after it is ready. A picture that fails leaves
    // the earlier one in place. Full screen on the TV's display, it is that display's size.
    if (pictures_.has_tv_bg && !scaling_.pending())
        scale_background(tv_screen_ ? tv_screen_->size() : screen_size(main_window_));
    // The logo and QR code do not change while the window is open: scaled once per opening
    // rather than at every redraw of the fixed elements (again only when the layout draws
    // them at another size).
    frames_ = 0;
    logo_size_ = qr_size_ = QSize();
    size_pictures(window->canvas()->size());

    update_tv_frame();
    Q_EMIT opened();
}

void GuestController::place_window(GuestWindow* window)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QScreen* console_screen
        = main_window_ ? main_window_->screen() : QGuiApplication::primaryScreen();
    std::vector<ScreenInfo> displays;
    std::size_t console = static_cast<std::size_t>(screens.size());
    for (qsizetype i = 0; i < screens.size(); ++i) {
        displays.push_back({ screens[i]->name(), screens[i]->geometry() });
        if (screens[i] == console_screen)
            console = static_cast<std::size_t>(i);
    }
    const std::optional<std::size_t> chosen = tunelot::tv_screen(displays, console, tv_display_);
    if (!chosen) {
        tv_screen_ = nullptr;
        window->show();
        return;
    }
    QScreen* screen = screens[static_cast<qsizetype>(*chosen)];
    tv_screen_ = screen;
    window->setGeometry(screen->geometry());
    window->winId(); // the native window, to be put on the display before it shows
    if (QWindow* handle = window->windowHandle())
        handle->setScreen(screen);
    window->showFullScreen();
}

QScreen* GuestController::tv_screen() const
{
    return window_ && window_->isFullScreen() ? tv_screen_.data() : nullptr;
}

void GuestController::screen_removed(QScreen* screen)
{
    if (!window_ || !screen || screen != tv_screen_)
        return;
    tv_screen_ = nullptr;
    window_->showNormal();
    window_->resize(800, 600);
}

void GuestController::set_venue(const Venue& venue, const QString& data_folder)
{
    const ResourceFiles pictures = venue_pictures(venue, data_folder, resources_);
    const bool background_changed
        = pictures.tv_bg_path != pictures_.tv_bg_path || pictures.has_tv_bg != pictures_.has_tv_bg;
    const bool pictures_changed = background_changed || pictures.logo_path != pictures_.logo_path
        || pictures.qr_path != pictures_.qr_path || pictures.has_logo != pictures_.has_logo
        || pictures.has_qr != pictures_.has_qr;
    pictures_ = pictures;
    caption_ = venue_caption(venue);
    accent_ = venue_accent(venue);
    layout_ = venue.tv_layout;
    tv_display_ = venue.tv_display;
    Q_EMIT look_changed();
    if (background_changed)
        tv_background_.reset(); // no longer the venue's background
    if (pictures_changed) {
        logo_ = qr_ = QImage();
        logo_size_ = qr_size_ = QSize();
    }
    if (!window_)
        return;
    if (background_changed && pictures_.has_tv_bg && !scaling_.pending())
        scale_background(tv_screen_ ? tv_screen_->size() : screen_size(main_window_));
    draw_tv_static_elements();
}

void GuestController::size_pictures(QSize canvas)
{
    QSize logo(100, 100);
    QSize qr(150, 150);
    if (layout_ == TvLayout::columns) {
        const ColumnsGeometry g = columns_geometry(canvas.width(), canvas.height());
        logo = g.logo.size().toSize();
        qr = g.qr.size().toSize();
    }
    const bool logo_due = pictures_.has_logo && logo_size_ != logo;
    const bool qr_due = pictures_.has_qr && qr_size_ != qr;
    if (!logo_due && !qr_due)
        return;
    const bool own
        = pictures_.logo_path == resources_.logo_path && pictures_.qr_path == resources_.qr_path;
    if (!own && scaling_pictures_.pending())
        return; // asked again at the first redraw after the job under way
    logo_size_ = logo;
    qr_size_ = qr;
    const ResourceFiles files = pictures_;
    const auto scale_here = [&] {
        if (files.has_logo)
            logo_ = scaled_picture(files.logo_path, logo.width(), logo.height());
        if (files.has_qr)
            qr_ = scaled_picture(files.qr_path, qr.width(), qr.height());
    };
    // The program's own pictures are small: scaled here, as they always were. A venue's
    // picture may be a large photo: scaled as a job, and left out until it is ready.
    if (own) {
        scale_here();
        return;
    }
    const std::optional<QFuture<QImage>> job
        = workers_.start<QImage>([files, logo, qr](QPromise<QImage>& promise) {
              promise.addResult(files.has_logo
                      ? scaled_picture(files.logo_path, logo.width(), logo.height())
                      : QImage(),
                  0);
              promise.addResult(
                  files.has_qr ? scaled_picture(files.qr_path, qr.width(), qr.height()) : QImage(),
                  1);
          });
    if (!job) {
        scale_here(); // no thread to be had
        return;
    }
    scaling_pictures_.follow(*job, this, [this, files](const QFuture<QImage>& pictures) {
        // Pictures of a venue changed meanwhile are not shown.
        if (pictures.resultCount() == 2 && files.logo_path == pictures_.logo_path
            && files.qr_path == pictures_.qr_path) {
            logo_ = pictures.resultAt(0);
            qr_ = pictures.resultAt(1);
        }
        if (window_)
            draw_tv_static_elements();
    });
}

void GuestController::scale_background(QSize screen)
{
    const QString path = pictures_.tv_bg_path;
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
    state.current_game_mode = round_.pattern().name;
    if (tv_background_)
        state.background = *tv_background_;
    if (pictures_.has_logo)
        state.logo = tv_logo_img_;
    if (pictures_.has_qr)
        state.qr = tv_qr_img_;
    state.join_qr = join_qr_;
    state.join_text = join_text_;
    state.layout = layout_;
    state.caption = caption_;
    state.accent = accent_;
    state.game_name = round_.game();
    state.pattern = pattern_picture(round_.pattern());
    state.pattern_step = frames_ / FRAMES_PER_PATTERN_STEP;
    // The described screen for the round as it always was; beside it, the picture and the
    // stage's lines for any other.
    const RoundStages& stages = round_.stages();
    state.pattern_pictured = !is_described_round(stages);
    state.stage_text = stage_progress_text(stages);
    if (!stages.current().prize.isEmpty())
        state.prize_text = QStringLiteral("PRIZE: ") + stages.current().prize;
    state.next_text = next_stage_text(stages);
    return state;
}

void GuestController::set_join_code(const QImage& qr, const QString& text)
{
    join_qr_ = qr;
    join_text_ = text;
    Q_EMIT look_changed();
    if (window_)
        draw_tv_static_elements();
}

GuestState GuestController::snapshot() const
{
    return state(1920, 1080, 96);
}

void GuestController::update_tv_frame()
{
    GuestWindow* window = window_;
    if (!window)
        return;
    GuestCanvas* canvas = window->canvas();
    const GuestState now = state(canvas->width(), canvas->height(), canvas->logicalDpiY());
    canvas->set_content(window->composer().compose_content(now));
    ++frames_;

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
    size_pictures(canvas->size());
    if (pictures_.has_logo)
        tv_logo_img_ = logo_;
    if (pictures_.has_qr)
        tv_qr_img_ = qr_;
    canvas->set_static_ui(window->composer().compose_static(
        state(canvas->width(), canvas->height(), canvas->logicalDpiY())));
    canvas->update();
}

} // namespace tunelot
