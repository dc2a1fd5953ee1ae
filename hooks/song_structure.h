// A song's form from its beats: where its sections change (a novelty curve over the song's
// self-similarity, and the jumps in its loudness), which sections are the same music heard
// again (their chords compared beat by beat along the diagonals of the self-similarity), and
// which of those families is the chorus: the one heard most often and loudest.
#pragma once

#include "hooks/song_features.h"

#include <atomic>
#include <optional>
#include <vector>

namespace tunelot::hooks {

// What a song's frames give per beat.
struct BeatGrid
{
    std::vector<double> seconds; // where each beat begins
    std::vector<Chroma> chroma; // the pitch classes' share, of length 1
    std::vector<float> loudness; // in dB
    std::vector<Timbre> timbre; // the spectrum's shape, each band in units of its spread
    std::size_t beats() const { return seconds.size(); }
};

// The most beats a song's form is worked out over: a longer song's beats are taken two at a
// time (and again), so that its self-similarity stays within a few megabytes.
constexpr std::size_t MAX_BEATS = 1024;

// The beat grid of a song whose beats fall on `beat_frames`.
BeatGrid beat_grid(const SongFeatures& features, const std::vector<int>& beat_frames);

// Starts of a clip are never proposed this close to either end of a song.
constexpr double EDGE_SECONDS = 5;

enum class HookKind
{
    None, // the song is too short for a start away from both ends
    Chorus, // the start of a section that is heard again and stands out
    Loudest, // nothing is heard again: the start of the loudest section
};

struct SongSection
{
    int first_beat = 0;
    int end_beat = 0; // one past the last
    int family = -1; // the sections heard again share one; -1 for one heard once
    double loudness = 0; // mean, in dB above the song's median beat
};

struct HookChoice
{
    HookKind kind = HookKind::None;
    double start_seconds = 0;
    // How clearly the chosen family stood out of the others: 0 (a guess) to 1.
    double confidence = 0;
    std::vector<SongSection> sections;
};

// The most recognisable part of a song `song_seconds` long; nothing when *cancel was set.
std::optional<HookChoice> choose_hook(
    const BeatGrid& grid, double song_seconds, const std::atomic<bool>* cancel = nullptr);

} // namespace tunelot::hooks
