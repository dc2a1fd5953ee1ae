// What the application object keeps for the show journal (app/show_journal_commands.cpp): the
// round's game, the current song's clip, and the hand-over of the latest snapshot to the writer's
// thread; and the resumed song's clip while it is being decoded.
#pragma once

#include "app/tavix_bingo_app.h"
#include "playback/clip.h"
#include "playback/clip_preparer.h"
#include "playback/show_journal.h"

#include <QFutureWatcher>
#include <QSet>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

// The round as it stood when a change was told, taken on the UI thread in microseconds (the
// lists are shared, not copied); the writer's thread orders the titles and makes the line.
struct JournalSnapshot
{
    tunelot::ShowJournal journal;
    QSet<QString> titles;
};

// The latest snapshot, read by the job that writes. Jobs never pile up: while one waits its
// turn, a newer snapshot only replaces what it will write.
struct JournalSlot
{
    std::mutex mutex;
    std::shared_ptr<const JournalSnapshot> latest; // none: the journal is to be deleted
    std::uint64_t generation = 0;
    std::uint64_t taken = 0; // the generation the last job wrote
};

struct TavixBingoApp::JournalKeeper
{
    QString game; // the round's game; empty while no game is selected (nothing is written)
    std::optional<tunelot::JournalClip> clip; // the current song's clip once its sound began
    bool touched = false; // a change of the round since the start: no resume is offered then
    bool restoring = false; // a resume is putting the round back: one write at its end
    bool ended = false; // the round ended and nothing has been written since
    bool closing = false;
    bool job_queued = false;
    std::shared_ptr<JournalSlot> slot = std::make_shared<JournalSlot>();
};

struct TavixBingoApp::ResumeClip
{
    std::shared_ptr<tunelot::ClipJob> job;
    std::unique_ptr<QFutureWatcher<tunelot::ClipResult>> watcher;
    double skip_seconds = 0; // what the host had heard of the clip already
    bool resume_wanted = false; // PLAY / PAUSE came while the clip was being decoded
};
