// The console's side of bench_phones, in a process of its own so that its memory can be read
// apart from the clients': the phones on (loopback), the console's part from the tests
// (tests/phones/phone_console.h), and a 5 ms probe timer on the UI thread. Commands on stdin,
// one a line: "reveal {title}" (answers "revealed {monotonic ns}"), "stall" (answers the
// longest gap between two probe firings since the last "stall"), "phones" (answers the count
// the panel shows, the server's own and its open connections), "quit".
#include "tests/phones/phone_console.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <unistd.h>

using namespace tunelot::phones;

namespace {

qint64 thread_cpu_ns()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<qint64>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    PhonesSetup setup;
    setup.bind_address = QStringLiteral("127.0.0.1");
    setup.ports = { 0 };
    PhoneConsole console(home.filePath(QStringLiteral("data")), setup);
    console.add_game(QStringLiteral("Hall Night"), 300);
    console.choose_game(QStringLiteral("Hall Night"));
    if (!console.phones().set_on(true))
        return 1;

    // The probe: the UI thread's longest hold between two firings of a 5 ms timer, on the wall
    // clock and in the thread's own processor time (which a machine shared with other work
    // does not stretch).
    QElapsedTimer since;
    since.start();
    qint64 worst = 0;
    qint64 worst_cpu = 0;
    qint64 cpu_before = thread_cpu_ns();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        worst = std::max(worst, since.nsecsElapsed());
        since.restart();
        const qint64 cpu = thread_cpu_ns();
        worst_cpu = std::max(worst_cpu, cpu - cpu_before);
        cpu_before = cpu;
    });
    probe.start(5);

    std::printf("port %u\n", console.phones().port());
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0)
            return app.quit();
        pending.append(chunk, static_cast<size_t>(n));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line.rfind("reveal ", 0) == 0) {
                const auto at = std::chrono::steady_clock::now().time_since_epoch();
                console.reveal(QString::fromStdString(line.substr(7)));
                std::printf("revealed %lld\n",
                    static_cast<long long>(std::chrono::nanoseconds(at).count()));
            } else if (line == "stall") {
                std::printf("stall %.2f %.2f\n", static_cast<double>(worst) / 1e6,
                    static_cast<double>(worst_cpu) / 1e6);
                worst = 0;
                worst_cpu = 0;
            } else if (line == "phones") {
                const PhoneServerStats stats = console.phones().stats();
                std::printf("phones %d %d %d\n", console.phones().phones(), stats.phones,
                    stats.connections);
            } else if (line == "quit") {
                app.quit();
            }
            std::fflush(stdout);
        }
    });
    return app.exec();
}
