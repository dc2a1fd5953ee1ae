// Playback at the console: the music player, the song start (its clip decoded off the UI thread,
// ahead of time when the queue allows), the three deadlines of a song (playback/play_clock.h)
// and the play state. It drives the round through its operations and follows its signals; the
// player's widgets (playback/ui/player_section.h) follow it through its own signals.
#pragma once

#include "playback/clip.h"
#include "playback/play_clock.h"
#include "playback/play_state.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tunelot {

class HostDialogs;
class MusicPlayer;
struct PlayNumbers;
class Round;
class SettingsModel;
struct SongEntry;

// What the show journal keeps of playback, as of the moment it is asked.
struct PlaybackState
{
    std::optional<ClipRequest> clip; // the current song's clip, once its sound has begun
    double remaining_play_time = 0; // seconds, never below 0
    double reveal_remaining_ms = 0;
    bool is_muted = false;
};

// What a song asks of its start beyond the settings (the host's notes on it). A song that asks
// nothing plays exactly as Start(s) and Play(s) say.
struct SongTiming
{
    std::optional<long long> start_seconds; // its own start point, instead of Start(s)
    std::optional<long long> play_seconds; // its own play time, instead of Play(s)
    bool to_its_end = false; // it plays to its end instead of for a play time
};
// A song that plays to its end is heard for at most this long: its clip is held in memory.
inline constexpr long long TO_ITS_END_MAX_SECONDS = 600;
// The audition: a short preview of a song from a point, for the host choosing a start.
inline constexpr int AUDITION_SECONDS = 10;

// What the now-playing line says, with the song's title.
enum class NowPlaying
{
    Ready, // after Stop
    Playing, // a song started (or stands paused from an earlier run)
    NotPlayed, // its sound could not begin
};

class PlaybackController final : public QObject
{
    Q_OBJECT

public:
    // `music` is none when the console has no sound: nothing then ever plays. `window` is where
    // the host's boxes open.
    PlaybackController(Round& round, SettingsModel& settings, HostDialogs& dialogs,
        MusicPlayer* music, QWidget* window, QObject* parent = nullptr);
    ~PlaybackController() override;

    // ---- The transport ----
    // "NEXT SONG >>": the song left enters the history, the next one starts.
    void play_next_song();
    // "PLAY / PAUSE" and a continue button of the verification: pauses, resumes, or starts the
    // next song when there is none.
    void play_or_pause();
    // "BINGO / PAUSE": pauses the song for a claim; a song paused already stays so.
    void pause_for_claim();
    // "STOP": asks the Stop question and, answered yes, resets the session.
    void ask_stop_and_reset();
    // Stops the music and the song's deadlines; the play state stays as it is.
    void stop_sound();
    // "TALKOVER": the music at a tenth, or back at full.
    void toggle_mute();
    // The end of the song's play time, handled: the fade-out, then the advance or the Stop
    // question.
    void handle_timer_expiry();

    // ---- The reveal ----
    // Arms the reveal, after `delay_ms` or the "Reveal(s):" setting; only while the guest
    // screen is open.
    void update_second_screen_reveal(std::optional<double> delay_ms = std::nullopt);
    void reveal();

    // ---- Beside them ----
    PlayState play_state() const { return state_; }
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
    // The play time left as of the song's start or its last pause.
    double remaining_play_time() const { return clock_.play_time_left(); }
    // How loud the current song was measured and what was done to it (its history tooltip).
    const QString& current_song_loudness() const { return current_song_loudness_; }
    // Where each song's own timing comes from (by its file); none: every song as the settings
    // say. Read at every song start and for the clip decoded ahead.
    void set_song_timing(std::function<SongTiming(const QString& file)> timing)
    {
        song_timing_ = std::move(timing);
    }

    // ---- The audition ----
    // AUDITION_SECONDS of the song at `file` from `start_seconds`, faded in and out, at the
    // volume and loudness a song of the round would have. The room must never hear it by
    // surprise, so it plays only while no song of the round plays, stands paused or waits to
    // start (Idle, or Ended with no automatic advance armed); otherwise the host is told why and
    // nothing plays. It ends by itself, with any command of the transport, or with
    // end_audition(). False when it was refused.
    bool audition(const QString& file, long long start_seconds);
    void end_audition();
    // An audition is being decoded or plays.
    bool auditioning() const { return audition_ != nullptr; }

    // ---- Seams for tests and benchmarks ----
    MusicPlayer* music() const { return music_; }
    // A song start waiting for its clip; held by a pause; its clip (or failure) in.
    bool song_start_pending() const;
    bool song_start_held() const;
    bool song_start_ready() const;
    // The resumed song's clip is still being decoded.
    bool resume_clip_pending() const;
    bool countdown_running() const { return clock_.countdown_running(); }
    bool reveal_pending() const { return clock_.reveal_pending(); }
    bool auto_advance_pending() const { return clock_.advance_pending(); }
    // The automatic advance's delay after a song's end (1500 ms); a soak test shortens it.
    void set_auto_advance_delay_ms(int ms) { clock_.set_advance_delay_ms(ms); }
    // Ends the current song's play time through the real countdown path: a run with no time
    // left, whose expiry comes at once.
    void end_play_time_now();

Q_SIGNALS:
    // At every step that sets the play state, also when it stays what it was (a Stop from
    // Idle still says Idle).
    void play_state_changed(tunelot::PlayState state);
    // Talk-over was switched on or off.
    void talk_over_changed(bool on);
    void now_playing_changed(tunelot::NowPlaying what, const QString& title);
    // The countdown's seconds left; none once the song's play time is over or there is none.
    void countdown_changed(std::optional<double> seconds_left);
    // An audition began to sound (true) or ended (false).
    void audition_changed(bool sounding);

private:
    struct PreparedClip;
    struct Audition;
    void follow_round();
    void set_state(PlayState state);
    void set_muted(bool muted);
    void on_game_selected();
    void on_play_time_up(std::uint64_t run);
    void resume();
    void pause();
    void arm_auto_advance();

    // The clip being prepared: a song start, or the resumed song of an earlier run
    // (song_start.cpp).
    // A song's start and play time as its timing and the settings say, and its clip.
    struct SongPlan
    {
        long long start_seconds = 0;
        long long play_seconds = 0;
        bool to_its_end = false;
    };
    SongPlan plan_of(const SongEntry& song, const PlayNumbers& settings) const;
    ClipRequest clip_request_of(
        const SongEntry& song, const SongPlan& plan, const PlayNumbers& settings) const;
    void begin_song_start(
        const SongEntry& song, int fade_in_ms, const SongPlan& plan, const PlayNumbers& settings);
    void prepare(std::unique_ptr<PreparedClip> clip);
    void on_clip_ready(std::uint64_t number);
    void try_start_prepared_song();
    std::optional<QString> start_ready_song(
        Clip clip, int fade_in_ms, long long play_seconds, bool to_its_end);
    void play_audition(std::uint64_t number);
    void audition_faded(std::uint64_t number);
    void song_did_not_play(const QString& failure);
    void finish_resume_clip(std::unique_ptr<PreparedClip> clip);
    void toggle_prepared_hold(bool hold_only);
    void abandon_prepared_clip();
    void settle_abandoned_start();

    void error(const QString& text);

    Round& round_;
    SettingsModel& settings_;
    HostDialogs& dialogs_;
    MusicPlayer* music_;
    QWidget* window_;
    PlayClock clock_;
    PlayState state_ = PlayState::Idle;
    bool is_muted_ = false;
    bool guest_open_ = false;
    // Songs in a row whose sound did not begin; AUTO-PLAY passes over this many less one.
    static constexpr int MAX_FAILED_IN_A_ROW = 3;
    int failed_in_a_row_ = 0;
    std::unique_ptr<PreparedClip> prepared_;
    std::uint64_t clips_prepared_ = 0;
    // The current song's clip once its sound began, its loudness and what was done to it.
    std::optional<ClipRequest> song_clip_;
    QString current_song_loudness_;
    std::function<SongTiming(const QString& file)> song_timing_;
    std::unique_ptr<Audition> audition_;
    std::uint64_t auditions_ = 0;
};

} // namespace tunelot
