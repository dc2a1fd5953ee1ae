/*
 * Answers songs from the cache where it can and decodes the rest on a worker thread, one job for
 * each call of analyse(). A job's atomic flag ties the parts together: HookJob sets it, the loop
 * and the analysis poll it, and the analyser keeps a weak reference to stop whatever still runs
 * when it is destroyed.
 */
#include "hooks/hook_analyser.h"

#include <QPromise>

namespace tunelot::hooks {

HookJob::HookJob(QFuture<SongHook> future, std::shared_ptr<std::atomic<bool>> cancel)
    : future_(std::move(future))
    , cancel_(std::move(cancel))
{ }

HookJob::~HookJob()
{
    cancel();
}

void HookJob::cancel()
{
    cancel_->store(true);
}

HookAnalyser::HookAnalyser(std::shared_ptr<SongAnalysisCache> cache)
    : cache_(std::move(cache))
{ }

HookAnalyser::~HookAnalyser()
{
    // Set before the wait, which would otherwise last until the jobs had gone through all their
    // songs.
    for (const auto& weak : flags_)
        if (auto flag = weak.lock())
            flag->store(true);
    workers_.wait_all();
}

std::optional<HookAnalysis> HookAnalyser::look_up(const QString& path) const
{
    const auto stamp = stamp_song(path);
    if (!stamp)
        return std::nullopt;
    if (auto known = cache_->find_by_stamp(*stamp))
        return known;
    const auto fingerprint = fingerprint_song(path);
    return fingerprint ? cache_->find_by_fingerprint(*fingerprint, *stamp) : std::nullopt;
}

SongHook find_song_hook(SongAnalysisCache& cache, const QString& path,
    const std::atomic<bool>* cancel, const std::function<void(const QString&)>& before_decoding)
{
    SongHook hook { path, std::nullopt, QString(), true };
    // A song seen before under the same path, size and time is known without reading it.
    const auto stamp = stamp_song(path);
    // The assignment is the test: an empty optional falls through to the fingerprint.
    if (stamp && (hook.analysis = cache.find_by_stamp(*stamp)))
        return hook;
    const auto fingerprint = stamp ? fingerprint_song(path) : std::nullopt;
    if (fingerprint && (hook.analysis = cache.find_by_fingerprint(*fingerprint, *stamp)))
        return hook;
    hook.from_cache = false;
    if (before_decoding)
        before_decoding(path);
    auto result = analyse_song(path, cancel);
    if (auto* failure = std::get_if<QString>(&result)) {
        hook.failure = *failure;
        return hook;
    }
    hook.analysis = std::get<HookAnalysis>(result);
    // Failures, cancelled analyses among them, are not stored, so the song is tried again next
    // time.
    if (stamp && fingerprint)
        cache.store(*fingerprint, *stamp, *hook.analysis);
    return hook;
}

std::shared_ptr<HookJob> HookAnalyser::analyse(const QStringList& paths)
{
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // A flag expires once both its HookJob and its thread's function are gone; pruning here keeps
    // the list from growing with every job.
    std::erase_if(flags_, [](const auto& weak) { return weak.expired(); });
    flags_.push_back(cancel);
    // The thread works on its own copies, so a step set later applies only to jobs started after
    // it.
    auto future = workers_.start<SongHook>(
        [paths, cancel, cache = cache_, step = before_decoding_](QPromise<SongHook>& promise) {
            promise.setProgressRange(0, int(paths.size()));
            for (int i = 0; i < paths.size() && !cancel->load(); ++i) {
                SongHook hook = find_song_hook(*cache, paths[i], cancel.get(), step);
                // An answer completed despite the cancel is still delivered.
                if (cancel->load() && !hook.analysis)
                    break; // cut short by the cancel: no answer, and none to give
                promise.addResult(std::move(hook));
                promise.setProgressValue(i + 1);
            }
        });
    if (!future)
        return nullptr;
    return std::make_shared<HookJob>(std::move(*future), std::move(cancel));
}

} // namespace tunelot::hooks
