// Songs at the edges of what the decoder takes, through the real decoder and the real mixer:
// surround songs of every format, stretches of zeros before and after the sound (sparse files,
// so nothing large is written), start offsets far past the end, and damaged headers. Each ends
// in a clip or in a message that says what is wrong with the file.
#include "tests/playback/sound_fixture.h"

#include "common/number_text.h"

#include <QByteArray>
#include <QtEndian>
#include <array>
#include <initializer_list>
#include <limits>
#include <string>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

// A song start of the default settings: 42 s of play time, 1 s of fade-out.
ClipRequest song_start(const QString& path, long long start_seconds = 0)
{
    return song_clip_request(path, start_seconds, 42, 1.0);
}

// The amplitude of the tone of `hz` in one channel of an interleaved stereo clip, over
// [from, to) seconds (the Goertzel filter: one bin of a Fourier transform).
double tone_level(
    const std::vector<std::int16_t>& stereo, int channel, double hz, double from, double to)
{
    const auto first = std::size_t(from * RATE);
    const auto last = std::min(std::size_t(to * RATE), stereo.size() / 2);
    const double w = 2 * M_PI * hz / RATE;
    double s1 = 0, s2 = 0;
    for (std::size_t i = first; i < last; ++i) {
        const double s0
            = stereo[i * 2 + std::size_t(channel)] / 32768.0 + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double n = double(last - first);
    const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
    return n > 0 ? 2 * std::sqrt(std::max(0.0, power)) / n : 0.0;
}

QString message_of(const ClipResult& result)
{
    const auto* message = std::get_if<QString>(&result);
    return message ? *message
                   : QStringLiteral("(a clip of %1 frames)").arg(std::get<Clip>(result).frames());
}

// Writes `parts` at their offsets into a new file of `size` bytes; what lies between them is a
// hole, which reads as zeros and takes no room on the disk.
bool write_sparse(
    const QString& path, const std::vector<std::pair<qint64, QByteArray>>& parts, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (const auto& [offset, bytes] : parts)
        if (!file.seek(offset) || file.write(bytes) != bytes.size())
            return false;
    return file.resize(size);
}

QByteArray bytes_of(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The channels of 5.1 sound in the order of the file, and each one's tone (the committed surround
// songs' table).
constexpr quint32 LAYOUT_51 = 0x3f; // front left, front right, centre, LFE, back left, back right
constexpr std::array<double, 6> TONES_51 { 500, 700, 1100, 60, 1300, 1700 };

// 40 s of six channels as 32-bit float samples at 48 kHz in a WAVE_FORMAT_EXTENSIBLE file of
// channel mask `mask`: each channel's own tone for two seconds, then silence, which is a hole
// of the sparse file.
bool write_surround_wav(
    const QString& path, quint32 mask = LAYOUT_51, const std::array<double, 6>& tones = TONES_51)
{
    constexpr int rate = 48000, channels = 6, seconds = 40;
    const quint32 data_bytes = quint32(seconds) * rate * channels * 4;
    QByteArray h;
    const auto put = [&](quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            h.append(char((v >> (8 * i)) & 0xff));
    };
    h.append("RIFF");
    put(4 + 8 + 40 + 8 + data_bytes, 4);
    h.append("WAVEfmt ");
    put(40, 4);
    put(0xfffe, 2); // WAVE_FORMAT_EXTENSIBLE
    put(channels, 2);
    put(rate, 4);
    put(rate * channels * 4, 4);
    put(channels * 4, 2);
    put(32, 2);
    put(22, 2);
    put(32, 2);
    put(mask, 4);
    h.append(QByteArray::fromHex("0300000000001000800000aa00389b71")); // IEEE float
    h.append("data");
    put(data_bytes, 4);
    QByteArray tone(2 * rate * channels * 4, '\0');
    for (int i = 0; i < 2 * rate; ++i) {
        const double t = double(i) / rate;
        const double envelope = std::min({ 1.0, t / 0.01, (2.0 - t) / 0.01 });
        for (int c = 0; c < channels; ++c)
            qToLittleEndian(float(0.25 * envelope * std::sin(2 * M_PI * tones[c] * t)),
                tone.data() + (std::size_t(i) * channels + c) * 4);
    }
    return write_sparse(path, { { 0, h }, { h.size(), tone } }, h.size() + qint64(data_bytes));
}

// What the process has read from files so far (Linux counts it in /proc/self/io): how much of
// a file a decoding went through.
qint64 bytes_read_so_far()
{
    const QByteArray io = bytes_of(QStringLiteral("/proc/self/io"));
    for (const QByteArray& line : io.split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

class DecodeLimitsTest : public SoundTest
{
protected:
    QTemporaryDir dir_;
};

// A 5.1 or 7.1 song of every format plays its stereo downmix, the whole clip a song start asks
// for: each channel's tone on its own side, the centre on both, and nothing of one side on the
// other. Before, the resampler was asked for the whole clip at once and FFmpeg's allocation
// cap refused it as "not enough memory".
TEST_F(DecodeLimitsTest, SurroundSongsPlayTheirStereoDownmix)
{
    const QString wav = dir_.filePath(QStringLiteral("surround51_float.wav"));
    ASSERT_TRUE(write_surround_wav(wav));
    // Six channels above the listener (top front left, centre and right, top back left, centre
    // and right), which the resampler has no downmix for ("damaged" before): mixed by their
    // names, the tones of the table where the 5.1 song has them, 60 Hz in the middle.
    const QString above = dir_.filePath(QStringLiteral("above.wav"));
    ASSERT_TRUE(write_surround_wav(above, 0x3f000, { 500, 1100, 700, 1300, 60, 1700 }));
    struct Case
    {
        QString path;
        std::vector<double> left, right; // tones of one side only
    };
    const std::vector<double> left51 { 500, 1300 }, right51 { 700, 1700 };
    const Case cases[] = {
        { fixture("surround/surround51.m4a"), left51, right51 },
        { fixture("surround/surround51.ogg"), left51, right51 },
        { fixture("surround/surround51_opus.ogg"), left51, right51 },
        { fixture("surround/surround71.ogg"), { 500, 1300, 1900 }, { 700, 1700, 2300 } },
        { wav, left51, right51 },
        { above, left51, right51 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ClipResult result = decode_clip(song_start(c.path));
        ASSERT_TRUE(std::holds_alternative<Clip>(result)) << message_of(result).toStdString();
        Clip& clip = std::get<Clip>(result);
        EXPECT_NEAR(double(clip.frames()) / RATE, 40.0, 0.1);
        for (int side = 0; side < 2; ++side) {
            for (double hz : side == 0 ? c.left : c.right) {
                SCOPED_TRACE(std::to_string(hz) + " Hz on side " + std::to_string(side));
                const double here = tone_level(clip.samples, side, hz, 0.2, 1.8);
                EXPECT_GT(here, 0.05);
                EXPECT_LT(tone_level(clip.samples, 1 - side, hz, 0.2, 1.8), 0.1 * here);
            }
        }
        const double centre_left = tone_level(clip.samples, 0, 1100, 0.2, 1.8);
        EXPECT_GT(centre_left, 0.03);
        EXPECT_NEAR(tone_level(clip.samples, 1, 1100, 0.2, 1.8) / centre_left, 1.0, 0.1);
        // After the tones, the silence: the clip is the song, not noise.
        EXPECT_LT(tone_level(clip.samples, 0, 500, 10, 30), 0.001);

        // The mixer plays it as it plays a stereo song.
        const auto loaded = player.load(std::move(clip));
        ASSERT_FALSE(loaded) << loaded->toStdString();
        capture_.arm(0.6, {});
        ASSERT_FALSE(player.play(0));
        const std::vector<std::int16_t> heard = capture_.wait_stereo();
        EXPECT_GT(tone_level(heard, 0, c.left[0], 0.1, 0.6), 0.05);
        EXPECT_GT(tone_level(heard, 1, c.right[0], 0.1, 0.6), 0.05);
        player.halt();
    }
}

// A stretch of zeros where sound should be (a file grown with a hole, a download never
// finished) ends the reading after a few megabytes: the sound before it plays, and a file with
// no sound before it gets its message. Before, the mp3 parser searched every byte of the hole
// for a frame, and the WAV reader every eight bytes of it for a chunk: 2 GB took minutes.
TEST_F(DecodeLimitsTest, StretchesOfZerosEndTheReadingSoon)
{
    constexpr qint64 GB = qint64(1) << 30;
    const QByteArray mp3 = bytes_of(fixture("steps.mp3"));
    const QByteArray tagged = bytes_of(QStringLiteral(TUNELOT_FIXTURES "/library/tree/tagged.mp3"));
    ASSERT_TRUE(tagged.startsWith("ID3"));
    const auto tag_size = 10
        + ((tagged[6] & 0x7f) << 21 | (tagged[7] & 0x7f) << 14 | (tagged[8] & 0x7f) << 7
            | (tagged[9] & 0x7f));
    const QByteArray tag = tagged.left(tag_size), frames = tagged.mid(tag_size);
    struct Case
    {
        const char* name;
        std::vector<std::pair<qint64, QByteArray>> parts;
        qint64 size;
        long long start;
        double seconds; // of the clip; 0: the message instead
        const char* message = nullptr;
    };
    const auto after = [&](const char* name) {
        const QByteArray song = bytes_of(fixture(name));
        return std::vector<std::pair<qint64, QByteArray>> { { 0, song } };
    };
    const Case cases[] = {
        { "hole_after.mp3", after("steps.mp3"), mp3.size() + 2 * GB, 0, 4.0 },
        { "grown_hole.mp3", after("steps.mp3"), mp3.size() + 8 * GB, 2, 2.0 },
        { "hole_after_late.mp3", after("steps.mp3"), mp3.size() + 2 * GB, 10, 0,
            "the start offset of 10 s lies past the end of the song (4.0 s)" },
        // Guessed from the file's size, the song would last days: no length is given.
        { "hole_after_far.mp3", after("steps.mp3"), mp3.size() + 2 * GB, 300000000000000, 0,
            "the start offset of 300000000000000 s lies past the end of the song" },
        { "hole_after.wav", after("steps.wav"), 2 * GB, 0, 4.0 },
        { "hole_after.ogg", after("steps.ogg"), 2 * GB, 0, 4.0 },
        { "hole_after.m4a", after("steps.m4a"), 2 * GB, 1, 3.0 },
        { "hole_after_tag.mp3", { { 0, tag }, { tag.size() + 2 * GB, frames } },
            tag.size() + 2 * GB + frames.size(), 0, 0,
            "it is damaged: its mp3 header could not be read" },
        { "hole_before.mp3", { { 2 * GB, mp3 } }, 2 * GB + mp3.size(), 0, 0,
            "it is not an mp3, Ogg, WAV, m4a or mp4 audio file" },
        { "only_zeros.wav", {}, 2 * GB, 0, 0, "it is not an mp3, Ogg, WAV, m4a or mp4 audio file" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir_.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(write_sparse(path, c.parts, c.size));
        const qint64 before = bytes_read_so_far();
        ASSERT_GE(before, 0) << "the process's read count is not available";
        const ClipResult result = decode_clip(song_start(path, c.start));
        EXPECT_LT(bytes_read_so_far() - before, 64LL << 20);
        if (c.message) {
            EXPECT_EQ(message_of(result).toStdString(),
                could_not_play(path, QString::fromLatin1(c.message)).toStdString());
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<Clip>(result)) << message_of(result).toStdString();
        EXPECT_NEAR(double(std::get<Clip>(result).frames()) / RATE, c.seconds, 0.1);
    }
}

// A start offset far past the end of the song, up to the largest the Start(s) entry takes,
// gives the message and plays nothing. Before, from about 2 x 10^13 s on, the start in samples
// ran past what 64 bits hold and the song played from its beginning.
TEST_F(DecodeLimitsTest, StartOffsetsFarPastTheEndSaySo)
{
    struct Song
    {
        const char* file;
        const char* length;
    };
    const Song songs[] = { { "steps.mp3", "4.0" }, { "steps.ogg", "4.0" }, { "steps.wav", "4.0" },
        { "steps.m4a", "4.0" }, { "steps_alac.m4a", "2.0" },
        { "surround/surround51.ogg", "40.0" } };
    const char* entries[]
        = { "100", "4294967296", "30000000000000", "300000000000000", "9007199254740991" };
    for (const Song& song : songs) {
        for (const char* entry : entries) {
            SCOPED_TRACE(std::string(song.file) + " from " + entry);
            const std::optional<long long> start = read_whole_number(QString::fromLatin1(entry));
            ASSERT_TRUE(start);
            const QString path = fixture(song.file);
            const QString expected = could_not_play(path,
                QStringLiteral("the start offset of %1 s lies past the end of the song (%2 s)")
                    .arg(QLatin1String(entry), QLatin1String(song.length)));
            EXPECT_EQ(message_of(decode_clip(song_start(path, *start))).toStdString(),
                expected.toStdString());
            const auto loaded = load_now(player, song_start(path, *start));
            ASSERT_TRUE(loaded);
            EXPECT_EQ(loaded->toStdString(), expected.toStdString());
            EXPECT_FALSE(player.play(0) == std::nullopt);
            EXPECT_EQ(Mix_PlayingMusic(), 0);
        }
    }
    // Beyond what the entry takes, a request made in code: the largest whole number there is.
    const long long largest = std::numeric_limits<long long>::max();
    EXPECT_EQ(message_of(decode_clip(song_start(fixture("steps.wav"), largest))).toStdString(),
        could_not_play(fixture("steps.wav"),
            QStringLiteral("the start offset of %1 s lies past the end of the song (4.0 s)")
                .arg(largest))
            .toStdString());
}

// A copy of a fixture with `replacement` written `offset` bytes after the first `marker`.
QByteArray patched(
    const char* name, const QByteArray& marker, int offset, const QByteArray& replacement)
{
    QByteArray bytes = bytes_of(fixture(name));
    const qsizetype at = bytes.indexOf(marker);
    if (at < 0)
        return {};
    bytes.replace(at + offset, replacement.size(), replacement);
    return bytes;
}

// A damaged header is said to be one, in the words of what is wrong: a count in an MP4 table
// that would need gigabytes is no shortage of memory, a rate field of 0xFFFFFFFF is no rate of
// -1 Hz, and a WAV whose sound would begin past its end, or a start past the end of a WAV,
// does not hold "no sound".
TEST_F(DecodeLimitsTest, DamagedHeadersGiveTheTrueReason)
{
    const QByteArray wav = bytes_of(fixture("steps.wav"));
    const qsizetype data = wav.indexOf("data");
    ASSERT_GT(data, 0);
    struct Case
    {
        const char* name;
        QByteArray bytes;
        long long start;
        const char* reason;
    };
    const char* too_large = "it is damaged: a size in it asks for more memory than any song needs";
    const QByteArray all_ones("\xff\xff\xff\xff", 4);
    // The Apple Lossless settings box: its rate lies 28 bytes after its name (the sample entry
    // of the same name has a reserved field where the settings have their frame length).
    const QByteArray alac_settings("alac\0\0\0\0\0\0\x10\0", 12);
    const Case cases[] = {
        { "stts.m4a", patched("steps.m4a", "stts", 8, all_ones), 0, too_large },
        { "stco.m4a", patched("steps.m4a", "stco", 8, QByteArray("\0\xff\xff\xff", 4)), 0,
            too_large },
        { "alac_rate.m4a", patched("steps_alac.m4a", alac_settings, 28, all_ones), 0,
            "it is damaged: its header gives no usable sample rate; only 8000 to 384000 Hz "
            "can be played" },
        { "rate.wav", patched("steps.wav", "fmt ", 12, all_ones), 0,
            "it is damaged: its WAV header could not be read" },
        { "channels.wav", patched("steps.wav", "fmt ", 10, QByteArray(2, '\0')), 0,
            "its sound has no channels" },
        { "cut_after_header.wav", wav.left(data + 8), 0,
            "its sound lies past the end of the file (it is cut short or damaged)" },
        { "late.wav", wav, 30, "the start offset of 30 s lies past the end of the song (4.0 s)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const QString path = dir_.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(write_sparse(path, { { 0, c.bytes } }, c.bytes.size()));
        EXPECT_EQ(message_of(decode_clip(song_start(path, c.start))).toStdString(),
            could_not_play(path, QString::fromLatin1(c.reason)).toStdString());
    }
}

// The MPEG audio frames after an mp3's ID3v2 tag, each as its bytes (MPEG-1 layer III, as the
// committed mp3 holds).
std::vector<QByteArray> mp3_frames(const QByteArray& mp3, qsizetype at)
{
    static constexpr int KBPS[15]
        = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 };
    std::vector<QByteArray> frames;
    while (at + 4 <= mp3.size() && uchar(mp3[at]) == 0xff) {
        const int bits = uchar(mp3[at + 2]);
        const int length = 144 * KBPS[bits >> 4] * 1000 / 44100 + ((bits >> 1) & 1);
        if (length <= 0)
            break;
        frames.push_back(mp3.mid(at, length));
        at += length;
    }
    return frames;
}

// The MP4 `bytes` with the box `name` (found by its name) replaced by `box`, and every box named
// in `around` (those it lies in) grown or shrunk to match.
QByteArray with_box(QByteArray bytes, const char* name, const QByteArray& box,
    std::initializer_list<const char*> around)
{
    const qsizetype at = bytes.indexOf(name) - 4;
    if (at < 0)
        return {};
    const quint32 old_size = qFromBigEndian<quint32>(bytes.constData() + at);
    const qint32 grown = qint32(box.size()) - qint32(old_size);
    for (const char* outer : around) {
        const qsizetype o = bytes.indexOf(outer) - 4;
        if (o < 0 || o > at)
            return {};
        qToBigEndian(quint32(qint32(qFromBigEndian<quint32>(bytes.constData() + o)) + grown),
            bytes.data() + o);
    }
    return bytes.replace(at, old_size, box);
}

// Songs FFmpeg reads as no song, or as garbage, say what is wrong with them: an mp3 of the
// free-format kind, which FFmpeg has no decoder for, and an mp3 of a single frame, which its
// judgement by content took for no mp3 ("not an mp3" both, before); an m4a whose table places
// its sound 2^63 bytes in ("a format that cannot be played", as the garbage at the place FFmpeg
// put instead decoded), and one whose start was cut off with its "ftyp" box, so that every
// place in its header points 28 bytes off (the same, or "32 channels"). An m4a that lost its ftyp
// box but whose places were mended plays.
TEST_F(DecodeLimitsTest, SongsFFmpegTakesForNoneSayWhy)
{
    const QByteArray mp3 = bytes_of(fixture("steps.mp3"));
    const QByteArray m4a = bytes_of(fixture("steps.m4a"));
    ASSERT_EQ(mp3.left(3), "ID3");
    qsizetype tag = 10; // the ID3v2 tag: its header and its body of a syncsafe size
    for (int i = 6; i < 10; ++i)
        tag += qsizetype(mp3[i] & 0x7f) << (7 * (9 - i));
    const std::vector<QByteArray> frames = mp3_frames(mp3, tag);
    ASSERT_GT(frames.size(), 100u);
    // Free format: no bit rate in any header; the frames keep their lengths. The first frame, the
    // encoder's summary of the song, is of another length and goes.
    QByteArray free_format = mp3.left(tag);
    for (std::size_t i = 1; i < frames.size(); ++i) {
        QByteArray frame = frames[i];
        frame[2] = char(uchar(frame[2]) & 0x0f);
        free_format += frame;
    }
    const quint32 first_box = qFromBigEndian<quint32>(m4a.constData());
    ASSERT_EQ(m4a.mid(4, 4), "ftyp");
    const qsizetype stco = m4a.indexOf("stco");
    ASSERT_EQ(qFromBigEndian<quint32>(m4a.constData() + stco + 8), 1u) << "one chunk";
    QByteArray co64 = QByteArray::fromHex("00000018") + "co64" + QByteArray(4, '\0')
        + QByteArray::fromHex("00000001") + QByteArray::fromHex("8000000000000000");
    // The same song without its ftyp box, the place of its one chunk moved to match.
    QByteArray moved = m4a.mid(qsizetype(first_box));
    const qsizetype moved_stco = moved.indexOf("stco");
    qToBigEndian(qFromBigEndian<quint32>(moved.constData() + moved_stco + 12) - first_box,
        moved.data() + moved_stco + 12);
    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* reason; // none: it plays
    } cases[] = {
        { "free_format.mp3", free_format,
            "its sound is a free-format mp3, which cannot be played" },
        { "free_format_untagged.mp3", free_format.mid(tag),
            "its sound is a free-format mp3, which cannot be played" },
        { "one_frame.mp3", mp3.left(tag) + frames[1], "it holds too little sound to be played" },
        { "one_frame_untagged.mp3", frames[1], "it holds too little sound to be played" },
        { "co64.m4a", with_box(m4a, "stco", co64, { "moov", "trak", "mdia", "minf", "stbl" }),
            "its sound lies past the end of the file (it is cut short or damaged)" },
        { "cut_start.m4a", m4a.mid(qsizetype(first_box)),
            "it is damaged: its start (the \"ftyp\" box an m4a file begins with) is missing, so "
            "its sound is not where its header says" },
        { "without_ftyp.m4a", moved, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const QString path = dir_.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(write_sparse(path, { { 0, c.bytes } }, c.bytes.size()));
        const ClipResult result = decode_clip(song_start(path));
        if (!c.reason) {
            EXPECT_TRUE(std::holds_alternative<Clip>(result)) << message_of(result).toStdString();
            continue;
        }
        EXPECT_EQ(message_of(result).toStdString(),
            could_not_play(path, QString::fromLatin1(c.reason)).toStdString());
    }
}

} // namespace
