// The hook finder: where a song's most recognisable part begins (its chorus, the section that
// comes back most often and stands out), proposed as the song's start point. The whole analysis
// of one song runs on the calling thread, which it never leaves; it is meant for a worker.
#pragma once

#include "hooks/song_features.h"
#include "hooks/song_structure.h"

#include <QString>
#include <atomic>
#include <optional>
#include <variant>

namespace tunelot::hooks {

// What the finder found in a song.
struct HookAnalysis
{
    double song_seconds = 0; // the sound analysed: the song's length, up to MAX_ANALYSED_SECONDS
    bool cut_short = false; // the song goes on past what was analysed
    HookKind kind = HookKind::None;
    // The proposed start, to the tenth of a second: at least EDGE_SECONDS from either end of
    // the song. None for a song too short to have one (kind None).
    std::optional<double> start_seconds;
    double confidence = 0; // 0 to 1: how clearly the chorus stood out
    bool operator==(const HookAnalysis&) const = default;
};

// The analysis of sound already measured; nothing when *cancel was set.
std::optional<HookAnalysis> analyse_features(
    const SongFeatures& features, const std::atomic<bool>* cancel = nullptr);

// Decodes the song at `path` and analyses it. The failure is the player's "Could not play '…':
// …" text, the song's own reason or "its decoding was cancelled" once *cancel is set (noticed
// within a few milliseconds, in the decoding and in each step of the analysis).
std::variant<HookAnalysis, QString> analyse_song(
    const QString& path, const std::atomic<bool>* cancel = nullptr);

} // namespace tunelot::hooks
