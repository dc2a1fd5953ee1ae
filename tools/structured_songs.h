// Songs with a known form, made for measuring the hook finder: an intro, verses, choruses that
// come back with variations (another melody line, a harmony, a key change, a doubled last
// chorus), sometimes a pre-chorus, a bridge and an outro, each section's times known to the
// sample. Every song comes from a seed, which settles its tempo, key, mode, instruments, form,
// chords and melodies; the same seed always gives the same song. They are written with FFmpeg's
// encoders as mp3, m4a (AAC) or Ogg Vorbis, at test and bench time, into a temporary folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tunelot::songs {

enum class Part
{
    Intro,
    Verse,
    PreChorus,
    Chorus,
    Bridge,
    Outro,
};

const char* part_name(Part part);

struct Section
{
    Part part;
    double start_seconds;
    double end_seconds;
};

// How long the songs are: Short ones (45 s to 2 min, sections of 4 bars) keep a test quick;
// Full ones (2½ to 5 min, sections of 8 bars) are what a host's folder holds.
enum class Length
{
    Short,
    Full,
};

struct SongPlan
{
    std::uint32_t seed = 0;
    Length length = Length::Short;
    double bpm = 120;
    int key = 0; // the tonic, semitones above C
    bool minor = false;
    int instruments = 0; // which of the sets of timbres
    bool crash_on_chorus = false; // a cymbal marks each chorus's first beat
    bool intro_uses_chorus_chords = false; // a quiet intro over the chorus's chords
    bool last_chorus_up = false; // the last chorus a semitone or two higher
    std::vector<Section> sections;
    double seconds = 0;

    // Where each chorus begins, in seconds (a chorus sung twice over begins twice).
    std::vector<double> chorus_onsets() const;
    // One line: the seed, tempo, key and the form with its times.
    std::string describe() const;
};

SongPlan plan_song(std::uint32_t seed, Length length);

// The song's sound at `rate`, mono, -1 to 1, its level about that of a mastered song.
std::vector<float> render_song(const SongPlan& plan, int rate);

// The encoders a made song may go through, each with the file name ending it is written with.
enum class Format
{
    Mp3,
    M4a,
    Ogg,
};
const char* format_extension(Format format);

// Renders the song and writes it at `path` in `format` (mono, 44.1 kHz); false when writing
// failed.
bool write_song(const SongPlan& plan, Format format, const std::string& path, int channels = 1);

} // namespace tunelot::songs
