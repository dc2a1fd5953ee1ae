// Preparing a song's clip: the time and the peak memory to decode the 42 s that will be heard
// (from the default 30 s start offset, with the 1 s fade-out and the clip's tail) from a
// 4-minute and a 20-minute song of each format. The songs are made at the start of the run
// with the FFmpeg libraries (a stepped tone) into a temporary folder; nothing large is kept.
// Each preparation runs in a child process, whose peak resident memory less that of an idle
// child is the figure shown. Then how soon a cancel ends a decoding: the cancel is set at 1 to
// 40 ms into the decoding of each 20-minute song and of Ogg files of 100,000 comments (Vorbis
// and Opus; FFmpeg's own parsing of them took 23 s), and the longest wait from the cancel to
// the decoder's return is shown (the goal: a tenth of a second).
#include "bench/song_maker.h"
#include "playback/clip.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

namespace {

// Writes `seconds` of a stepped stereo tone with `codec` into `muxer` at `path`.
bool make_song(const std::string& path, const char* muxer, const char* codec_name, int seconds)
{
    return tunelot::bench::make_song(
        path, muxer, codec_name, std::int64_t(seconds) * 44100, [](std::int64_t frame, int) {
            const double t = double(frame) / 44100;
            return 0.4 * std::sin(2 * M_PI * t * (300 + 100 * (int(t) % 8)));
        });
}

// Runs `work` in a child; its peak resident memory in kB.
template <class Work> long child_peak_kb(Work work)
{
    std::fflush(stdout); // or the child would print the parent's pending output again
    const pid_t pid = fork();
    if (pid == 0)
        _exit(work() ? 0 : 1);
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The longest wait from a cancel to the decoder's return, over cancels set at several times into
// the decoding of `request`; -1 when every decoding ended before its cancel.
double longest_cancel_ms(const tunelot::ClipRequest& request)
{
    double longest = -1;
    for (const int after_ms : { 1, 3, 10, 20, 40 }) {
        std::atomic<bool> cancel { false };
        Clock::time_point returned {};
        std::thread decoding([&] {
            (void)tunelot::decode_clip(request, &cancel);
            returned = Clock::now();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
        const Clock::time_point cancelled = Clock::now();
        cancel = true;
        decoding.join();
        if (returned > cancelled)
            longest = std::max(longest, ms_between(cancelled, returned));
    }
    return longest;
}

void print_cancel(const char* name, const tunelot::ClipRequest& request)
{
    const double ms = longest_cancel_ms(request);
    if (ms < 0)
        std::printf("clip_cancel  %-32s: every decoding ended before its cancel\n", name);
    else
        std::printf(
            "clip_cancel  %-32s: ended %5.1f ms after the cancel at the latest\n", name, ms);
}

} // namespace

int main()
{
    av_log_set_level(AV_LOG_QUIET);
    QTemporaryDir dir;
    struct Format
    {
        const char* name;
        const char* muxer;
        const char* codec;
    };
    const Format formats[] = { { "mp3", "mp3", "libmp3lame" }, { "ogg", "ogg", "libvorbis" },
        { "wav", "wav", "pcm_s16le" }, { "m4a", "ipod", "aac" }, { "m4a (ALAC)", "ipod", "alac" },
        { "mp4", "mp4", "aac" } };
    const long idle_kb = child_peak_kb([] { return true; });
    std::vector<std::pair<std::string, tunelot::ClipRequest>> cancels;
    for (const Format& f : formats) {
        for (int minutes : { 4, 20 }) {
            const std::string ext = std::string(f.muxer) == "ipod" ? "m4a" : f.muxer;
            const std::string path = dir.filePath(QStringLiteral("song_%1_%2.%3")
                                                      .arg(minutes)
                                                      .arg(QString::fromLatin1(f.codec))
                                                      .arg(QString::fromStdString(ext)))
                                         .toStdString();
            if (!make_song(path, f.muxer, f.codec, minutes * 60)) {
                std::printf(
                    "clip_prepare %-10s %2d min: the song could not be made\n", f.name, minutes);
                continue;
            }
            const tunelot::ClipRequest request
                = tunelot::song_clip_request(QString::fromStdString(path), 30, 42, 1.0);
            double ms = 0;
            const long peak = child_peak_kb([&] {
                QElapsedTimer clock;
                clock.start();
                const auto result = tunelot::decode_clip(request);
                std::printf("clip_prepare %-10s %2d min: %6.1f ms", f.name, minutes,
                    clock.nsecsElapsed() / 1e6);
                std::fflush(stdout);
                return std::holds_alternative<tunelot::Clip>(result);
            });
            (void)ms;
            std::printf(", peak %5.1f MB above an idle process\n", (peak - idle_kb) / 1024.0);
            if (minutes == 20)
                cancels.push_back({ std::string(f.name) + ", 20 min", request });
        }
    }
    // Ogg files of 100,000 comments, made by the damaged-file maker from the committed songs.
    const struct
    {
        const char* name;
        const char* seed;
    } commented[] = { { "ogg (Vorbis), 100,000 comments", "steps.ogg" },
        { "ogg (Opus 5.1), 100,000 tags", "surround/surround51_opus.ogg" } };
    for (const auto& c : commented) {
        const QString path = dir.filePath(QStringLiteral("commented_%1.ogg").arg(cancels.size()));
        const std::string command = std::string("python3 '" TUNELOT_SOURCE_DIR
                                                "/tools/make_damaged_audio.py' --many-comments '")
            + path.toStdString() + "' '" TUNELOT_FIXTURES "/playback/" + c.seed + "' 100000";
        if (std::system(command.c_str()) != 0) {
            std::printf("clip_prepare %s: the song could not be made\n", c.name);
            continue;
        }
        const tunelot::ClipRequest request = tunelot::song_clip_request(path, 0, 42, 1.0);
        QElapsedTimer clock;
        clock.start();
        const auto result = tunelot::decode_clip(request);
        std::printf("clip_prepare %s, %.1f MB: %6.1f ms%s\n", c.name,
            QFileInfo(path).size() / 1048576.0, clock.nsecsElapsed() / 1e6,
            std::holds_alternative<tunelot::Clip>(result) ? "" : " (no clip)");
        cancels.push_back({ c.name, request });
    }
    for (const auto& [name, request] : cancels)
        print_cancel(name.c_str(), request);
    return 0;
}
