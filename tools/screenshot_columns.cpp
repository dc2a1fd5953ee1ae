// Makes the README's pictures of the guest screen's columns layout: the composer and the
// painter the TV window uses, at 1920 × 1080 with 40 played titles and at 1280 × 720 with 80,
// the titles in a dozen scripts, the program's logo and background, the phones' join code and
// a revealed title. Fails when a character of any title is drawn as the box of a missing glyph.
// Usage: tunelot_screenshot_columns <source folder> <out.png> <width> <height> <titles> [--check]
#include "common/lanczos.h"
#include "guest/columns_geometry.h"
#include "guest/frame_composer.h"
#include "guest/frame_painter.h"
#include "guest/guest_fonts.h"
#include "phones/ui/join_qr.h"
#include "round/history_entry.h"
#include "tests/support/glyph_check.h"
#include "tests/support/world_titles.h"
#include "verify/game_mode.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <cstdio>

using namespace tunelot;

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s <source> <out.png> <width> <height> <titles>\n", argv[0]);
        return 2;
    }
    const QDir source(QString::fromLocal8Bit(argv[1]));
    const QString out = QString::fromLocal8Bit(argv[2]);
    const int width = std::atoi(argv[3]);
    const int height = std::atoi(argv[4]);
    const int count = std::atoi(argv[5]);

    const QStringList titles = testing::world_titles();
    GuestState state;
    state.width = width;
    state.height = height;
    state.layout = TvLayout::columns;
    for (int n = count; n >= 1; --n)
        state.played_history.append({ n, titles[(n - 1) % titles.size()] });
    state.song_revealed = true;
    state.current_song = titles[(count - 1) % titles.size()];
    state.current_game_mode = game_mode_text(GameMode::Single);
    state.pattern = pattern_picture(pattern_of(GameMode::Single));
    state.pattern_step = 4;
    state.game_name = QStringLiteral("Friday Night Classics");
    state.caption = QStringLiteral("THE CROWN & ANCHOR");
    const ColumnsGeometry g = columns_geometry(width, height);
    state.background = load_lanczos_scaled(
        source.filePath(QStringLiteral("resources/tv_background.jpg")), width, height);
    state.logo = load_lanczos_scaled(source.filePath(QStringLiteral("resources/logo.png")),
        qRound(g.logo.width()), qRound(g.logo.height()));
    state.join_qr = phones::join_qr_image(QStringLiteral("http://192.168.1.20:8765/"), 150);
    state.join_text = QStringLiteral("192.168.1.20:8765");

    FrameComposer composer;
    const FrameItems content = composer.compose_content(state);
    const FrameItems fixed = composer.compose_static(state);
    QImage image(width, height, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        FramePainter().paint_frame(painter, content, fixed, image.rect());
    }
    if (!image.save(out)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(out));
        return 1;
    }

    // Every title's letters drawn, none as the box of a missing glyph.
    int boxed = 0;
    for (const QString& title : titles) {
        const QString missing = testing::boxed_characters(guest_text_font(40, title), title);
        if (!missing.isEmpty()) {
            std::fprintf(
                stderr, "drawn as boxes in \"%s\": %s\n", qPrintable(title), qPrintable(missing));
            ++boxed;
        }
    }
    std::printf("%s: %d x %d, %d titles\n", qPrintable(out), width, height, count);
    return boxed == 0 ? 0 : 1;
}
