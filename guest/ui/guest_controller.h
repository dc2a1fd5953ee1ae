// The guest screen at the console: the TV window while it is open, its pictures, the scroll of
// the title list, and the frame loop that draws the round as it stands. It follows the round
// and never changes it.
#pragma once

#include "common/job_watch.h"
#include "common/program_paths.h"
#include "guest/ui/guest_window.h"
#include "venue/venue.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <memory>
#include <optional>

class QPushButton;
class QScreen;
class QWidget;

namespace tunelot {

class Round;
class SettingsModel;
class WorkerThreads;
struct GuestState;
struct ResourceFiles;

class GuestController final : public QObject
{
    Q_OBJECT

public:
    // `main_window` closes the guest screen when it closes.
    GuestController(Round& round, const SettingsModel& settings, const ResourceFiles& resources,
        WorkerThreads& workers, QWidget* main_window, QObject* parent = nullptr);
    // Closes the window and waits for the background's scaling.
    ~GuestController() override;

    QPushButton* make_open_button(QWidget* parent);

    void open_second_screen();
    void close_second_screen();
    // One frame of the loop: the content layer from the round as it stands, the scroll's step.
    void update_tv_frame();
    // The fixed elements (background, logo, QR code, caption, pattern, revealed title, grid).
    void draw_tv_static_elements();

    // The window while it is open; none otherwise.
    GuestWindow* second_window() const { return window_; }
    bool is_open() const { return window_ != nullptr; }
    int scroll_y() const { return scroll_y_; }
    // While phones are on: their join QR code and short address in the QR picture's place.
    // A null picture while they are off.
    void set_join_code(const QImage& qr, const QString& text);
    // The background still being scaled to the screen for an opening.
    bool scaling_background() const { return scaling_.pending() || scaling_pictures_.pending(); }

    // The venue's look: its caption and accent, its pictures (its copies in data_folder, the
    // program's own pictures where it has none), its TV layout and the display it chose. Until
    // one is set, and for a venue of nothing chosen, the screen is exactly as described. An
    // open screen follows at once.
    void set_venue(const Venue& venue, const QString& data_folder);
    // What the TV shows now, as a snapshot for another screen of the same round (the TV page);
    // laid out for a 1920 × 1080 canvas.
    GuestState snapshot() const;
    // The display the TV fills while it is open full screen; none while it is a window.
    QScreen* tv_screen() const;
    // A display went away (a cable pulled): a TV full screen on it becomes a window again, so
    // that it never covers the console on the display that is left.
    void screen_removed(QScreen* screen);

Q_SIGNALS:
    void opened();
    void closed();
    // The venue's look or the join code changed (the round's changes are the round's signals).
    void look_changed();

private:
    GuestState state(int width, int height, double dpi) const;
    void scale_background(QSize screen);
    void delete_closed_windows();
    // Puts a new window on the TV's display, full screen, or shows it as a window.
    void place_window(GuestWindow* window);
    // The logo and the QR picture at the sizes the layout draws them on this canvas.
    void size_pictures(QSize canvas);

    Round& round_;
    const SettingsModel& settings_;
    const ResourceFiles& resources_;
    WorkerThreads& workers_;
    QWidget* main_window_;
    QPointer<GuestWindow> window_;
    int scroll_y_ = 600;
    // The background as last scaled to the screen; none before the first opening.
    std::optional<QImage> tv_background_;
    // The pictures every opening uses: the program's own, or the venue's.
    ResourceFiles pictures_;
    QString caption_;
    QColor accent_;
    TvLayout layout_ = TvLayout::described;
    QString tv_display_;
    QPointer<QScreen> tv_screen_;
    // Frames drawn since the opening: the pattern's picture shows its next frame every second.
    int frames_ = 0;
    // The logo and QR code scaled once per opening, and as the fixed elements last showed them.
    QImage logo_, qr_;
    QSize logo_size_, qr_size_; // the sizes logo_ and qr_ were asked at
    // The venue's own pictures may be large: they are scaled as a job, as the background is.
    JobWatch<QImage> scaling_pictures_;
    QImage tv_logo_img_, tv_qr_img_;
    QImage join_qr_;
    QString join_text_;
    // The background being scaled to the screen's size for an opening, at most one at a time.
    JobWatch<QImage> scaling_;
    // Windows closed by their own close request, deleted later (by the event loop, or at the
    // latest by the destructor).
    QList<QPointer<QWidget>> closed_windows_;
};

} // namespace tunelot
