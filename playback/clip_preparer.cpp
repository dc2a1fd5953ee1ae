#include "playback/clip_preparer.h"

#include <algorithm>
#include <chrono>

namespace tunelot {

namespace {

qint64 steady_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Decodes the clip, then measures and levels it on the same thread. A song start that waits
// for the clip gives the measurement MEASURE_GRACE_MS at most once the clip is decoded.
ClipResult decode_and_level(const ClipRequest& request, const std::atomic<bool>& cancel,
    const std::atomic<qint64>& awaited, LoudnessCache* cache,
    const ClipPreparer::MeasureHook& measure_hook)
{
    LevelContext context;
    context.cache = cache;
    context.stamp = file_stamp(request.path); // as it was before its decoding
    context.before_measuring = measure_hook;
    ClipResult result = decode_clip(request, &cancel);
    auto* clip = std::get_if<Clip>(&result);
    if (!clip)
        return result;
    const qint64 decoded_at = steady_ms();
    context.give_up = [&] {
        if (cancel.load(std::memory_order_relaxed))
            return true;
        const qint64 since = awaited.load(std::memory_order_relaxed);
        return since != 0 && steady_ms() - std::max(since, decoded_at) > MEASURE_GRACE_MS;
    };
    level_clip(*clip, context);
    return result;
}

} // namespace

ClipJob::ClipJob(ClipRequest request, QFuture<ClipResult> future,
    std::shared_ptr<std::atomic<bool>> cancel, std::shared_ptr<std::atomic<qint64>> awaited)
    : request_(std::move(request))
    , future_(std::move(future))
    , cancel_(std::move(cancel))
    , awaited_(std::move(awaited))
{ }

ClipJob::~ClipJob()
{
    cancel();
}

void ClipJob::cancel()
{
    cancel_->store(true, std::memory_order_relaxed);
}

void ClipJob::mark_awaited()
{
    qint64 none = 0;
    awaited_->compare_exchange_strong(none, std::max<qint64>(1, steady_ms()));
}

ClipResult ClipJob::take_result()
{
    if (!future_.isValid() || !future_.isFinished() || future_.resultCount() == 0)
        return could_not_play(request_.path, QStringLiteral("its decoding did not finish"));
    return future_.takeResult();
}

ClipPreparer::~ClipPreparer()
{
    for (const auto& weak : flags_)
        if (auto flag = weak.lock())
            flag->store(true, std::memory_order_relaxed);
    prefetched_.reset();
    workers_.wait_all();
}

std::shared_ptr<ClipJob> ClipPreparer::start(const ClipRequest& request)
{
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    std::erase_if(flags_, [](const auto& weak) { return weak.expired(); });
    flags_.push_back(cancel);
    auto awaited = std::make_shared<std::atomic<qint64>>(0);
    // The work holds its own copies of the request, the flags and the cache, nothing of this
    // object, so an abandoned decoding may outlive its job and the preparer.
    std::optional<QFuture<ClipResult>> future = workers_.start<ClipResult>(
        [request, cancel, awaited, hook = hook_, measure_hook = measure_hook_, cache = cache_](
            QPromise<ClipResult>& promise) {
            if (hook)
                hook(*cancel);
            promise.addResult(
                decode_and_level(request, *cancel, *awaited, cache.get(), measure_hook));
        });
    if (!future) {
        // No thread to decode on: the start fails with the reason, as a damaged file would.
        QPromise<ClipResult> refused;
        future = refused.future();
        refused.start();
        refused.addResult(
            could_not_play(request.path, QStringLiteral("the system could not start decoding it")));
        refused.finish();
    }
    return std::make_shared<ClipJob>(
        request, std::move(*future), std::move(cancel), std::move(awaited));
}

void ClipPreparer::prefetch(const ClipRequest& request)
{
    if (prefetched_ && prefetched_->request() == request)
        return;
    prefetched_ = start(request);
}

void ClipPreparer::drop_prefetch()
{
    prefetched_.reset();
}

std::shared_ptr<ClipJob> ClipPreparer::prepare(const ClipRequest& request)
{
    std::shared_ptr<ClipJob> job = std::move(prefetched_);
    prefetched_.reset();
    if (!job || !(job->request() == request)) {
        job.reset(); // cancels a clip kept for another request
        job = start(request);
    }
    if (!job->is_ready())
        job->mark_awaited();
    return job;
}

} // namespace tunelot
