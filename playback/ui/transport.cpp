// The transport commands: next song, play/pause, stop, talk-over, the end of a song's play time
// and the history of songs played.
#include "common/brand.h"
#include "common/deadline.h"
#include "common/settings_model.h"
#include "common/ui/host_dialogs.h"
#include "common/ui/widgets.h"
#include "playback/audio.h"
#include "playback/ui/playback_controller.h"
#include "playback/ui/playback_internals.h"
#include "round/round.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <cmath>

namespace tunelot {

namespace {

const QString COUNTDOWN_IDLE = QStringLiteral("TIMER: 00.0");

// Seconds from a setting as the mixer's milliseconds: the fraction dropped, never negative.
int mixer_ms(double seconds)
{
    const double ms = std::trunc(seconds * 1000.0);
    if (!(ms > 0))
        return 0;
    return static_cast<int>(std::min(ms, double(INT_MAX)));
}

// Sets the text colour in a widget's style sheet and leaves every other property as it is.
QString with_text_colour(QString sheet, const QString& colour)
{
    static const QRegularExpression property(QStringLiteral(R"((?<![-\w])color\s*:[^;}]*)"));
    const QString declaration = QStringLiteral("color: ") + colour;
    if (sheet.contains(property))
        return sheet.replace(property, declaration);
    if (sheet.contains(u'{'))
        return sheet + QStringLiteral(" QLabel { ") + declaration + QStringLiteral("; }");
    if (!sheet.trimmed().isEmpty() && !sheet.trimmed().endsWith(u';'))
        sheet += u';';
    return sheet + declaration + u';';
}

void set_now_playing(QLabel* label, const QString& text)
{
    if (!label)
        return;
    label->setText(text);
    const QString sheet = with_text_colour(label->styleSheet(), QString::fromLatin1(TAVIX_GREEN));
    if (sheet != label->styleSheet())
        label->setStyleSheet(sheet);
}

} // namespace

void PlaybackController::play_next_song()
{
    if (!music_ || !round_.songs() || round_.songs()->empty())
        return;
    if (round_.current_song())
        force_register_history();
    withdraw_auto_advance();
    stop_audio_logic();
    round_.leave_song();

    const std::optional<SongEntry> song = round_.take_next_song();
    if (!song) {
        // "Done!" leads into the Stop question: the round is held from the one to the other.
        const HeldRound hold(round_);
        round_.end(RoundEnd::Done);
        dialogs_.info(window_, QStringLiteral("End"), QStringLiteral("Done!"));
        stop_audio();
        return;
    }
    current_song_loudness_.clear();
    show_counter();
    set_now_playing(widgets_->now_playing, QStringLiteral("PLAYING: ") + song->title);

    // The settings the clip depends on are read now; the fade-out only shapes the clip's
    // length here (its end of play time reports it).
    const PlayNumbers n = play_numbers(settings_.get());
    begin_song_start(
        *song, mixer_ms(n.fade_in_time), n.play_duration, n.fade_out_time, n.start_offset);
}

void PlaybackController::show_now_playing(const QString& text)
{
    set_now_playing(widgets_->now_playing, text);
}

void PlaybackController::show_countdown_idle()
{
    if (widgets_->countdown)
        widgets_->countdown->setText(COUNTDOWN_IDLE);
}

void PlaybackController::toggle_play_pause(bool force_pause)
{
    if (!music_ || !round_.current_song()) {
        if (!force_pause)
            play_next_song();
        return;
    }
    if (pending_start_) {
        toggle_pending_pause(force_pause);
        return;
    }
    if (resume_clip_) {
        toggle_resume_clip_pause(force_pause);
        return;
    }
    if (round_.is_paused()) {
        if (force_pause)
            return;
        music_->resume();
        show_play_button(QStringLiteral("PAUSE"), TAVIX_ORANGE);
        round_.set_paused(false);
        begin_countdown_run();
        resume_reveal();
        return;
    }
    // A pause also withdraws a pending automatic advance: the host (or a claim being
    // checked) holds the game, and no song may start by itself meanwhile.
    withdraw_auto_advance();
    music_->pause();
    show_play_button(QStringLiteral("RESUME"), TAVIX_GREEN);
    pause_countdown();
    pause_reveal();
    round_.set_paused(true);
}

void PlaybackController::stop_audio_logic()
{
    stop_countdown();
    reveal_->stop();
    // A song whose clip is still being decoded would otherwise begin after the stop.
    abandon_song_start();
    if (music_)
        music_->halt();
}

void PlaybackController::stop_audio()
{
    const QString question
        = QStringLiteral("\u26A0\uFE0F WARNING \u26A0\uFE0F\n\nStop game and RESET session?");
    {
        const HeldRound hold(round_);
        if (!dialogs_.ask_yes_no(window_, QStringLiteral("Stop"), question))
            return;
    }
    withdraw_auto_advance();
    stop_audio_logic();
    current_song_loudness_.clear();
    failed_in_a_row_ = 0;
    // The round's reset is told last, with the window already showing the new session.
    round_.leave_song();
    set_now_playing(widgets_->now_playing, QStringLiteral("READY"));
    show_play_button(QStringLiteral("PLAY"), TAVIX_GREEN);
    if (widgets_->countdown)
        widgets_->countdown->setText(COUNTDOWN_IDLE);
    if (widgets_->history)
        widgets_->history->clear();
    round_.stop();
    show_counter();
    prefetch_next_song();
}

void PlaybackController::handle_timer_expiry()
{
    if (music_)
        music_->fade_out(mixer_ms(play_numbers(settings_.get()).fade_out_time));
    show_countdown_idle();
    round_.end_play_time();
    if (settings_.get().auto_play_active)
        arm_auto_advance();
    else
        stop_audio();
}

void PlaybackController::toggle_mute()
{
    if (!round_.is_playing())
        return;
    is_muted_ = !is_muted_;
    if (music_)
        music_->set_volume(is_muted_ ? 0.1 : 1.0);
    if (is_muted_)
        show_button(widgets_->mute, QStringLiteral("UNMUTE"), TAVIX_RED);
    else
        show_button(widgets_->mute, QStringLiteral("TALKOVER"), TAVIX_YELLOW);
    Q_EMIT talk_over_changed();
}

void PlaybackController::force_register_history()
{
    round_.enter_history();
}

} // namespace tunelot
