// The loudness step of a clip's preparation, on the thread that decoded it: the clip's
// loudness is measured (or found among the measurements of this run) and, when its request
// asks, the clip is brought to the common level before anyone plays it.
#pragma once

#include "playback/clip.h"
#include "playback/loudness.h"

#include <QString>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

namespace tunelot {

// A song file as it is on disk: a file that changes is measured anew.
struct FileStamp
{
    long long size = -1;
    long long modified_ms = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp file_stamp(const QString& path);

// The measurements of this run, per song file (as it is on disk) and per stretch of it.
// Shared by the decoding threads; nothing of it is stored.
class LoudnessCache
{
public:
    struct Key
    {
        QString path;
        FileStamp stamp;
        long long start_seconds = 0;
        double measure_seconds = 0;
        // The clip's length: its true peak, unlike its loudness, also covers the fade-out.
        std::size_t frames = 0;
        bool operator<(const Key& other) const
        {
            return std::tie(
                       path, stamp.size, stamp.modified_ms, start_seconds, measure_seconds, frames)
                < std::tie(other.path, other.stamp.size, other.stamp.modified_ms,
                    other.start_seconds, other.measure_seconds, other.frames);
        }
    };

    std::optional<LoudnessMeasure> find(const Key& key) const;
    void store(const Key& key, const LoudnessMeasure& measure);
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::map<Key, LoudnessMeasure> measures_;
};

// How a decoded clip's loudness is found.
struct LevelContext
{
    LoudnessCache* cache = nullptr; // none: measured every time
    FileStamp stamp; // the file as it was before it was decoded
    // Asked between seconds of measuring: yes ends the measurement, and the clip plays as it is.
    std::function<bool()> give_up;
    // Runs just before a measurement (a seam for tests that hold one open).
    std::function<void(const std::function<bool()>& give_up)> before_measuring;
};

// Measures the clip's loudness as its request asks (`measure_seconds` of it) and levels it
// when the request says so; the outcome is in clip.loudness. Silence, a clip under 0.4 s and a
// measurement given up leave the samples as they are.
void level_clip(Clip& clip, const LevelContext& context = {});

} // namespace tunelot
