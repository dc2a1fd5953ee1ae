// Makes docs/guest_screen.png: the real guest window at 1280 × 720 during a game, with titles in
// the list, a revealed title and a winner check on screen. Run through tools/screenshot_guest.sh.
#include "app/startup.h"
#include "app/tavix_bingo_app.h"
#include "common/brand.h"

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

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: tunelot_screenshot_guest <source folder> <output.png>\n");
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

    // Long titles in the list reach out beside the grid.
    const QStringList played = { QStringLiteral("Girls Just Want to Have Fun"),
        QStringLiteral("Total Eclipse of the Heart"), QStringLiteral("Livin' on a Prayer"),
        QStringLiteral("September"), QStringLiteral("Dancing Queen"),
        QStringLiteral("Don't Stop Me Now") };
    for (int i = 0; i < played.size(); ++i) {
        app.played_history.prepend(QStringLiteral("#%1: %2").arg(i + 1).arg(played[i]));
        app.played_song_titles.insert(played[i]);
    }
    app.current_song = played.back();
    app.song_revealed = true;
    app.tv_font_size = 70;
    app.current_game_mode = QString::fromLatin1(tunelot::MODE_SINGLE);

    app.verification_active = true;
    app.verification_cid = 17;
    app.verification_songs = { QStringLiteral("Africa"), QStringLiteral("September"),
        QStringLiteral("Hey Ya!"), QStringLiteral("Wonderwall"), QStringLiteral("Valerie"),
        QStringLiteral("Take On Me"), QStringLiteral("Toxic"), QStringLiteral("Jolene"),
        QStringLiteral("Dancing Queen"), QStringLiteral("Rolling in the Deep"),
        QStringLiteral("Mr. Brightside"), QStringLiteral("Uptown Funk"),
        QString::fromLatin1(tunelot::FREE_SPACE), QStringLiteral("Shake It Off"),
        QStringLiteral("I Wanna Dance with Somebody (Who Loves Me)"),
        QStringLiteral("Livin' on a Prayer"), QStringLiteral("Sweet Caroline"),
        QStringLiteral("Crazy in Love"), QStringLiteral("Don't Stop Me Now"),
        QStringLiteral("Girls Just Want to Have Fun"), QStringLiteral("Happy"),
        QStringLiteral("Superstition"), QStringLiteral("Hips Don't Lie"),
        QStringLiteral("Bohemian Rhapsody"), QStringLiteral("Total Eclipse of the Heart") };

    app.open_second_screen();
    if (!app.second_window || !app.tv_canvas) {
        std::fprintf(stderr, "screenshot_guest: the guest screen did not open\n");
        return 1;
    }
    app.second_window->resize(1280, 720);
    QApplication::processEvents();
    // The list placed below the revealed title, its first titles beside the grid.
    app.scroll_y = 510;
    app.update_tv_frame();
    const QImage shot = app.tv_canvas->grab().toImage();
    if (shot.size() != QSize(1280, 720) || !shot.save(output)) {
        std::fprintf(stderr, "screenshot_guest: could not write %s\n", argv[2]);
        return 1;
    }
    std::printf("wrote %s\n", argv[2]);
    return 0;
}
