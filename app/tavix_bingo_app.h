// The one application object: all state of the running console in named fields, every host
// command one of its operations. Each subsystem folder defines the operations that belong to it
// (library/library_commands.cpp, playback/transport.cpp, …); this class stays a thin composition
// root, with the rules themselves in pure functions that tests reach without a window.
#pragma once

#include "cards/card_record.h"
#include "common/round_event.h"
#include "library/song_entry.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

template <class T> class QFutureWatcher;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QMainWindow;
class QPushButton;
class QTimer;
class QTreeWidget;
class QWidget;

namespace tunelot {
class AudioDevice;
class CardPdf;
class CardTitleDraw;
class Countdown;
enum class CountdownEvent;
class GuestWindow;
class HostDialogs;
class MusicPlayer;
struct Clip;
class SoundEffect;
class StoreWriter;
class WorkerThreads;
struct ShowJournal;
} // namespace tunelot

using GameMode = QString;

class TavixBingoApp
{
public:
    // dialogs: where messages and questions go; the real Qt dialogs when none is given.
    explicit TavixBingoApp(QMainWindow* root, tunelot::HostDialogs* dialogs = nullptr);
    ~TavixBingoApp();
    TavixBingoApp(const TavixBingoApp&) = delete;
    TavixBingoApp& operator=(const TavixBingoApp&) = delete;

    // ---- Control window (app/control_window.cpp) ----
    QPushButton* create_mac_button(
        QWidget* parent, const QString& text, std::function<void()> command, const QString& bg);
    void setup_ui();

    // ---- Manual and master reset (app/manual_and_reset.cpp) ----
    void show_manual();
    void wipe_all_memory();

    // ---- Library (library/library_commands.cpp, library/import_commands.cpp) ----
    void load_library();
    // Queues the whole library for writing (common/store_writer.h); `then` runs once it is
    // written, and not at all when the write failed: the command that asked ends there,
    // without a message.
    void save_library(std::function<void()> then = {});
    // The toolkit's event that the description hands these two is never read: they take none.
    void on_game_selected();
    void rename_song_permanent();
    void delete_single_track();
    void delete_game();
    void add_new_game();
    std::optional<QString> get_audio_title(const QString& file_path) const;
    QString clean_filename(const QString& f) const;

    // ---- Countdown and reveal (playback/timers.cpp) ----
    void start_timer_thread();
    // The body of a countdown run, on the run's own thread (start_timer_thread starts it there).
    void timer_worker(double duration, int song_id);
    void update_second_screen_reveal(std::optional<double> delay_ms = std::nullopt);
    void reveal();

    // ---- Transport (playback/transport.cpp) ----
    void play_next_song();
    void toggle_play_pause(bool force_pause = false);
    void stop_audio_logic();
    void stop_audio();
    void handle_timer_expiry();
    void toggle_mute();
    void force_register_history();

    // ---- Card store and sheets (cards/card_commands.cpp) ----
    void load_cards_memory();
    // Queues the whole store for writing; `then` runs once it is written, not when it failed.
    void save_cards_memory(std::function<void()> then = {});
    void generate_cards();
    void draw_card(tunelot::CardPdf& pdf, double x, double y, double w, double h, long long n,
        const QString& g);
    // The first two steps of draw_card: the card's 25 titles, drawn and recorded under its
    // number. A print batch records all its cards so before any is drawn.
    tunelot::CardRecord record_card(tunelot::CardTitleDraw& draw, long long n, const QString& g);

    // ---- Patterns and verification (verify/verify_commands.cpp) ----
    void set_game_mode(const GameMode& mode);
    bool check_pattern_win(const QStringList& card_songs) const;
    void show_bingo_popup();
    void process_popup_verify();
    void clear_tv_verification();
    void close_pop_and_continue(std::optional<GameMode> next_mode);

    // ---- Guest screen (guest/guest_commands.cpp) ----
    void open_second_screen();
    void close_second_screen();
    void update_tv_frame();
    void draw_tv_static_elements();

    // ================= Fields, in the order the constructor sets them =================
    QMainWindow* root = nullptr;
    bool audio_enabled = false;
    std::unique_ptr<tunelot::SoundEffect> win_sound;
    tunelot::GamesLibrary games_library;
    tunelot::SongListPtr current_playlist = std::make_shared<tunelot::SongList>();
    std::deque<int> play_queue;
    QStringList played_history; // newest first
    tunelot::CardDatabase card_database;
    QSet<QString> played_song_titles;
    std::optional<QString> current_song;
    std::atomic<int> current_song_id { 0 };
    bool is_playing = false;
    bool is_paused = false;
    bool is_muted = false;
    bool auto_play_active = true;
    // "LEVEL": every song brought to the same loudness (playback/loudness.h).
    bool level_active = true;
    QString print_layout = QStringLiteral("2");
    QString logo_path, qr_path, tv_bg_path, host_qr_path;
    bool has_logo = false, has_qr = false, has_tv_bg = false, has_host_qr = false;
    // The five entry settings hold the entry's text as typed; operations read them with
    // tunelot::read_whole_number / read_real_number at the moment of use.
    QString play_duration = QStringLiteral("42");
    QString start_offset = QStringLiteral("30");
    QString fade_out_time = QStringLiteral("1.0");
    QString fade_in_time = QStringLiteral("1.0");
    QString reveal_time = QStringLiteral("15");
    int tv_font_size = 60;
    int card_font_size = 11;
    double remaining_play_time = 0.0;
    double last_start_time = 0.0;
    std::atomic<bool> stop_timer_event { false };
    GameMode current_game_mode = QStringLiteral("SINGLE BINGO");
    double reveal_remaining_ms = 0;
    double last_reveal_start = 0;
    QPointer<QWidget> second_window;
    QPointer<QWidget> tv_canvas;
    int scroll_y = 600;
    QPointer<QTimer> reveal_job;
    std::optional<QImage> tv_bg_image_ref;
    bool song_revealed = false;
    bool verification_active = false;
    std::optional<long long> verification_cid;
    QStringList verification_songs;

    // Made later: the verification dialog and its entry, the guest screen's scaled pictures.
    QPointer<QDialog> pop;
    QPointer<QLineEdit> pop_cid_ent;
    QImage tv_logo_img;
    QImage tv_qr_img;

    // ---- Widget handles (set by setup_ui) ----
    QLabel* lbl_song_counter = nullptr;
    QLabel* lbl_countdown = nullptr;
    QComboBox* game_selector = nullptr;
    QTreeWidget* tree = nullptr;
    QPushButton* btn_single = nullptr;
    QPushButton* btn_double = nullptr;
    QPushButton* btn_blackout = nullptr;
    QLabel* lbl_now_playing = nullptr;
    QPushButton* btn_play_pause = nullptr;
    QPushButton* btn_next = nullptr;
    QPushButton* btn_mute = nullptr;
    QListWidget* history_list = nullptr;
    QImage logo_img;
    QImage host_qr_photo;

    // ================= Beside the described operations =================

    // The changes of the round (common/round_event.h): every one goes through round_changed,
    // which tells each listener in the order they were added.
    void round_changed(tunelot::RoundEvent event);
    void add_round_listener(tunelot::RoundListener listener);

    // The round hold (playback/timers.cpp). While the host reads a question that the round
    // must wait for, nothing of the round advances: no end of a play time is handled, the
    // automatic advance does not fire and no song starts by itself. The music plays on and the
    // countdown label goes on counting. Holds nest; the last release lets the round go on as
    // if nothing had been asked: the advance is re-armed for the time it had left, and the
    // steps that came meanwhile run in the order they came.
    void hold_round();
    void release_round();
    bool round_held() const { return round_holds_ > 0; }
    // Runs step now, or, while the round is held, once it is released (from the event loop).
    // A step must check for itself that it still applies when it runs.
    void when_round_free(std::function<void()> step);
    // A yes/no question with the round held while it is open.
    bool ask_holding_round(const QString& title, const QString& text);
    class HeldRound
    {
    public:
        explicit HeldRound(TavixBingoApp& app)
            : app_(app)
        {
            app_.hold_round();
        }
        ~HeldRound() { app_.release_round(); }
        HeldRound(const HeldRound&) = delete;
        HeldRound& operator=(const HeldRound&) = delete;

    private:
        TavixBingoApp& app_;
    };

    // ---- Show journal (app/show_journal_commands.cpp) ----
    // Offers to carry on the round that the journal of an earlier run holds. The constructor
    // posts it to the event loop, so the question comes once the control window shows; it
    // does nothing once the round has changed in this run.
    void offer_resume();
    // Hands the round as it stands to the writer (the part of a journal write that runs on
    // the UI thread); nothing while no game is selected.
    void write_show_journal();
    // The resumed song's clip is still being decoded.
    bool resume_clip_pending() const { return resume_clip_ != nullptr; }

    // Decodes the clip of the song at the front of the queue ahead of its start, with the
    // settings as they are now (playback/song_start.cpp). Run wherever the queue changes.
    void prefetch_next_song();

    // ---- The host's eye (verify/board_commands.cpp, playback/report_commands.cpp) ----
    // The stats bar's win board: "AT BINGO: {a}   ONE AWAY: {b}" for the selected game's cards
    // under the active pattern; never on the guest screen.
    QLabel* lbl_win_board = nullptr;
    // The other cards of the selected game that satisfy the active pattern now, ascending by
    // number, leaving out `key`: the verification dialog's "Also at bingo:" line.
    QStringList cards_also_at_bingo(const QString& key);
    // The board's cards still being indexed off the UI thread (a game of many cards).
    bool board_building() const;
    // The clocks of the played-songs report: the wall clock of a song's start and a steady
    // clock in milliseconds for the seconds heard (tests set their own).
    void set_report_clocks(std::function<QDateTime()> wall, std::function<qint64()> steady_ms);

    // ---- Seams for tests and benchmarks ----
    // Whether a save, a print batch, a folder import or the scaling of the guest screen's
    // background is still on its way.
    bool background_work_pending() const;
    // A song start waiting for its clip; held by a pause; its clip (or failure) in.
    bool song_start_pending() const { return pending_start_ != nullptr; }
    bool song_start_held() const;
    bool song_start_ready() const;
    // Whether the automatic advance is armed (running, not held).
    bool auto_advance_pending() const;
    // The automatic advance's delay after a song's end (1500 ms); a soak test of hundreds of
    // songs shortens it.
    void set_auto_advance_delay_ms(int ms) { auto_advance_delay_ms_ = ms; }
    // Opens a written PDF in the default viewer: QDesktopServices unless a recorder is set.
    void set_document_opener(std::function<bool(const QString&)> open)
    {
        open_document_ = std::move(open);
    }
    // Runs on the walking thread before each audio file of a folder import is read (tests hold
    // an import open with it).
    void set_import_file_hook(std::function<void(const std::atomic<bool>& stop)> hook)
    {
        import_file_hook_ = std::move(hook);
    }
    // The music player; none without audio.
    tunelot::MusicPlayer* music() const { return music_.get(); }
    // How loud the current song was measured and what was done to it (its history tooltip).
    const QString& current_song_loudness() const { return current_song_loudness_; }

private:
    tunelot::HostDialogs& dialogs() { return *dialogs_; }
    // Two steps of the constructor: the audio device and the win sound; the two stores and the
    // control window.
    void open_audio();
    void load_stores_and_build();

    // ---- Control window (app/control_window.cpp) ----
    // Marks the button of current_game_mode pink and the other two "#475569", the look
    // set_game_mode keeps on every change of pattern.
    void mark_mode_buttons();
    // The reset's last step: "System wiped clean.", or which file could not be deleted.
    void report_reset(const QStringList& undeleted);

    // ---- Playback (playback/) ----
    // The receiver of the countdown's posts and the timers' callbacks: deleted with this
    // object (after the countdown has been ended), which drops whatever is still pending.
    QObject* playback_context() const { return playback_context_.get(); }
    // The steps of the countdown and reveal timers that the transport runs; the two that can
    // fail give the failure's message.
    std::optional<QString> begin_countdown_run();
    std::optional<QString> arm_reveal(std::optional<double> delay_ms);
    void pause_countdown();
    void stop_countdown();
    void pause_reveal();
    void resume_reveal();
    void cancel_reveal();
    void arm_auto_advance();
    void withdraw_auto_advance();
    void start_auto_advance(int ms);
    // How a countdown run posts to the UI thread, and what the UI thread does with a post.
    std::function<void(std::uint64_t run, tunelot::CountdownEvent event, double remaining)>
    countdown_post(int song_id);
    void on_countdown_report(
        std::uint64_t run, tunelot::CountdownEvent event, double remaining, int song_id);

    // A song start whose clip is still being decoded: steps 1 to 8 of play_next_song are done,
    // the sound, the countdown and the reveal begin once the clip is ready (or never, when a
    // newer start, a Stop or a game selection abandons it first).
    struct PendingSongStart;
    void begin_song_start(const tunelot::SongEntry& song, int fade_in_ms, long long play_seconds,
        double fade_out_seconds, long long start_seconds);
    void on_clip_ready(std::uint64_t start_number);
    // Starts the pending song when its clip is ready and nothing holds it; the one place that
    // decides whether a ready clip may begin now.
    void try_start_pending_song();
    // The moment a prepared clip actually starts: steps 9 to 13 of play_next_song (load, play
    // with the fade-in, the play state, the countdown and the reveal). The failure's message.
    std::optional<QString> start_ready_song(
        tunelot::Clip clip, int fade_in_ms, long long play_seconds);
    // Pause and resume of a start that has not begun yet (toggle_play_pause).
    void toggle_pending_pause(bool force_pause);
    void abandon_song_start();
    // The song left by the round (next, Stop, another game): told once, while it is current.
    void leave_song();
    // The file of the song started last (current_song's), for the played-songs report.
    QString current_song_file_;

    // ---- The host's eye ----
    // The win board and the played-songs report follow the round from here on.
    void follow_round_for_host();
    struct HostBoard;
    std::shared_ptr<HostBoard> board_; // defined with its commands, hence shared
    void follow_board(tunelot::RoundEvent event);
    // Brings the board to the selected game's cards, the titles played and the pattern; the
    // cards are indexed again when they changed (or `reindex`).
    void refresh_board(bool reindex);
    void index_board_cards(const QString& game, const tunelot::GameCards& cards);
    void show_board();
    struct PlayedReport;
    std::shared_ptr<PlayedReport> report_;
    void follow_report(tunelot::RoundEvent event);
    void write_played_song();

    // ---- Show journal (app/show_journal_commands.cpp) ----
    struct JournalKeeper;
    struct ResumeClip;
    void install_show_journal();
    void follow_round_in_journal(tunelot::RoundEvent event);
    void queue_journal_job();
    void on_journal_written(bool ok);
    void follow_guest_window_in_journal();
    void delete_show_journal();
    void restore_round(const tunelot::ShowJournal& journal);
    void restore_settings(const tunelot::ShowJournal& journal);
    void restore_game(const tunelot::ShowJournal& journal);
    void restore_song(const tunelot::ShowJournal& journal);
    void on_resume_clip_ready();
    // PLAY / PAUSE (or BINGO / PAUSE) while the resumed song's clip is being decoded.
    void toggle_resume_clip_pause(bool force_pause);

    // ---- Guest screen (guest/) ----
    void delete_closed_guest_windows();
    void scale_tv_background(QSize screen);

    // ---- Card sheets (cards/) ----
    struct PrintRun;
    void start_print(std::shared_ptr<PrintRun> run);
    void finish_print();

    // ---- Library (library/) ----
    struct ImportRun;
    void follow_import(ImportRun& run);
    void finish_import();

    std::unique_ptr<tunelot::HostDialogs> owned_dialogs_;
    tunelot::HostDialogs* dialogs_ = nullptr;
    std::vector<tunelot::RoundListener> round_listeners_;

    std::unique_ptr<QObject> playback_context_;
    std::unique_ptr<tunelot::AudioDevice> audio_device_;
    std::unique_ptr<tunelot::MusicPlayer> music_;
    std::unique_ptr<tunelot::Countdown> countdown_;
    std::unique_ptr<PendingSongStart> pending_start_;
    // The round kept in the show journal; the resumed song's clip while it is decoded.
    std::unique_ptr<JournalKeeper> journal_;
    std::unique_ptr<ResumeClip> resume_clip_;
    std::uint64_t song_starts_ = 0;
    // The current song's measured loudness and what was done to it, for its history entry's
    // tooltip; empty until its sound has begun.
    QString current_song_loudness_;
    // current_song belongs to the round: chosen by play_next_song and not left since.
    bool song_in_round_ = false;
    // The automatic advance pending after a song's end; withdrawn by Stop, next song and pause.
    QPointer<QTimer> auto_advance_job_;
    int auto_advance_delay_ms_ = 1500;
    int round_holds_ = 0;
    std::vector<std::function<void()>> held_steps_;
    // The automatic advance stopped by a hold, with the milliseconds it had left.
    std::optional<int> held_advance_ms_;

    // The guest window's callbacks hold a weak reference to this, so a window outliving the
    // application object calls nothing back.
    std::shared_ptr<const bool> guest_link_ = std::make_shared<const bool>(true);
    // Guest windows closed by their own close request, deleted later (by the event loop, or
    // at the latest by the destructor).
    QList<QPointer<QWidget>> closed_guest_windows_;
    // The background being scaled to the screen's size for an opening, at most one at a time.
    std::unique_ptr<QFutureWatcher<QImage>> tv_bg_scaling_;

    // The jobs off the UI thread (common/worker_threads.h): a folder walk, a print batch, the
    // scaling of the TV's background, the cards file at start.
    std::unique_ptr<tunelot::WorkerThreads> workers_;
    // The one writer of the two stored files: every save and the master reset's deletions,
    // in the order they were asked for.
    std::unique_ptr<tunelot::StoreWriter> store_writer_;

    std::function<bool(const QString&)> open_document_;
    // The batch being drawn, at most one (defined with the commands that use it, hence shared).
    std::shared_ptr<PrintRun> print_run_;
    // The folder being walked, at most one, and the test seam run before each of its files.
    std::shared_ptr<ImportRun> import_run_;
    std::function<void(const std::atomic<bool>& stop)> import_file_hook_;
};
