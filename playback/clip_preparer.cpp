#include "playback/clip_preparer.h"

#include <algorithm>

namespace tunelot {

ClipJob::ClipJob(
    ClipRequest request, QFuture<ClipResult> future, std::shared_ptr<std::atomic<bool>> cancel)
    : request_(std::move(request))
    , future_(std::move(future))
    , cancel_(std::move(cancel))
{ }

ClipJob::~ClipJob()
{
    cancel();
}

void ClipJob::cancel()
{
    cancel_->store(true, std::memory_order_relaxed);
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
    // The work holds its own copy of the request and the flag, nothing of this object, so an
    // abandoned decoding may outlive its job.
    std::optional<QFuture<ClipResult>> future = workers_.start<ClipResult>(
        [request, cancel, hook = hook_](QPromise<ClipResult>& promise) {
            if (hook)
                hook(*cancel);
            promise.addResult(decode_clip(request, cancel.get()));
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
    return std::make_shared<ClipJob>(request, std::move(*future), std::move(cancel));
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
    if (job && job->request() == request)
        return job;
    job.reset(); // cancels a clip kept for another request
    return start(request);
}

} // namespace tunelot
