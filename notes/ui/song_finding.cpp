// The hook finder at the console: a game's songs analysed in the background, one game at a
// time, each song's chorus proposed as its start point as soon as it is found; the cache of
// what was found read once, when first needed, and written as the work goes.
#include "common/program_paths.h"
#include "common/store_writer.h"
#include "common/stored_damage.h"
#include "common/worker_threads.h"
#include "library/tag_reader.h"
#include "library/title_text.h"
#include "notes/ui/song_notes_controller.h"
#include "notes/ui/song_notes_internals.h"
#include "round/round.h"

#include <cmath>

namespace tunelot {

namespace {

// The cache is written every so many songs analysed, so a closed program loses little work.
constexpr int CACHE_SAVE_EVERY = 25;

} // namespace

void SongNotesController::find_starts()
{
    const SongListPtr& songs = round_.songs();
    if (round_.game().isEmpty() || !songs || songs->empty())
        return;
    std::vector<QString> files, without_artist;
    for (const SongEntry& song : *songs) {
        files.push_back(song.file);
        if (note_of(song.file).artist.isEmpty())
            without_artist.push_back(song.file);
    }
    find_starts_for(round_.game(), files);
    read_artists(std::move(without_artist));
}

void SongNotesController::read_artists(std::vector<QString> files)
{
    if (files.empty() || artist_read_)
        return;
    auto read = std::make_unique<ArtistRead>();
    read->files = files;
    const bool tags = paths_.tag_reader_ok;
    const auto job = workers_.start<QStringList>([files, tags](QPromise<QStringList>& promise) {
        QStringList artists;
        for (const QString& file : files) {
            if (promise.isCanceled())
                return;
            const std::optional<QString> artist = tags ? read_song_tags(file).artist : std::nullopt;
            artists.append(artist ? readable_title(*artist) : QString());
        }
        promise.addResult(artists);
    });
    if (!job)
        return;
    read->watch.follow(*job, this, [this](QFuture<QStringList> done) {
        const std::unique_ptr<ArtistRead> ended = std::move(artist_read_);
        if (!ended || done.resultCount() == 0)
            return;
        const QStringList artists = done.result();
        bool changed = false;
        for (size_t i = 0; i < ended->files.size() && i < size_t(artists.size()); ++i) {
            SongNote note = note_of(ended->files[i]);
            if (!note.artist.isEmpty() || artists[qsizetype(i)].isEmpty())
                continue;
            note.artist = artists[qsizetype(i)].left(MAX_ARTIST_CHARACTERS);
            changed = put_note(ended->files[i], note) || changed;
        }
        if (changed) {
            save_now();
            show_all();
        }
    });
    artist_read_ = std::move(read);
}

void SongNotesController::find_starts_for(const QString& game, const std::vector<QString>& files)
{
    if (files.empty())
        return;
    // A game already being analysed is not begun again; one waiting takes its newest songs.
    if (run_ && run_->game == game && run_->files == files)
        return;
    for (Waiting& waiting : waiting_)
        if (waiting.game == game) {
            waiting.files = files;
            return;
        }
    waiting_.push_back({ game, files });
    start_next_run();
}

void SongNotesController::start_next_run()
{
    if (run_ || waiting_.empty())
        return;
    if (!cache_loaded_) {
        // Read once, off the UI thread: a cache of thousands of songs takes a while to parse.
        if (cache_load_)
            return;
        const auto job
            = workers_.start<int>([cache = cache_, file = analysis_file_](QPromise<int>& promise) {
                  cache->load(file);
                  promise.addResult(0);
              });
        if (!job) {
            cache_loaded_ = true; // no thread to read it on: the songs are analysed again
        } else {
            cache_load_ = std::make_unique<CacheLoad>();
            cache_load_->watch.follow(*job, this, [this](const QFuture<int>&) {
                cache_load_.reset();
                cache_loaded_ = true;
                start_next_run();
            });
            return;
        }
    }
    Waiting next = std::move(waiting_.front());
    waiting_.pop_front();
    QStringList paths;
    for (const QString& file : next.files)
        paths.append(file);
    std::shared_ptr<hooks::HookJob> job = analyser_->analyse(paths);
    if (!job) {
        show_status(QStringLiteral("The start points of '%1' could not be looked for: the "
                                   "system could not start the work. Press FIND STARTS to try "
                                   "again.")
                        .arg(next.game));
        start_next_run();
        return;
    }
    auto run = std::make_unique<FindRun>();
    run->game = next.game;
    run->files = std::move(next.files);
    run->job = std::move(job);
    run->watcher = std::make_unique<QFutureWatcher<hooks::SongHook>>();
    QFutureWatcher<hooks::SongHook>* watcher = run->watcher.get();
    connect(watcher, &QFutureWatcherBase::resultsReadyAt, this, [this, watcher](int, int end) {
        while (run_ && run_->watcher.get() == watcher && run_->taken < end)
            take_hook(watcher->resultAt(run_->taken++));
    });
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        if (run_ && run_->watcher.get() == watcher)
            finish_run();
    });
    run_ = std::move(run);
    show_status(finder_status());
    watcher->setFuture(run_->job->future());
}

void SongNotesController::take_hook(const hooks::SongHook& hook)
{
    if (hook.analysis && hook.analysis->start_seconds) {
        ++run_->found;
        // A start of the host's own is never replaced by a proposal.
        SongNote note = note_of(hook.path);
        note.found = std::round(*hook.analysis->start_seconds * 10.0) / 10.0;
        if (!note_of(hook.path).start && put_note(hook.path, note)) {
            gather_save();
            show_changed(hook.path);
            Q_EMIT notes_changed(hook.path);
        }
    } else if (!hook.analysis) {
        ++run_->failed;
    }
    show_status(finder_status());
    if (run_->taken % CACHE_SAVE_EVERY == 0)
        save_cache();
}

void SongNotesController::finish_run()
{
    // Answers that came with the end are taken first.
    const QFuture<hooks::SongHook> future = run_->watcher->future();
    while (run_->taken < future.resultCount())
        take_hook(future.resultAt(run_->taken++));
    const int songs = static_cast<int>(run_->files.size());
    QString text = QStringLiteral("Start points found for %1 of %2 in '%3'")
                       .arg(run_->found)
                       .arg(count_of(songs, "song", "songs"), run_->game);
    text += run_->found > 0 ? QStringLiteral(", shown with a ? until you accept them (EDIT SONG, "
                                             "ACCEPT ALL STARTS).")
                            : QStringLiteral(".");
    if (run_->failed > 0)
        text += QStringLiteral(" %1 could not be heard.")
                    .arg(count_of(run_->failed, "song", "songs"));
    run_.reset();
    show_status(text);
    save_cache();
    start_next_run();
}

void SongNotesController::save_cache()
{
    if (!cache_->changed())
        return;
    // Made on the writer's thread: the cache guards itself, and a large one takes a while.
    writer_.replace(analysis_file_,
        [cache = cache_](const PieceWriter& write) { return write(cache->bytes()); });
}

QString SongNotesController::finder_status() const
{
    if (!run_)
        return status_;
    QString text = QStringLiteral("Finding start points in '%1': %2 of %3…")
                       .arg(run_->game)
                       .arg(run_->taken)
                       .arg(count_of(static_cast<long long>(run_->files.size()), "song", "songs"));
    if (!waiting_.empty())
        text += QStringLiteral(" (%1 more waiting)")
                    .arg(count_of(static_cast<long long>(waiting_.size()), "game", "games"));
    return text;
}

} // namespace tunelot
