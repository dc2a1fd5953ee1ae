#include "playback/clip_levelling.h"

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace tunelot {

FileStamp file_stamp(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return FileStamp { info.size(), info.lastModified().toMSecsSinceEpoch() };
}

std::optional<LoudnessMeasure> LoudnessCache::find(const Key& key) const
{
    const std::lock_guard lock(mutex_);
    const auto found = measures_.find(key);
    if (found == measures_.end())
        return std::nullopt;
    return found->second;
}

void LoudnessCache::store(const Key& key, const LoudnessMeasure& measure)
{
    const std::lock_guard lock(mutex_);
    measures_[key] = measure;
}

std::size_t LoudnessCache::size() const
{
    const std::lock_guard lock(mutex_);
    return measures_.size();
}

void level_clip(Clip& clip, const LevelContext& context)
{
    const ClipRequest& request = clip.request;
    if (!(request.measure_seconds > 0) || clip.frames() == 0)
        return;
    const double wanted = std::min(request.measure_seconds, double(clip.frames()) / Clip::RATE);
    const auto heard = std::size_t(std::llround(wanted * Clip::RATE));
    const LoudnessCache::Key key { request.path, context.stamp, request.start_seconds,
        request.measure_seconds, clip.frames() };
    // A file whose size could not be read is not kept: it may be anything next time.
    const bool keep = context.cache && context.stamp.size >= 0;
    std::optional<LoudnessMeasure> measure;
    if (keep)
        measure = context.cache->find(key);
    if (!measure) {
        if (context.before_measuring)
            context.before_measuring(context.give_up);
        measure = measure_loudness(clip.samples, heard, context.give_up);
        if (!measure)
            return; // given up: the song plays as it is
        if (keep)
            context.cache->store(key, *measure);
    }
    clip.loudness.measured = true;
    clip.loudness.integrated_lufs = measure->integrated_lufs;
    if (!request.level || !level_gain_db(measure->integrated_lufs))
        return;
    // A start that has waited its fill already gets the clip as it is. Past this point the
    // levelling runs to its end, bar the passes that make up for what the limiter took.
    if (context.give_up && context.give_up())
        return;
    const LevelOutcome outcome = apply_level(clip.samples, heard, *measure, context.give_up);
    clip.loudness.levelled = true;
    clip.loudness.gain_db = outcome.gain_db;
    clip.loudness.limited = outcome.limited;
}

} // namespace tunelot
