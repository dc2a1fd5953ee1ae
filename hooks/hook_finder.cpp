#include "hooks/hook_finder.h"

#include "hooks/beats.h"
#include "playback/clip.h"

#include <cmath>

namespace tunelot::hooks {

std::optional<HookAnalysis> analyse_features(
    const SongFeatures& features, const std::atomic<bool>* cancel)
{
    HookAnalysis analysis;
    analysis.song_seconds = features.song_seconds;
    analysis.cut_short = features.cut_short;
    const std::vector<int> beats = track_beats(features.onset, FRAME_SECONDS);
    if (cancel && cancel->load(std::memory_order_relaxed))
        return std::nullopt;
    // A song that goes on past what was heard has no end within reach of the last beat.
    const double length
        = features.cut_short ? features.song_seconds + 2 * EDGE_SECONDS : features.song_seconds;
    const auto choice = choose_hook(beat_grid(features, beats), length, cancel);
    if (!choice)
        return std::nullopt;
    analysis.kind = choice->kind;
    analysis.confidence = std::round(choice->confidence * 100) / 100;
    if (choice->kind != HookKind::None) {
        // To the tenth of a second, kept inside the edges however it rounds.
        const double tenths = std::round(choice->start_seconds * 10) / 10;
        analysis.start_seconds
            = std::clamp(tenths, EDGE_SECONDS, std::max(EDGE_SECONDS, length - EDGE_SECONDS));
    }
    return analysis;
}

std::variant<HookAnalysis, QString> analyse_song(
    const QString& path, const std::atomic<bool>* cancel)
{
    auto measured = measure_song(path, cancel);
    if (auto* failure = std::get_if<QString>(&measured))
        return *failure;
    auto analysis = analyse_features(std::get<SongFeatures>(measured), cancel);
    if (!analysis)
        return could_not_play(path, QStringLiteral("its decoding was cancelled"));
    return *analysis;
}

} // namespace tunelot::hooks
