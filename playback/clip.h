// The part of a song that will be heard, decoded ahead into our own PCM: from the start offset
// for the play time and the fade-out, as 44.1 kHz signed 16-bit stereo. Every song of every
// format takes this one path (FFmpeg), and the mixer only ever plays these samples.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace tunelot {

// What is asked of a clip. Two requests that compare equal give the same samples, which is how
// a clip decoded ahead is known to still fit the song about to start.
struct ClipRequest
{
    QString path;
    long long start_seconds = 0; // where in the song the clip begins (below 0 counts as 0)
    double seconds = 0; // how much of the song from there, at most
    // How much of the clip is heard at full level (the play time): its loudness is measured
    // over that much. 0: the clip's loudness is not measured (the win sound).
    double measure_seconds = 0;
    // Brought to the common loudness (playback/loudness.h) once measured.
    bool level = false;
    bool operator==(const ClipRequest&) const = default;
};

// What is known of a clip's loudness, and what was done about it.
struct ClipLoudness
{
    bool measured = false; // the measurement finished (in time for the song's start)
    std::optional<double> integrated_lufs; // none: measured, but silent or too short
    bool levelled = false; // the gain below was applied to the samples
    double gain_db = 0;
    bool limited = false; // and the limiter lowered some peaks further
};

// Decoded audio as the mixer's own format. `samples` interleaves left and right.
struct Clip
{
    static constexpr int RATE = 44100;
    static constexpr int CHANNELS = 2;
    ClipRequest request;
    std::vector<std::int16_t> samples;
    ClipLoudness loudness;

    std::size_t frames() const { return samples.size() / CHANNELS; }
};

// A clip, or the message that tells the host why there is none ("Could not play '<name>': …").
using ClipResult = std::variant<Clip, QString>;

// Limits of what is decoded at all. A stream outside them is refused before any work.
constexpr int MIN_SAMPLE_RATE = 8000;
constexpr int MAX_SAMPLE_RATE = 384000;
constexpr int MAX_CHANNELS = 8;
// The most decoded audio one clip may hold: about 12 minutes, far beyond any play time.
constexpr std::int64_t MAX_CLIP_BYTES = std::int64_t(128) << 20;

// Decodes the clip that `request` names. Setting *cancel (when given) ends the work within a
// few milliseconds with a failure. Reads the file through a descriptor of its own: only a
// regular file is opened, only as an mp3, Ogg, WAV or MP4 (QuickTime) stream judged by its
// content, and nothing else is ever opened on its behalf. Safe to call from any thread.
ClipResult decode_clip(const ClipRequest& request, const std::atomic<bool>* cancel = nullptr);

// Takes one piece of a song decoded in pieces: `frames` frames in the clip's format, left and
// right interleaved, valid during the call only. False ends the decoding, as a cancel does.
using ClipPieces = std::function<bool(const std::int16_t* samples, std::int64_t frames)>;

// Decodes what `request` names exactly as decode_clip does, with the same limits and the same
// messages, but hands the sound on to `take` in pieces of `piece_frames` (the last one
// shorter) rather than keeping it: the memory taken is one piece, however long the song, and
// no play time is too long. Nothing when the whole request was handed on (or the song ended).
std::optional<QString> decode_clip_in_pieces(const ClipRequest& request, std::int64_t piece_frames,
    const ClipPieces& take, const std::atomic<bool>* cancel = nullptr);

// The "Could not play '<file name>': <reason>" message for a song file.
QString could_not_play(const QString& path, const QString& reason);

// A whole short sound (the win sound) as a clip, at most `max_seconds` of it.
ClipResult decode_sound(const QString& path, double max_seconds);

} // namespace tunelot

namespace tunelot {

// The clip a song start needs: the play time and the fade-out, and two seconds more, so that an
// end of the play time noticed a little late still fades the song rather than silence. A play
// time below 0 counts as 0; a fade-out that is not a number or below 0 counts as 0. Its loudness
// is measured over the play time; `level` brings it to the common loudness.
ClipRequest song_clip_request(const QString& path, long long start_seconds, long long play_seconds,
    double fade_out_seconds, bool level = false);

} // namespace tunelot
