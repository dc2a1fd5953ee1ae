// What the hook finder hears of a song: its sound decoded in pieces, folded to mono at a low
// rate and cut into short overlapping frames, each reduced to a handful of numbers (the energy
// of each pitch class, the loudness, the rise of new sound and the rough shape of the
// spectrum). The samples themselves are never kept, so the memory is that of the numbers.
#pragma once

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <variant>
#include <vector>

namespace tunelot::hooks {

// The rate the analysis hears at: everything that tells chords and sections apart lies below
// its 5.5 kHz.
constexpr int ANALYSIS_RATE = 11025;
// One frame: 186 ms, enough to tell the semitones of a bass line apart from 100 Hz up.
constexpr int FRAME_SIZE = 2048;
// A frame every 23 ms, fine enough to find the beats.
constexpr int FRAME_HOP = 256;
constexpr double FRAME_SECONDS = double(FRAME_HOP) / ANALYSIS_RATE;
// The bands of the spectrum's shape: below 200 Hz, to 500 Hz, 1, 2, 3.5 kHz, and above.
constexpr int TIMBRE_BANDS = 6;
// The most of a song that is analysed: a chorus comes well before this, and the numbers of a
// longer song are bounded by it.
constexpr double MAX_ANALYSED_SECONDS = 600;

using Chroma = std::array<float, 12>;
using Timbre = std::array<float, TIMBRE_BANDS>;

// The numbers of every frame, in time order: frame t is centred FRAME_SIZE / 2 samples after
// sample t * FRAME_HOP of the mono sound.
struct SongFeatures
{
    double song_seconds = 0; // how much sound was decoded (at most MAX_ANALYSED_SECONDS)
    bool cut_short = false; // the song goes on past MAX_ANALYSED_SECONDS
    std::vector<Chroma> chroma; // the magnitude falling on each pitch class, C first
    std::vector<float> power; // the mean power of the frame's spectrum
    std::vector<float> onset; // how much new sound the frame brings (spectral flux)
    std::vector<Timbre> timbre; // the log power of each band

    std::size_t frames() const { return power.size(); }
    // The time of frame t's centre, in seconds into the song.
    static double frame_time(double t)
    {
        return (t * FRAME_HOP + FRAME_SIZE / 2.0) / ANALYSIS_RATE;
    }
};

// Cuts mono sound at ANALYSIS_RATE into frames and measures each one, through FFmpeg's own
// real FFT (av_tx). Sound is added in any pieces; the numbers are the same however it is cut.
class FrameAnalyser
{
public:
    FrameAnalyser();
    ~FrameAnalyser();
    FrameAnalyser(const FrameAnalyser&) = delete;
    FrameAnalyser& operator=(const FrameAnalyser&) = delete;

    // False when the transform could not be set up (no memory).
    bool ready() const;
    void add(const float* samples, std::size_t count);
    // The numbers so far; the analyser is spent afterwards.
    SongFeatures finish();

private:
    void measure_frame(const float* frame);

    struct Transform;
    std::unique_ptr<Transform> transform_;
    std::vector<float> pending_; // sound not yet cut into frames
    std::size_t used_ = 0; // of `pending_`, the samples before the next frame's start
    std::vector<float> previous_log_; // the last frame's log magnitude, for the flux
    SongFeatures features_;
};

// Decodes the song at `path` (as the player decodes a clip, with its limits and messages) and
// measures its frames. Setting *cancel ends the work within a few milliseconds with the
// decoder's "cancelled" message. The failure text is the player's "Could not play '…': …".
std::variant<SongFeatures, QString> measure_song(
    const QString& path, const std::atomic<bool>* cancel = nullptr);

// The same for sound already in memory (mono, ANALYSIS_RATE), for tests of the rules.
SongFeatures measure_samples(const std::vector<float>& mono);

} // namespace tunelot::hooks
