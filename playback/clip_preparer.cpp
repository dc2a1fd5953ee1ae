#include "playback/clip_preparer.h"

#include <QtConcurrent/QtConcurrentRun>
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

ClipPreparer::ClipPreparer()
{
    // Two at most: the song being started and the one after it. Idle threads go at once.
    pool_.setMaxThreadCount(2);
    pool_.setExpiryTimeout(5000);
}

ClipPreparer::~ClipPreparer()
{
    for (const auto& weak : flags_)
        if (auto flag = weak.lock())
            flag->store(true, std::memory_order_relaxed);
    prefetched_.reset();
    pool_.waitForDone();
}

std::shared_ptr<ClipJob> ClipPreparer::start(const ClipRequest& request)
{
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    std::erase_if(flags_, [](const auto& weak) { return weak.expired(); });
    flags_.push_back(cancel);
    // The task holds its own copy of the request and the flag, nothing of this object, so an
    // abandoned task may outlive its job.
    QFuture<ClipResult> future = QtConcurrent::run(&pool_, [request, cancel, hook = hook_] {
        if (hook)
            hook(*cancel);
        return decode_clip(request, cancel.get());
    });
    return std::make_shared<ClipJob>(request, std::move(future), std::move(cancel));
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
