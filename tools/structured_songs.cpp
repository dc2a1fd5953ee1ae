/*
 * Makes an artificial song from a seed, with section times that are known exactly, and renders it
 * to samples or an encoded file. plan_song draws the tempo, key and form; compose turns that plan
 * into a flat list of notes in seconds, and render_song mixes them into one mono buffer that
 * write_song encodes. The planner and the composer each read a Draw of their own in sequence, both
 * seeded from the plan's seed, so a plan is enough to repeat its song. Adding, removing or
 * reordering a draw therefore changes what follows it for existing seeds.
 */
#include "tools/structured_songs.h"

#include "bench/song_maker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>

namespace tunelot::songs {

namespace {

// The generator's own draws from the seed: std::mt19937 is the same everywhere, unlike the
// standard distributions.
class Draw
{
public:
    // The arithmetic wraps at 32 bits, and the multiplier is odd, so different seeds always start
    // the engine differently.
    explicit Draw(std::uint32_t seed)
        : engine_(seed * 2654435761u + 12345u)
    { }
    // From 0 up to but not including 1: the largest engine value, 4294967295, is divided by one
    // more than itself.
    double unit() { return double(engine_()) / 4294967296.0; }
    double between(double low, double high) { return low + (high - low) * unit(); }
    // Gives 0 to n - 1. With n = 5 a draw of 0.99 becomes 4.95 and is cut to 4; n itself can't
    // come out because unit() stays below 1.
    int below(int n) { return int(unit() * n); }
    bool chance(double p) { return unit() < p; }

private:
    std::mt19937 engine_;
};

// The first four are pitched and read from a wavetable; the rest are drums, made by play_drum.
// Being scoped, Voice::Harmony doesn't clash with the struct Harmony.
enum class Voice
{
    Pad,
    Bass,
    Lead,
    Harmony,
    Kick,
    Snare,
    Hat,
    Crash,
};

struct Note
{
    double start; // seconds
    double length; // seconds
    // Drums carry 0 here, which is how the key change of the last chorus tells them from pitched
    // notes.
    double midi;
    Voice voice;
    // Only relative to the other notes, since render_song scales the finished mix.
    float gain;
};

// Semitones above the tonic for the seven scale degrees.
constexpr std::array<int, 7> MAJOR { 0, 2, 4, 5, 7, 9, 11 };
constexpr std::array<int, 7> MINOR { 0, 2, 3, 5, 7, 8, 10 };

// Progressions of scale degrees (0 is the tonic) that songs are built from.
constexpr std::array<std::array<int, 4>, 10> PROGRESSIONS { {
    { 0, 4, 5, 3 },
    { 5, 3, 0, 4 },
    { 0, 5, 3, 4 },
    { 0, 3, 4, 3 },
    { 1, 4, 0, 5 },
    { 3, 4, 2, 5 },
    { 0, 2, 3, 4 },
    { 5, 4, 3, 4 },
    { 3, 0, 4, 5 },
    { 0, 3, 5, 4 },
} };

// A bar's rhythm in eighth notes: where notes start and how many eighths each lasts.
struct Rhythm
{
    // In order of start, and no note crosses the end of the bar at 8. A rhythm may leave the first
    // eighth silent.
    std::vector<std::pair<int, int>> notes;
};
const std::array<Rhythm, 8>& rhythms()
{
    static const std::array<Rhythm, 8> table { {
        { { { 0, 2 }, { 2, 2 }, { 4, 2 }, { 6, 2 } } },
        { { { 0, 3 }, { 3, 1 }, { 4, 4 } } },
        { { { 0, 1 }, { 1, 1 }, { 2, 2 }, { 4, 1 }, { 5, 1 }, { 6, 2 } } },
        { { { 0, 4 }, { 4, 2 }, { 6, 2 } } },
        { { { 1, 1 }, { 2, 2 }, { 4, 3 } } },
        { { { 0, 2 }, { 2, 1 }, { 3, 3 }, { 6, 2 } } },
        { { { 0, 8 } } },
        { { { 0, 1 }, { 1, 1 }, { 2, 1 }, { 3, 1 }, { 4, 2 }, { 6, 2 } } },
    } };
    return table;
}

struct Harmony
{
    // Semitones above C, 0 to 11, as the bases 60 and 36 added to it are both Cs.
    int key;
    bool minor;
    int degree_semitones(int degree) const
    {
        const auto& scale = minor ? MINOR : MAJOR;
        // Rounds down for negative degrees too, where plain division would round towards zero.
        // Degree -1 gives octave -1 and scale index 6, so in major 11 - 12 = -1, the semitone
        // below the tonic.
        const int octave = degree >= 0 ? degree / 7 : (degree - 6) / 7;
        return scale[std::size_t(degree - octave * 7)] + 12 * octave;
    }
    // The three notes of the triad on `degree`, as MIDI numbers near `base`.
    std::array<int, 3> triad(int degree, int base) const
    {
        // Every other scale degree, so the scale decides whether the chord is major or minor.
        // Degree 4 in C major on base 60 gives 67, 71 and 74.
        return { base + key + degree_semitones(degree), base + key + degree_semitones(degree + 2),
            base + key + degree_semitones(degree + 4) };
    }
};

// A melody over a progression: per bar a rhythm, per note a step through the scale that leans
// towards the bar's chord tones.
struct Melody
{
    std::vector<std::pair<double, double>> notes; // (start beat, beats)
    // Runs parallel to `notes`: the same index is the same note, so both must grow together.
    std::vector<int> degrees; // scale degree of each note, from the tonic of its octave
};

// Walks one line through all bars, carrying the degree over from bar to bar. `density` is the
// chance that a note of the rhythm is kept.
Melody make_melody(Draw& draw, int bars, const std::array<int, 4>& chords, double density)
{
    Melody melody;
    int degree = 2 + draw.below(5);
    for (int bar = 0; bar < bars; ++bar) {
        const Rhythm& rhythm = rhythms()[std::size_t(draw.below(int(rhythms().size())))];
        const int chord = chords[std::size_t(bar % 4)];
        for (const auto& [at, eighths] : rhythm.notes) {
            // The draw comes first, so each note of the rhythm uses one up even when it falls on
            // the bar's start and is kept regardless.
            if (draw.unit() > density && at != 0)
                continue;
            if (draw.chance(0.6)) {
                // Onto a chord tone near where the line is.
                const int tones[3] = { chord, chord + 2, chord + 4 };
                // Each tone is tried an octave down, in place and an octave up, and the nearest
                // wins; a tie keeps the earlier one. With the line at 2 and chord 4, the tones are
                // 4, 6 and 8, and 8 - 7 = 1 is nearest.
                int best = tones[0];
                for (int tone : tones)
                    for (int octave = -7; octave <= 7; octave += 7)
                        if (std::abs(tone + octave - degree) < std::abs(best - degree))
                            best = tone + octave;
                degree = best;
            } else {
                // A step of -2 to 2 degrees, where 0 repeats the note.
                degree += draw.below(5) - 2;
            }
            // Keeps the line within an octave and a half, however the steps add up.
            degree = std::clamp(degree, -2, 9);
            // Eighths become beats: a note at eighth 3 of bar 2 starts at beat 8 + 1.5 = 9.5.
            melody.notes.emplace_back(bar * 4 + at / 2.0, eighths / 2.0);
            melody.degrees.push_back(degree);
        }
    }
    return melody;
}

// A chorus heard again: a few of its notes moved a step, as a singer does.
Melody vary(Draw& draw, Melody melody, double amount)
{
    // Works on its own copy, so the arrangement's melody stays as it was for the next chorus. The
    // rhythm is untouched, and at -2 or 9 the clamp can leave a chosen note where it is.
    for (int& degree : melody.degrees)
        if (draw.chance(amount))
            degree = std::clamp(degree + (draw.chance(0.5) ? 1 : -1), -2, 9);
    return melody;
}

struct Arrangement
{
    std::array<int, 4> verse, chorus, bridge, pre;
    // Kept for the whole song because each chorus varies this same line, while verses,
    // pre-choruses and the bridge get a new melody each time.
    Melody chorus_melody;
};

// Everything one section plays, added to `notes`.
struct SectionWriter
{
    const SongPlan& plan;
    const Arrangement& arrangement;
    Harmony harmony;
    Draw& draw;
    // A reference to the composer's list, so the const methods below can still append to it.
    std::vector<Note>& notes;
    double beat_seconds;

    void add(double beat, double beats, double midi, Voice voice, float gain) const
    {
        // Beats turn into seconds here and nowhere else in the writer: at 120 bpm beat 8 starts at
        // 4 s.
        notes.push_back({ beat * beat_seconds, beats * beat_seconds, midi, voice, gain });
    }

    void chords(double first_beat, int bars, const std::array<int, 4>& progression,
        int bars_per_chord, float gain, bool busy_bass) const
    {
        for (int bar = 0; bar < bars; ++bar) {
            // Whole-number division holds each chord for `bars_per_chord` bars. With 2, bars 0 to
            // 7 take entries 0, 0, 1, 1, 2, 2, 3, 3.
            const int degree = progression[std::size_t((bar / bars_per_chord) % 4)];
            const double at = first_beat + bar * 4;
            for (int midi : harmony.triad(degree, 60))
                add(at, 4, midi, Voice::Pad, gain * 0.35f);
            // The bass plays the chord's root two octaves below the pad.
            const int root = 36 + harmony.key + harmony.degree_semitones(degree);
            if (busy_bass) {
                // Eighth notes of 0.45 beats, leaving a small gap before the next; the seventh is
                // raised by 7 semitones, a fifth.
                for (int eighth = 0; eighth < 8; ++eighth)
                    add(at + eighth * 0.5, 0.45, root + (eighth == 6 ? 7 : 0), Voice::Bass,
                        gain * 0.55f);
            } else {
                add(at, 2, root, Voice::Bass, gain * 0.6f);
                // Odd bars move up a fifth for their second half.
                add(at + 2, 2, root + (bar % 2 ? 7 : 0), Voice::Bass, gain * 0.6f);
            }
        }
    }

    void drums(double first_beat, int bars, bool kick, bool snare, bool hats, float gain) const
    {
        for (int beat = 0; beat < bars * 4; ++beat) {
            // Kick on the first and third beat of a bar, snare on the second and fourth, and hats
            // on each beat with a softer one halfway. The lengths given here have no effect, as
            // play_drum sets its own.
            const double at = first_beat + beat;
            if (kick && beat % 2 == 0)
                add(at, 0.5, 0, Voice::Kick, gain * 0.9f);
            if (snare && beat % 2 == 1)
                add(at, 0.5, 0, Voice::Snare, gain * 0.6f);
            if (hats) {
                add(at, 0.25, 0, Voice::Hat, gain * 0.35f);
                add(at + 0.5, 0.25, 0, Voice::Hat, gain * 0.25f);
            }
        }
    }

    void melody(double first_beat, int bars, const Melody& line, int base, Voice voice, float gain,
        int harmony_steps = 0) const
    {
        // Four bars, the length of the melodies passed in. A longer section repeats the line, and
        // a shorter one cuts it off.
        const double cycle = 16;
        for (double offset = 0; offset < bars * 4; offset += cycle) {
            for (std::size_t i = 0; i < line.notes.size(); ++i) {
                const auto& [at, beats] = line.notes[i];
                // Leaving the loop here is enough because the notes are in order of start.
                if (offset + at >= bars * 4)
                    break;
                // The shift counts scale degrees, not semitones, so the second voice stays in key:
                // 2 puts it a third above.
                const int degree = line.degrees[i] + harmony_steps;
                add(first_beat + offset + at, beats * 0.95,
                    base + harmony.key + harmony.degree_semitones(degree), voice, gain);
            }
        }
    }
};

// The instruments' harmonics: the lead, the pad, the bass of each set of timbres.
struct Timbres
{
    // Entry h is the strength of harmonic h + 1, so the first is the fundamental.
    std::vector<double> lead, pad, bass;
    bool plucked;
};
// plan_song draws an index below this table's size, so adding a set changes the timbres drawn for
// existing seeds.
const std::array<Timbres, 4>& timbre_sets()
{
    static const std::array<Timbres, 4> sets { {
        { { 1, 0.5, 0.33, 0.25, 0.2, 0.17, 0.14, 0.12 }, { 1, 0, 0.11, 0, 0.04 }, { 1, 0.3 },
            false },
        { { 1, 0, 0.33, 0, 0.2, 0, 0.14, 0, 0.11 }, { 1, 0.5, 0.33, 0.25, 0.2, 0.16 },
            { 1, 0.5, 0.33, 0.25 }, false },
        { { 1, 0.2, 0.05 }, { 1, 0.5, 0.3, 0, 0.2, 0, 0.1 }, { 1, 0, 0.11 }, false },
        { { 1, 0.5, 0.33, 0.25, 0.2, 0.17 }, { 1, 0.35, 0.19, 0.125, 0.09, 0.07 }, { 1 }, true },
    } };
    return sets;
}

// Lists the parts with their lengths in bars, then lays them end to end in seconds. Each form
// starts with an intro and ends with a chorus and an outro.
std::vector<Section> plan_form(Draw& draw, Length length, double bar_seconds)
{
    const int section = length == Length::Short ? 4 : 8;
    std::vector<std::pair<Part, int>> form;
    form.push_back({ Part::Intro, draw.chance(0.5) ? section / 2 : section });
    // 1 always has a pre-chorus, 2 leaves out the bridge, 3 puts a chorus right after the intro
    // and 4 doubles the first verse; 0 has none of these.
    const int shape = draw.below(5);
    // Shape 1 decides this without using up a draw.
    const bool pre = shape == 1 || draw.chance(0.25);
    const auto verse_chorus = [&](int verses) {
        for (int v = 0; v < verses; ++v)
            form.push_back({ Part::Verse, section });
        if (pre)
            form.push_back({ Part::PreChorus, section / 2 });
        form.push_back({ Part::Chorus, section });
    };
    if (shape == 3) {
        form.push_back({ Part::Chorus, section });
        verse_chorus(1);
    } else {
        verse_chorus(shape == 4 ? 2 : 1);
    }
    verse_chorus(1);
    if (shape != 2)
        form.push_back({ Part::Bridge, draw.chance(0.5) ? section : section / 2 });
    form.push_back({ Part::Chorus, section });
    if (draw.chance(0.4))
        form.push_back({ Part::Chorus, section });
    // With 8-bar sections the outro has 4 or 3 bars, with 4-bar sections 2 in either case.
    form.push_back({ Part::Outro, draw.chance(0.5) ? section / 2 : section / 4 + 1 });

    std::vector<Section> sections;
    double at = 0;
    for (const auto& [part, bars] : form) {
        // Each section starts exactly where the one before it ended, so there are no gaps. At 2 s
        // a bar, an 8-bar intro puts the next section at 16 s.
        sections.push_back({ part, at, at + bars * bar_seconds });
        at += bars * bar_seconds;
    }
    return sections;
}

Arrangement arrange(Draw& draw)
{
    Arrangement a;
    const int verse = draw.below(int(PROGRESSIONS.size()));
    // Drawn from one fewer and moved past the verse's index, so the two always differ and the
    // others stay equally likely. With verse 3, a draw of 2 stays 2 and a draw of 3 becomes 4.
    int chorus = draw.below(int(PROGRESSIONS.size()) - 1);
    if (chorus >= verse)
        ++chorus;
    int bridge = draw.below(int(PROGRESSIONS.size()));
    // Steps on, wrapping at the end, until it differs from both; with ten progressions it finds
    // one after at most two steps.
    while (bridge == verse || bridge == chorus)
        bridge = (bridge + 1) % int(PROGRESSIONS.size());
    a.verse = PROGRESSIONS[std::size_t(verse)];
    a.chorus = PROGRESSIONS[std::size_t(chorus)];
    a.bridge = PROGRESSIONS[std::size_t(bridge)];
    a.pre = { 3, 4, 3, 4 };
    a.chorus_melody = make_melody(draw, 4, a.chorus, 0.9);
    return a;
}

void write_section(const SectionWriter& w, const Section& s, int index, Length length)
{
    Draw& draw = w.draw;
    // The plan's seconds are turned back into the beats that the writer counts in.
    const double first = s.start_seconds / w.beat_seconds;
    // Rounded, because the division can land just below a whole number and cutting it would lose a
    // bar.
    const int bars = int(std::lround((s.end_seconds - s.start_seconds) / w.beat_seconds / 4));
    // Drawn for every section of a full-length song, though only verses use it; a short song draws
    // nothing here.
    const int per_chord = length == Length::Full && draw.chance(0.4) ? 2 : 1;
    const Arrangement& a = w.arrangement;
    switch (s.part) {
    case Part::Intro:
        w.chords(first, bars, w.plan.intro_uses_chorus_chords ? a.chorus : a.verse, 1, 0.5f, false);
        w.drums(first, bars, false, false, draw.chance(0.5), 0.5f);
        break;
    case Part::Verse: {
        w.chords(first, bars, a.verse, per_chord, 0.6f, false);
        w.drums(first, bars, true, draw.chance(0.3), true, 0.6f);
        w.melody(first, bars, make_melody(draw, 4, a.verse, 0.6), 60, Voice::Lead, 0.3f);
        break;
    }
    case Part::PreChorus:
        w.chords(first, bars, a.pre, 1, 0.7f, true);
        w.drums(first, bars, true, true, false, 0.7f);
        w.melody(first, bars, make_melody(draw, 4, a.pre, 0.8), 62, Voice::Lead, 0.3f);
        break;
    case Part::Chorus: {
        // The outro is the last section, so this is true only for the chorus right before it. Of
        // two closing choruses, only the second is raised.
        const bool last = index + 2 >= int(w.plan.sections.size());
        const double shift = last && w.plan.last_chorus_up ? 1 + draw.below(2) : 0;
        // An index rather than a pointer, since the list may move in memory as it grows. It marks
        // where this chorus's notes begin.
        const std::size_t before = w.notes.size();
        w.chords(first, bars, a.chorus, 1, 1.0f, true);
        w.drums(first, bars, true, true, true, 1.0f);
        if (w.plan.crash_on_chorus)
            w.add(first, 4, 0, Voice::Crash, 0.6f);
        // Varied once and used for both voices below, so the harmony stays parallel to the lead.
        const Melody line = vary(draw, a.chorus_melody, 0.15);
        w.melody(first, bars, line, 72, Voice::Lead, 0.4f);
        if (draw.chance(0.6))
            w.melody(first, bars, line, 72, Voice::Harmony, 0.22f, 2);
        // Moves this chorus up by 1 or 2 semitones, or by 0 if it isn't raised, leaving the drums
        // at 0.
        for (std::size_t i = before; i < w.notes.size(); ++i)
            if (w.notes[i].midi > 0)
                w.notes[i].midi += shift;
        break;
    }
    case Part::Bridge:
        w.chords(first, bars, a.bridge, 1, 0.55f, false);
        w.drums(first, bars, true, false, draw.chance(0.5), 0.45f);
        w.melody(first, bars, make_melody(draw, 4, a.bridge, 0.4), 67, Voice::Lead, 0.3f);
        break;
    case Part::Outro:
        // Chords alone, without drums or melody, over which render_song lays its fade.
        w.chords(first, bars, a.chorus, 1, 0.45f, false);
        break;
    }
}

std::vector<Note> compose(const SongPlan& plan, Length length)
{
    // A different seed from plan_song's, so the music doesn't repeat the draws that chose the
    // form.
    Draw draw(plan.seed ^ 0x9e3779b9u);
    const Arrangement arrangement = arrange(draw);
    std::vector<Note> notes;
    // Holds references to the locals above, so it must not outlive this call. The values follow
    // the order of SectionWriter's fields.
    const SectionWriter writer { plan, arrangement, { plan.key, plan.minor }, draw, notes,
        60.0 / plan.bpm };
    for (std::size_t i = 0; i < plan.sections.size(); ++i)
        write_section(writer, plan.sections[i], int(i), length);
    return notes;
}

constexpr int TABLE = 4096;

// One period of the summed harmonics, scaled to a peak of 1 so that timbres with many harmonics
// aren't louder by their count.
std::vector<float> wavetable(const std::vector<double>& harmonics)
{
    std::vector<float> table(TABLE + 1, 0.0f);
    // Above zero so that a list of silent harmonics doesn't divide by zero.
    double peak = 1e-9;
    for (int i = 0; i < TABLE; ++i) {
        double v = 0;
        for (std::size_t h = 0; h < harmonics.size(); ++h)
            v += harmonics[h] * std::sin(2 * M_PI * double(h + 1) * i / TABLE);
        table[std::size_t(i)] = float(v);
        peak = std::max(peak, std::abs(v));
    }
    for (float& v : table)
        v = float(v / peak);
    // The extra entry repeats the first, so play_tone can read index + 1 even at the last
    // position.
    table[TABLE] = table[0];
    return table;
}

// A note of a pitched voice, added into `out`: the table read at the note's pitch under an
// envelope (attack, a little decay, release; a plucked lead dies away).
void play_tone(std::vector<float>& out, int rate, const Note& note, const std::vector<float>& table,
    double attack, double release, bool plucked)
{
    // MIDI note 69 is 440 Hz and each 12 notes double it, so 57 is 220 Hz.
    const double freq = 440.0 * std::pow(2.0, (note.midi - 69) / 12.0);
    const std::int64_t first = std::int64_t(note.start * rate);
    const std::int64_t held = std::int64_t(note.length * rate);
    // The release sounds after the note's own length, overlapping whatever follows.
    const std::int64_t total = held + std::int64_t(release * rate);
    // Table entries per sample: 440 Hz at 44100 Hz moves on by about 40.9, which is why the table
    // is read between entries.
    const double step = freq / rate * TABLE;
    double phase = 0;
    for (std::int64_t i = 0; i < total && first + i < std::int64_t(out.size()); ++i) {
        const double t = double(i) / rate;
        double env = std::min(1.0, t / attack);
        if (plucked)
            env *= std::exp(-t * 3.0);
        // Falls in a straight line from full at `held` to nothing at `total`. With no release the
        // loop ends before this, so the division never meets zero.
        if (i >= held)
            env *= 1.0 - double(i - held) / double(total - held);
        const int index = int(phase);
        const double frac = phase - index;
        const double v
            = table[std::size_t(index)] * (1 - frac) + table[std::size_t(index) + 1] * frac;
        // Added rather than stored, since notes overlap in the buffer.
        out[std::size_t(first + i)] += float(note.gain * env * v);
        phase += step;
        // One subtraction is enough as long as the pitch is below the sample rate.
        if (phase >= TABLE)
            phase -= TABLE;
    }
}

// `noise` is the caller's and carries on from hit to hit, so two snares don't use the same stretch
// of noise.
void play_drum(std::vector<float>& out, int rate, const Note& note, std::uint32_t& noise)
{
    const std::int64_t first = std::int64_t(note.start * rate);
    const double seconds = note.voice == Voice::Crash ? 2.0
        : note.voice == Voice::Kick                   ? 0.35
                                                      : 0.25;
    double phase = 0, previous = 0;
    for (std::int64_t i = 0;
         i < std::int64_t(seconds * rate) && first + i < std::int64_t(out.size()); ++i) {
        const double t = double(i) / rate;
        noise = noise * 1664525u + 1013904223u;
        // The upper 24 bits, scaled to lie from -1 up to just below 1.
        const double white = double(noise >> 8) / 8388608.0 - 1.0;
        double v = 0;
        switch (note.voice) {
        case Voice::Kick:
            // The pitch falls from 140 Hz towards 50 Hz, so the phase is summed sample by sample;
            // computing it from the time alone would give the wrong sweep.
            phase += 2 * M_PI * (50 + 90 * std::exp(-t / 0.03)) / rate;
            v = std::sin(phase) * std::exp(-t / 0.18);
            break;
        case Voice::Snare:
            v = 0.7 * white * std::exp(-t / 0.09)
                + 0.4 * std::sin(2 * M_PI * 190 * t) * std::exp(-t / 0.05);
            break;
        case Voice::Hat:
            // The difference between neighbouring noise samples weakens the low frequencies and
            // leaves a thin hiss.
            v = (white - previous) * std::exp(-t / 0.03);
            break;
        default:
            // The crash: the same hiss, dying away over 0.8 s instead of 0.03 s.
            v = (white - previous) * 0.5 * std::exp(-t / 0.8);
            break;
        }
        previous = white;
        out[std::size_t(first + i)] += float(note.gain * v);
    }
}

} // namespace

const char* part_name(Part part)
{
    switch (part) {
    case Part::Intro:
        return "intro";
    case Part::Verse:
        return "verse";
    case Part::PreChorus:
        return "pre-chorus";
    case Part::Chorus:
        return "chorus";
    case Part::Bridge:
        return "bridge";
    case Part::Outro:
        return "outro";
    }
    return "?";
}

// In order of time. Two choruses in a row give two onsets, and the second isn't merged into the
// first.
std::vector<double> SongPlan::chorus_onsets() const
{
    std::vector<double> onsets;
    for (const Section& s : sections)
        if (s.part == Part::Chorus)
            onsets.push_back(s.start_seconds);
    return onsets;
}

std::string SongPlan::describe() const
{
    static const char* names[12]
        = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
    char head[160];
    // snprintf cuts a text that is too long for the buffer; `key` must be 0 to 11 to find its
    // name.
    std::snprintf(head, sizeof head, "seed %u: %.1f bpm, %s %s, timbres %d, %.1f s:", seed, bpm,
        names[key], minor ? "minor" : "major", instruments, seconds);
    std::string text = head;
    for (const Section& s : sections) {
        char part[64];
        std::snprintf(part, sizeof part, " %s %.1f", part_name(s.part), s.start_seconds);
        text += part;
    }
    return text;
}

// Fills in the whole plan without making any sound. The order of these draws is part of what a
// seed means, and the form comes last because its times need the tempo.
SongPlan plan_song(std::uint32_t seed, Length length)
{
    Draw draw(seed);
    SongPlan plan;
    plan.seed = seed;
    plan.length = length;
    // Rounded to a tenth, so that describe prints the tempo exactly.
    plan.bpm = std::round(draw.between(length == Length::Short ? 90 : 80, 160) * 10) / 10;
    plan.key = draw.below(12);
    plan.minor = draw.chance(0.35);
    plan.instruments = draw.below(int(timbre_sets().size()));
    plan.crash_on_chorus = draw.chance(0.5);
    plan.intro_uses_chorus_chords = draw.chance(0.3);
    plan.last_chorus_up = draw.chance(0.3);
    plan.sections = plan_form(draw, length, 4 * 60.0 / plan.bpm);
    // One more second after the outro leaves room for the last notes' release.
    plan.seconds = plan.sections.back().end_seconds + 1.0;
    return plan;
}

std::vector<float> render_song(const SongPlan& plan, int rate)
{
    const std::vector<Note> notes = compose(plan, plan.length);
    const Timbres& set = timbre_sets()[std::size_t(plan.instruments)];
    const std::vector<float> lead = wavetable(set.lead), pad = wavetable(set.pad),
                             bass = wavetable(set.bass);
    std::vector<float> out(std::size_t(plan.seconds * rate), 0.0f);
    // Starts from the seed, so the drums repeat exactly with the plan.
    std::uint32_t noise = plan.seed;
    for (const Note& note : notes) {
        switch (note.voice) {
        case Voice::Pad:
            play_tone(out, rate, note, pad, 0.06, 0.25, false);
            break;
        case Voice::Bass:
            play_tone(out, rate, note, bass, 0.005, 0.05, false);
            break;
        case Voice::Lead:
        case Voice::Harmony:
            play_tone(out, rate, note, lead, 0.01, 0.08, set.plucked);
            break;
        default:
            play_drum(out, rate, note, noise);
            break;
        }
    }
    // The outro fades over its length, and the whole is brought to a mastered peak.
    const Section& outro = plan.sections.back();
    // The fade runs to the end of the buffer, including the second added after the outro, and not
    // just to the outro's end.
    const std::size_t fade_from = std::size_t(outro.start_seconds * rate);
    for (std::size_t i = fade_from; i < out.size(); ++i)
        out[i]
            *= float(std::max(0.0, 1.0 - double(i - fade_from) / double(out.size() - fade_from)));
    // Starts above zero so that a silent buffer can be divided by it.
    float peak = 1e-6f;
    for (float v : out)
        peak = std::max(peak, std::abs(v));
    // The loudest sample ends up at 0.9, whatever the notes' gains add up to.
    for (float& v : out)
        v *= 0.9f / peak;
    return out;
}

const char* format_extension(Format format)
{
    switch (format) {
    case Format::Mp3:
        return "mp3";
    case Format::M4a:
        return "m4a";
    case Format::Ogg:
        return "ogg";
    }
    return "";
}

// Renders at 44100 Hz and hands the samples to the encoder, returning what it reports.
bool write_song(const SongPlan& plan, Format format, const std::string& path, int channels)
{
    constexpr int RATE = 44100;
    const std::vector<float> sound = render_song(plan, RATE);
    bench::SongShape shape;
    shape.rate = RATE;
    shape.channels = channels;
    shape.bit_rate = channels == 1 ? 96000 : 160000;
    // FFmpeg's muxer for .m4a files is called "ipod".
    const char* muxer = format == Format::Mp3 ? "mp3" : format == Format::M4a ? "ipod" : "ogg";
    const char* codec = format == Format::Mp3 ? "libmp3lame"
        : format == Format::M4a               ? "aac"
                                              : "libvorbis";
    return bench::make_song(
        path, muxer, codec, std::int64_t(sound.size()),
        [&](std::int64_t frame, int) { return double(sound[std::size_t(frame)]); }, shape);
}

} // namespace tunelot::songs
