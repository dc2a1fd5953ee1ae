// The beats of a song from how much new sound each frame brings: the tempo from the envelope's
// self-similarity over time, then the beats as the path through its peaks that keeps closest to
// that tempo (dynamic programming, as beat trackers in the field do).
#pragma once

#include <vector>

namespace tunelot::hooks {

// The range of beat lengths the tracker keeps to, in seconds (160 to 80 beats a minute): a song
// heard at double or half its tempo has the same sections, and the finder measures its
// sections in beats of this length.
constexpr double SHORTEST_BEAT = 0.375;
constexpr double LONGEST_BEAT = 0.75;

// The beat length that best fits the onset envelope (one value a frame, `frame_seconds` apart),
// in frames, folded into the range above. A flat envelope gives half a second.
double estimate_beat_frames(const std::vector<float>& onset, double frame_seconds);

// The frames on which the beats fall, in order, the first within one beat of the start and the
// last within one beat of the end; the same envelope always gives the same beats.
std::vector<int> track_beats(const std::vector<float>& onset, double frame_seconds);

} // namespace tunelot::hooks
