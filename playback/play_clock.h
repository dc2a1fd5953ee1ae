// The three deadlines of a song, on the thread that owns them (the UI thread), with no widgets:
// the countdown of its play time (a tick every 50 ms for the label), the reveal of its title on
// the guest screen, and the automatic advance after its end. All three pause alike. Playback
// decides when each starts, pauses and stops; the clock keeps the time each has left and tells
// when one is due.
#pragma once

#include "common/deadline.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <optional>

namespace tunelot {

class PlayClock final : public QObject
{
    Q_OBJECT

public:
    explicit PlayClock(QObject* parent = nullptr);

    // ---- The play time ----
    // Seconds left as of the last start, pause or setting of it (a run lowers it at its pause).
    double play_time_left() const { return play_time_left_; }
    // The same less what the live run has counted off since it started.
    double play_time_left_now() const;
    void set_play_time_left(double seconds) { play_time_left_ = seconds; }
    // A countdown run from the time left: it ticks at once and every 50 ms while time is left,
    // and tells play_time_up once when the time is up, unless it was stopped before.
    void start_countdown();
    // The run ends; what it counted off is taken from the time left.
    void pause_countdown();
    // The run ends; the time left stays.
    void stop_countdown();
    // A run is live and its time not yet up.
    bool countdown_running() const;
    // Whether the run whose end was told is still the live one (nothing stopped or started a
    // run since): it then ends here, and true.
    bool end_if_live(std::uint64_t run);

    // ---- The reveal ----
    // Due `ms` from now; that is also its remainder.
    void arm_reveal(double ms);
    // Stops, keeping what was left as its remainder; nothing when it was not armed.
    void pause_reveal();
    // Stops; the remainder stays as it was.
    void cancel_reveal() { reveal_.stop(); }
    // The milliseconds to wait when it is armed again.
    double reveal_remainder_ms() const { return reveal_remainder_ms_; }
    void set_reveal_remainder_ms(double ms) { reveal_remainder_ms_ = ms; }
    // The time left while armed, else the remainder.
    double reveal_left_ms() const;
    bool reveal_pending() const { return reveal_.running(); }

    // ---- The automatic advance ----
    // Due after the delay (1500 ms unless set), or, while `held`, waiting with all of it.
    void arm_advance(bool held);
    void withdraw_advance();
    // A hold stops it with the time it had left; the release starts it again for that time.
    void hold_advance(bool held);
    bool advance_pending() const { return advance_.running(); }
    void set_advance_delay_ms(int ms) { advance_delay_ms_ = ms; }

Q_SIGNALS:
    // The seconds left of the live run, above nought.
    void countdown_ticked(double seconds_left);
    void play_time_up(std::uint64_t run);
    void reveal_due();
    void advance_due();

private:
    void tick();

    Deadline play_time_;
    QTimer tick_;
    QElapsedTimer since_start_;
    double play_time_left_ = 0;
    // The live run: its number, and whether it has not been stopped since.
    std::uint64_t run_ = 0;
    bool live_ = false;
    Deadline reveal_;
    double reveal_remainder_ms_ = 0;
    Deadline advance_;
    // The advance stopped by a hold, with the milliseconds it had left.
    std::optional<double> held_advance_ms_;
    int advance_delay_ms_ = 1500;
};

} // namespace tunelot
