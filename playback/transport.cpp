// The transport commands: next song, play/pause, stop, talk-over, the end of a song's play time
// and the history of songs played.
#include "app/host_dialogs.h"
#include "app/show_journal_keeper.h"
#include "app/tavix_bingo_app.h"
#include "app/widgets.h"
#include "common/brand.h"
#include "common/number_text.h"
#include "library/play_order.h"
#include "playback/audio.h"
#include "playback/history_entry.h"

#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <cmath>

using namespace tunelot;

namespace {

const QString ERROR_TITLE = QStringLiteral("Error");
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

void show_counter(QLabel* label, long long played, long long total)
{
    if (label)
        label->setText(QStringLiteral("Song: %1 / %2").arg(played).arg(total));
}

} // namespace

void TavixBingoApp::play_next_song()
{
    if (!audio_enabled || !music_ || !current_playlist || current_playlist->empty())
        return;
    if (current_song)
        force_register_history();
    withdraw_auto_advance();
    stop_audio_logic();
    leave_song();

    // Game selection and track deletion keep the positions valid; one that is not is passed
    // over rather than read out of range.
    const auto size = static_cast<int>(current_playlist->size());
    while (!play_queue.empty() && (play_queue.front() < 0 || play_queue.front() >= size))
        play_queue.pop_front();
    if (play_queue.empty()) {
        // "Done!" leads into the Stop question: the round is held from the one to the other.
        const HeldRound hold(*this);
        round_changed(RoundEvent::RoundEnded);
        dialogs().info(root, QStringLiteral("End"), QStringLiteral("Done!"));
        stop_audio();
        return;
    }
    const int position = play_queue.front();
    play_queue.pop_front();
    const SongEntry& song = (*current_playlist)[position];

    current_song_id = QRandomGenerator::global()->bounded(1000, 10000);
    current_song = song.title;
    current_song_file_ = song.file;
    song_in_round_ = true;
    current_song_loudness_.clear();
    // A new title is never shown revealed, even before its sound begins or when its start fails.
    song_revealed = false;
    played_song_titles.insert(song.title);
    show_counter(lbl_song_counter, size - static_cast<long long>(play_queue.size()), size);
    set_now_playing(lbl_now_playing, QStringLiteral("PLAYING: ") + song.title);

    // The settings the clip depends on are read now, in the order the start has always read
    // them; the fade-out only shapes the clip's length here (its end of play time reports it).
    const auto fade_in = read_real_number(fade_in_time);
    std::optional<QString> failure;
    if (!fade_in)
        failure = number_reading_error(QStringLiteral("Fade In:"), fade_in_time);
    const auto offset = read_whole_number(start_offset);
    if (!failure && !offset)
        failure = number_reading_error(QStringLiteral("Start(s):"), start_offset);
    const auto play_seconds = read_whole_number(play_duration);
    if (!failure && !play_seconds)
        failure = number_reading_error(QStringLiteral("Play(s):"), play_duration);
    if (failure) {
        prefetch_next_song();
        dialogs().error(root, ERROR_TITLE, *failure);
        return;
    }
    const double fade_out = read_real_number(fade_out_time).value_or(0.0);
    begin_song_start(song, mixer_ms(*fade_in), *play_seconds, fade_out, *offset);
}

void TavixBingoApp::toggle_play_pause(bool force_pause)
{
    if (!audio_enabled || !music_ || !current_song) {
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
    if (is_paused) {
        if (force_pause)
            return;
        music_->resume();
        is_paused = false;
        show_button(btn_play_pause, QStringLiteral("PAUSE"), TAVIX_ORANGE);
        if (auto failure = begin_countdown_run()) {
            dialogs().error(root, ERROR_TITLE, *failure);
            return;
        }
        resume_reveal();
        round_changed(RoundEvent::Resumed);
        return;
    }
    // A pause also withdraws a pending automatic advance: the host (or a claim being
    // checked) holds the game, and no song may start by itself meanwhile.
    withdraw_auto_advance();
    music_->pause();
    is_paused = true;
    show_button(btn_play_pause, QStringLiteral("RESUME"), TAVIX_GREEN);
    pause_countdown();
    pause_reveal();
    round_changed(RoundEvent::Paused);
}

void TavixBingoApp::stop_audio_logic()
{
    stop_countdown();
    cancel_reveal();
    // A song whose clip is still being decoded would otherwise begin after the stop.
    abandon_song_start();
    if (audio_enabled && music_)
        music_->halt();
}

void TavixBingoApp::stop_audio()
{
    const QString question
        = QStringLiteral("\u26A0\uFE0F WARNING \u26A0\uFE0F\n\nStop game and RESET session?");
    if (!ask_holding_round(QStringLiteral("Stop"), question))
        return;
    withdraw_auto_advance();
    stop_audio_logic();
    leave_song();
    is_playing = false;
    current_song.reset();
    current_song_loudness_.clear();
    song_revealed = false;
    played_history.clear();
    played_song_titles.clear();

    const long long total = current_playlist ? static_cast<long long>(current_playlist->size()) : 0;
    play_queue = shuffled_positions(static_cast<int>(total));
    show_counter(lbl_song_counter, 0, total);
    prefetch_next_song();

    set_now_playing(lbl_now_playing, QStringLiteral("READY"));
    show_button(btn_play_pause, QStringLiteral("PLAY"), TAVIX_GREEN);
    if (lbl_countdown)
        lbl_countdown->setText(COUNTDOWN_IDLE);
    if (history_list)
        history_list->clear();

    if (second_window) {
        scroll_y = 600;
        draw_tv_static_elements();
    }
    round_changed(RoundEvent::RoundEnded);
}

void TavixBingoApp::leave_song()
{
    if (!current_song || !song_in_round_)
        return;
    song_in_round_ = false;
    round_changed(RoundEvent::SongLeft);
}

void TavixBingoApp::handle_timer_expiry()
{
    const auto fade_out = read_real_number(fade_out_time);
    if (audio_enabled && music_)
        music_->fade_out(fade_out ? mixer_ms(*fade_out) : 0);
    is_playing = false;
    if (lbl_countdown)
        lbl_countdown->setText(COUNTDOWN_IDLE);
    // An unreadable fade-out stops the song at once; the host is told, and the game goes on
    // rather than stalling at the song's end.
    round_changed(RoundEvent::PlayTimeEnded);
    if (!fade_out)
        dialogs().error(
            root, ERROR_TITLE, number_reading_error(QStringLiteral("Fade Out:"), fade_out_time));
    if (auto_play_active)
        arm_auto_advance();
    else
        stop_audio();
}

void TavixBingoApp::toggle_mute()
{
    if (!is_playing)
        return;
    is_muted = !is_muted;
    if (audio_enabled && music_)
        music_->set_volume(is_muted ? 0.1 : 1.0);
    if (is_muted)
        show_button(btn_mute, QStringLiteral("UNMUTE"), TAVIX_RED);
    else
        show_button(btn_mute, QStringLiteral("TALKOVER"), TAVIX_YELLOW);
}

void TavixBingoApp::force_register_history()
{
    if (!current_song)
        return;
    for (const QString& entry : std::as_const(played_history))
        if (history_entry_title(entry) == *current_song)
            return;
    const QString entry = history_entry(played_history.size() + 1, *current_song);
    played_history.prepend(entry);
    if (history_list) {
        history_list->insertItem(0, entry);
        // How loud the song was and what LEVEL did to it, for the host who wonders.
        if (!current_song_loudness_.isEmpty())
            history_list->item(0)->setToolTip(current_song_loudness_);
    }
}
