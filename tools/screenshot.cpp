// Builds the real control window at 1280 x 950 on a throw-away home folder and saves pictures of
// it: as it looks at start, in play with a game chosen, cards issued and ten songs played and
// revealed (and the edit dialog of one of its songs), and with titles in Polish, Turkish, Greek,
// Cyrillic, Japanese, Korean and Chinese.
//
//   tunelot_screenshot <resource folder> <output folder>
#include "app/startup.h"
#include "app/tavix_bingo_app.h"
#include "cards/card_store.h"
#include "cards/ui/cards_controller.h"
#include "common/settings_model.h"
#include "common/ui/host_dialogs.h"
#include "common/ui/widgets.h"
#include "guest/ui/guest_controller.h"
#include "library/ui/library_controller.h"
#include "notes/ui/song_notes_controller.h"
#include "playback/ui/playback_controller.h"
#include "round/round.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>
#include <functional>

namespace {

void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool save_window(QMainWindow& window, const QString& path)
{
    settle(300);
    return window.grab().save(path);
}

// Runs the event loop until `done` holds; false after `limit_ms`.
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

bool play_a_round(TavixBingoApp& app, const QString& home)
{
    const QStringList titles { "Dancing Queen", "Mr. Brightside", "Valerie", "September",
        "Don't Stop Me Now", "Wonderwall", "Uptown Funk", "I Wanna Dance with Somebody",
        "Sweet Caroline", "Livin' on a Prayer", "Hey Ya!", "Take On Me", "Africa", "Toxic",
        "Waterloo", "Titanium", "Zombie", "Shake It Off", "Rolling in the Deep", "Africa Calling",
        "Bohemian Rhapsody", "Like a Prayer", "Billie Jean", "Footloose", "Gimme! Gimme! Gimme!",
        "Girls Just Want to Have Fun", "Jump", "Mamma Mia", "Respect", "Superstition" };
    const QStringList artists { "ABBA", "The Killers", "Amy Winehouse", "Earth, Wind & Fire",
        "Queen", "Oasis", "Mark Ronson", "Whitney Houston", "Neil Diamond", "Bon Jovi", "OutKast",
        "a-ha", "Toto", "Britney Spears", "ABBA", "David Guetta", "The Cranberries", "Taylor Swift",
        "Adele", "", "Queen", "Madonna", "Michael Jackson", "Kenny Loggins", "ABBA", "Cyndi Lauper",
        "Van Halen", "ABBA", "Aretha Franklin", "Stevie Wonder" };
    const QString game = QStringLiteral("Friday Floor Fillers");
    tunelot::SongList songs;
    for (int i = 0; i < titles.size(); ++i) {
        const QString path = home + QStringLiteral("/%1.mp3").arg(i);
        if (!QFile::copy(QStringLiteral(TUNELOT_FIXTURES "/e2e/song.mp3"), path))
            return false;
        songs.push_back({ path, titles[i] });
    }
    app.settings().update([](tunelot::Settings& s) {
        s.start_offset = tunelot::WholeSetting::from_text(QStringLiteral("0"));
        s.reveal_time = tunelot::WholeSetting::from_text(QStringLiteral("0"));
    });
    app.library().add_game(game, songs);
    if (!wait_for([&] { return app.round().game() == game; }))
        return false;
    for (int n = 0; n < 80; ++n)
        app.card_store().issue_card(game);
    app.guest().open_second_screen();
    if (!wait_for([&] { return app.guest().is_open(); }))
        return false;
    for (int song = 0; song < 10; ++song) {
        app.playback().play_next_song();
        if (!wait_for([&] { return app.round().song_revealed() && app.round().is_playing(); }))
            return false;
    }
    // Artists for all, start points of their own for some, and starts the hook finder found
    // for others, waiting for the host (set once the songs above have started: the committed
    // song is short).
    for (int i = 0; i < titles.size(); ++i) {
        tunelot::SongNote note;
        note.artist = artists[i];
        if (i % 4 == 1)
            note.start = 45 + 7 * i;
        else if (i % 4 == 2)
            note.found = 52.4 + 3 * i;
        if (i == 9)
            note.full = true;
        if (i == 13)
            note.play = 30;
        app.notes().set_note(songs[static_cast<size_t>(i)].file, note);
    }
    return wait_for([&] { return !app.background_work_pending(); });
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <resource folder> <output folder>\n", argv[0]);
        return 2;
    }
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QApplication application(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    QDir().mkpath(out.path());
    const std::optional<tunelot::ProgramPaths> paths
        = tunelot::settle_program_paths(QDir(QString::fromLocal8Bit(argv[1])).absolutePath());
    if (!paths)
        return 1;

    tunelot::QtHostDialogs dialogs;
    QMainWindow window;
    TavixBingoApp app(&window, *paths, &dialogs);
    // The picture is of the window at its starting size, not of whatever screen it runs on.
    window.setWindowState(Qt::WindowNoState);
    window.resize(1280, 950);
    window.show();
    bool ok = save_window(window, out.filePath(QStringLiteral("control_window.png")));

    // In play: a real game of 30 songs (copies of a committed one), 80 cards issued so the
    // win board counts them, and ten songs played and revealed on the open guest screen.
    if (!play_a_round(app, home.path()))
        return 1;
    ok = save_window(window, out.filePath(QStringLiteral("control_window_in_play.png"))) && ok;

    // The edit dialog of a song whose chorus the hook finder found.
    app.library().song_list()->setCurrentItem(app.library().song_list()->topLevelItem(2));
    app.notes().edit_selected_song();
    if (QWidget* dialog = app.notes().dialog()) {
        settle(300);
        ok = dialog->grab().save(out.filePath(QStringLiteral("song_dialog.png"))) && ok;
        dialog->close();
    } else {
        ok = false;
    }

    QComboBox* game_selector = app.library().game_selector();
    QTreeWidget* tree = app.library().song_list();
    auto* history_list = window.findChild<QListWidget*>(QStringLiteral("history_list"));
    auto* lbl_now_playing = window.findChild<QLabel*>(QStringLiteral("lbl_now_playing"));
    if (!game_selector || !tree || !history_list || !lbl_now_playing) {
        std::fprintf(stderr, "screenshot: a control of the window is missing\n");
        return 1;
    }
    app.playback().stop_sound();
    app.guest().close_second_screen();
    const char* const world[] = { "Łódź, moja miłość", "Ağrı Dağı Efsanesi", "Ελλάδα μου",
        "Группа крови (Кино)", "東京タワー", "사랑해 그리고 기억해", "月亮代表我的心", "千本桜",
        "Ой, у лузі червона калина", "강남스타일", "Σαββατόβραδο", "夜に駆ける" };
    game_selector->clear();
    game_selector->addItem(QString::fromUtf8("Światowe przeboje – 世界のヒット"));
    tree->clear();
    for (const char* title : world)
        tree->addTopLevelItem(new QTreeWidgetItem(QStringList { QString::fromUtf8(title) }));
    tree->setCurrentItem(tree->topLevelItem(4));
    history_list->clear();
    for (int n = 4; n >= 1; --n)
        history_list->addItem(
            QStringLiteral("#%1: %2").arg(n).arg(QString::fromUtf8(world[n - 1])));
    lbl_now_playing->setText(QStringLiteral("PLAYING: ") + QString::fromUtf8(world[4]));
    ok = save_window(window, out.filePath(QStringLiteral("control_window_world.png"))) && ok;
    return ok ? 0 : 1;
}
