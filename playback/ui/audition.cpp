// The audition: a short preview of a song from a point, for the host choosing its start. It takes
// the one music stream, so it plays only while the round leaves it free, and gives way to any
// command of the transport.
#include "common/settings_model.h"
#include "common/ui/host_dialogs.h"
#include "playback/audio.h"
#include "playback/ui/playback_controller.h"
#include "playback/ui/playback_internals.h"

#include <QTimer>

namespace tunelot {

namespace {

// A short fade each way, so the preview neither clicks in nor stops dead.
constexpr int AUDITION_FADE_IN_MS = 300;
constexpr int AUDITION_FADE_OUT_MS = 1000;

} // namespace

bool PlaybackController::audition(const QString& file, long long start_seconds)
{
    if (!music_) {
        dialogs_.warning(window_, QStringLiteral("Audition"),
            QStringLiteral("There is no sound output, so nothing can be auditioned."));
        return false;
    }
    // A song of the round that plays, stands paused (its place would be lost), waits for its
    // clip or is about to follow by itself: the preview would reach the room over it or in its
    // place.
    const bool round_busy = state_ == PlayState::Playing || state_ == PlayState::Paused
        || state_ == PlayState::Starting || prepared_ || clock_.advance_pending();
    if (round_busy) {
        dialogs_.info(window_, QStringLiteral("Audition"),
            QStringLiteral("A song of the round is playing, paused or about to start, so "
                           "AUDITION plays nothing: the room would hear it.\n\nAudition songs "
                           "while nothing plays: before the first song, after STOP, or once a "
                           "song has ended and the next one has not begun."));
        return false;
    }
    end_audition();
    auto preview = std::make_unique<Audition>();
    preview->number = ++auditions_;
    preview->job = music_->prepare(song_clip_request(file, start_seconds, AUDITION_SECONDS,
        AUDITION_FADE_OUT_MS / 1000.0, settings_.get().level_active));
    const std::uint64_t number = preview->number;
    preview->watch.follow(preview->job->future(), this,
        [this, number](const QFuture<ClipResult>&) { play_audition(number); });
    audition_ = std::move(preview);
    return true;
}

void PlaybackController::play_audition(std::uint64_t number)
{
    if (!audition_ || audition_->number != number)
        return;
    ClipResult result = audition_->job->take_result();
    std::optional<QString> failure;
    if (auto* message = std::get_if<QString>(&result))
        failure = *message;
    else if (!(failure = music_->load(std::move(std::get<Clip>(result)))))
        failure = music_->play(AUDITION_FADE_IN_MS);
    if (failure) {
        end_audition();
        dialogs_.error(window_, QStringLiteral("Audition"), *failure);
        return;
    }
    audition_->sounding = true;
    Q_EMIT audition_changed(true);
    QTimer::singleShot(AUDITION_SECONDS * 1000 - AUDITION_FADE_OUT_MS, this, [this, number] {
        if (!audition_ || audition_->number != number)
            return;
        music_->fade_out(AUDITION_FADE_OUT_MS);
        QTimer::singleShot(AUDITION_FADE_OUT_MS, this, [this, number] { audition_faded(number); });
    });
}

void PlaybackController::audition_faded(std::uint64_t number)
{
    if (audition_ && audition_->number == number)
        end_audition();
}

void PlaybackController::end_audition()
{
    if (!audition_)
        return;
    const bool sounding = audition_->sounding;
    // Dropping the job cancels a decoding still under way.
    audition_.reset();
    if (sounding) {
        music_->halt();
        Q_EMIT audition_changed(false);
    }
    // The clip decoded ahead for the next song went to the audition's decoding.
    prefetch_next_song();
}

} // namespace tunelot
