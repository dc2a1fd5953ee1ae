// Makes docs/guest_screen.png: the real guest window at 1280 × 720 during a game, with titles in
// the list, a revealed title and a winner check on screen. With --world the titles are Polish,
// Turkish, Greek, Russian, Ukrainian, Japanese, Korean and Chinese (docs/guest_screen_world.png
// with the list and the reveal, docs/guest_screen_world_grid.png with the winner check), and they
// are checked: no character of any title may be drawn as the box of a missing glyph.
// Run through tools/screenshot_guest.sh.
#include "app/startup.h"
#include "app/tavix_bingo_app.h"
#include "common/brand.h"
#include "guest/frame_composer.h"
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
    if (!home.isValid() || !tunelot::init_program_values()) {
        std::fprintf(stderr, "screenshot_guest: no temporary home\n");
        return 1;
    }

    QMainWindow main_window;
    TavixBingoApp app(&main_window);

    app.tv_bg_path = source.filePath(QStringLiteral("resources/tv_background.jpg"));
    app.logo_path = source.filePath(QStringLiteral("resources/logo.png"));
    app.qr_path = home.filePath(QStringLiteral("qrcode.png"));
    sample_qr_picture().save(app.qr_path);
    app.has_tv_bg = QFileInfo(app.tv_bg_path).isFile();
    app.has_logo = QFileInfo(app.logo_path).isFile();
    app.has_qr = QFileInfo(app.qr_path).isFile();

    const Titles titles = world ? world_titles() : english_titles();
    for (int i = 0; i < titles.played.size(); ++i) {
        app.played_history.prepend(QStringLiteral("#%1: %2").arg(i + 1).arg(titles.played[i]));
        app.played_song_titles.insert(titles.played[i]);
    }
    app.current_song = titles.played.back();
    app.song_revealed = true;
    // The world list in the smallest TV font, so that more of its titles fit below the reveal.
    app.tv_font_size = world ? 30 : 70;
    app.current_game_mode = QString::fromLatin1(tunelot::MODE_SINGLE);

    // The world titles in two pictures: the list and the reveal, then the grid that covers them.
    app.verification_active = !world;
    app.verification_cid = 17;
    app.verification_songs = titles.card;

    app.open_second_screen();
    if (!app.second_window || !app.tv_canvas) {
        std::fprintf(stderr, "screenshot_guest: the guest screen did not open\n");
        return 1;
    }
    app.second_window->resize(1280, 720);
    QApplication::processEvents();
    // The list placed below the revealed title, its first titles beside the grid.
    app.scroll_y = world ? 480 : 510;
    app.update_tv_frame();
    const QImage shot = app.tv_canvas->grab().toImage();
    if (shot.size() != QSize(1280, 720) || !shot.save(output)) {
        std::fprintf(stderr, "screenshot_guest: could not write %s\n", argv[2]);
        return 1;
    }
    std::printf("wrote %s\n", argv[2]);
    if (!world)
        return 0;
    app.verification_active = true;
    app.update_tv_frame();
    const QString grid_output = output.left(output.lastIndexOf(u'.')) + QStringLiteral("_grid.png");
    if (!app.tv_canvas->grab().toImage().save(grid_output)) {
        std::fprintf(stderr, "screenshot_guest: could not write %s\n", qPrintable(grid_output));
        return 1;
    }
    std::printf("wrote %s\n", qPrintable(grid_output));
    // The list, the reveal and the grid, at their sizes on this screen.
    const double dpi = app.tv_canvas->logicalDpiY();
    const QStringList boxed = boxed_titles(titles,
        { tunelot::points_to_pixels(app.tv_font_size, dpi), tunelot::points_to_pixels(100, dpi),
            tunelot::points_to_pixels(10, dpi) });
    if (!boxed.isEmpty()) {
        std::fprintf(stderr, "screenshot_guest: drawn as empty boxes: %s\n",
            qPrintable(boxed.join(QStringLiteral(", "))));
        return 1;
    }
    std::printf("no title drew as empty boxes\n");
    return 0;
}
