// The guest screen's cost per frame: composing and painting one 1920 × 1080 frame with 100
// titles in the list, a revealed title, the winner grid, the background, the logo and the QR
// code, offscreen. Prints "frame_ms: X ms" (the mean over many frames, after a warm-up).
#include "common/brand.h"
#include "guest/frame_composer.h"
#include "guest/frame_painter.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <cstdio>

using namespace tunelot;

namespace {

QImage gradient_picture(QSize size, QImage::Format format)
{
    QImage image(size, format);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(20, 30, 90));
    gradient.setColorAt(1, QColor(120, 20, 80));
    painter.fillRect(image.rect(), gradient);
    return image;
}

GuestState bench_state()
{
    GuestState state;
    state.width = 1920;
    state.height = 1080;
    state.dpi = 96;
    state.tv_font_size = 60;
    for (int n = 100; n >= 1; --n)
        state.played_history << QStringLiteral("#%1: Song Title Number %1 (Radio Edit)").arg(n);
    for (int n = 1; n <= 100; ++n)
        state.played_song_titles.insert(QStringLiteral("Song Title Number %1 (Radio Edit)").arg(n));
    state.song_revealed = true;
    state.current_song = QStringLiteral("Song Title Number 100 (Radio Edit)");
    state.verification_active = true;
    state.verification_cid = 123;
    for (int i = 0; i < 25; ++i)
        state.verification_songs
            << QStringLiteral("Song Title Number %1 (Radio Edit)").arg(i * 7 + 1);
    state.verification_songs[12] = QString::fromLatin1(FREE_SPACE);
    state.current_game_mode = QString::fromLatin1(MODE_DOUBLE);
    state.background = gradient_picture({ 1920, 1080 }, QImage::Format_RGB32);
    state.logo = gradient_picture({ 100, 100 }, QImage::Format_ARGB32_Premultiplied);
    state.qr = gradient_picture({ 150, 150 }, QImage::Format_RGB32);
    return state;
}

// Mean milliseconds per frame over `frames` frames, the list scrolling as on screen.
double measure(GuestState state, QImage& target, int frames)
{
    FrameComposer composer;
    FramePainter frame_painter;
    const int shade
        = shade_height(static_cast<int>(state.played_history.size()), state.tv_font_size);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < frames; ++i) {
        const FrameItems content = composer.compose_content(state);
        const FrameItems fixed = composer.compose_static(state);
        QPainter painter(&target);
        frame_painter.paint_frame(painter, content, fixed, target.rect());
        painter.end();
        state.scroll_y = next_scroll_y(state.scroll_y, shade, state.height);
    }
    return clock.nsecsElapsed() / 1e6 / frames;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    // The window's backing store on a desktop is 32-bit RGB.
    QImage target(1920, 1080, QImage::Format_RGB32);
    GuestState state = bench_state();

    // With the list starting at the bottom the band hides little of the background; further
    // up it covers the whole screen. Both halves of the loop are measured.
    measure(state, target, 30); // warm-up: fonts, glyphs, layouts
    const double bottom = measure(state, target, 300);
    state.scroll_y = 200;
    const double covered = measure(state, target, 300);
    std::printf("frame_ms: %.3f ms\n", (bottom + covered) / 2);
    std::printf("frame_background_visible_ms: %.3f ms\n", bottom);
    std::printf("frame_band_covering_ms: %.3f ms\n", covered);
    return 0;
}
