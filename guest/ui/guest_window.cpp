// The guest screen's window and canvas.
#include "guest/ui/guest_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

namespace tunelot {

// Paints the guest screen from two item layers that the owner replaces, and turns window events
// into two callbacks. A single-shot timer runs the frame callback, which must arm it again through
// schedule_next_frame, or the loop ends. Closing, whether by the close box or along with the main
// window, goes through closeEvent to the owner's close callback.
GuestCanvas::GuestCanvas(QWidget* parent)
    : QWidget(parent)
{
    // Every pixel is painted by the frame itself, starting from black.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void GuestCanvas::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRect(event->rect());
    painter_.paint_frame(painter, content_, static_ui_, event->rect());
}

GuestWindow::GuestWindow(QWidget* main_window, std::function<void()> on_close_request,
    std::function<void()> on_frame_due)
    : QWidget(nullptr, Qt::Window)
    , main_window_(main_window)
    , on_close_request_(std::move(on_close_request))
{
    if (main_window_)
        main_window_->installEventFilter(this);
    setWindowTitle(QStringLiteral("Guest Screen"));
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    // Qt holds back the resize event of a hidden widget until it is shown, so resizeEvent does not
    // run here while canvas_ is still null.
    resize(800, 600);

    canvas_ = new GuestCanvas(this);
    canvas_->setGeometry(rect());

    frame_timer_ = new QTimer(this);
    frame_timer_->setSingleShot(true);
    frame_timer_->setTimerType(Qt::PreciseTimer);
    connect(frame_timer_, &QTimer::timeout, this, [due = std::move(on_frame_due)] { due(); });
}

// The wait counts from this call, not from the last expiry: a frame that takes 12 ms to draw
// starts the next about 42 ms after its own start, and slow frames do not pile up.
void GuestWindow::schedule_next_frame()
{
    frame_timer_->start(FRAME_PERIOD_MS);
}

void GuestWindow::stop_frames()
{
    frame_timer_->stop();
}

void GuestWindow::closeEvent(QCloseEvent* event)
{
    handling_close_request_ = true;
    // The callback may give this window up. While the flag is set, GuestController defers the
    // deletion, so the lines after the call still have a live object.
    on_close_request_();
    handling_close_request_ = false;
    event->accept();
}

void GuestWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && isFullScreen()) {
        showNormal();
        // GuestController gives the window the display's whole geometry before going full screen,
        // so the normal size has to be set again here.
        resize(800, 600);
        return;
    }
    QWidget::keyPressEvent(event);
}

bool GuestWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The main window closing takes the guest screen with it, as its close box would.
    if (watched == main_window_ && event->type() == QEvent::Close && isVisible())
        close();
    // The event is passed on, not consumed, so the main window still handles its own close.
    return QWidget::eventFilter(watched, event);
}

void GuestWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    canvas_->setGeometry(rect());
}

} // namespace tunelot
