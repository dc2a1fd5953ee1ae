// The song start's second half: the clip is decoded off the UI thread (ahead of time when the
// queue allows), and the sound, the play state, the countdown and the reveal begin only once it
// is ready, so no song start ever holds the window while a file is decoded.
#include "playback/song_start.h"

#include "app/host_dialogs.h"
#include "app/show_journal_keeper.h"
#include "app/widgets.h"
#include "common/brand.h"
#include "common/number_text.h"
#include "playback/audio.h"
#include "playback/loudness.h"

#include <QMainWindow>
#include <QPushButton>

using namespace tunelot;

void TavixBingoApp::prefetch_next_song()
{
    if (!audio_enabled || !music_)
        return;
    const int position = play_queue.empty() ? -1 : play_queue.front();
    const auto offset = read_whole_number(start_offset);
    const auto play_seconds = read_whole_number(play_duration);
    if (!current_playlist || position < 0 || position >= static_cast<int>(current_playlist->size())
        || !offset || !play_seconds) {
        music_->drop_prefetch();
        return;
    }
    const double fade_out = read_real_number(fade_out_time).value_or(0.0);
    music_->prefetch(song_clip_request(
        (*current_playlist)[position].file, *offset, *play_seconds, fade_out, level_active));
}

void TavixBingoApp::begin_song_start(const SongEntry& song, int fade_in_ms, long long play_seconds,
    double fade_out_seconds, long long start_seconds)
{
    abandon_song_start();
    auto pending = std::make_unique<PendingSongStart>();
    pending->number = ++song_starts_;
    pending->fade_in_ms = fade_in_ms;
    pending->play_seconds = play_seconds;
    pending->job = music_->prepare(
        song_clip_request(song.file, start_seconds, play_seconds, fade_out_seconds, level_active));
    if (pending->job->is_ready()) {
        // Decoded ahead: the song starts right away.
        pending->result = pending->job->take_result();
        pending_start_ = std::move(pending);
        prefetch_next_song();
        try_start_pending_song();
        return;
    }
    pending->watcher = std::make_unique<QFutureWatcher<ClipResult>>();
    const std::uint64_t number = pending->number;
    QObject::connect(pending->watcher.get(), &QFutureWatcherBase::finished, playback_context(),
        [this, number] { on_clip_ready(number); });
    pending->watcher->setFuture(pending->job->future());
    pending_start_ = std::move(pending);
}

void TavixBingoApp::on_clip_ready(std::uint64_t start_number)
{
    if (!pending_start_ || pending_start_->number != start_number || pending_start_->result)
        return;
    pending_start_->result = pending_start_->job->take_result();
    // The watcher has said its piece; it goes on the next pass of the event loop.
    pending_start_->watcher.release()->deleteLater();
    // Only now the next song's clip: the two would otherwise share the processor.
    prefetch_next_song();
    try_start_pending_song();
}

void TavixBingoApp::try_start_pending_song()
{
    if (!pending_start_ || !pending_start_->result || pending_start_->held)
        return;
    // No song begins while the host reads a question the round waits for (the Stop question
    // above all); the start is tried again once the answer is in, and a Stop answered yes has
    // abandoned it by then.
    if (round_held()) {
        when_round_free([this] { try_start_pending_song(); });
        return;
    }
    const std::unique_ptr<PendingSongStart> pending = std::move(pending_start_);
    std::optional<QString> failure;
    if (auto* message = std::get_if<QString>(&*pending->result))
        failure = *message;
    else
        failure = start_ready_song(std::move(std::get<Clip>(*pending->result)), pending->fade_in_ms,
            pending->play_seconds);
    if (failure)
        dialogs().error(root, QStringLiteral("Error"), *failure);
}

std::optional<QString> TavixBingoApp::start_ready_song(
    Clip clip, int fade_in_ms, long long play_seconds)
{
    // From loading the clip to arming the reveal, the first failure ends the start with its
    // own message; what was done before it stays done.
    const ClipLoudness loudness = clip.loudness;
    if (auto message = music_->load(std::move(clip)))
        return message;
    if (auto message = music_->play(fade_in_ms))
        return message;
    current_song_loudness_ = loudness_summary(loudness);

    is_playing = true;
    is_paused = false;
    show_button(btn_play_pause, QStringLiteral("PAUSE"), TAVIX_ORANGE);

    remaining_play_time = double(play_seconds);
    song_revealed = false;
    // Every song starts with the full reveal delay, also while the guest screen is closed, so
    // a reveal armed later never runs on an earlier song's remainder.
    const auto reveal_seconds = read_whole_number(reveal_time);
    reveal_remaining_ms = reveal_seconds ? double(*reveal_seconds) * 1000.0 : 0.0;

    std::optional<QString> failure = begin_countdown_run();
    if (!failure)
        failure = arm_reveal(std::nullopt);
    // The sound has begun, whatever became of the countdown and the reveal.
    round_changed(RoundEvent::SongStarted);
    return failure;
}

// A pause before the sound began holds the start: the clip, ready or not, waits until the
// host resumes, so a song never begins behind the verification dialog. A resume lets it go.
void TavixBingoApp::toggle_pending_pause(bool force_pause)
{
    if (pending_start_->held) {
        if (force_pause)
            return;
        pending_start_->held = false;
        is_paused = false;
        show_button(btn_play_pause, QStringLiteral("PAUSE"), TAVIX_ORANGE);
        round_changed(RoundEvent::Resumed);
        try_start_pending_song();
        return;
    }
    withdraw_auto_advance();
    pending_start_->held = true;
    is_paused = true;
    show_button(btn_play_pause, QStringLiteral("RESUME"), TAVIX_GREEN);
    round_changed(RoundEvent::Paused);
}

bool TavixBingoApp::song_start_held() const
{
    return pending_start_ && pending_start_->held;
}

bool TavixBingoApp::song_start_ready() const
{
    return pending_start_ && pending_start_->result.has_value();
}

void TavixBingoApp::abandon_song_start()
{
    // Dropping the job cancels its decoding, which ends within milliseconds on its own thread.
    pending_start_.reset();
    resume_clip_.reset();
}
