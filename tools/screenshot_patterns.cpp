// Pictures of the patterns, the stages and the forecast for the README, from the real console on
// a throw-away home folder: the control window with the patterns' row, the stages' line and the
// forecast beside the board; "YOUR PATTERNS" with a drawn pattern; "STAGES"; the verification
// dialog with its "NEXT STAGE"; the print's count prompt with its preview; and the TV in both
// layouts with the stage's pattern, its picture and its prize.
//
//   tunelot_screenshot_patterns <resource folder> <output folder>
#include "app/startup.h"
#include "app/tavix_bingo_app.h"
#include "cards/card_store.h"
#include "cards/ui/cards_controller.h"
#include "common/settings_model.h"
#include "common/ui/host_dialogs.h"
#include "guest/ui/guest_controller.h"
#include "guest/ui/guest_window.h"
#include "library/ui/library_controller.h"
#include "playback/ui/playback_controller.h"
#include "round/round.h"
#include "venue/venue.h"
#include "verify/ui/host_forecast.h"
#include "verify/ui/pattern_dialogs.h"
#include "verify/ui/patterns_controller.h"
#include "verify/ui/verify_controller.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>

using namespace tunelot;

namespace {

// Bit row * 5 + column stands for a cell: 0x1F fills the top row (bits 0 to 4), and 7, 12, 17 and
// 22 run down the middle column, nine cells in all.
constexpr CellMask BIG_T = 0x1F | (1u << 7) | (1u << 12) | (1u << 17) | (1u << 22);

// Keeps the event loop turning for at least `ms`, so that queued resizes, paints and timers are
// handled before a picture is taken.
void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Turns the event loop until `done` holds. The condition is tested before the clock, so one that
// already holds returns true at once without handling an event; after `limit_ms` the answer is
// false.
bool wait_for(const std::function<bool()>& done, int limit_ms = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

bool save(QWidget* widget, const QString& path)
{
    // The wait comes before the null test, so a missing widget also takes 300 ms; it then counts
    // as a failed picture and is printed as one.
    settle(300);
    const bool ok = widget && widget->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

// A game of 40 songs (copies of a committed one), 120 cards issued, the stages listed and six
// songs played and revealed on the open guest screen.
bool play_stages(TavixBingoApp& app, const QString& home)
{
    const QStringList titles { "Dancing Queen", "Mr. Brightside", "Valerie", "September",
        "Don't Stop Me Now", "Wonderwall", "Uptown Funk", "I Wanna Dance with Somebody",
        "Sweet Caroline", "Livin' on a Prayer", "Hey Ya!", "Take On Me", "Africa", "Toxic",
        "Waterloo", "Titanium", "Zombie", "Shake It Off", "Rolling in the Deep", "Jolene",
        "Bohemian Rhapsody", "Like a Prayer", "Billie Jean", "Footloose", "Gimme! Gimme! Gimme!",
        "Girls Just Want to Have Fun", "Jump", "Mamma Mia", "Respect", "Superstition", "Happy",
        "Crazy in Love", "Hips Don't Lie", "Total Eclipse of the Heart", "Fernando", "Faith",
        "Kiss", "Torn", "Believe", "Freedom! '90" };
    const QString game = QStringLiteral("Friday Floor Fillers");
    SongList songs;
    for (int i = 0; i < titles.size(); ++i) {
        const QString path = home + QStringLiteral("/%1.mp3").arg(i);
        // The copies differ only in their file name, 0.mp3 to 39.mp3; the title comes from the
        // list. QFile::copy refuses to overwrite, which the fresh home folder allows for.
        if (!QFile::copy(QStringLiteral(TUNELOT_FIXTURES "/e2e/song.mp3"), path))
            return false;
        songs.push_back({ path, titles[i] });
    }
    app.settings().update([](Settings& s) {
        s.start_offset = WholeSetting::from_text(QStringLiteral("0"));
        s.reveal_time = WholeSetting::from_text(QStringLiteral("0"));
    });
    app.library().add_game(game, songs);
    // The round takes up the new game while events are handled, so the cards, stages and songs
    // below wait until it is the current one.
    if (!wait_for([&] { return app.round().game() == game; }))
        return false;
    for (int n = 0; n < 120; ++n)
        app.card_store().issue_card(game);
    PatternsController& patterns = app.patterns();
    // Kept before the stages are set, because the third stage looks this pattern up by name and
    // dereferences the result. The built-in name in the first stage must exist for the same
    // reason.
    patterns.keep_pattern(QStringLiteral("Big T"), BIG_T);
    patterns.set_stages(
        { { *builtin_pattern(QStringLiteral("FIVE ANYWHERE")), QStringLiteral("a drink") },
            { single_bingo(), QStringLiteral("pizza") },
            { *patterns.find(QStringLiteral("Big T")), QString::fromUtf8("£50") } });
    app.guest().open_second_screen();
    // The first song is started only once the guest screen is open.
    if (!wait_for([&] { return app.guest().is_open(); }))
        return false;
    for (int song = 0; song < 3; ++song) {
        app.playback().play_next_song();
        // Both conditions are needed before the next song is asked for: the title has been
        // revealed and the sound is running.
        if (!wait_for([&] { return app.round().song_revealed() && app.round().is_playing(); }))
            return false;
    }
    // The console's picture shows the forecast, so its calculation has to finish as well as the
    // background work.
    return wait_for(
        [&] { return !app.background_work_pending() && !app.verify().forecast().pending(); });
}

// The TV at 1280 × 720 with the list a little way up.
bool save_tv(TavixBingoApp& app, const QString& path)
{
    GuestController& guest = app.guest();
    if (!guest.second_window())
        return false;
    // The order matters: the resize is handled during the short settle, the background work is
    // then waited for, and only after that is the list moved.
    guest.second_window()->resize(1280, 720);
    settle(100);
    while (app.background_work_pending())
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    // Calling the update directly moves the list on by forty steps without waiting for a timer.
    for (int frame = 0; frame < 40; ++frame)
        guest.update_tv_frame();
    return save(guest.second_window()->canvas(), path);
}

// The print's count prompt, the number typed and its preview shown under it.
bool save_print_prompt(TavixBingoApp& app, const QString& path)
{
    bool saved = false, typed = false;
    // generate_cards stays inside the modal prompt until it closes, so nothing after that call can
    // drive the prompt. This timer does it from within the prompt's own event loop.
    QTimer host;
    QObject::connect(&host, &QTimer::timeout, [&] {
        auto* prompt = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!prompt || !prompt->isVisible())
            return;
        auto* preview = prompt->findChild<QLabel*>(QStringLiteral("lbl_number_preview"));
        // The first tick that finds the prompt types the number and returns; `typed` keeps the
        // later ticks, 20 ms apart, from typing it again while the preview is being worked out.
        if (!typed) {
            typed = true;
            auto* entry = prompt->findChild<QLineEdit*>();
            // With everything selected, the insertion replaces the number already there instead of
            // joining its digits.
            entry->selectAll();
            entry->insert(QStringLiteral("30"));
            return;
        }
        // The picture waits for the preview of the typed number. The reject below is the only
        // thing here that closes the prompt, so this text must match what the preview really says.
        if (preview && preview->text().startsWith(QStringLiteral("with 180 cards"))) {
            saved = save(prompt, path);
            prompt->reject();
        }
    });
    // Started before the call that blocks and stopped after it, while the flags the callback
    // refers to are still in scope.
    host.start(20);
    app.cards().generate_cards();
    host.stop();
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <resource folder> <output folder>\n", argv[0]);
        return 2;
    }
    // Declared first and so destroyed last, which keeps the folder in place until the application,
    // the window and the app are gone. HOME is changed before the program's paths are settled, so
    // that they fall inside it.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QApplication application(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    QDir().mkpath(out.path());
    const std::optional<ProgramPaths> paths
        = settle_program_paths(QDir(QString::fromLocal8Bit(argv[1])).absolutePath());
    if (!paths)
        return 1;

    // The app is given pointers to the dialogs and the window; declared before it, they outlive
    // it.
    QtHostDialogs dialogs;
    QMainWindow window;
    TavixBingoApp app(&window, *paths, &dialogs);
    // A maximised or full-screen state would override the size set next.
    window.setWindowState(Qt::WindowNoState);
    window.resize(1280, 950);
    window.show();
    if (!play_stages(app, home.path()))
        return 1;
    bool ok = save(&window, out.filePath(QStringLiteral("patterns_console.png")));
    // The call stands before `&& ok`, so a failed picture doesn't keep the later ones from being
    // made; the failure still reaches the exit code.
    ok = save_tv(app, out.filePath(QStringLiteral("patterns_tv.png"))) && ok;

    app.verify().show_bingo_popup();
    ok = save(app.verify().pop(), out.filePath(QStringLiteral("patterns_verify.png"))) && ok;
    app.verify().pop()->close();

    app.patterns().show_stages_dialog();
    ok = save(app.patterns().stages_dialog(), out.filePath(QStringLiteral("patterns_stages.png")))
        && ok;
    app.patterns().stages_dialog()->close();

    app.patterns().show_patterns_dialog();
    // A dialog of another type gives null here; save then reports the picture as failed, and the
    // selection and the close are skipped.
    auto* own = dynamic_cast<OwnPatternsDialog*>(app.patterns().patterns_dialog());
    // The first pattern in the list is selected so that the dialog shows a drawn one.
    if (own)
        own->list()->setCurrentRow(0);
    ok = save(own, out.filePath(QStringLiteral("patterns_draw.png"))) && ok;
    if (own)
        own->close();

    ok = save_print_prompt(app, out.filePath(QStringLiteral("patterns_print_preview.png"))) && ok;

    // The columns layout, at the stage of the host's own pattern.
    app.round().advance_stage();
    // Two steps lead from the first stage to the third one set in play_stages, Big T.
    app.round().advance_stage();
    // A default venue with only its layout changed; save_tv then waits again for the background
    // work.
    Venue venue;
    venue.tv_layout = TvLayout::columns;
    app.guest().set_venue(venue, paths->data_folder);
    ok = save_tv(app, out.filePath(QStringLiteral("patterns_tv_columns.png"))) && ok;
    app.playback().stop_sound();
    return ok ? 0 : 1;
}
