#include "hooks/song_structure.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tunelot::hooks {

namespace {

// The novelty kernel reaches this many beats either side (two bars of four).
constexpr int KERNEL_BEATS = 12;
// A boundary is the highest novelty within this many beats either side.
constexpr int PEAK_REACH = 6;
// No section is shorter than a bar.
constexpr int SHORTEST_SECTION = 8;
// Two sections are compared over their first eight bars at most, and may be a beat or two
// out of step with each other.
constexpr int COMPARED_BEATS = 32;
constexpr int SLACK_BEATS = 2;
// Sections are the same music when their chords match this far (in units of the spread of
// the song's similarities) above the song's mean.
constexpr double SAME_MUSIC = 1.0;
// A decibel above the song's usual level counts as much as this share of another hearing.
constexpr double LOUDNESS_WEIGHT = 0.25;
// A hearing this much quieter than its family usually is, is not where the family stands out.
constexpr double QUIETER_HEARING = 1.5;
// A family usually quieter than this against the song's median beat does not stand out: a
// fade-out heard twice is no chorus.
constexpr double QUIETEST_CHORUS = -2.0;

bool cancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

// A square matrix of floats, one row a beat.
struct Square
{
    std::size_t n = 0;
    std::vector<float> cells;
    explicit Square(std::size_t size)
        : n(size)
        , cells(size * size, 0.0f)
    { }
    float& at(std::size_t i, std::size_t j) { return cells[i * n + j]; }
    float at(std::size_t i, std::size_t j) const { return cells[i * n + j]; }
};

float dot(const Chroma& a, const Chroma& b)
{
    float sum = 0;
    for (std::size_t c = 0; c < a.size(); ++c)
        sum += a[c] * b[c];
    return sum;
}

float timbre_likeness(const Timbre& a, const Timbre& b)
{
    float distance = 0;
    for (std::size_t c = 0; c < a.size(); ++c)
        distance += (a[c] - b[c]) * (a[c] - b[c]);
    return std::exp(-distance / (2.0f * float(TIMBRE_BANDS)));
}

// The chords' self-similarity, as how far each pair of beats lies above the song's mean
// likeness, in units of its spread; and beside it the likeness of chords and sound together,
// from 0 to 1, for the novelty.
struct Likeness
{
    Square chords, whole;
    explicit Likeness(std::size_t n)
        : chords(n)
        , whole(n)
    { }
};

std::optional<Likeness> likeness(const BeatGrid& grid, const std::atomic<bool>* cancel)
{
    const std::size_t n = grid.beats();
    Likeness l(n);
    double sum = 0, square = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (cancelled(cancel))
            return std::nullopt;
        for (std::size_t j = 0; j < n; ++j) {
            const float c = dot(grid.chroma[i], grid.chroma[j]);
            l.chords.at(i, j) = c;
            sum += c;
            square += double(c) * c;
        }
    }
    const double count = double(n) * double(n);
    const double mean = sum / count;
    const double spread = std::sqrt(std::max(1e-12, square / count - mean * mean));
    for (std::size_t i = 0; i < n; ++i) {
        if (cancelled(cancel))
            return std::nullopt;
        for (std::size_t j = 0; j < n; ++j) {
            const float z = float((l.chords.at(i, j) - mean) / spread);
            l.chords.at(i, j) = z;
            const float chords = std::clamp(0.5f + z / 4.0f, 0.0f, 1.0f);
            l.whole.at(i, j)
                = 0.5f * chords + 0.5f * timbre_likeness(grid.timbre[i], grid.timbre[j]);
        }
    }
    return l;
}

// Foote's novelty: a checkerboard kernel, tapered by a Gaussian, slid along the diagonal,
// high where the music before a beat is unlike the music after it; plus the jump in loudness.
std::vector<double> novelty(const BeatGrid& grid, const Square& whole)
{
    const int n = int(grid.beats());
    std::vector<double> curve(std::size_t(n), 0.0);
    std::vector<double> taper(std::size_t(2 * KERNEL_BEATS));
    for (int a = -KERNEL_BEATS; a < KERNEL_BEATS; ++a) {
        const double x = (a + 0.5) / (KERNEL_BEATS / 2.0);
        taper[std::size_t(a + KERNEL_BEATS)] = std::exp(-0.5 * x * x);
    }
    for (int t = 1; t < n; ++t) {
        double sum = 0, weight = 0;
        for (int a = -KERNEL_BEATS; a < KERNEL_BEATS; ++a) {
            for (int b = -KERNEL_BEATS; b < KERNEL_BEATS; ++b) {
                const int i = t + a, j = t + b;
                if (i < 0 || j < 0 || i >= n || j >= n)
                    continue;
                const double w
                    = taper[std::size_t(a + KERNEL_BEATS)] * taper[std::size_t(b + KERNEL_BEATS)];
                const double sign = (a < 0) == (b < 0) ? 1.0 : -1.0;
                sum += sign * w * whole.at(std::size_t(i), std::size_t(j));
                weight += w;
            }
        }
        curve[std::size_t(t)] = weight > 0 ? std::max(0.0, sum / weight) : 0.0;
    }
    // A change of level by 6 dB over a bar counts as much as the greatest change of music.
    const double top = std::max(1e-9, *std::max_element(curve.begin(), curve.end()));
    for (int t = SHORTEST_SECTION; t + SHORTEST_SECTION <= n; ++t) {
        double before = 0, after = 0;
        for (int k = 0; k < SHORTEST_SECTION; ++k) {
            before += grid.loudness[std::size_t(t - 1 - k)];
            after += grid.loudness[std::size_t(t + k)];
        }
        const double jump = std::abs(after - before) / SHORTEST_SECTION;
        curve[std::size_t(t)] = curve[std::size_t(t)] / top + std::min(1.0, jump / 6.0);
    }
    return curve;
}

// The beats where sections begin: the peaks of the novelty above its mean, a bar apart at
// least, with the song's first beat.
std::vector<int> boundaries(const std::vector<double>& curve)
{
    const int n = int(curve.size());
    const double mean = n > 0 ? std::accumulate(curve.begin(), curve.end(), 0.0) / n : 0.0;
    std::vector<int> starts { 0 };
    for (int t = SHORTEST_SECTION; t + SHORTEST_SECTION <= n; ++t) {
        if (curve[std::size_t(t)] <= mean || t - starts.back() < SHORTEST_SECTION)
            continue;
        bool peak = true;
        for (int d = -PEAK_REACH; d <= PEAK_REACH && peak; ++d) {
            const int u = t + d;
            if (d != 0 && u >= 0 && u < n)
                peak = d < 0 ? curve[std::size_t(u)] < curve[std::size_t(t)]
                             : curve[std::size_t(u)] <= curve[std::size_t(t)];
        }
        if (peak)
            starts.push_back(t);
    }
    return starts;
}

// How alike two sections' chords are, beat against beat from their starts.
double section_likeness(const Square& chords, const SongSection& a, const SongSection& b)
{
    const int length
        = std::min({ a.end_beat - a.first_beat, b.end_beat - b.first_beat, COMPARED_BEATS });
    const int n = int(chords.n);
    double best = -1e9;
    for (int shift = -SLACK_BEATS; shift <= SLACK_BEATS; ++shift) {
        double sum = 0;
        int count = 0;
        for (int t = 0; t < length; ++t) {
            const int i = a.first_beat + t, j = b.first_beat + shift + t;
            if (j < 0 || j >= n)
                continue;
            sum += chords.at(std::size_t(i), std::size_t(j));
            ++count;
        }
        if (count >= length / 2)
            best = std::max(best, sum / count);
    }
    return best;
}

// Families of sections that are the same music: joined pair by pair, the most alike first,
// while the mean likeness between the two families stays above SAME_MUSIC (average linkage).
void find_families(std::vector<SongSection>& sections, const Square& chords)
{
    const std::size_t n = sections.size();
    std::vector<std::vector<double>> alike(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            alike[i][j] = alike[j][i] = section_likeness(chords, sections[i], sections[j]);
    std::vector<std::vector<std::size_t>> families(n);
    for (std::size_t i = 0; i < n; ++i)
        families[i] = { i };
    for (;;) {
        double best = SAME_MUSIC;
        std::size_t x = n, y = n;
        for (std::size_t a = 0; a < families.size(); ++a)
            for (std::size_t b = a + 1; b < families.size(); ++b) {
                double sum = 0;
                for (std::size_t i : families[a])
                    for (std::size_t j : families[b])
                        sum += alike[i][j];
                const double mean = sum / double(families[a].size() * families[b].size());
                if (mean > best) {
                    best = mean;
                    x = a;
                    y = b;
                }
            }
        if (x == n)
            break;
        families[x].insert(families[x].end(), families[y].begin(), families[y].end());
        families.erase(families.begin() + std::ptrdiff_t(y));
    }
    int next = 0;
    for (const auto& family : families) {
        if (family.size() < 2)
            continue;
        for (std::size_t i : family)
            sections[i].family = next;
        ++next;
    }
}

std::vector<SongSection> cut_sections(const BeatGrid& grid, const std::vector<int>& starts)
{
    const int n = int(grid.beats());
    std::vector<float> sorted = grid.loudness;
    std::nth_element(
        sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    std::vector<SongSection> sections;
    for (std::size_t s = 0; s < starts.size(); ++s) {
        SongSection section;
        section.first_beat = starts[s];
        section.end_beat = s + 1 < starts.size() ? starts[s + 1] : n;
        double sum = 0;
        for (int b = section.first_beat; b < section.end_beat; ++b)
            sum += grid.loudness[std::size_t(b)];
        section.loudness = sum / std::max(1, section.end_beat - section.first_beat) - median;
        sections.push_back(section);
    }
    return sections;
}

// Whether every hearing of `second` but one at most comes right after a hearing of `first`.
bool always_before(const std::vector<SongSection>& sections, int first, int second)
{
    int heard = 0, after = 0;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (sections[i].family != second)
            continue;
        ++heard;
        after += i > 0 && sections[i - 1].family == first;
    }
    return heard >= 2 && after >= heard - 1 && after >= 2;
}

bool startable(const BeatGrid& grid, const SongSection& s, double song_seconds)
{
    const double at = grid.seconds[std::size_t(s.first_beat)];
    return at >= EDGE_SECONDS && at <= song_seconds - EDGE_SECONDS;
}

// A family's usual loudness: that of its louder hearings (the upper quartile), so that a quiet
// intro, a verse or a fading outro over the chorus's chords does not drag the chorus down.
double usual_loudness(const std::vector<SongSection>& sections, int family)
{
    std::vector<double> levels;
    for (const SongSection& s : sections)
        if (s.family == family)
            levels.push_back(s.loudness);
    if (levels.empty())
        return 0;
    std::sort(levels.begin(), levels.end());
    return levels[levels.size() * 3 / 4];
}

struct FamilyScore
{
    int family = -1;
    double score = -1e9;
};

// The families that may give a start, the likeliest chorus first: heard most often (up to four
// times) and loudest.
std::vector<FamilyScore> score_families(
    const BeatGrid& grid, const std::vector<SongSection>& sections, double song_seconds)
{
    int families = 0;
    for (const SongSection& s : sections)
        families = std::max(families, s.family + 1);
    std::vector<FamilyScore> scores;
    for (int f = 0; f < families; ++f) {
        int heard = 0;
        bool can_start = false;
        for (const SongSection& s : sections) {
            if (s.family != f)
                continue;
            ++heard;
            can_start = can_start || startable(grid, s, song_seconds);
        }
        const double loudness = std::clamp(usual_loudness(sections, f), -8.0, 8.0);
        if (!can_start || loudness < QUIETEST_CHORUS)
            continue;
        scores.push_back({ f, std::log2(std::min(heard, 4)) + LOUDNESS_WEIGHT * loudness });
    }
    std::sort(scores.begin(), scores.end(), [](const FamilyScore& a, const FamilyScore& b) {
        return a.score > b.score || (a.score == b.score && a.family < b.family);
    });
    return scores;
}

// The hearing of `family` a clip starts at: the first away from the song's ends that is as loud
// as the family usually is (not the intro that borrows its chords). Where the family is the
// second half of a longer passage heard as loud just before it, the passage's start instead.
std::size_t chorus_hearing(
    const BeatGrid& grid, const std::vector<SongSection>& sections, int family, double song_seconds)
{
    const double usual = usual_loudness(sections, family);
    std::size_t chosen = sections.size();
    for (std::size_t i = 0; i < sections.size() && chosen == sections.size(); ++i)
        if (sections[i].family == family && startable(grid, sections[i], song_seconds)
            && sections[i].loudness >= usual - QUIETER_HEARING)
            chosen = i;
    for (std::size_t i = 0; i < sections.size() && chosen == sections.size(); ++i)
        if (sections[i].family == family && startable(grid, sections[i], song_seconds))
            chosen = i;
    for (int step = 0; step < 2 && chosen > 0 && chosen < sections.size(); ++step) {
        const SongSection& before = sections[chosen - 1];
        if (before.family < 0 || before.family == family || !startable(grid, before, song_seconds)
            || before.loudness < sections[chosen].loudness - QUIETER_HEARING
            || !always_before(sections, before.family, family))
            break;
        family = before.family;
        --chosen;
    }
    return chosen;
}

HookChoice pick(const BeatGrid& grid, std::vector<SongSection> sections, double song_seconds)
{
    HookChoice choice;
    const std::vector<FamilyScore> scores = score_families(grid, sections, song_seconds);
    std::size_t chosen = sections.size();
    if (!scores.empty()) {
        chosen = chorus_hearing(grid, sections, scores[0].family, song_seconds);
        choice.kind = HookKind::Chorus;
        const double margin = scores.size() > 1 ? scores[0].score - scores[1].score : 1.0;
        choice.confidence = std::clamp(margin, 0.0, 1.0);
    } else {
        for (std::size_t i = 0; i < sections.size(); ++i)
            if (startable(grid, sections[i], song_seconds)
                && (chosen == sections.size() || sections[i].loudness > sections[chosen].loudness))
                chosen = i;
        choice.kind = HookKind::Loudest;
    }
    if (chosen < sections.size())
        choice.start_seconds = grid.seconds[std::size_t(sections[chosen].first_beat)];
    else
        choice.kind = HookKind::None;
    choice.sections = std::move(sections);
    return choice;
}

} // namespace

std::optional<HookChoice> choose_hook(
    const BeatGrid& grid, double song_seconds, const std::atomic<bool>* cancel)
{
    if (song_seconds < 2 * EDGE_SECONDS || grid.beats() < std::size_t(2 * SHORTEST_SECTION))
        return HookChoice {};
    auto l = likeness(grid, cancel);
    if (!l)
        return std::nullopt;
    std::vector<SongSection> sections = cut_sections(grid, boundaries(novelty(grid, l->whole)));
    if (cancelled(cancel))
        return std::nullopt;
    find_families(sections, l->chords);
    if (cancelled(cancel))
        return std::nullopt;
    HookChoice choice = pick(grid, std::move(sections), song_seconds);
    if (choice.kind == HookKind::None && song_seconds >= 2 * EDGE_SECONDS) {
        // No section begins away from the ends: the first beat past the start's edge.
        for (double at : grid.seconds)
            if (at >= EDGE_SECONDS && at <= song_seconds - EDGE_SECONDS) {
                choice.kind = HookKind::Loudest;
                choice.start_seconds = at;
                break;
            }
    }
    return choice;
}

BeatGrid beat_grid(const SongFeatures& features, const std::vector<int>& beat_frames)
{
    std::vector<int> beats = beat_frames;
    while (beats.size() > MAX_BEATS) {
        std::vector<int> halved;
        for (std::size_t i = 0; i < beats.size(); i += 2)
            halved.push_back(beats[i]);
        beats = std::move(halved);
    }
    BeatGrid grid;
    const int frames = int(features.frames());
    for (std::size_t k = 0; k < beats.size(); ++k) {
        const int first = std::clamp(beats[k], 0, frames);
        const int end = k + 1 < beats.size() ? std::clamp(beats[k + 1], first, frames) : frames;
        if (end <= first)
            continue;
        Chroma chroma {};
        Timbre timbre {};
        double power = 0;
        for (int t = first; t < end; ++t) {
            for (std::size_t c = 0; c < chroma.size(); ++c)
                chroma[c] += features.chroma[std::size_t(t)][c];
            for (std::size_t b = 0; b < timbre.size(); ++b)
                timbre[b] += features.timbre[std::size_t(t)][b] / float(end - first);
            power += features.power[std::size_t(t)];
        }
        // Square roots keep a loud bass note from drowning the rest of the chord.
        float length = 0;
        for (float& c : chroma) {
            c = std::sqrt(c);
            length += c * c;
        }
        length = std::sqrt(length);
        for (float& c : chroma)
            c = length > 1e-9f ? c / length : 1.0f / std::sqrt(12.0f);
        const float mean
            = std::accumulate(timbre.begin(), timbre.end(), 0.0f) / float(timbre.size());
        for (float& b : timbre)
            b -= mean;
        grid.seconds.push_back(SongFeatures::frame_time(first));
        grid.chroma.push_back(chroma);
        grid.timbre.push_back(timbre);
        grid.loudness.push_back(float(10.0 * std::log10(1e-12 + power / (end - first))));
    }
    // Each band of the shape in units of its spread over the song.
    const std::size_t n = grid.beats();
    for (std::size_t b = 0; b < std::size_t(TIMBRE_BANDS) && n > 0; ++b) {
        double sum = 0, square = 0;
        for (const Timbre& t : grid.timbre) {
            sum += t[b];
            square += double(t[b]) * t[b];
        }
        const double mean = sum / double(n);
        const double spread = std::sqrt(std::max(1e-6, square / double(n) - mean * mean));
        for (Timbre& t : grid.timbre)
            t[b] = float((t[b] - mean) / spread);
    }
    return grid;
}

} // namespace tunelot::hooks
