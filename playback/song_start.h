// A song start waiting for its clip: what play_next_song has decided and what the start still
// needs once the clip is decoded (playback/song_start.cpp).
#pragma once

#include "app/tavix_bingo_app.h"
#include "playback/clip.h"
#include "playback/clip_preparer.h"

#include <QFutureWatcher>
#include <cstdint>
#include <memory>
#include <optional>

struct TavixBingoApp::PendingSongStart
{
    std::uint64_t number = 0; // tells this start from an abandoned earlier one
    std::shared_ptr<tunelot::ClipJob> job;
    // Reports the end of the decoding on the UI thread; gone once the clip is in.
    std::unique_ptr<QFutureWatcher<tunelot::ClipResult>> watcher;
    std::optional<tunelot::ClipResult> result; // the decoded clip or its failure, once ready
    int fade_in_ms = 0;
    long long play_seconds = 0;
    // Paused (PLAY / PAUSE or BINGO / PAUSE) before its sound began: the clip waits, loaded
    // into nothing, until the host resumes.
    bool held = false;
};
