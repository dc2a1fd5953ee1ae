// The hook finder in the background: the songs of a game analysed one after another on a
// thread of their own (common/worker_threads.h), each answered from the cache when it is known
// there and stored in it when it was not. Each song's result is added to the job's future as
// soon as it is known, so a QFutureWatcher's resultReadyAt brings it to the UI thread; a job
// ends within a tenth of a second of its cancel, keeping what it found until then.
#pragma once

#include "common/worker_threads.h"
#include "hooks/analysis_cache.h"

#include <QFuture>
#include <QStringList>
#include <atomic>
#include <memory>
#include <vector>

namespace tunelot::hooks {

// One song's answer.
struct SongHook
{
    QString path;
    std::optional<HookAnalysis> analysis; // none: the song could not be analysed
    QString failure; // why not ("Could not play '…': …")
    bool from_cache = false; // known without decoding the song
};

// One game's songs being analysed.
class HookJob
{
public:
    HookJob(QFuture<SongHook> future, std::shared_ptr<std::atomic<bool>> cancel);
    ~HookJob(); // cancels: the job's thread ends on its own, soon after
    HookJob(const HookJob&) = delete;
    HookJob& operator=(const HookJob&) = delete;

    // One result a song, in the order given; its progress counts the songs done.
    const QFuture<SongHook>& future() const { return future_; }
    void cancel();

private:
    QFuture<SongHook> future_;
    std::shared_ptr<std::atomic<bool>> cancel_;
};

class HookAnalyser
{
public:
    explicit HookAnalyser(std::shared_ptr<SongAnalysisCache> cache);
    // Cancels every job and waits for their threads, which end within a tenth of a second.
    ~HookAnalyser();
    HookAnalyser(const HookAnalyser&) = delete;
    HookAnalyser& operator=(const HookAnalyser&) = delete;

    // Starts analysing `paths` in order; none when the system refused the thread. The caller
    // owns the job (dropping it cancels it). Jobs run side by side; the cache is shared.
    std::shared_ptr<HookJob> analyse(const QStringList& paths);
    // What is known of one song without decoding it: by its stamp (no reading) or its
    // fingerprint (192 KiB read). For a song list that shows proposals at once.
    std::optional<HookAnalysis> look_up(const QString& path) const;

    const std::shared_ptr<SongAnalysisCache>& cache() const { return cache_; }
    // Runs on the job's thread before each song is decoded (a seam for tests).
    using SongHookStep = std::function<void(const QString& path)>;
    void set_before_decoding(SongHookStep step) { before_decoding_ = std::move(step); }

private:
    std::shared_ptr<SongAnalysisCache> cache_;
    SongHookStep before_decoding_;
    std::vector<std::weak_ptr<std::atomic<bool>>> flags_;
    // Last: destroyed first, after every flag has been set.
    WorkerThreads workers_;
};

// One song's answer, from `cache` when it is known there, else analysed and stored in it.
SongHook find_song_hook(SongAnalysisCache& cache, const QString& path,
    const std::atomic<bool>* cancel = nullptr,
    const std::function<void(const QString&)>& before_decoding = {});

} // namespace tunelot::hooks
