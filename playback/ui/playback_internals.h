// What the playback controller keeps beside its fields: the clip being prepared.
#pragma once

#include "common/job_watch.h"
#include "playback/clip.h"
#include "playback/clip_preparer.h"
#include "playback/ui/playback_controller.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace tunelot {

// The clip of a song being decoded off the UI thread: a song start (what play_next_song has
// decided and what the start still needs once the clip is in), or the current song of a round
// from an earlier run. While it is prepared the play state says whether the host wants it to
// sound once it is in (Starting) or holds it (Paused): a song never begins behind the
// verification dialog.
struct PlaybackController::PreparedClip
{
    enum class Purpose
    {
        Start,
        Resume,
    };
    Purpose purpose = Purpose::Start;
    std::uint64_t number = 0; // tells this clip from an abandoned earlier one
    std::shared_ptr<ClipJob> job;
    JobWatch<ClipResult> watch;
    // A start's decoded clip or its failure, once in: a held start waits with it.
    std::optional<ClipResult> result;
    int fade_in_ms = 0;
    long long play_seconds = 0;
    // The song plays to its end: its play time is its clip's length, up to play_seconds.
    bool to_its_end = false;
    // A resumed song's clip: what the host had heard of it already.
    double skip_seconds = 0;
};

// The audition being decoded, then sounding: its clip's job, and the moment it fades.
struct PlaybackController::Audition
{
    std::uint64_t number = 0;
    std::shared_ptr<ClipJob> job;
    JobWatch<ClipResult> watch;
    bool sounding = false;
};

} // namespace tunelot
