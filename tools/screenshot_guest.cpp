// Makes docs/guest_screen.png: the real guest window at 1280 × 720 during a game, with titles in
// the list, a revealed title and a winner check on screen. With --world the titles are Polish,
// Turkish, Greek, Russian, Ukrainian, Japanese, Korean and Chinese (docs/guest_screen_world.png
// with the list and the reveal, docs/guest_screen_world_grid.png with the winner check), and they
// are checked: no character of any title may be drawn as the box of a missing glyph.
// Run through tools/screenshot_guest.sh.
#include "app/startup.h"
#include "app/tavix_bingo_app.h"
#include "common/brand.h"
#include "common/settings.h"
#include "common/settings_model.h"
#include "guest/frame_composer.h"
#include "guest/ui/guest_controller.h"
#include "round/round.h"
#include "tests/support/glyph_check.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>
#include <deque>

namespace {

// A stand-in for the venue's own QR code: finder squares and a fixed scatter of modules.
QImage sample_qr_picture()
{
    constexpr int modules = 29;
    constexpr int scale = 8;
    QImage image((modules + 8) * scale, (modules + 8) * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(4 * scale, 4 * scale);
    QRandomGenerator scatter(20240607);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            if (scatter.bounded(2))
                painter.fillRect(x * scale, y * scale, scale, scale, Qt::black);
        }
    }
    for (const QPoint corner : { QPoint(0, 0), QPoint(modules - 7, 0), QPoint(0, modules - 7) }) {
        const QRect outer(corner * scale, QSize(7, 7) * scale);
        painter.fillRect(outer.adjusted(-scale, -scale, scale, scale), Qt::white);
        painter.fillRect(outer, Qt::black);
        painter.fillRect(outer.adjusted(scale, scale, -scale, -scale), Qt::white);
        painter.fillRect(outer.adjusted(2 * scale, 2 * scale, -2 * scale, -2 * scale), Qt::black);
    }
    return image;
}

struct Titles
{
    QStringList played; // oldest first; the last one is revealed
    QStringList card; // the 25 cells of the claimed card
};

Titles titles_of(const char* const* played, size_t played_count, const char* const* card)
{
    Titles titles;
    for (size_t i = 0; i < played_count; ++i)
        titles.played.append(QString::fromUtf8(played[i]));
    for (size_t i = 0; i < 25; ++i)
        titles.card.append(QString::fromUtf8(card[i]));
    return titles;
}

Titles english_titles()
{
    // Long titles in the list reach out beside the grid.
    static const char* const played[]
        = { "Girls Just Want to Have Fun", "Total Eclipse of the Heart", "Livin' on a Prayer",
              "September", "Dancing Queen", "Don't Stop Me Now" };
    static const char* const card[] = { "Africa", "September", "Hey Ya!", "Wonderwall", "Valerie",
        "Take On Me", "Toxic", "Jolene", "Dancing Queen", "Rolling in the Deep", "Mr. Brightside",
        "Uptown Funk", tunelot::FREE_SPACE, "Shake It Off",
        "I Wanna Dance with Somebody (Who Loves Me)", "Livin' on a Prayer", "Sweet Caroline",
        "Crazy in Love", "Don't Stop Me Now", "Girls Just Want to Have Fun", "Happy",
        "Superstition", "Hips Don't Lie", "Bohemian Rhapsody", "Total Eclipse of the Heart" };
    return titles_of(played, std::size(played), card);
}

Titles world_titles()
{
    static const char* const played[] = { "Łódź, moja miłość", "Ağrı Dağı Efsanesi", "Ελλάδα μου",
        "Группа крови (Кино)", "사랑해 그리고 기억해", "月亮代表我的心", "東京タワー" };
    static const char* const card[] = { "Żółta łódź", "Ağrı Dağı Efsanesi", "Σαββατόβραδο",
        "Кукушка", "사랑해", "Ой, у лузі червона калина", "東京タワー", "Ελλάδα μου", "강남스타일",
        "月亮代表我的心", "Ay Yüzlüm", "Группа крови (Кино)", tunelot::FREE_SPACE, "夜に駆ける",
        "Łódź, moja miłość", "千本桜", "Άσπρη μέρα", "Звезда по имени Солнце", "Çiçek Dağı",
        "사랑해 그리고 기억해", "甜蜜蜜", "Dziwny jest ten świat", "Καλημέρα", "Lemon (レモン)",
        "Ölürüm Sana" };
    return titles_of(played, std::size(played), card);
}

// The titles that a guest-screen font of one of these sizes draws with boxes, each followed by
// its boxed characters.
QStringList boxed_titles(const Titles& titles, const std::vector<int>& font_px)
{
    QStringList boxed;
    for (const QString& title : titles.played + titles.card) {
        for (const int px : font_px) {
            const QString missing
                = tunelot::testing::boxed_characters(tunelot::guest_font(px), title);
            if (!missing.isEmpty()) {
                boxed.append(title + QStringLiteral(" (") + missing + u')');
                break;
            }
        }
    }
    return boxed;
}

} // namespace

// A resource folder under home with the program's TV background and logo from `source` and a
// sample QR code; empty when a file could not be written.
QString resources_under(const QString& home, const QDir& source)
{
    const QDir folder(QDir(home).filePath(QStringLiteral("resources")));
    const bool ok = QDir().mkpath(folder.path())
        && QFile::copy(source.filePath(QStringLiteral("resources/tv_background.jpg")),
            folder.filePath(QStringLiteral("tv_background.jpg")))
        && QFile::copy(source.filePath(QStringLiteral("resources/logo.png")),
            folder.filePath(QStringLiteral("logo.png")))
        && sample_qr_picture().save(folder.filePath(QStringLiteral("qrcode.png")));
    return ok ? folder.path() : QString();
}

// The round on the guest screen: the played titles chosen in turn, each in the history, the last
// one revealed; the winner check of the card, shown or (for the first world picture) cleared.
void play_round(TavixBingoApp& app, const Titles& titles, bool check_shown)
{
    auto songs = std::make_shared<tunelot::SongList>();
    for (const QString& title : titles.played)
        songs->push_back({ QString(), title });
    tunelot::Round& round = app.round();
    round.set_play_order([](int n) {
        std::deque<int> order;
        for (int i = 0; i < n; ++i)
            order.push_back(i);
        return order;
    });
    round.select_game(QStringLiteral("Friday Night"), songs);
    for (qsizetype i = 0; i < titles.played.size(); ++i) {
        round.take_next_song();
        if (i + 1 < titles.played.size())
            round.enter_history();
        else
            round.reveal();
    }
    round.set_game_mode(tunelot::GameMode::Single);
    round.show_winner_check(17, titles.card);
    if (!check_shown)
        round.clear_winner_check();
}

bool save_frame(tunelot::GuestCanvas* canvas, const QString& path)
{
    const QImage shot = canvas->grab().toImage();
    if (shot.size() != QSize(1280, 720) || !shot.save(path)) {
        std::fprintf(stderr, "screenshot_guest: could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("wrote %s\n", qPrintable(path));
    return true;
}

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const bool world = argc == 4 && QByteArray(argv[3]) == "--world";
    if (argc != 3 && !world) {
        std::fprintf(
            stderr, "usage: tunelot_screenshot_guest <source folder> <output.png> [--world]\n");
        return 2;
    }
    const QDir source(QString::fromLocal8Bit(argv[1]));
    const QString output = QString::fromLocal8Bit(argv[2]);

    // The program's data folder lands in a throw-away home, not the user's Desktop.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    const QString resources = home.isValid() ? resources_under(home.path(), source) : QString();
    const std::optional<tunelot::ProgramPaths> paths
        = resources.isEmpty() ? std::nullopt : tunelot::settle_program_paths(resources);
    if (!paths) {
        std::fprintf(stderr, "screenshot_guest: no temporary home\n");
        return 1;
    }

    QMainWindow main_window;
    TavixBingoApp app(&main_window, *paths);
    const Titles titles = world ? world_titles() : english_titles();
    // The world list in the smallest TV font, so that more of its titles fit below the reveal.
    const int tv_font_size = world ? 30 : 70;
    app.settings().update([&](tunelot::Settings& s) { s.tv_font_size = tv_font_size; });
    // The world titles in two pictures: the list and the reveal, then the grid that covers them.
    play_round(app, titles, !world);

    tunelot::GuestController& guest = app.guest();
    guest.open_second_screen();
    if (!guest.second_window()) {
        std::fprintf(stderr, "screenshot_guest: the guest screen did not open\n");
        return 1;
    }
    tunelot::GuestCanvas* canvas = guest.second_window()->canvas();
    guest.second_window()->resize(1280, 720);
    // The background scaled to the screen for this opening.
    while (app.background_work_pending())
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    QApplication::processEvents();
    // The list placed below the revealed title, its first titles beside the grid: the frames
    // step it 2 px up at a time.
    const int scroll_y = world ? 480 : 510;
    while (guest.scroll_y() != scroll_y)
        guest.update_tv_frame();
    guest.update_tv_frame();
    if (!save_frame(canvas, output))
        return 1;
    if (!world)
        return 0;
    app.round().show_winner_check(17, titles.card);
    guest.update_tv_frame();
    if (!save_frame(canvas, output.left(output.lastIndexOf(u'.')) + QStringLiteral("_grid.png")))
        return 1;
    // The list, the reveal and the grid, at their sizes on this screen.
    const double dpi = canvas->logicalDpiY();
    const QStringList boxed = boxed_titles(titles,
        { tunelot::points_to_pixels(tv_font_size, dpi), tunelot::points_to_pixels(100, dpi),
            tunelot::points_to_pixels(10, dpi) });
    if (!boxed.isEmpty()) {
        std::fprintf(stderr, "screenshot_guest: drawn as empty boxes: %s\n",
            qPrintable(boxed.join(QStringLiteral(", "))));
        return 1;
    }
    std::printf("no title drew as empty boxes\n");
    return 0;
}
