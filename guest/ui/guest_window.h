// The guest screen's window: a top-level window of its own (an owned window would be minimised
// with the console and could never go behind it), which closes when the main window closes;
// the canvas that paints the two layers of items, and the one frame timer.
#pragma once

#include "guest/frame_composer.h"
#include "guest/frame_painter.h"

#include <QImage>
#include <QWidget>
#include <functional>

class QTimer;

namespace tunelot {

// The period between the end of one frame and the start of the next.
inline constexpr int FRAME_PERIOD_MS = 30;

class GuestCanvas final : public QWidget
{
public:
    explicit GuestCanvas(QWidget* parent);

    // Each layer is replaced whole; the caller asks for the repaint.
    void set_content(FrameItems items) { content_ = std::move(items); }
    void set_static_ui(FrameItems items) { static_ui_ = std::move(items); }
    const FrameItems& content() const { return content_; }
    const FrameItems& static_ui() const { return static_ui_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FrameItems content_;
    FrameItems static_ui_;
    FramePainter painter_;
};

class GuestWindow final : public QWidget
{
public:
    // on_close_request runs when the window's close box is used, and when main_window closes;
    // on_frame_due when the frame timer expires. The window has no parent.
    GuestWindow(QWidget* main_window, std::function<void()> on_close_request,
        std::function<void()> on_frame_due);

    GuestCanvas* canvas() const { return canvas_; }
    FrameComposer& composer() { return composer_; }
    QTimer* frame_timer() const { return frame_timer_; }

    // Arms the one frame timer FRAME_PERIOD_MS ahead; a pending expiry is replaced, never added.
    void schedule_next_frame();
    void stop_frames();
    // True while the window handles its own close request: it must not be deleted there.
    bool handling_close_request() const { return handling_close_request_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape takes a full-screen TV back to a window, where its close box is.
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    GuestCanvas* canvas_ = nullptr;
    QTimer* frame_timer_ = nullptr;
    FrameComposer composer_;
    QWidget* main_window_ = nullptr;
    std::function<void()> on_close_request_;
    bool handling_close_request_ = false;
};

} // namespace tunelot
