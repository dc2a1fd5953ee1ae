// The application object: the composition root of the console. It builds the round, the
// settings and one controller per feature, connects them, and lays out the control window from
// the sections they make. The state lives with its owners: the round in Round, the library, the
// cards, playback, the verification, the guest screen, the journal and the report each in its
// controller.
#pragma once

#include "common/job_watch.h"
#include "common/program_paths.h"

#include <QImage>
#include <QObject>
#include <memory>

class QMainWindow;

namespace tunelot {

class AudioOutput;
class CardStore;
class CardsController;
class GuestController;
class HostDialogs;
class JournalController;
class LibraryController;
class PatternsController;
class PlaybackController;
class PlayerSection;
class ReportController;
class Round;
class SettingsModel;
class SongNotesController;
class SoundOutput;
class StoreWriter;
class VenueController;
class VerifyController;
struct Venue;
class WorkerThreads;
namespace phones {
class ClaimCue;
class PhonesController;
class TvFeed;
} // namespace phones

} // namespace tunelot

class TavixBingoApp final : public QObject
{
    Q_OBJECT

public:
    // Builds the console on `root` with the paths settled at start-up. `dialogs`: where messages
    // and questions go; the real Qt dialogs when none is given.
    TavixBingoApp(
        QMainWindow* root, tunelot::ProgramPaths paths, tunelot::HostDialogs* dialogs = nullptr);
    // Keeps the round for the next start, writes what is still to be written and lets the
    // background work end before any part goes.
    ~TavixBingoApp() override;
    TavixBingoApp(const TavixBingoApp&) = delete;
    TavixBingoApp& operator=(const TavixBingoApp&) = delete;

    // ---- The parts of the console ----
    QMainWindow* root() const { return root_; }
    const tunelot::ProgramPaths& paths() const { return paths_; }
    const tunelot::ResourceFiles& resources() const { return resources_; }
    // Audio output could be opened (and the win sound, when there is one, loaded).
    bool audio_enabled() const;
    tunelot::Round& round() const { return *round_; }
    tunelot::SettingsModel& settings() const { return *settings_; }
    tunelot::LibraryController& library() const { return *library_; }
    tunelot::CardStore& card_store() const { return *card_store_; }
    tunelot::CardsController& cards() const { return *cards_; }
    tunelot::PlaybackController& playback() const { return *playback_; }
    tunelot::VerifyController& verify() const { return *verify_; }
    tunelot::PatternsController& patterns() const { return *patterns_; }
    tunelot::GuestController& guest() const { return *guest_; }
    tunelot::JournalController& journal() const { return *journal_; }
    tunelot::ReportController& report() const { return *report_; }
    tunelot::SongNotesController& notes() const { return *notes_; }
    tunelot::phones::PhonesController& phones() const { return *phones_; }
    tunelot::VenueController& venue() const { return *venue_; }
    tunelot::SoundOutput& sound() const { return *sound_; }

    // ---- The control window, the manual and the master reset ----
    // Builds the whole control window in the main window, each section from its owner
    // (app/control_window.h).
    void setup_ui();
    void show_manual();
    void wipe_all_memory();

    // Whether a save, a print batch, a folder import, the scaling of the guest screen's
    // background or the win board's following of new cards is still on its way (tests and
    // benchmarks wait for it).
    bool background_work_pending() const;

private:
    void make_controllers();
    void connect_controllers();
    // The phones follow the round; their claims open the verification, its verdicts reach them.
    void connect_phones();
    // Playback and the report read the songs' notes; the notes ask playback for an audition.
    void connect_notes();
    void connect_tv_pages();
    // The two stores read (the cards as a job of their own meanwhile) and the window built;
    // a store too large for the memory left is not loaded, and the host is told.
    void load_stores_and_build();
    // The reset's last step: "System wiped clean.", or which file could not be deleted.
    void report_reset(const QStringList& undeleted);
    // The venue as it now stands on the cards, the TV, the phones and the window's header.
    void show_venue(const tunelot::Venue& venue);
    // The header's pictures read and scaled as a job (a venue's photo may be large).
    void show_header_pictures(const tunelot::ResourceFiles& pictures);

    QMainWindow* root_;
    const tunelot::ProgramPaths paths_;
    const tunelot::ResourceFiles resources_;
    std::unique_ptr<tunelot::HostDialogs> owned_dialogs_;
    tunelot::HostDialogs* dialogs_;
    std::unique_ptr<tunelot::WorkerThreads> workers_;
    std::unique_ptr<tunelot::StoreWriter> writer_;
    // Read first: the sound output, the settings and the window start from the venue.
    std::unique_ptr<tunelot::VenueController> venue_;
    std::unique_ptr<tunelot::AudioOutput> audio_;
    std::unique_ptr<tunelot::SettingsModel> settings_;
    std::unique_ptr<tunelot::Round> round_;
    std::unique_ptr<tunelot::LibraryController> library_;
    // The songs' start points, artists and the hook finder.
    std::unique_ptr<tunelot::SongNotesController> notes_;
    std::unique_ptr<tunelot::CardStore> card_store_;
    std::unique_ptr<tunelot::CardsController> cards_;
    std::unique_ptr<tunelot::PlaybackController> playback_;
    // The player's widgets, which follow playback and the round.
    std::unique_ptr<tunelot::PlayerSection> player_;
    std::unique_ptr<tunelot::SoundOutput> sound_;
    std::unique_ptr<tunelot::VerifyController> verify_;
    std::unique_ptr<tunelot::PatternsController> patterns_;
    std::unique_ptr<tunelot::GuestController> guest_;
    std::unique_ptr<tunelot::ReportController> report_;
    std::unique_ptr<tunelot::JournalController> journal_;
    std::unique_ptr<tunelot::phones::PhonesController> phones_;
    std::unique_ptr<tunelot::phones::ClaimCue> claim_cue_;
    // The guest screen for the TV pages ("/tv") while phones are on.
    std::unique_ptr<tunelot::phones::TvFeed> tv_feed_;
    // What cards, the TV and the header show: the venue's pictures, else the program's own.
    tunelot::ResourceFiles pictures_;
    tunelot::ResourceFiles header_shown_;
    tunelot::JobWatch<QImage> header_pictures_;
};
