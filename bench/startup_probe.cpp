// The measuring end of bench_startup: the program's own start (main.cpp's steps, then
// tunelot::run_program, which settles the data folder, checks the facilities, builds the main
// window and the application object, shows the window and runs the event loop), with one
// addition: an application-wide event filter that notices the first paint of the main window,
// prints the moment after it on the monotonic clock, the time since the top of main, the peak
// resident memory and the CPU time (user and system) so far, and quits. bench_startup runs it under
// a prepared HOME; it is not a benchmark on its own, hence its name.
#include "app/platform.h"
#include "app/startup.h"
#include "common/ui/host_dialogs.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace {

long long monotonic_ns()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

long long g_main_start_ns = 0;

// Waits for the first paint of a main window; once that paint (and the children's, which the
// same backing-store flush draws) is done, the zero-delay timer reports and ends the loop.
class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!seen_ && event->type() == QEvent::Paint && qobject_cast<QMainWindow*>(watched)) {
            seen_ = true;
            QTimer::singleShot(0, [] {
                const long long shown = monotonic_ns();
                rusage usage {};
                getrusage(RUSAGE_SELF, &usage);
                std::printf("shown_monotonic_ns: %lld\n", shown);
                std::printf(
                    "since_main_ms: %.1f\n", static_cast<double>(shown - g_main_start_ns) / 1e6);
                std::printf("maxrss_kb: %ld\n", usage.ru_maxrss);
                std::printf("cpu_ms: %.1f\n",
                    static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
                        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec)
                            / 1e3);
                std::fflush(stdout);
                QApplication::quit();
            });
        }
        return false;
    }

private:
    bool seen_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    g_main_start_ns = monotonic_ns();
    tunelot::platform::declare_dpi_awareness();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tunelot"));
    FirstPaint first_paint;
    application.installEventFilter(&first_paint);
    // A start that never shows its window must not hang the benchmark.
    QTimer::singleShot(60000, [] { QApplication::exit(4); });
    tunelot::QtHostDialogs dialogs;
    return tunelot::run_program(tunelot::check_facilities, dialogs);
}
