// Start-up with the stores of a busy venue: a library of 20,000 songs in 200 games and a card
// store of 50,000 cards, written under a temporary HOME. Each measurement starts the program's
// own start-up (startup_probe, offscreen, dummy audio) as a child process; the time runs from the
// moment just before the child is spawned (so it counts loading the libraries) to the moment
// after the main window's first paint, both on the monotonic clock. The peak resident memory is
// the child's ru_maxrss at that moment, and its CPU time then (user and system: on a shared
// machine the wall time also counts the waits for a core). Prints the best and the median of
// several starts, for the large stores and, for comparison, for none. Targets: under 0.5 s and
// under 150 MB.
#include "bench/large_stores.h"
#include "library/library_store.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace tunelot;
using namespace tunelot::bench;

namespace {

long long monotonic_ns()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

struct Start
{
    double to_shown_ms = 0; // from spawning the process to the first painted window
    double since_main_ms = 0; // from the top of main to the same moment
    double peak_mb = 0; // ru_maxrss at that moment
    double cpu_ms = 0; // the child's CPU time, user and system, up to that moment
};

std::optional<long long> value_of(const std::string& output, const char* name)
{
    const std::string key = std::string(name) + ": ";
    const size_t at = output.find(key);
    if (at == std::string::npos)
        return std::nullopt;
    return std::stoll(output.substr(at + key.size()));
}

std::optional<double> real_of(const std::string& output, const char* name)
{
    const std::string key = std::string(name) + ": ";
    const size_t at = output.find(key);
    if (at == std::string::npos)
        return std::nullopt;
    return std::stod(output.substr(at + key.size()));
}

// One start of the program under home; nothing when it failed.
std::optional<Start> start_once(const QString& home)
{
    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.rfind("HOME=", 0) == 0 || entry.rfind("QT_QPA_PLATFORM=", 0) == 0
            || entry.rfind("SDL_AUDIODRIVER=", 0) == 0)
            continue;
        env_text.push_back(entry);
    }
    env_text.push_back("HOME=" + home.toStdString());
    env_text.push_back("QT_QPA_PLATFORM=offscreen");
    env_text.push_back("SDL_AUDIODRIVER=dummy");
    std::vector<char*> env;
    for (std::string& e : env_text)
        env.push_back(e.data());
    env.push_back(nullptr);

    std::string probe = TUNELOT_STARTUP_PROBE;
    char* argv[] = { probe.data(), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // Qt's notes about the offscreen platform go to the same pipe, shown only on a failure.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Without a resources folder beside it, the program looks in its working folder.
    posix_spawn_file_actions_addchdir_np(&actions, TUNELOT_SOURCE_DIR "/resources");

    const long long spawned = monotonic_ns();
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (failed != 0) {
        close(out[0]);
        return std::nullopt;
    }
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);

    const auto shown = value_of(output, "shown_monotonic_ns");
    const auto since_main = real_of(output, "since_main_ms");
    const auto maxrss = value_of(output, "maxrss_kb");
    const auto cpu = real_of(output, "cpu_ms");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !shown || !since_main || !maxrss
        || !cpu) {
        std::fprintf(stderr, "startup_probe failed (status %d): %s\n", status, output.c_str());
        return std::nullopt;
    }
    return Start { static_cast<double>(*shown - spawned) / 1e6, *since_main,
        static_cast<double>(*maxrss) / 1024.0, *cpu };
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double best(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

// Several starts under home after one to warm the file cache; false when a start failed.
bool measure(const QString& home, const char* label)
{
    constexpr int STARTS = 5;
    if (!start_once(home))
        return false;
    std::vector<double> shown, main_ms, peak, cpu;
    for (int i = 0; i < STARTS; ++i) {
        const auto start = start_once(home);
        if (!start)
            return false;
        shown.push_back(start->to_shown_ms);
        main_ms.push_back(start->since_main_ms);
        peak.push_back(start->peak_mb);
        cpu.push_back(start->cpu_ms);
    }
    std::printf("startup_%s_to_window_best: %.1f ms\n", label, best(shown));
    std::printf("startup_%s_to_window_median: %.1f ms\n", label, median(shown));
    std::printf("startup_%s_from_main_median: %.1f ms\n", label, median(main_ms));
    std::printf("startup_%s_cpu_median: %.1f ms\n", label, median(cpu));
    std::printf(
        "startup_%s_peak_rss: %.1f MB\n", label, *std::max_element(peak.begin(), peak.end()));
    return true;
}

} // namespace

int main()
{
    QTemporaryDir large_home;
    QTemporaryDir empty_home;
    const QString data
        = QDir(large_home.path()).filePath(QStringLiteral("Desktop/TAVIX_Music_Bingo"));
    if (!QDir().mkpath(data))
        return 1;
    const GamesLibrary library = large_library();
    if (!save_library_file(QDir(data).filePath(QStringLiteral("tavix_library.json")), library))
        return 1;
    const QString cards_path = QDir(data).filePath(QStringLiteral("tavix_active_cards.json"));
    if (!save_cards_file(cards_path, large_card_store(library)))
        return 1;
    std::printf("startup_cards_file_size: %.1f MB\n", QFileInfo(cards_path).size() / 1048576.0);

    const bool ok
        = measure(large_home.path(), "large_stores") && measure(empty_home.path(), "empty");
    return ok ? 0 : 1;
}
