// Playback at the console: the music player, the song start (its clip decoded off the UI thread,
// ahead of time when the queue allows), the countdown of the play time, the reveal of the title
// and the automatic advance (three deadlines on the UI thread, paused and resumed alike), and the
// section "3. PLAYER CONTROLS" with the history list and the two labels of the stats bar. It
// drives the round through its operations and follows its signals.
#pragma once

#include "playback/clip.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QElapsedTimer;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;
class QWidget;

namespace tunelot {

class Deadline;
class HostDialogs;
class MusicPlayer;
class Round;
class SettingsModel;
struct Column;
struct HistoryEntry;
struct SongEntry;

// What the show journal keeps of playback, as of the moment it is asked.
struct PlaybackState
{
    std::optional<ClipRequest> clip; // the current song's clip, once its sound has begun
    double remaining_play_time = 0; // seconds, never below 0
    double reveal_remaining_ms = 0;
    bool is_muted = false;
};

class PlaybackController final : public QObject
{
    Q_OBJECT

public:
    // `music` is none when the console has no sound: nothing then ever plays.
    PlaybackController(Round& round, SettingsModel& settings, HostDialogs& dialogs,
        MusicPlayer* music, QWidget* window, QObject* parent = nullptr);
    ~PlaybackController() override;

    // The section "3. PLAYER CONTROLS" and the history list, added to the column; the song
    // counter and the countdown, made for the stats bar.
    void build_section(const Column& column);
    void build_history(const Column& column);
    QLabel* make_song_counter(QWidget* parent);
    QLabel* make_countdown(QWidget* parent);

    // ---- The transport ----
    void play_next_song();
    void toggle_play_pause(bool force_pause = false);
    void stop_audio_logic();
    void stop_audio();
    void handle_timer_expiry();
    void toggle_mute();
    void force_register_history();

    // ---- The countdown and the reveal ----
    // A countdown run of the current song's play time left.
    void start_timer_thread();
    // Arms the reveal, after `delay_ms` or the "Reveal(s):" setting; only while the guest
    // screen is open.
    void update_second_screen_reveal(std::optional<double> delay_ms = std::nullopt);
    void reveal();

    // ---- Beside them ----
    // The guest screen opened or closed: the reveal is armed only while it is open.
    void set_guest_screen_open(bool open) { guest_open_ = open; }
    // Decodes the clip of the song at the front of the queue ahead of its start, with the
    // settings as they are now. Run wherever the queue changes.
    void prefetch_next_song();
    PlaybackState state() const;
    // A round from an earlier run: talk-over as it was, and its current song standing paused
    // where it stood (its clip decoded again, the part heard cut off), or at its end.
    void restore(const PlaybackState& was, bool song_sounding);
    bool is_muted() const { return is_muted_; }
    double remaining_play_time() const { return remaining_play_time_; }
    // How loud the current song was measured and what was done to it (its history tooltip).
    const QString& current_song_loudness() const { return current_song_loudness_; }

    // ---- Seams for tests and benchmarks ----
    MusicPlayer* music() const { return music_; }
    // A song start waiting for its clip; held by a pause; its clip (or failure) in.
    bool song_start_pending() const { return pending_start_ != nullptr; }
    bool song_start_held() const;
    bool song_start_ready() const;
    // The resumed song's clip is still being decoded.
    bool resume_clip_pending() const { return resume_clip_ != nullptr; }
    bool countdown_running() const;
    bool reveal_pending() const;
    bool auto_advance_pending() const;
    // The automatic advance's delay after a song's end (1500 ms); a soak test shortens it.
    void set_auto_advance_delay_ms(int ms) { auto_advance_delay_ms_ = ms; }
    // Ends the current song's play time through the real countdown path: a run with no time
    // left, whose expiry comes at once.
    void end_play_time_now();

Q_SIGNALS:
    // Talk-over was switched on or off.
    void talk_over_changed();

private:
    struct PendingSongStart;
    struct ResumeClip;
    struct Widgets;
    void follow_round();
    void on_game_selected();
    void on_history_entered(const HistoryEntry& entry);
    void on_round_hold(bool held);

    // Countdown, reveal and advance (timers.cpp).
    void begin_countdown_run();
    void on_countdown_tick();
    void on_play_time_up();
    void pause_countdown();
    void stop_countdown();
    void arm_reveal(std::optional<double> delay_ms);
    void pause_reveal();
    void resume_reveal();
    void arm_auto_advance();
    void withdraw_auto_advance();

    // The song start (song_start.cpp).
    void begin_song_start(const SongEntry& song, int fade_in_ms, long long play_seconds,
        double fade_out_seconds, long long start_seconds);
    void on_clip_ready(std::uint64_t start_number);
    void try_start_pending_song();
    std::optional<QString> start_ready_song(Clip clip, int fade_in_ms, long long play_seconds);
    void song_did_not_play(const QString& failure);
    void toggle_pending_pause(bool force_pause);
    void abandon_song_start();
    void on_resume_clip_ready();
    void toggle_resume_clip_pause(bool force_pause);

    void add_transport_keys(QWidget* window);
    void show_play_button(const QString& text, const char* bg);
    void show_now_playing(const QString& text);
    void show_countdown_idle();
    void show_counter();
    void error(const QString& text);

    Round& round_;
    SettingsModel& settings_;
    HostDialogs& dialogs_;
    MusicPlayer* music_;
    QWidget* window_;
    std::unique_ptr<Widgets> widgets_;
    Deadline* play_time_;
    QTimer* tick_;
    Deadline* reveal_;
    Deadline* advance_;
    // The play time left as of the last start or resume, and since when the countdown runs.
    double remaining_play_time_ = 0;
    std::unique_ptr<QElapsedTimer> countdown_clock_;
    // The live countdown run: its number, and whether it has not been stopped since.
    std::uint64_t countdown_run_ = 0;
    bool countdown_live_ = false;
    double reveal_remaining_ms_ = 0;
    // The automatic advance stopped by a hold, with the milliseconds it had left.
    std::optional<double> held_advance_ms_;
    int auto_advance_delay_ms_ = 1500;
    bool is_muted_ = false;
    bool guest_open_ = false;
    // Songs in a row whose sound did not begin; AUTO-PLAY passes over this many less one.
    static constexpr int MAX_FAILED_IN_A_ROW = 3;
    int failed_in_a_row_ = 0;
    std::unique_ptr<PendingSongStart> pending_start_;
    std::unique_ptr<ResumeClip> resume_clip_;
    std::uint64_t song_starts_ = 0;
    // The current song's clip once its sound began, its loudness and what was done to it.
    std::optional<ClipRequest> song_clip_;
    QString current_song_loudness_;
};

} // namespace tunelot
