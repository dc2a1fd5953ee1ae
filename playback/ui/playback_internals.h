// What the playback controller keeps beside its fields: the widgets it changes, a song start
// waiting for its clip, and a resumed song's clip while it is decoded.
#pragma once

#include "playback/clip.h"
#include "playback/clip_preparer.h"
#include "playback/ui/playback_controller.h"

#include <QFutureWatcher>
#include <cstdint>
#include <memory>
#include <optional>

class QCheckBox;

namespace tunelot {

struct PlaybackController::Widgets
{
    QLabel* song_counter = nullptr;
    QLabel* countdown = nullptr;
    QLabel* now_playing = nullptr;
    QPushButton* play_pause = nullptr;
    QPushButton* next = nullptr;
    QPushButton* mute = nullptr;
    QListWidget* history = nullptr;
};

// A song start waiting for its clip: what play_next_song has decided and what the start still
// needs once the clip is decoded.
struct PlaybackController::PendingSongStart
{
    std::uint64_t number = 0; // tells this start from an abandoned earlier one
    std::shared_ptr<ClipJob> job;
    // Reports the end of the decoding on the UI thread; gone once the clip is in.
    std::unique_ptr<QFutureWatcher<ClipResult>> watcher;
    std::optional<ClipResult> result; // the decoded clip or its failure, once ready
    int fade_in_ms = 0;
    long long play_seconds = 0;
    // Paused (PLAY / PAUSE or BINGO / PAUSE) before its sound began: the clip waits, loaded
    // into nothing, until the host resumes.
    bool held = false;
};

struct PlaybackController::ResumeClip
{
    std::shared_ptr<ClipJob> job;
    std::unique_ptr<QFutureWatcher<ClipResult>> watcher;
    double skip_seconds = 0; // what the host had heard of the clip already
    bool resume_wanted = false; // PLAY / PAUSE came while the clip was being decoded
};

} // namespace tunelot
