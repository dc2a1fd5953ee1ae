// Clips decoded off the UI thread, each a job of its own (common/worker_threads.h) with a
// future to watch and a flag that ends it early. One clip is kept decoding ahead (the next
// song's); a song start takes it when its request still fits, or starts its own. After the
// decoding, the same thread measures the clip's loudness and levels it (clip_levelling.h).
#pragma once

#include "common/worker_threads.h"
#include "playback/clip.h"
#include "playback/clip_levelling.h"

#include <QFuture>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace tunelot {

// One clip being decoded. Cancelling never waits: the decoder notices within milliseconds and
// its thread then ends on its own.
class ClipJob
{
public:
    ClipJob(ClipRequest request, QFuture<ClipResult> future,
        std::shared_ptr<std::atomic<bool>> cancel, std::shared_ptr<std::atomic<qint64>> awaited);
    ~ClipJob();
    ClipJob(const ClipJob&) = delete;
    ClipJob& operator=(const ClipJob&) = delete;

    const ClipRequest& request() const { return request_; }
    // The future to watch (a QFutureWatcher reports its end on the UI thread).
    const QFuture<ClipResult>& future() const { return future_; }
    bool is_ready() const { return future_.isFinished(); }
    // The decoded clip or its failure; only once ready, and only once.
    ClipResult take_result();
    void cancel();
    // A song start waits for this clip from now on: its loudness measurement may hold the
    // start for MEASURE_GRACE_MS at most (once decoded), then the clip comes as it is.
    void mark_awaited();

private:
    ClipRequest request_;
    QFuture<ClipResult> future_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::shared_ptr<std::atomic<qint64>> awaited_; // since when, on the steady clock in ms; 0: not
};

// How long a song start that waits for its clip may also wait for the clip's loudness, once
// the clip is decoded. Measuring a clip of the default play time takes well under this; past
// it, the song plays as recorded rather than later.
constexpr qint64 MEASURE_GRACE_MS = 250;

class ClipPreparer
{
public:
    ClipPreparer() = default;
    // Cancels every clip still decoding and waits for their threads, which end at once.
    ~ClipPreparer();
    ClipPreparer(const ClipPreparer&) = delete;
    ClipPreparer& operator=(const ClipPreparer&) = delete;

    // Starts decoding `request` ahead of its song's start, unless it is already the clip kept
    // ahead; the clip kept before is cancelled.
    void prefetch(const ClipRequest& request);
    // Drops the clip kept ahead.
    void drop_prefetch();
    // The job that gives `request`'s clip: the one kept ahead when it asks for exactly that,
    // else a new one. The caller owns it from then on (dropping it cancels it).
    std::shared_ptr<ClipJob> prepare(const ClipRequest& request);
    // What is being decoded ahead, if anything (for tests and diagnostics).
    const ClipJob* prefetched() const { return prefetched_.get(); }
    // Runs on the decoding thread before each clip is decoded, with that job's cancel flag (a
    // seam for tests that hold a decoding open).
    using DecodeHook = std::function<void(const std::atomic<bool>& cancel)>;
    void set_decode_hook(DecodeHook hook) { hook_ = std::move(hook); }
    // Runs on the decoding thread just before a clip's loudness is measured, with the question
    // that ends the measurement (a seam for tests that hold a measurement open).
    using MeasureHook = std::function<void(const std::function<bool()>& give_up)>;
    void set_measure_hook(MeasureHook hook) { measure_hook_ = std::move(hook); }
    // The loudness measurements of this run.
    const std::shared_ptr<LoudnessCache>& loudness_cache() const { return cache_; }

private:
    std::shared_ptr<ClipJob> start(const ClipRequest& request);

    DecodeHook hook_;
    MeasureHook measure_hook_;
    std::shared_ptr<LoudnessCache> cache_ = std::make_shared<LoudnessCache>();
    std::shared_ptr<ClipJob> prefetched_;
    // Every job's cancel flag, so that closing ends jobs that their owners still hold.
    std::vector<std::weak_ptr<std::atomic<bool>>> flags_;
    // Last: destroyed first, after every flag has been set.
    WorkerThreads workers_;
};

} // namespace tunelot
