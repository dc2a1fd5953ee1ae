// The constructor: the main window, the audio device and win sound, the fields, the two stores
// and the control window, in that order; the destructor; and the seam every change of the
// round goes through.
#include "app/tavix_bingo_app.h"

#include "app/host_dialogs.h"
#include "app/platform.h"
#include "app/show_journal_keeper.h"
#include "app/startup.h"
#include "cards/card_store.h"
#include "common/brand.h"
#include "common/store_writer.h"
#include "common/worker_threads.h"
#include "playback/audio.h"
#include "playback/countdown.h"
#include "playback/song_start.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMainWindow>
#include <QTimer>
#include <new>

using namespace tunelot;

namespace {

bool file_exists(const QString& path)
{
    return QFileInfo(path).isFile();
}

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

// The cards file read as a job of its own; nothing in the result when the memory ran out.
using CardsLoad = QFuture<std::optional<CardDatabase>>;
std::optional<CardsLoad> read_cards_in_background(WorkerThreads& workers, const QString& path)
{
    return workers.start<std::optional<CardDatabase>>(
        [path](QPromise<std::optional<CardDatabase>>& promise) {
            std::optional<CardDatabase> cards;
            try {
                cards = load_cards_file(path);
            } catch (const std::bad_alloc&) {
                cards.reset();
            }
            promise.addResult(std::move(cards));
        });
}

} // namespace

TavixBingoApp::TavixBingoApp(QMainWindow* main_window, HostDialogs* dialogs)
    : root(main_window)
{
    if (dialogs) {
        dialogs_ = dialogs;
    } else {
        owned_dialogs_ = std::make_unique<QtHostDialogs>();
        dialogs_ = owned_dialogs_.get();
    }

    root->setWindowTitle(QStringLiteral("Tunelot"));
    root->resize(1280, 950);
    root->setWindowState(root->windowState() | Qt::WindowMaximized);
    root->setStyleSheet(QStringLiteral("QMainWindow { background-color: %1; }").arg(TAVIX_NAVY));

    platform::set_application_icon(resource_path(QStringLiteral("logo.png")));
    open_audio();

    logo_path = resource_path(QStringLiteral("logo.png"));
    qr_path = resource_path(QStringLiteral("qrcode.png"));
    tv_bg_path = resource_path(QStringLiteral("tv_background.jpg"));
    host_qr_path = resource_path(QStringLiteral("Host_Check_In.png"));
    has_logo = file_exists(logo_path);
    has_qr = file_exists(qr_path);
    has_tv_bg = file_exists(tv_bg_path);
    has_host_qr = file_exists(host_qr_path);
    // Made here, on the UI thread: the countdown's thread posts to it.
    playback_context_ = std::make_unique<QObject>();
    countdown_ = std::make_unique<Countdown>();
    workers_ = std::make_unique<WorkerThreads>();
    store_writer_ = std::make_unique<StoreWriter>();

    load_stores_and_build();
    follow_round_for_host();
    install_show_journal();
    // The offer to carry on an earlier run's round comes once the window shows.
    QTimer::singleShot(0, playback_context(), [this] { offer_resume(); });
}

// The device, then the win sound from the resource folder or else the data folder. Either
// failing only turns audio off; the console still runs.
void TavixBingoApp::open_audio()
{
    audio_device_ = AudioDevice::open();
    audio_enabled = audio_device_ != nullptr;
    if (audio_enabled) {
        const QString resource_win = resource_path(QStringLiteral("win.wav"));
        QString chosen;
        if (file_exists(resource_win))
            chosen = resource_win;
        else if (file_exists(WIN_SOUND_PATH))
            chosen = WIN_SOUND_PATH;
        if (!chosen.isEmpty()) {
            win_sound = SoundEffect::load(chosen);
            if (!win_sound)
                audio_enabled = false;
        }
    }
    if (audio_enabled)
        music_ = std::make_unique<MusicPlayer>();
}

// The cards file is by far the larger store (tens of megabytes at a busy venue): it is read as
// a job of its own while the library loads and the control window is built, neither of which
// touches the card store, and is in place before construction ends. Where no thread can be
// had it is read here, in its usual turn. A store too large for the memory left is not
// loaded, and the host is told: the next change would replace its file.
void TavixBingoApp::load_stores_and_build()
{
    std::optional<CardsLoad> cards;
    if (QFileInfo::exists(CARDS_FILE))
        cards = read_cards_in_background(*workers_, CARDS_FILE);
    QStringList unloaded;
    try {
        load_library();
    } catch (const std::bad_alloc&) {
        games_library = GamesLibrary {};
        unloaded.append(LIBRARY_FILE);
    }
    try {
        if (!cards)
            load_cards_memory();
    } catch (const std::bad_alloc&) {
        card_database = CardDatabase {};
        unloaded.append(CARDS_FILE);
    }
    setup_ui();
    if (cards) {
        cards->waitForFinished();
        std::optional<CardDatabase> read
            = cards->resultCount() > 0 ? cards->takeResult() : std::nullopt;
        if (read)
            card_database = std::move(*read);
        else
            unloaded.append(CARDS_FILE);
    }
    if (!unloaded.isEmpty())
        dialogs().error(root, QStringLiteral("Error"), not_loaded_message(unloaded));
}

TavixBingoApp::~TavixBingoApp()
{
    round_changed(RoundEvent::Closing);
    // Work in the background first: a batch being drawn, a folder being walked and a picture
    // being scaled are told to stop and waited for, and every save asked for is written
    // before anything else goes.
    print_run_.reset();
    import_run_.reset();
    tv_bg_scaling_.reset();
    workers_.reset();
    store_writer_.reset();
    // The guest screen is a window of its own, and never outlives the program's state.
    close_second_screen();
    delete_closed_guest_windows();
    // Ends a live countdown run, and waits for its thread, before the fields it reads go away.
    stop_timer_event = true;
    countdown_->end();
    countdown_.reset();
    win_sound.reset();
    pending_start_.reset();
    resume_clip_.reset();
    music_.reset();
    audio_device_.reset();
}

void TavixBingoApp::round_changed(RoundEvent event)
{
    // A listener added by another listener hears the next change, not this one.
    const std::vector<RoundListener> listeners = round_listeners_;
    for (const RoundListener& listener : listeners)
        listener(event);
}

void TavixBingoApp::add_round_listener(RoundListener listener)
{
    round_listeners_.push_back(std::move(listener));
}

bool TavixBingoApp::background_work_pending() const
{
    return print_run_ || import_run_ || tv_bg_scaling_
        || (store_writer_ && store_writer_->pending() > 0);
}
