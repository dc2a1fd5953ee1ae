// The countdown and reveal operations of the application object: a countdown run per song
// start or resume on its own thread, reporting to the UI thread, and the one-shot reveal timer.
#include "app/host_dialogs.h"
#include "app/tavix_bingo_app.h"
#include "common/number_text.h"
#include "playback/countdown.h"

#include <QLabel>
#include <QMainWindow>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>

using namespace tunelot;

namespace {

// A delay in milliseconds as a timer takes it: the fraction dropped, within what a timer holds.
int timer_ms(double ms)
{
    if (!(ms > 0))
        return 0;
    return static_cast<int>(std::min(std::floor(ms), double(INT_MAX)));
}

void cancel_timer(QPointer<QTimer>& job)
{
    if (job) {
        job->stop();
        job->deleteLater();
    }
    job = nullptr;
}

} // namespace

std::optional<QString> TavixBingoApp::begin_countdown_run()
{
    last_start_time = clock_seconds();
    stop_timer_event = false;
    const double duration = remaining_play_time;
    const int song_id = current_song_id;
    std::string error;
    // Nobody waits for the run's thread: a new run, a stop or the end of the program ends it.
    if (countdown_->start([this, duration, song_id] { timer_worker(duration, song_id); }, &error)
        == 0)
        return QString::fromStdString(error);
    return std::nullopt;
}

void TavixBingoApp::start_timer_thread()
{
    if (auto failure = begin_countdown_run())
        dialogs().error(root, QStringLiteral("Error"), *failure);
}

// On the run's own thread: it reads current_song_id and stop_timer_event (both atomic) and
// nothing else of the application, touches no widget, and posts everything it has to say.
void TavixBingoApp::timer_worker(double duration, int song_id)
{
    const CountdownRun run { duration, song_id, &current_song_id, &stop_timer_event };
    countdown_->run_here(run, countdown_post(song_id));
}

// The post from a countdown thread to the UI thread. The context object lives until the
// countdown has been ended for good, so it is valid for every post.
CountdownPost TavixBingoApp::countdown_post(int song_id)
{
    QObject* context = playback_context();
    return [this, context, song_id](std::uint64_t run, CountdownEvent event, double remaining) {
        QMetaObject::invokeMethod(
            context,
            [this, run, event, remaining, song_id] {
                on_countdown_report(run, event, remaining, song_id);
            },
            Qt::QueuedConnection);
    };
}

// What the UI thread does with a countdown report: only the live run of the current song may
// change anything, so a report that was already queued when its run ended is dropped here.
void TavixBingoApp::on_countdown_report(
    std::uint64_t run, CountdownEvent event, double remaining, int song_id)
{
    const auto live = [this, run, song_id] {
        return countdown_ && countdown_->is_live(run) && !stop_timer_event
            && current_song_id == song_id;
    };
    if (!live())
        return;
    if (event == CountdownEvent::Tick) {
        if (lbl_countdown)
            lbl_countdown->setText(QStringLiteral("TIMER: ") + QString::number(remaining, 'f', 1));
        return;
    }
    // The end of the play time waits while the round is held, and counts only if the run is
    // still the live one when it is handled (a Stop answered yes has ended it meanwhile).
    when_round_free([this, live] {
        if (live())
            handle_timer_expiry();
    });
}

void TavixBingoApp::pause_countdown()
{
    remaining_play_time -= clock_seconds() - last_start_time;
    stop_countdown();
}

void TavixBingoApp::stop_countdown()
{
    stop_timer_event = true;
    // Wakes the run from its sleep so its thread ends now rather than at the next tick.
    if (countdown_)
        countdown_->stop();
}

std::optional<QString> TavixBingoApp::arm_reveal(std::optional<double> delay_ms)
{
    if (!second_window)
        return std::nullopt;
    song_revealed = false;
    double delay = 0;
    if (delay_ms) {
        delay = *delay_ms;
    } else {
        const auto seconds = read_whole_number(reveal_time);
        if (!seconds)
            return number_reading_error(QStringLiteral("Reveal(s):"), reveal_time);
        delay = double(*seconds) * 1000.0;
    }
    reveal_remaining_ms = delay;
    last_reveal_start = clock_seconds() * 1000.0;
    cancel_timer(reveal_job);

    auto* timer = new QTimer(root);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, playback_context(), [this] { reveal(); });
    timer->start(timer_ms(delay));
    reveal_job = timer;
    return std::nullopt;
}

void TavixBingoApp::update_second_screen_reveal(std::optional<double> delay_ms)
{
    if (auto failure = arm_reveal(delay_ms))
        dialogs().error(root, QStringLiteral("Error"), *failure);
}

void TavixBingoApp::reveal()
{
    if (!second_window || !current_song)
        return;
    song_revealed = true;
    force_register_history();
    round_changed(RoundEvent::SongRevealed);
}

void TavixBingoApp::pause_reveal()
{
    if (!reveal_job)
        return;
    cancel_timer(reveal_job);
    reveal_remaining_ms -= clock_seconds() * 1000.0 - last_reveal_start;
    if (reveal_remaining_ms < 0)
        reveal_remaining_ms = 0;
}

void TavixBingoApp::resume_reveal()
{
    if (!song_revealed && reveal_remaining_ms > 0)
        update_second_screen_reveal(reveal_remaining_ms);
}

void TavixBingoApp::cancel_reveal()
{
    cancel_timer(reveal_job);
}

void TavixBingoApp::start_auto_advance(int ms)
{
    auto* timer = new QTimer(root);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, playback_context(), [this] {
        // A hold stops the timer; should it fire all the same, the song still waits.
        when_round_free([this] { play_next_song(); });
    });
    timer->start(ms);
    auto_advance_job_ = timer;
}

bool TavixBingoApp::auto_advance_pending() const
{
    return auto_advance_job_ != nullptr;
}

void TavixBingoApp::arm_auto_advance()
{
    withdraw_auto_advance();
    if (round_held())
        held_advance_ms_ = auto_advance_delay_ms_;
    else
        start_auto_advance(auto_advance_delay_ms_);
}

void TavixBingoApp::withdraw_auto_advance()
{
    cancel_timer(auto_advance_job_);
    held_advance_ms_.reset();
}

void TavixBingoApp::hold_round()
{
    if (round_holds_++ > 0)
        return;
    if (auto_advance_job_ && auto_advance_job_->isActive()) {
        held_advance_ms_ = std::max(0, auto_advance_job_->remainingTime());
        cancel_timer(auto_advance_job_);
    }
}

void TavixBingoApp::release_round()
{
    if (round_holds_ == 0 || --round_holds_ > 0)
        return;
    if (held_advance_ms_) {
        const int ms = *held_advance_ms_;
        held_advance_ms_.reset();
        start_auto_advance(ms);
    }
    // Each waiting step from the event loop, after the command that held the round has ended;
    // a step that finds the round held again waits again, keeping its place.
    std::vector<std::function<void()>> steps;
    steps.swap(held_steps_);
    for (auto& step : steps)
        QMetaObject::invokeMethod(
            playback_context(),
            [this, step = std::move(step)]() mutable { when_round_free(std::move(step)); },
            Qt::QueuedConnection);
}

void TavixBingoApp::when_round_free(std::function<void()> step)
{
    if (round_held())
        held_steps_.push_back(std::move(step));
    else
        step();
}

bool TavixBingoApp::ask_holding_round(const QString& title, const QString& text)
{
    const HeldRound hold(*this);
    return dialogs().ask_yes_no(root, title, text);
}
