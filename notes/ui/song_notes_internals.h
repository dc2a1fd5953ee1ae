// What the songs' notes controller keeps of its background work: the hook finder's run over a
// game, the cache being read, and artists being read.
#pragma once

#include "common/job_watch.h"
#include "notes/ui/song_notes_controller.h"

#include <QFutureWatcher>

namespace tunelot {

struct SongNotesController::FindRun
{
    QString game;
    std::vector<QString> files;
    std::shared_ptr<hooks::HookJob> job;
    std::unique_ptr<QFutureWatcher<hooks::SongHook>> watcher;
    int taken = 0; // results handled, in order
    int found = 0;
    int failed = 0;

    ~FindRun()
    {
        // Dropped from inside its own report: the event loop deletes the watcher afterwards.
        if (watcher)
            watcher.release()->deleteLater();
    }
};

struct SongNotesController::CacheLoad
{
    JobWatch<int> watch;
};

// The artists of songs imported before the console read them: read with FIND STARTS.
struct SongNotesController::ArtistRead
{
    std::vector<QString> files;
    JobWatch<QStringList> watch;
};

} // namespace tunelot
