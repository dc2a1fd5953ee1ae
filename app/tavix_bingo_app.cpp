// The constructor: the main window, the audio device and win sound, the round and the
// controllers, the two stores and the control window, in that order; how the controllers are
// connected; and the destructor.
#include "app/tavix_bingo_app.h"

#include "app/control_window.h"
#include "app/platform.h"
#include "cards/card_store.h"
#include "cards/ui/cards_controller.h"
#include "common/brand.h"
#include "common/lanczos.h"
#include "common/logo_rule.h"
#include "common/settings_model.h"
#include "common/store_writer.h"
#include "common/stored_damage.h"
#include "common/ui/host_dialogs.h"
#include "common/worker_threads.h"
#include "guest/ui/guest_controller.h"
#include "journal/ui/journal_controller.h"
#include "library/ui/library_controller.h"
#include "notes/ui/song_notes_controller.h"
#include "phones/ui/claim_cue.h"
#include "phones/ui/phones_controller.h"
#include "phones/ui/tv_feed.h"
#include "playback/audio.h"
#include "playback/ui/playback_controller.h"
#include "playback/ui/player_section.h"
#include "playback/ui/sound_output.h"
#include "report/ui/report_controller.h"
#include "round/round.h"
#include "venue/ui/venue_controller.h"
#include "verify/patterns_file.h"
#include "verify/ui/patterns_controller.h"
#include "verify/ui/verify_controller.h"

#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

using namespace tunelot;

namespace {

QString not_loaded_message(const QStringList& files)
{
    QStringList shown;
    for (const QString& file : files)
        shown.append(QDir::toNativeSeparators(file));
    return QStringLiteral("There was not enough memory to read:\n%1\n\nTunelot starts without "
                          "it, and the next change to it would replace the file. Close Tunelot, "
                          "close other programs to free memory, and start it again.")
        .arg(shown.join(QLatin1Char('\n')));
}

// What the journal reads of the library, playback and the guest screen, and gives back to them.
JournalSources journal_sources(Round& round, SettingsModel& settings, LibraryController& library,
    PlaybackController& playback, GuestController& guest)
{
    return JournalSources {
        round,
        settings,
        [&library](const QString& game) {
            const SongListPtr* songs = library.games().find(game);
            return songs ? *songs : SongListPtr();
        },
        [&library] { library.show_round_game(); },
        [&playback] { return playback.state(); },
        [&playback] { return playback.music() != nullptr; },
        [&playback](const PlaybackState& was, bool sounding) { playback.restore(was, sounding); },
        [&guest] { return guest.is_open(); },
        [&guest] { guest.open_second_screen(); },
    };
}

// The round's pattern as the phones picture and judge it, and the stage it is played in.
phones::PatternShape phone_pattern(const RoundStages& stages)
{
    phones::PatternShape shape;
    const Pattern& pattern = stages.pattern();
    shape.masks.assign(pattern.masks.begin(), pattern.masks.end());
    shape.anywhere = pattern.masks.empty() ? pattern.cells_anywhere : 0;
    const PatternPicture picture = pattern_picture(pattern);
    shape.frames.assign(picture.frames.begin(), picture.frames.end());
    shape.stage = stage_progress_text(stages).toStdString();
    shape.prize = stages.current().prize.toStdString();
    shape.next = next_stage_text(stages).toStdString();
    return shape;
}

} // namespace

TavixBingoApp::TavixBingoApp(QMainWindow* main_window, ProgramPaths paths, HostDialogs* dialogs)
    : root_(main_window)
    , paths_(std::move(paths))
    , resources_(ResourceFiles::look_up(paths_))
    , owned_dialogs_(dialogs ? nullptr : std::make_unique<QtHostDialogs>())
    , dialogs_(dialogs ? dialogs : owned_dialogs_.get())
{
    root_->setWindowTitle(QStringLiteral("Tunelot"));
    root_->resize(1280, 950);
    root_->setWindowState(root_->windowState() | Qt::WindowMaximized);
    root_->setStyleSheet(QStringLiteral("QMainWindow { background-color: %1; }").arg(TAVIX_NAVY));
    platform::set_application_icon(paths_.resource_path(QStringLiteral("logo.png")));
    workers_ = std::make_unique<WorkerThreads>();
    writer_ = std::make_unique<StoreWriter>();
    // The venue first: its sound output, its settings and its look are the start's.
    venue_ = std::make_unique<VenueController>(paths_, *writer_, *dialogs_, *workers_, root_);
    const Venue& venue = venue_->read_at_start();
    pictures_ = venue_->pictures(resources_);
    // The device, then the win sound from the resource folder or else the data folder. Either
    // failing only turns audio off; the console still runs.
    audio_ = std::make_unique<AudioOutput>(paths_.resource_path(QStringLiteral("win.wav")),
        paths_.win_sound_path, paths_.resource_path(QStringLiteral("claim.wav")),
        venue.audio_device);

    make_controllers();
    load_stores_and_build();
    connect_controllers();
    // The offer to carry on an earlier run's round comes once the window shows.
    QTimer::singleShot(0, journal_.get(), [this] { journal_->offer_resume(); });
}

void TavixBingoApp::make_controllers()
{
    const Venue& venue = venue_->venue();
    settings_ = std::make_unique<SettingsModel>();
    settings_->set(settings_at_start(venue));
    round_ = std::make_unique<Round>();
    HostDialogs& dialogs = *dialogs_;
    library_
        = std::make_unique<LibraryController>(paths_, *round_, dialogs, *writer_, *workers_, root_);
    notes_ = std::make_unique<SongNotesController>(
        paths_, *round_, *library_, *settings_, dialogs, *writer_, *workers_, root_);
    card_store_ = std::make_unique<CardStore>(
        paths_.cards_file, paths_.card_numbers_file, *writer_, round_deck(*round_));
    cards_ = std::make_unique<CardsController>(
        paths_, resources_, *card_store_, *round_, *settings_, dialogs, *workers_, root_);
    cards_->set_sheet_look(venue.name, pictures_);
    playback_ = std::make_unique<PlaybackController>(
        *round_, *settings_, dialogs, audio_->music(), root_);
    sound_ = std::make_unique<SoundOutput>(*audio_, *playback_, *round_);
    venue_->set_dialog_parts(settings_.get(), sound_.get(), resources_);
    player_ = std::make_unique<PlayerSection>(*playback_, *round_, *settings_, root_);
    verify_ = std::make_unique<VerifyController>(
        *round_, *card_store_, dialogs, audio_->win_sound(), *workers_, root_);
    patterns_ = std::make_unique<PatternsController>(*round_, *writer_, dialogs,
        QDir(paths_.data_folder).filePath(QString::fromLatin1(PATTERNS_FILE_NAME)), root_);
    verify_->set_patterns(patterns_.get());
    guest_ = std::make_unique<GuestController>(*round_, *settings_, resources_, *workers_, root_);
    guest_->set_venue(venue, paths_.data_folder);
    report_ = std::make_unique<ReportController>(paths_, *round_);
    journal_ = std::make_unique<JournalController>(paths_, *writer_,
        journal_sources(*round_, *settings_, *library_, *playback_, *guest_), dialogs, root_);
    phones::PhonesSetup phones;
    phones.data_folder = paths_.data_folder;
    phones.cards = card_store_.get();
    phones.writer = writer_.get();
    phones_ = std::make_unique<phones::PhonesController>(std::move(phones));
    phones_->set_caption(venue.name);
}

void TavixBingoApp::connect_controllers()
{
    // Talk-over and the guest screen are the host's part of the round in progress.
    for (const auto signal : { &GuestController::opened, &GuestController::closed })
        connect(guest_.get(), signal, journal_.get(), &JournalController::write_show_journal);
    connect(playback_.get(), &PlaybackController::talk_over_changed, journal_.get(),
        &JournalController::write_show_journal);
    // "BINGO / PAUSE" pauses the song; a continue button resumes it.
    connect(verify_.get(), &VerifyController::pause_wanted, playback_.get(),
        &PlaybackController::pause_for_claim);
    connect(verify_.get(), &VerifyController::play_pause_wanted, playback_.get(),
        &PlaybackController::play_or_pause);
    // A verdict shows the card's grid on the guest screen, which opens for it.
    connect(verify_.get(), &VerifyController::guest_screen_wanted, guest_.get(),
        &GuestController::open_second_screen);
    // The title is revealed only while the guest screen is open.
    connect(guest_.get(), &GuestController::opened, playback_.get(),
        [this] { playback_->set_guest_screen_open(true); });
    connect(guest_.get(), &GuestController::closed, playback_.get(),
        [this] { playback_->set_guest_screen_open(false); });
    connect_phones();
    // The venue's changes show at once on every screen; the next cards printed take them.
    connect(venue_.get(), &VenueController::venue_changed, this, &TavixBingoApp::show_venue);
    connect_notes();
}

void TavixBingoApp::connect_notes()
{
    SongNotesController* notes = notes_.get();
    playback_->set_song_timing([notes](const QString& file) {
        const SongNote note = notes->note_of(file);
        return SongTiming { note.start, note.play, note.full };
    });
    report_->set_artist_of([notes](const QString& file) { return notes->note_of(file).artist; });
    // The clip decoded ahead follows the next song's own start.
    connect(notes, &SongNotesController::notes_changed, playback_.get(),
        &PlaybackController::prefetch_next_song);
    connect(notes, &SongNotesController::audition_wanted, playback_.get(),
        &PlaybackController::audition);
}

void TavixBingoApp::connect_phones()
{
    phones::PhonesController* to = phones_.get();
    const auto revealed = [this] {
        QStringList titles; // newest first, as the guest screen's list
        for (const HistoryEntry& entry : round_->played_history())
            titles.append(entry.title);
        return titles;
    };
    const auto pattern = [this] { return round_->pattern().name; };
    const auto shape = [this] { return phone_pattern(round_->stages()); };
    connect(round_.get(), &Round::game_selected, to,
        [=, this] { to->game_changed(round_->game(), pattern(), revealed(), shape()); });
    connect(round_.get(), &Round::game_mode_changed, to,
        [=] { to->pattern_changed(pattern(), shape()); });
    connect(round_.get(), &Round::history_entered, to,
        [to](const HistoryEntry& entry) { to->title_revealed(entry.title); });
    connect(round_.get(), &Round::round_ended, to, [=, this](RoundEnd why) {
        if (why == RoundEnd::Stopped)
            to->round_stopped();
        else if (round_->game().isEmpty())
            to->game_changed(QString(), pattern(), {}, shape());
    });
    connect(
        verify_.get(), &VerifyController::verdict_given, to, &phones::PhonesController::verdict);
    // A claim is heard and flagged, so the host notices it from across the room.
    claim_cue_
        = std::make_unique<phones::ClaimCue>(*to, root_, audio_->claim_cue(), audio_->win_sound());
    // The guest screen shows the join code while phones are on, with the short address.
    const auto show_code = [this] {
        QString address = phones_->join_url();
        address.remove(QStringLiteral("http://"));
        if (address.endsWith(u'/'))
            address.chop(1);
        guest_->set_join_code(phones_->is_on() ? phones_->join_qr() : QImage(), address);
    };
    connect(to, &phones::PhonesController::qr_changed, guest_.get(), show_code);
    connect(to, &phones::PhonesController::join_address_changed, guest_.get(), show_code);
    connect(to, &phones::PhonesController::running_changed, guest_.get(), show_code);
    connect_tv_pages();
}

void TavixBingoApp::connect_tv_pages()
{
    // The TV pages show what the console's own TV shows, at each change of it.
    tv_feed_ = std::make_unique<phones::TvFeed>(*phones_, [this] { return guest_->snapshot(); });
    phones::TvFeed* feed = tv_feed_.get();
    const auto changed = [feed] { feed->changed(); };
    for (const auto signal : { &Round::game_selected, &Round::song_chosen, &Round::song_failed,
             &Round::song_revealed_on_screen, &Round::game_mode_changed,
             &Round::winner_check_changed })
        connect(round_.get(), signal, feed, changed);
    connect(round_.get(), &Round::history_entered, feed, changed);
    connect(round_.get(), &Round::round_ended, feed, changed);
    connect(guest_.get(), &GuestController::look_changed, feed, changed);
    connect(phones_.get(), &phones::PhonesController::running_changed, feed, changed);
    feed->changed();
}

namespace {

// The header's pictures: the logo the cards show, and in the check-in block the venue's QR
// picture where it has one, else "Host_Check_In.png".
ResourceFiles header_pictures(const Venue& venue, const ResourceFiles& pictures)
{
    ResourceFiles header = pictures;
    if (!venue.qr.isEmpty()) {
        header.host_qr_path = pictures.qr_path;
        header.has_host_qr = pictures.has_qr;
    }
    return header;
}

} // namespace

void TavixBingoApp::setup_ui()
{
    const Venue& venue = venue_->venue();
    const ResourceFiles header = header_pictures(venue, pictures_);
    header_shown_ = header;
    build_control_window({ root_, header, window_header_caption(venue), *library_, *cards_,
        *player_, *verify_, *guest_, *phones_, *notes_, *venue_, *sound_, [this] { show_manual(); },
        [this] { wipe_all_memory(); } });
}

void TavixBingoApp::show_venue(const Venue& venue)
{
    pictures_ = venue_->pictures(resources_);
    guest_->set_venue(venue, paths_.data_folder);
    cards_->set_sheet_look(venue.name, pictures_);
    phones_->set_caption(venue.name);
    if (auto* title = root_->findChild<QLabel*>(QStringLiteral("lbl_title")))
        title->setText(window_header_caption(venue));
    const ResourceFiles header = header_pictures(venue, pictures_);
    const bool same = header.logo_path == header_shown_.logo_path
        && header.has_logo == header_shown_.has_logo
        && header.host_qr_path == header_shown_.host_qr_path
        && header.has_host_qr == header_shown_.has_host_qr;
    if (!same) {
        header_shown_ = header;
        show_header_pictures(header);
    }
}

void TavixBingoApp::show_header_pictures(const ResourceFiles& pictures)
{
    const auto read = [pictures](QPromise<QImage>& promise) {
        promise.addResult(
            pictures.has_logo ? header_logo(QImage(pictures.logo_path)) : QImage(), 0);
        promise.addResult(
            pictures.has_host_qr ? load_lanczos_scaled(pictures.host_qr_path, 80, 80) : QImage(),
            1);
    };
    const std::optional<QFuture<QImage>> job = workers_->start<QImage>(read);
    if (!job)
        return;
    header_pictures_.follow(*job, this, [this](const QFuture<QImage>& done) {
        if (done.resultCount() == 2)
            show_header(
                root_, window_header_caption(venue_->venue()), done.resultAt(0), done.resultAt(1));
    });
}

void TavixBingoApp::load_stores_and_build()
{
    // Every damaged file of this start is set aside under the same moment's name.
    const QDateTime started = QDateTime::currentDateTime();
    std::vector<StoreDamage> damaged;
    card_store_->begin_loading(*workers_);
    QStringList unloaded;
    if (!library_->load_library(&damaged, started))
        unloaded.append(paths_.library_file);
    notes_->load_notes(damaged, started);
    patterns_->load_at_start(damaged, started);
    setup_ui();
    if (!card_store_->finish_loading(damaged, started))
        unloaded.append(paths_.cards_file);
    // The phones' links and the journal are read now too, so that the host hears of every
    // damaged file at once.
    phones_->load_cards(damaged, started);
    journal_->read_at_start(damaged, started);
    venue_->report_damage(damaged, started);
    if (!unloaded.isEmpty())
        dialogs_->error(root_, QStringLiteral("Error"), not_loaded_message(unloaded));
    if (!damaged.empty())
        dialogs_->warning(
            root_, QString::fromLatin1(DAMAGE_REPORT_TITLE), damage_report_text(damaged));
}

TavixBingoApp::~TavixBingoApp()
{
    // The round as it stands is kept for the next start, and the song sounding is reported.
    journal_->close();
    report_->write_played_song();
    // The phones are told the console is going, and the server stops.
    tv_feed_.reset();
    claim_cue_.reset();
    phones_.reset();
    journal_.reset();
    report_.reset();
    // The guest screen is a window of its own, and never outlives the program's state.
    guest_.reset();
    verify_.reset();
    patterns_.reset();
    // The venue's dialog uses the sound output and the settings; its jobs are the workers'.
    header_pictures_.reset();
    venue_.reset();
    // A batch being drawn and a folder being walked are told to stop; every job is waited for,
    // and every save asked for is written, before anything else goes.
    cards_.reset();
    card_store_.reset();
    // The hook finder's work is cancelled, and the notes still waiting are handed to the writer.
    notes_.reset();
    library_.reset();
    workers_.reset();
    writer_.reset();
    player_.reset();
    sound_.reset();
    playback_.reset();
    audio_.reset();
}

bool TavixBingoApp::audio_enabled() const
{
    return audio_->enabled();
}

bool TavixBingoApp::background_work_pending() const
{
    return cards_->printing() || library_->importing() || guest_->scaling_background()
        || writer_->pending() > 0 || venue_->busy() || header_pictures_.pending()
        || verify_->board_pending();
}
