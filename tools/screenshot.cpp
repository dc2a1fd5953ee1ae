// Builds the real control window at 1280 x 950 on a throw-away home folder and saves pictures of
// it: as it looks at start, in play with a game chosen and a few songs gone by, and in play with
// titles in Polish, Turkish, Greek, Cyrillic, Japanese, Korean and Chinese.
//
//   tunelot_screenshot <resource folder> <output folder>
#include "app/startup.h"
#include "app/tavix_bingo_app.h"
#include "common/ui/host_dialogs.h"
#include "common/ui/widgets.h"
#include "library/ui/library_controller.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>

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

    // In play: filled in through the widgets only, so no file of the throw-away home matters.
    QComboBox* game_selector = app.library().game_selector();
    QTreeWidget* tree = app.library().song_list();
    auto* history_list = window.findChild<QListWidget*>(QStringLiteral("history_list"));
    auto* lbl_song_counter = window.findChild<QLabel*>(QStringLiteral("lbl_song_counter"));
    auto* lbl_countdown = window.findChild<QLabel*>(QStringLiteral("lbl_countdown"));
    auto* lbl_now_playing = window.findChild<QLabel*>(QStringLiteral("lbl_now_playing"));
    auto* btn_play_pause = window.findChild<QPushButton*>(QStringLiteral("btn_play_pause"));
    if (!game_selector || !tree || !history_list || !lbl_song_counter || !lbl_countdown
        || !lbl_now_playing || !btn_play_pause) {
        std::fprintf(stderr, "screenshot: a control of the window is missing\n");
        return 1;
    }
    const QStringList titles { "Dancing Queen", "Mr. Brightside", "Valerie", "September",
        "Don't Stop Me Now", "Wonderwall", "Uptown Funk", "I Wanna Dance with Somebody",
        "Sweet Caroline", "Livin' on a Prayer", "Hey Ya!", "Take On Me" };
    game_selector->addItems({ "Friday Floor Fillers", "80s Night" });
    game_selector->setCurrentIndex(0);
    for (const QString& title : titles)
        tree->addTopLevelItem(new QTreeWidgetItem(QStringList { title }));
    tree->setCurrentItem(tree->topLevelItem(4));
    for (int n = 4; n >= 1; --n)
        history_list->addItem(QStringLiteral("#%1: %2").arg(n).arg(titles.at(n - 1)));
    lbl_song_counter->setText(QStringLiteral("Song: 5 / 12"));
    lbl_countdown->setText(QStringLiteral("TIMER: 27.4"));
    lbl_now_playing->setText(QStringLiteral("PLAYING: Don't Stop Me Now"));
    btn_play_pause->setText(QStringLiteral("PAUSE"));
    tunelot::set_button_background(btn_play_pause, QStringLiteral("#ff9900"));
    ok = save_window(window, out.filePath(QStringLiteral("control_window_in_play.png"))) && ok;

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
