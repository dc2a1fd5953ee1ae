// Reading TrueType faces and writing their subsets. Every offset read from a font file is checked
// before use: a damaged font on the machine leaves that face unused, never a crash.
#include "cards/true_type.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <map>

namespace tunelot {

namespace {

// Loads one face of a TrueType file or collection, and later writes a smaller font file with just
// the glyphs that a set of characters needs. open() runs read_tables, read_metrics and read_cmap
// in that order, since each relies on fields the one before has filled, and gives null at the
// first failure. Outlines stay on disk: the face keeps where they lie, so subset() opens the file
// again and stops if it has changed since. subset() renumbers the glyphs, copies them with their
// parts, and leaves the character map, names and checksums to the helpers. Parsing goes through
// Reader, whose error flag is sticky, so a batch of reads is followed by one check.
constexpr std::uint32_t tag(const char (&t)[5])
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(t[0])) << 24
        | static_cast<std::uint32_t>(static_cast<unsigned char>(t[1])) << 16
        | static_cast<std::uint32_t>(static_cast<unsigned char>(t[2])) << 8
        | static_cast<std::uint32_t>(static_cast<unsigned char>(t[3]));
}

// Big-endian reads that turn any read past the end into zero and a cleared ok().
class Reader
{
public:
    // Keeps a reference, not a copy: the byte array must outlive the Reader.
    explicit Reader(const QByteArray& bytes)
        : bytes_(bytes)
    { }
    bool ok() const { return ok_; }
    // Subtracts n from the size instead of adding it to at, so a huge length from a damaged font
    // cannot overflow the sum. A range that ends exactly at the last byte fits.
    bool fits(qint64 at, qint64 n) const
    {
        return at >= 0 && n >= 0 && at <= static_cast<qint64>(bytes_.size()) - n;
    }
    std::uint16_t u16(qint64 at)
    {
        if (!fits(at, 2))
            return fail();
        const auto* p = reinterpret_cast<const unsigned char*>(bytes_.constData()) + at;
        return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
    }
    std::int16_t i16(qint64 at) { return static_cast<std::int16_t>(u16(at)); }
    std::uint32_t u32(qint64 at)
    {
        // Held as 32 bits before the shift: a 16-bit value would be promoted to int, and a high
        // half of 0x8000 or more would not fit there once shifted.
        const std::uint32_t high = u16(at);
        return high << 16 | u16(at + 2);
    }

private:
    std::uint16_t fail()
    {
        ok_ = false;
        return 0;
    }
    // ok_ starts true and is never set back, so a failed read still shows after later ones have
    // succeeded. The zeros returned in between must not be relied on until ok() has been checked.
    const QByteArray& bytes_;
    bool ok_ = true;
};

// Appends the low 16 bits, high byte first; higher bits are dropped without notice, so callers
// keep their values in range or mask them.
void put16(QByteArray& out, std::uint32_t v)
{
    out += static_cast<char>(v >> 8 & 0xFF);
    out += static_cast<char>(v & 0xFF);
}

void put32(QByteArray& out, std::uint32_t v)
{
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}

// Overwrites two bytes in place and never grows the array, so at + 1 must already lie inside it.
void set16(QByteArray& out, qsizetype at, std::uint32_t v)
{
    out[at] = static_cast<char>(v >> 8 & 0xFF);
    out[at + 1] = static_cast<char>(v & 0xFF);
}

void set32(QByteArray& out, qsizetype at, std::uint32_t v)
{
    set16(out, at, v >> 16);
    set16(out, at + 2, v & 0xFFFF);
}

// Gives all the bytes asked for or none. An empty result also answers a length of 0, so a caller
// for whom an empty table is fine compares the size with the length it wanted.
QByteArray read_at(QFile& file, qint64 offset, qint64 length)
{
    if (offset < 0 || length < 0 || offset + length > file.size() || !file.seek(offset))
        return {};
    QByteArray bytes = file.read(length);
    return bytes.size() == length ? bytes : QByteArray();
}

// Sums the table as big-endian 32-bit words, wrapping on overflow. A last word that is cut short
// is filled with zeros, so a table of 5 bytes counts as two words and gives the same sum with or
// without its padding.
std::uint32_t checksum(const QByteArray& table)
{
    std::uint32_t sum = 0;
    for (qsizetype at = 0; at < table.size(); at += 4) {
        std::uint32_t word = 0;
        for (int k = 0; k < 4; ++k) {
            const unsigned char byte
                = at + k < table.size() ? static_cast<unsigned char>(table[at + k]) : 0;
            word = word << 8 | byte;
        }
        sum += word;
    }
    return sum;
}

// The OS/2 flags that forbid embedding (restricted licence), subsetting, or any outline.
constexpr std::uint16_t FS_TYPE_FORBIDDEN = 0x0002 | 0x0100 | 0x0200;

// Composite glyph flags: how long each component record is, and whether one follows.
constexpr std::uint16_t ARGS_ARE_WORDS = 0x0001, HAS_SCALE = 0x0008, MORE_COMPONENTS = 0x0020,
                        HAS_XY_SCALE = 0x0040, HAS_TWO_BY_TWO = 0x0080;

} // namespace

// ---------------------------------------------------------------- reading a face

std::shared_ptr<const TrueTypeFace> TrueTypeFace::open(const FaceSource& source)
{
    QFile file(source.path);
    if (source.index < 0 || !file.open(QIODevice::ReadOnly))
        return nullptr;
    // A file shorter than 12 bytes gives an empty array here; the reads then return 0 and the
    // r.ok() test further down rejects it.
    const QByteArray start = read_at(file, 0, 12);
    Reader r(start);
    std::uint32_t directory = 0;
    // A collection lists the offsets of its faces after a 12-byte header, so face 2 has its offset
    // at byte 20. A plain font has one face, whose directory stays at 0, and takes no index but 0.
    if (r.u32(0) == tag("ttcf")) {
        const std::uint32_t faces = r.u32(8);
        if (static_cast<std::uint32_t>(source.index) >= faces)
            return nullptr;
        const QByteArray offset = read_at(file, 12 + 4 * static_cast<qint64>(source.index), 4);
        // If the offset could not be read, directory becomes 0. read_tables then meets the
        // collection's own tag where a version should be and refuses the face.
        directory = Reader(offset).u32(0);
    } else if (source.index != 0) {
        return nullptr;
    }
    std::shared_ptr<TrueTypeFace> face(new TrueTypeFace);
    face->source_ = source;
    // The size and time stamp let subset() notice a file replaced in the meantime, for which the
    // stored glyph offsets would point at the wrong bytes.
    face->file_size_ = file.size();
    face->file_modified_ = QFileInfo(file).lastModified();
    QByteArray cmap, name;
    if (!r.ok() || !face->read_tables(file, directory, cmap, name) || !face->read_metrics()
        || !face->read_cmap(cmap))
        return nullptr;
    // Names cannot make the face fail: without a usable name table the family stays empty and the
    // style becomes Regular.
    face->read_names(name);
    return face;
}

bool TrueTypeFace::read_tables(
    QFile& file, std::uint32_t directory, QByteArray& cmap, QByteArray& name)
{
    const QByteArray head = read_at(file, directory, 12);
    Reader r(head);
    const std::uint32_t version = r.u32(0);
    // 'OTTO' is a CFF font, which the PDF writer cannot embed.
    if (version != 0x00010000 && version != tag("true"))
        return false;
    const std::uint16_t count = r.u16(4);
    const QByteArray records = read_at(file, directory + 12, 16 * static_cast<qint64>(count));
    // Empty records mean either a directory that runs past the end of the file or one with no
    // tables.
    if (!r.ok() || records.isEmpty())
        return false;
    Reader t(records);
    // Maps each tag to the place its bytes go. The cmap and name tables go to the caller's arrays
    // because they are needed only while opening. A table that is absent leaves its array empty,
    // which the later steps treat as an error where they need it.
    const std::map<std::uint32_t, QByteArray*> wanted { { tag("head"), &head_ },
        { tag("hhea"), &hhea_ }, { tag("maxp"), &maxp_ }, { tag("OS/2"), &os2_ },
        { tag("post"), &post_ }, { tag("cvt "), &cvt_ }, { tag("fpgm"), &fpgm_ },
        { tag("prep"), &prep_ }, { tag("hmtx"), &hmtx_ }, { tag("loca"), &loca_table_ },
        { tag("cmap"), &cmap }, { tag("name"), &name } };
    bool has_glyf = false;
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint32_t table = t.u32(16 * i);
        const std::uint32_t offset = t.u32(16 * i + 8);
        const std::uint32_t length = t.u32(16 * i + 12);
        // Any entry that reaches past the end of the file rejects the face, even one for a table
        // that is not used. The sum is taken in 64 bits so that two large 32-bit values cannot
        // wrap to a small one.
        if (static_cast<qint64>(offset) + length > file_size_)
            return false;
        // Only the place of the outlines is noted; read_glyph fetches them one at a time when a
        // subset is written.
        if (table == tag("glyf")) {
            glyf_offset_ = offset;
            glyf_length_ = length;
            has_glyf = true;
        } else if (auto it = wanted.find(table); it != wanted.end()) {
            *it->second = read_at(file, offset, length);
            if (it->second->size() != static_cast<qsizetype>(length))
                return false;
        }
    }
    return has_glyf;
}

bool TrueTypeFace::read_metrics()
{
    // These checks also guarantee the sizes that subset() relies on: having read head at 52, hhea
    // at 34 and maxp at 4, it can overwrite fields there without a length test.
    Reader head(head_), hhea(hhea_), maxp(maxp_), os2(os2_);
    if (head.u32(12) != 0x5F0F3CF5 || head.u16(52) != 0)
        return false; // not a head table, or glyph data of an unknown format
    units_per_em_ = head.u16(18);
    const std::uint16_t long_offsets = head.u16(50);
    num_glyphs_ = maxp.u16(4);
    descender_ = hhea.i16(6);
    ascender_ = hhea.i16(4);
    const std::uint16_t metrics = hhea.u16(34);
    const std::uint16_t os2_version = os2.u16(0);
    const std::uint16_t fs_type = os2.u16(8);
    // The PDF writer reads the OS/2 table up to its code page ranges.
    if (!head.ok() || !hhea.ok() || !maxp.ok() || !os2.ok() || units_per_em_ < 16
        || units_per_em_ > 16384 || long_offsets > 1 || num_glyphs_ == 0 || metrics == 0
        || metrics > num_glyphs_ || (fs_type & FS_TYPE_FORBIDDEN) != 0
        || os2_.size() < (os2_version > 0 ? 86 : 78))
        return false;

    Reader hmtx(hmtx_), loca(loca_table_);
    advances_.resize(num_glyphs_);
    left_bearings_.resize(num_glyphs_);
    // One entry more than there are glyphs, because a glyph's length is the next offset minus its
    // own.
    loca_.resize(num_glyphs_ + 1u);
    for (std::uint32_t g = 0; g < num_glyphs_; ++g) {
        const bool full = g < metrics;
        // The table has full advance and bearing pairs for the first glyphs only; the rest repeat
        // the last advance, which is already stored when they are reached. With 2 pairs, glyph 5
        // takes the advance of glyph 1 and its bearing from byte 4 * 2 + 2 * 3 = 14.
        advances_[g] = full ? hmtx.u16(4 * g) : advances_[metrics - 1];
        const qint64 bearing = full ? 4 * g + 2 : 4 * metrics + 2 * (g - metrics);
        // Some fonts end the table early: the missing bearings are taken as 0.
        left_bearings_[g] = hmtx.fits(bearing, 2) ? hmtx.i16(bearing) : 0;
    }
    // Short offsets are stored halved, so an entry of 150 means byte 300. From here on loca_ holds
    // byte offsets in both cases.
    for (std::uint32_t g = 0; g <= num_glyphs_; ++g)
        loca_[g] = long_offsets ? loca.u32(4 * g) : 2u * loca.u16(2 * g);
    if (!hmtx.ok() || !loca.ok())
        return false;
    // Offsets must never fall and must stay inside the outlines. read_glyph depends on this: its
    // unsigned subtraction would otherwise wrap to a huge length.
    for (std::uint32_t g = 0; g < num_glyphs_; ++g) {
        if (loca_[g] > loca_[g + 1] || loca_[g + 1] > glyf_length_)
            return false;
    }
    // A missing or short post table is replaced by 32 zero bytes, so that subset() can set the
    // version in it and write it out.
    if (post_.size() < 32) {
        post_ = QByteArray(32, '\0');
    }
    return true;
}

bool TrueTypeFace::read_cmap(const QByteArray& cmap)
{
    Reader r(cmap);
    const std::uint16_t count = r.u16(2);
    // The fullest Unicode map: format 12 (whole range) before format 4 (plane 0 only).
    qint64 best = -1;
    int best_rank = 0;
    // An offset outside the table clears ok() and ends the search, which makes the whole map count
    // as unreadable. On equal rank the earlier map wins, since only a higher rank replaces the
    // best.
    for (std::uint16_t i = 0; i < count && r.ok(); ++i) {
        const std::uint16_t platform = r.u16(4 + 8 * i);
        const std::uint16_t encoding = r.u16(6 + 8 * i);
        const std::uint32_t offset = r.u32(8 + 8 * i);
        const std::uint16_t format = r.u16(offset);
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        const int rank = !unicode ? 0 : format == 12 ? 2 : format == 4 ? 1 : 0;
        if (rank > best_rank) {
            best_rank = rank;
            best = offset;
        }
    }
    if (!r.ok() || best < 0)
        return false;
    cmap_ = std::make_unique<std::array<std::uint16_t, 0x10000>>();
    cmap_->fill(0);
    // A damaged map may claim overlapping or huge ranges: no font maps the plane many times over.
    std::uint32_t budget = 4 * 0x10000;
    // Stores one pair and returns false once the budget is used up. Pairs that map to nothing use
    // it up too, so long empty ranges are also bounded. A glyph of 0 or beyond the font is skipped
    // and leaves any earlier entry for the character as it was.
    auto map = [&](std::uint32_t code, std::uint32_t glyph) {
        if (code < 0xFFFF && glyph != 0 && glyph < num_glyphs_)
            (*cmap_)[code] = static_cast<std::uint16_t>(glyph);
        return --budget > 0;
    };
    if (best_rank == 2) {
        const std::uint32_t groups = r.u32(best + 12);
        // The group count may be any 32-bit number; a damaged one ends the loop when the first
        // read past the table clears ok().
        for (std::uint32_t i = 0; i < groups && r.ok(); ++i) {
            const qint64 at = best + 16 + 12 * static_cast<qint64>(i);
            const std::uint32_t first = r.u32(at);
            // Cut to plane 0, the size of cmap_. A group that lies wholly above it then has first
            // greater than last, and its inner loop does not run.
            const std::uint32_t last = std::min<std::uint32_t>(r.u32(at + 4), 0xFFFF);
            const std::uint32_t glyph = r.u32(at + 8);
            for (std::uint32_t c = first; c <= last && r.ok(); ++c) {
                if (!map(c, glyph + (c - first)))
                    return false;
            }
        }
    } else {
        // The file holds twice the segment count. Four parallel arrays follow the 14-byte header,
        // with a 2-byte pad after the first one, hence the extra 2 in starts.
        const std::uint16_t segments = r.u16(best + 6) / 2;
        const qint64 ends = best + 14, starts = ends + 2 * segments + 2;
        const qint64 deltas = starts + 2 * segments, ranges = deltas + 2 * segments;
        for (std::uint16_t s = 0; s < segments && r.ok(); ++s) {
            const std::uint32_t last = r.u16(ends + 2 * s), first = r.u16(starts + 2 * s);
            const std::uint16_t delta = r.u16(deltas + 2 * s), range = r.u16(ranges + 2 * s);
            // Stopping before 0xFFFF skips the closing segment's character, so an offset there
            // that points outside the table is never followed and cannot spoil ok().
            for (std::uint32_t c = first; c <= last && c < 0xFFFF; ++c) {
                // Through the glyph table, a 0 there stays 0 (no glyph) whatever the delta.
                const std::uint32_t glyph
                    = range == 0 ? c : r.u16(ranges + 2 * s + range + 2 * (c - first));
                if (!map(c, glyph == 0 && range != 0 ? 0 : (glyph + delta) & 0xFFFF))
                    return false;
            }
        }
    }
    // A map that gives no character a glyph counts as a failure, so such a face is not opened.
    return r.ok() && std::any_of(cmap_->begin(), cmap_->end(), [](auto g) { return g != 0; });
}

void TrueTypeFace::read_names(const QByteArray& name)
{
    Reader r(name);
    const std::uint16_t count = r.u16(2);
    const std::uint16_t strings = r.u16(4);
    // Windows English names first; a Macintosh Roman one only where Windows has none.
    std::map<std::uint16_t, std::pair<int, QString>> found;
    for (std::uint16_t i = 0; i < count && r.ok(); ++i) {
        const qint64 at = 6 + 12 * static_cast<qint64>(i);
        const std::uint16_t platform = r.u16(at), encoding = r.u16(at + 2);
        const std::uint16_t language = r.u16(at + 4), id = r.u16(at + 6);
        const std::uint16_t length = r.u16(at + 8), offset = r.u16(at + 10);
        const qint64 text = static_cast<qint64>(strings) + offset;
        // A record whose text lies outside the table is passed over without a read, so it does not
        // clear ok() and the other names are still found.
        if ((id != 1 && id != 2 && id != 6) || !r.fits(text, length))
            continue;
        int rank = 0;
        QString value;
        if (platform == 3 && (encoding == 1 || encoding == 0)) {
            rank = language == 0x0409 ? 3 : 2;
            // Two bytes make one UTF-16 unit; an odd last byte is ignored.
            for (qint64 k = 0; k + 1 < length; k += 2)
                value += QChar(r.u16(text + k));
        } else if (platform == 1 && encoding == 0) {
            rank = 1;
            value = QString::fromLatin1(name.constData() + text, length);
        }
        // found[id] starts with rank 0, so records of other platforms never get in. The test is
        // strict: among names of equal rank the first one stays.
        if (rank > found[id].first)
            found[id] = { rank, value };
    }
    family_ = found[1].second;
    subfamily_ = found[2].second.isEmpty() ? QStringLiteral("Regular") : found[2].second;
    postscript_name_ = found[6].second;
    // Built from family and style without spaces: "Some Sans" and "Bold Italic" give
    // "SomeSans-BoldItalic".
    if (postscript_name_.isEmpty())
        postscript_name_ = QString(family_).remove(u' ') + u'-' + QString(subfamily_).remove(u' ');
}

// The advance in thousandths of the em, with the fraction cut off: 1229 units at 2048 per em give
// 600. The product stays below 2^32 even for the largest 16-bit advance.
int TrueTypeFace::width(char32_t code) const
{
    const std::uint16_t g = glyph(code);
    return static_cast<int>(
        static_cast<unsigned>(advances_[g]) * 1000u / static_cast<unsigned>(units_per_em_));
}

// ---------------------------------------------------------------- writing a subset

namespace {

// A run of consecutive characters drawn by consecutive glyphs.
struct Run
{
    // Both ends are inclusive, and glyph draws first, so character c of the run is drawn by glyph
    // + (c - first).
    char32_t first, last;
    std::uint16_t glyph;
};
using Segment = std::vector<Run>;

// Runs closer than gap joined into one segment (none joined for gap 0).
std::vector<Segment> join_runs(const std::vector<Run>& runs, char32_t gap)
{
    std::vector<Segment> segments;
    for (const Run& run : runs) {
        // Counts the characters missing between two runs. From 0x5A to 0x61 there are 6, so those
        // runs join at gap 16 but stay apart at gap 4. The runs must be sorted, or the unsigned
        // difference would wrap.
        if (gap > 0 && !segments.empty() && run.first - segments.back().back().last - 1 <= gap)
            segments.back().push_back(run);
        else
            segments.push_back({ run });
    }
    return segments;
}

// The Windows Unicode map of format 4 over the segments, and the closing 0xFFFF one.
QByteArray format_4(const std::vector<Segment>& segments, qint64 length)
{
    const auto count = static_cast<qint64>(segments.size()) + 1;
    QByteArray ends, starts, deltas, ranges, table;
    qint64 entries = 0;
    for (qint64 i = 0; i < count - 1; ++i) {
        const Segment& s = segments[static_cast<size_t>(i)];
        put16(ends, s.back().last);
        put16(starts, s.front().first);
        if (s.size() == 1) {
            // The delta is added modulo 65536, so a negative one is stored wrapped: glyph 1 for
            // character 65 gives 65472, and 65 + 65472 wraps back to 1.
            put16(deltas, (s.front().glyph - s.front().first) & 0xFFFF);
            put16(ranges, 0);
            continue;
        }
        // Through the glyph table, from this segment's own place in it.
        put16(deltas, 0);
        // The offset counts from this very word: past the remaining count - i words of the array,
        // then past the entries written by earlier segments. It is therefore computed before
        // entries grows.
        put16(ranges, static_cast<std::uint32_t>(2 * (count - i) + 2 * entries));
        // Starts as zeros, so the characters in the gaps between joined runs map to no glyph.
        std::vector<std::uint16_t> glyphs(s.back().last - s.front().first + 1, 0);
        for (const Run& run : s)
            for (char32_t c = run.first; c <= run.last; ++c)
                glyphs[c - s.front().first]
                    = static_cast<std::uint16_t>(run.glyph + (c - run.first));
        for (const std::uint16_t g : glyphs)
            put16(table, g);
        entries += static_cast<qint64>(glyphs.size());
    }
    put16(ends, 0xFFFF);
    put16(starts, 0xFFFF);
    put16(deltas, 1);
    put16(ranges, 0);

    // The format wants the largest power of two within the count and its exponent, for a binary
    // search. With 5 segments they are 4 and 2, which writes 8, 2 and 10 - 8 = 2.
    std::uint32_t power = 1, selector = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++selector;
    }
    QByteArray map;
    for (const std::uint32_t v : { 0u, 1u, 3u, 1u }) // version, one subtable: Windows Unicode BMP
        put16(map, v);
    put32(map, 12);
    for (const std::uint32_t v :
        { 4u, static_cast<std::uint32_t>(length), 0u, static_cast<std::uint32_t>(2 * count),
            2 * power, selector, static_cast<std::uint32_t>(2 * count) - 2 * power })
        put16(map, v);
    return map + ends + QByteArray(2, '\0') + starts + deltas + ranges + table;
}

// A format 4 character map of sorted characters, character i drawn by glyph i + 1. Runs of
// consecutive characters need no glyph table; runs close together are joined into one segment
// with a table, so the segments stay few (the PDF writer searches them one by one for every code
// of the plane). Nothing when even separate runs overflow the 64 KiB a format 4 map may hold.
std::optional<QByteArray> character_map(const std::vector<char32_t>& codes)
{
    std::vector<Run> runs;
    // The characters must be sorted and free of duplicates: a repeated one would open a second run
    // over the same character.
    for (size_t i = 0; i < codes.size(); ++i) {
        if (!runs.empty() && runs.back().last + 1 == codes[i])
            runs.back().last = codes[i];
        else
            runs.push_back({ codes[i], codes[i], static_cast<std::uint16_t>(i + 1) });
    }
    // Wide gaps come first because they give the fewest segments. Each filler character costs 2
    // bytes while a segment costs 8, so when the map grows too long a narrower gap is tried, down
    // to no joining at all.
    for (const char32_t gap : { 256u, 64u, 16u, 4u, 0u }) {
        const std::vector<Segment> segments = join_runs(runs, gap);
        qint64 table_entries = 0;
        for (const Segment& s : segments)
            table_entries += s.size() > 1 ? s.back().last - s.front().first + 1 : 0;
        // Sixteen bytes of header and pad, 8 for each segment with the closing one, and 2 for each
        // table entry. One run on its own gives 16 + 8 * 2 = 32.
        const qint64 length
            = 16 + 8 * (static_cast<qint64>(segments.size()) + 1) + 2 * table_entries;
        if (length <= 0xFFFF)
            return format_4(segments, length);
    }
    return std::nullopt;
}

// A name table of Windows English names: family, style, full name and PostScript name.
QByteArray name_table(const QString& family, const QString& style, const QString& postscript)
{
    const std::pair<std::uint16_t, QString> names[]
        = { { 1, family }, { 2, style }, { 4, family + u' ' + style }, { 6, postscript } };
    QByteArray records, strings;
    for (const auto& [id, text] : names) {
        // The PDF writer takes at most 127 characters for the name and style together.
        const QString value = text.left(id == 2 ? 31 : 63);
        put16(records, 3);
        put16(records, 1);
        put16(records, 0x0409);
        put16(records, id);
        // Lengths count bytes, two for each UTF-16 unit. The next line takes the size of strings
        // as this text's offset, so the record has to be written before the text is appended.
        put16(records, static_cast<std::uint32_t>(2 * value.size()));
        put16(records, static_cast<std::uint32_t>(strings.size()));
        for (const QChar ch : value)
            put16(strings, ch.unicode());
    }
    QByteArray table;
    put16(table, 0);
    put16(table, 4);
    put16(table, 6 + static_cast<std::uint32_t>(records.size()));
    return table + records + strings;
}

// The font file from its tables, which must come sorted by tag.
QByteArray font_file(const std::vector<std::pair<std::uint32_t, QByteArray>>& tables)
{
    const auto count = static_cast<std::uint32_t>(tables.size());
    std::uint32_t power = 1, selector = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++selector;
    }
    QByteArray out;
    put32(out, 0x00010000);
    put16(out, count);
    // The same search values as in a format 4 map, in units of 16-byte records: 13 tables give
    // 128, 3 and 208 - 128 = 80.
    put16(out, 16 * power);
    put16(out, selector);
    put16(out, 16 * count - 16 * power);
    // The first table starts right after the directory, at byte 220 for 13 tables. The directory
    // keeps each table's true length, while the offsets advance by that length rounded up to 4, so
    // 54 bytes take up 56. The second loop must pad in the same way.
    std::uint32_t offset = 12 + 16 * count;
    qsizetype head_at = -1;
    for (const auto& [name, table] : tables) {
        put32(out, name);
        put32(out, checksum(table));
        put32(out, offset);
        put32(out, static_cast<std::uint32_t>(table.size()));
        if (name == tag("head"))
            head_at = offset;
        offset += (static_cast<std::uint32_t>(table.size()) + 3) & ~3u;
    }
    for (const auto& [name, table] : tables) {
        out += table;
        out.append((4 - table.size() % 4) % 4, '\0');
    }
    if (head_at >= 0)
        set32(out, head_at + 8, 0xB1B0AFBA - checksum(out));
    return out;
}

// The PostScript name as PDF names allow it: printable ASCII without delimiters or spaces.
QString postscript_safe(const QString& name)
{
    QString safe;
    for (const QChar ch : name) {
        if (ch.unicode() > 0x20 && ch.unicode() < 0x7F
            && !QStringLiteral("[](){}<>/%#").contains(ch))
            safe += ch;
    }
    // A name with no usable character, such as one wholly in another script, becomes "Font", so
    // the result is never empty.
    return safe.isEmpty() ? QStringLiteral("Font") : safe.left(63);
}

} // namespace

// Distinguishes an empty array, a glyph without an outline such as a space, from nothing, which
// means a bad glyph number or a failed read.
std::optional<QByteArray> TrueTypeFace::read_glyph(QFile& file, std::uint16_t glyph) const
{
    if (glyph >= num_glyphs_)
        return std::nullopt;
    const std::uint32_t length = loca_[glyph + 1u] - loca_[glyph];
    if (length == 0)
        return QByteArray();
    QByteArray data = read_at(file, static_cast<qint64>(glyf_offset_) + loca_[glyph], length);
    if (data.size() != static_cast<qsizetype>(length))
        return std::nullopt;
    return data;
}

std::optional<QByteArray> TrueTypeFace::subset(
    const std::vector<char32_t>& codes, const QString& postscript_name) const
{
    std::vector<char32_t> mapped;
    for (const char32_t code : codes) {
        // Characters the face has no glyph for are left out without an error, so a caller who
        // needs them all has to check beforehand.
        if (has(code))
            mapped.push_back(code);
    }
    // character_map needs sorted, unique characters, and the position in this list decides the new
    // glyph number.
    std::sort(mapped.begin(), mapped.end());
    mapped.erase(std::unique(mapped.begin(), mapped.end()), mapped.end());
    const std::optional<QByteArray> cmap = character_map(mapped);
    QFile file(source_.path);
    if (!cmap || !file.open(QIODevice::ReadOnly) || file.size() != file_size_
        || QFileInfo(file).lastModified() != file_modified_)
        return std::nullopt;

    // New glyph i + 1 draws character i; the parts of composite glyphs follow them.
    std::vector<std::uint16_t> order { 0 };
    std::map<std::uint16_t, std::uint16_t> renumbered { { 0, 0 } };
    for (const char32_t code : mapped) {
        // emplace keeps the first number for a glyph that several characters share, while order
        // gets a copy for each of them, since character i must be drawn by glyph i + 1. Composite
        // glyphs then refer to the first copy.
        renumbered.emplace(glyph(code), static_cast<std::uint16_t>(order.size()));
        order.push_back(glyph(code));
    }
    QByteArray glyf, loca, hmtx;
    // The list grows while it is walked: parts appended below are visited later, and so are their
    // own parts. A glyph already numbered is not appended again, so composites that refer to each
    // other still come to an end.
    for (size_t i = 0; i < order.size(); ++i) {
        std::optional<QByteArray> data = read_glyph(file, order[i]);
        if (!data)
            return std::nullopt;
        Reader r(*data);
        // A negative contour count marks a composite glyph, made of other glyphs by number. Those
        // numbers belong to the old font and must be rewritten.
        if (data->size() >= 10 && r.i16(0) < 0) {
            for (qint64 at = 10;;) {
                const std::uint16_t flags = r.u16(at);
                const std::uint16_t part = r.u16(at + 2);
                if (!r.ok() || part >= num_glyphs_)
                    return std::nullopt;
                // The number offered is the one the part gets if it is new; otherwise the earlier
                // number is kept and used.
                auto [it, added]
                    = renumbered.emplace(part, static_cast<std::uint16_t>(order.size()));
                if (added) {
                    // The glyph count has to fit the 16-bit fields of maxp and hhea.
                    if (order.size() >= 0xFFFF)
                        return std::nullopt;
                    order.push_back(part);
                }
                set16(*data, at + 2, it->second);
                // Steps over the flags and part number, then two arguments of one or two bytes
                // each, then an optional transform. A record with word arguments and a single
                // scale takes 4 + 4 + 2 = 10 bytes.
                at += 4 + ((flags & ARGS_ARE_WORDS) ? 4 : 2);
                at += (flags & HAS_SCALE)      ? 2
                    : (flags & HAS_XY_SCALE)   ? 4
                    : (flags & HAS_TWO_BY_TWO) ? 8
                                               : 0;
                if (!(flags & MORE_COMPONENTS))
                    break;
            }
        }
        // The offset is taken before the glyph is appended. An empty glyph adds nothing, so the
        // next offset equals its own, which is how the format marks it.
        put32(loca, static_cast<std::uint32_t>(glyf.size()));
        glyf += *data;
        glyf.append((4 - glyf.size() % 4) % 4, '\0');
        // Each glyph gets a full pair, even where the source shared an advance, so the count in
        // hhea equals the number of glyphs.
        put16(hmtx, advances_[order[i]]);
        put16(hmtx, static_cast<std::uint16_t>(left_bearings_[order[i]]));
    }
    put32(loca, static_cast<std::uint32_t>(glyf.size()));

    const auto glyphs = static_cast<std::uint32_t>(order.size());
    QByteArray head = head_, hhea = hhea_, maxp = maxp_, post = post_.left(32);
    set32(head, 8, 0); // checkSumAdjustment, set over the whole file at the end
    set16(head, 50, 1); // long glyph offsets
    set16(hhea, 34, glyphs);
    set16(maxp, 4, glyphs);
    set32(post, 0, 0x00030000); // no glyph names
    std::vector<std::pair<std::uint32_t, QByteArray>> tables { { tag("OS/2"), os2_ },
        { tag("cmap"), *cmap }, { tag("cvt "), cvt_ }, { tag("fpgm"), fpgm_ },
        { tag("glyf"), glyf }, { tag("head"), head }, { tag("hhea"), hhea }, { tag("hmtx"), hmtx },
        { tag("loca"), loca }, { tag("maxp"), maxp },
        { tag("name"), name_table(family_, subfamily_, postscript_safe(postscript_name)) },
        { tag("post"), post }, { tag("prep"), prep_ } };
    // Drops tables the source font does not have, such as cvt, fpgm or prep. Erasing keeps the
    // order, so the list stays sorted by tag as font_file requires.
    std::erase_if(tables, [](const auto& t) { return t.second.isEmpty(); });
    return font_file(tables);
}

} // namespace tunelot
