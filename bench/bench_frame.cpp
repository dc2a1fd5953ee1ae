// The guest screen's cost per frame: composing and painting one 1920 × 1080 frame with 100
// titles in the list, a revealed title, the winner grid, the background, the logo and the QR
// code, offscreen. Prints "frame_ms: X ms": the mean per frame of the least disturbed of several
// rounds, after a warm-up; then the mean over all rounds and the thread's CPU time per frame;
// then the same (best round) for the columns layout with 80 titles in a dozen scripts.
#include "common/brand.h"
#include "guest/frame_composer.h"
#include "guest/frame_painter.h"
#include "tests/support/world_titles.h"
#include "verify/game_mode.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <ctime>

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
        state.played_history.append(
            { n, QStringLiteral("Song Title Number %1 (Radio Edit)").arg(n) });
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

// Composes and paints frames as the window does, the list scrolling, one composer and painter
// for the whole run (their caches live as long as the window).
class FrameLoop
{
public:
    explicit FrameLoop(GuestState state)
        : state_(std::move(state))
        , shade_(shade_height(static_cast<int>(state_.played_history.size()), state_.tv_font_size))
    { }

    void run(QImage& target, int frames, int scroll_y)
    {
        state_.scroll_y = scroll_y;
        for (int i = 0; i < frames; ++i) {
            const FrameItems content = composer_.compose_content(state_);
            const FrameItems fixed = composer_.compose_static(state_);
            QPainter painter(&target);
            painter_.paint_frame(painter, content, fixed, target.rect());
            painter.end();
            state_.scroll_y = next_scroll_y(state_.scroll_y, shade_, state_.height);
        }
    }

private:
    GuestState state_;
    int shade_;
    FrameComposer composer_;
    FramePainter painter_;
};

double thread_cpu_ms()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    // The window's backing store on a desktop is 32-bit RGB.
    QImage target(1920, 1080, QImage::Format_RGB32);
    FrameLoop loop(bench_state());

    // With the list near the bottom the band hides little of the background; further up it
    // covers the whole screen. Each round paints 100 frames of each.
    constexpr int ROUNDS = 7;
    constexpr int FRAMES = 100;
    loop.run(target, FRAMES, 1080); // warm-up: fonts, layouts, text pictures
    loop.run(target, FRAMES, 200);

    double best = 1e9;
    double total_wall = 0;
    const double cpu_start = thread_cpu_ms();
    for (int round = 0; round < ROUNDS; ++round) {
        QElapsedTimer clock;
        clock.start();
        loop.run(target, FRAMES, 1080);
        loop.run(target, FRAMES, 200);
        const double mean = clock.nsecsElapsed() / 1e6 / (2 * FRAMES);
        best = std::min(best, mean);
        total_wall += mean;
    }
    const double cpu = (thread_cpu_ms() - cpu_start) / (ROUNDS * 2 * FRAMES);
    // The best round is the least disturbed by other work on the machine.
    std::printf("frame_ms: %.3f ms\n", best);
    std::printf("frame_mean_all_rounds_ms: %.3f ms\n", total_wall / ROUNDS);
    std::printf("frame_cpu_ms: %.3f ms\n", cpu);

    // The columns layout at the same size: 80 titles in a dozen scripts, the pattern, the join
    // code; it does not scroll, so every frame is alike.
    GuestState columns = bench_state();
    columns.layout = TvLayout::columns;
    columns.verification_active = false;
    columns.played_history.clear();
    const QStringList titles = testing::world_titles();
    for (int n = 80; n >= 1; --n)
        columns.played_history.append({ n, titles[(n - 1) % titles.size()] });
    columns.current_song = titles[5];
    columns.game_name = QStringLiteral("Friday Night Classics");
    columns.pattern = pattern_picture(pattern_of(GameMode::Single));
    columns.join_qr = gradient_picture({ 150, 150 }, QImage::Format_RGB32);
    columns.join_text = QStringLiteral("192.168.1.20:8765");
    FrameLoop columns_loop(columns);
    columns_loop.run(target, FRAMES, 0); // warm-up
    double columns_best = 1e9;
    for (int round = 0; round < ROUNDS; ++round) {
        QElapsedTimer clock;
        clock.start();
        columns_loop.run(target, FRAMES, 0);
        columns_best = std::min(columns_best, clock.nsecsElapsed() / 1e6 / FRAMES);
    }
    std::printf("frame_columns_80_titles_ms: %.3f ms\n", columns_best);
    return 0;
}
