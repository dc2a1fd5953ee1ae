// Draws the program's own resource files: the logo, the host check-in picture, the guest
// screen's background, the win chime and the cue of a claim from a phone. Everything is made from
// shapes and arithmetic (no fonts, a fixed random seed), so the same files come out on every
// machine.
//
//   tunelot_make_resources <output folder> [<desktop icon file>]
//
// With the second argument it also writes the logo as the 256 x 256 desktop icon.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtEndian>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <random>
#include <vector>

namespace {

constexpr double PI = 3.14159265358979323846;

// A bingo ball in the console's pink and purple, with a music note on its white face. Drawn
// on a 200-pixel grid and scaled to `size`, so the desktop icon is the same drawing, sharp at
// its own size rather than an enlarged copy of the 200-pixel logo.
QImage draw_logo(int size = 200)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 200.0, size / 200.0);

    QRadialGradient ball(QPointF(75, 65), 140);
    ball.setColorAt(0.0, QColor("#f9a8d4"));
    ball.setColorAt(0.45, QColor("#EC4899"));
    ball.setColorAt(1.0, QColor("#6b21a8"));
    p.setPen(Qt::NoPen);
    p.setBrush(ball);
    p.drawEllipse(QRectF(6, 6, 188, 188));

    // The white face of the ball, and the stripe a bingo ball has around it.
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawEllipse(QRectF(18, 70, 164, 60));
    p.setBrush(QColor("#ffffff"));
    p.drawEllipse(QRectF(48, 48, 104, 104));

    // A pair of beamed eighth notes in navy.
    const QColor navy("#0f172a");
    p.setBrush(navy);
    p.save();
    p.translate(79, 126);
    p.rotate(-20);
    p.drawEllipse(QRectF(-13, -9, 26, 18));
    p.restore();
    p.save();
    p.translate(121, 116);
    p.rotate(-20);
    p.drawEllipse(QRectF(-13, -9, 26, 18));
    p.restore();
    p.drawRect(QRectF(86, 70, 6, 54));
    p.drawRect(QRectF(128, 60, 6, 54));
    QPainterPath beam;
    beam.moveTo(86, 70);
    beam.lineTo(134, 60);
    beam.lineTo(134, 74);
    beam.lineTo(86, 84);
    beam.closeSubpath();
    p.drawPath(beam);

    // A soft highlight at the top left.
    QRadialGradient shine(QPointF(62, 50), 40);
    shine.setColorAt(0.0, QColor(255, 255, 255, 150));
    shine.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setBrush(shine);
    p.drawEllipse(QRectF(22, 14, 80, 70));
    return image;
}

// A picture in the manner of a two-dimensional barcode: three corner squares and a field of
// modules from a fixed seed. It decodes to nothing; a venue puts its own picture in its place.
QImage draw_check_in()
{
    const int modules = 29, quiet = 3, scale = 8;
    const int side = (modules + 2 * quiet) * scale;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    const QColor ink("#0f172a");

    std::mt19937 random(20240611u);
    std::bernoulli_distribution dark(0.47);
    const auto in_finder = [&](int x, int y) {
        const auto near = [](int a, int origin) { return a >= origin - 1 && a <= origin + 7; };
        return (near(x, 0) && near(y, 0)) || (near(x, modules - 7) && near(y, 0))
            || (near(x, 0) && near(y, modules - 7));
    };
    const auto module = [&](int x, int y, const QColor& colour) {
        p.fillRect((x + quiet) * scale, (y + quiet) * scale, scale, scale, colour);
    };
    for (int y = 0; y < modules; ++y)
        for (int x = 0; x < modules; ++x)
            if (!in_finder(x, y) && dark(random))
                module(x, y, ink);
    // Timing rows between the corner squares.
    for (int i = 8; i < modules - 8; ++i) {
        module(i, 6, i % 2 == 0 ? ink : Qt::white);
        module(6, i, i % 2 == 0 ? ink : Qt::white);
    }
    const auto finder = [&](int x0, int y0) {
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x) {
                const bool ring = x == 0 || y == 0 || x == 6 || y == 6;
                const bool core = x >= 2 && x <= 4 && y >= 2 && y <= 4;
                module(x0 + x, y0 + y, ring || core ? ink : QColor(Qt::white));
            }
    };
    finder(0, 0);
    finder(modules - 7, 0);
    finder(0, modules - 7);
    // The console's pink in the middle, where such pictures often carry a logo.
    p.setBrush(QColor("#EC4899"));
    const int centre = side / 2;
    p.fillRect(centre - 2 * scale, centre - 2 * scale, 4 * scale, 4 * scale, Qt::white);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawEllipse(QPointF(centre, centre), 1.6 * scale, 1.6 * scale);
    return image;
}

// A dark stage: a night-blue back wall, coloured spotlights from above, a glowing floor and a
// scatter of soft lights, dark enough for light text on top.
QImage draw_tv_background()
{
    const int w = 1920, h = 1080;
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient wall(0, 0, 0, h);
    wall.setColorAt(0.0, QColor("#020617"));
    wall.setColorAt(0.55, QColor("#0f172a"));
    wall.setColorAt(0.78, QColor("#1e1b4b"));
    wall.setColorAt(1.0, QColor("#020617"));
    p.fillRect(0, 0, w, h, wall);

    // Spotlight cones from the lighting rig.
    struct Beam
    {
        double top_x, bottom_x, width;
        QColor colour;
    };
    const Beam beams[] = {
        { 260, 520, 520, QColor(147, 51, 234, 60) },
        { 760, 900, 420, QColor(236, 72, 153, 55) },
        { 1160, 1020, 420, QColor(0, 255, 255, 35) },
        { 1660, 1400, 520, QColor(147, 51, 234, 60) },
    };
    p.setPen(Qt::NoPen);
    for (const Beam& b : beams) {
        QPainterPath cone;
        cone.moveTo(b.top_x - 12, 0);
        cone.lineTo(b.top_x + 12, 0);
        cone.lineTo(b.bottom_x + b.width / 2, h * 0.82);
        cone.lineTo(b.bottom_x - b.width / 2, h * 0.82);
        cone.closeSubpath();
        QLinearGradient fade(0, 0, 0, h * 0.82);
        QColor faint = b.colour;
        faint.setAlpha(b.colour.alpha() / 5);
        fade.setColorAt(0.0, b.colour);
        fade.setColorAt(1.0, faint);
        p.setBrush(fade);
        p.drawPath(cone);
        // The pool of light on the floor.
        QRadialGradient pool(QPointF(b.bottom_x, h * 0.84), b.width * 0.6);
        QColor glow = b.colour;
        glow.setAlpha(std::min(255, b.colour.alpha() * 2));
        pool.setColorAt(0.0, glow);
        pool.setColorAt(1.0, QColor(0, 0, 0, 0));
        p.setBrush(pool);
        p.drawEllipse(QPointF(b.bottom_x, h * 0.84), b.width * 0.6, b.width * 0.12);
    }

    // The stage edge.
    QLinearGradient edge(0, h * 0.82, 0, h);
    edge.setColorAt(0.0, QColor(236, 72, 153, 90));
    edge.setColorAt(0.04, QColor(15, 23, 42, 255));
    edge.setColorAt(1.0, QColor(2, 6, 23, 255));
    p.setBrush(edge);
    p.drawRect(QRectF(0, h * 0.82, w, h * 0.18));

    // Soft out-of-focus lights, from a fixed seed.
    std::mt19937 random(1080u);
    std::uniform_real_distribution<double> across(0, w), down(0, h * 0.7), radius(8, 46);
    const QColor tints[]
        = { QColor("#EC4899"), QColor("#9333EA"), QColor("#38bdf8"), QColor("#fde047") };
    for (int i = 0; i < 70; ++i) {
        const QPointF centre(across(random), down(random));
        const double r = radius(random);
        QColor tint = tints[i % 4];
        tint.setAlpha(40 + (i * 7) % 50);
        QRadialGradient bokeh(centre, r);
        bokeh.setColorAt(0.0, tint);
        bokeh.setColorAt(0.7, QColor(tint.red(), tint.green(), tint.blue(), tint.alpha() / 2));
        bokeh.setColorAt(1.0, QColor(0, 0, 0, 0));
        p.setBrush(bokeh);
        p.drawEllipse(centre, r, r);
    }

    // Darken the corners so text at the edges stays readable.
    QRadialGradient vignette(QPointF(w / 2.0, h / 2.0), w * 0.62);
    vignette.setColorAt(0.6, QColor(0, 0, 0, 0));
    vignette.setColorAt(1.0, QColor(0, 0, 0, 150));
    p.setBrush(vignette);
    p.drawRect(0, 0, w, h);
    return image;
}

struct Strike
{
    double at, frequency, level;
};

// Bell strikes mixed into `seconds` of sound at 44.1 kHz, each ringing away at `decay`.
std::vector<double> ring(std::initializer_list<Strike> strikes, double seconds, double decay)
{
    const int rate = 44100;
    const int frames = static_cast<int>(rate * seconds);
    std::vector<double> mix(static_cast<size_t>(frames), 0.0);
    for (const Strike& s : strikes) {
        const int start = static_cast<int>(s.at * rate);
        for (int i = start; i < frames; ++i) {
            const double t = double(i - start) / rate;
            const double attack = std::min(1.0, t / 0.004);
            const double fading = std::exp(-t * decay);
            // A bell: the fundamental with a little of two inharmonic partials.
            const double tone = std::sin(2 * PI * s.frequency * t)
                + 0.35 * std::sin(2 * PI * s.frequency * 2.76 * t) * std::exp(-t * 9.0)
                + 0.18 * std::sin(2 * PI * s.frequency * 5.40 * t) * std::exp(-t * 16.0);
            mix[static_cast<size_t>(i)] += s.level * attack * fading * tone;
        }
    }
    return mix;
}

// The mix as a WAV file, 44.1 kHz, 16-bit, mono, its peak at 80 % of full scale.
QByteArray wav_of(const std::vector<double>& mix)
{
    const int rate = 44100;
    const int frames = static_cast<int>(mix.size());
    double peak = 0;
    for (double v : mix)
        peak = std::max(peak, std::fabs(v));
    // A short fade at the very end, so the last sample is silence.
    const int tail = rate / 20;
    QByteArray samples;
    samples.resize(frames * 2);
    for (int i = 0; i < frames; ++i) {
        double v = mix[static_cast<size_t>(i)] / peak * 0.8;
        if (i >= frames - tail)
            v *= double(frames - 1 - i) / tail;
        qToLittleEndian<qint16>(
            static_cast<qint16>(std::lround(v * 32767)), samples.data() + 2 * i);
    }

    QByteArray wav;
    const auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wav.append(b, 4);
    };
    const auto u16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wav.append(b, 2);
    };
    wav.append("RIFF");
    u32(36 + samples.size());
    wav.append("WAVEfmt ");
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    wav.append("data");
    u32(samples.size());
    wav.append(samples);
    return wav;
}

// A bright bell chime rising through a major chord.
QByteArray synthesize_chime()
{
    return wav_of(ring(
        {
            { 0.00, 783.99, 0.55 }, // G5
            { 0.11, 987.77, 0.50 }, // B5
            { 0.22, 1174.66, 0.50 }, // D6
            { 0.33, 1567.98, 0.60 }, // G6, left ringing
        },
        1.25, 4.2));
}

// The cue of a claim from a phone: a doorbell's quick high "ding-ding", heard over the music
// from across the room, short, and unlike the win chime.
QByteArray synthesize_claim_cue()
{
    return wav_of(ring(
        {
            { 0.00, 1318.51, 0.60 }, // E6
            { 0.16, 1760.00, 0.60 }, // A6
        },
        0.6, 8.0));
}

bool write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s <output folder> [<desktop icon file>]\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path()))
        return 1;
    bool ok = draw_logo().save(out.filePath(QStringLiteral("logo.png")));
    ok = draw_check_in().save(out.filePath(QStringLiteral("Host_Check_In.png"))) && ok;
    ok = draw_tv_background().save(out.filePath(QStringLiteral("tv_background.jpg")), "JPG", 82)
        && ok;
    ok = write_bytes(out.filePath(QStringLiteral("win.wav")), synthesize_chime()) && ok;
    ok = write_bytes(out.filePath(QStringLiteral("claim.wav")), synthesize_claim_cue()) && ok;
    if (argc == 3)
        ok = draw_logo(256).save(QString::fromLocal8Bit(argv[2]), "PNG") && ok;
    if (!ok) {
        std::fprintf(stderr, "could not write the resources into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
