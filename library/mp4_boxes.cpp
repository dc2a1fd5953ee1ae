#include "library/mp4_boxes.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tunelot {

namespace {

enum class Kind
{
    Leaf, // TagLib skips it whole
    Container, // TagLib reads its children right after its header
    Meta, // a container whose children may follow 4 bytes of version and flags
    Stsd, // a container whose children follow 8 bytes of its own
};

Kind kind_of(const unsigned char* name)
{
    static constexpr std::array<const char*, 11> containers { "moov", "udta", "mdia", "meta",
        "ilst", "stbl", "minf", "moof", "traf", "trak", "stsd" };
    for (const char* c : containers) {
        if (std::memcmp(name, c, 4) == 0)
            return std::memcmp(name, "meta", 4) == 0 ? Kind::Meta
                : std::memcmp(name, "stsd", 4) == 0  ? Kind::Stsd
                                                     : Kind::Container;
    }
    return Kind::Leaf;
}

// Boxes whose contents the tags never need: a track's description, a fragment of the movie.
bool may_hide(const unsigned char* name)
{
    return std::memcmp(name, "trak", 4) == 0 || std::memcmp(name, "moof", 4) == 0;
}

// The big-endian number in `count` bytes, as TagLib reads one from however many it got.
std::uint64_t big_endian(const unsigned char* bytes, int count)
{
    std::uint64_t v = 0;
    for (int i = 0; i < count; ++i)
        v = (v << 8) | bytes[i];
    return v;
}

// TagLib adds its offsets and lengths as signed 64-bit numbers, which wrap round past the top.
std::int64_t wrapped_sum(std::int64_t a, std::int64_t b)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

// The file's bytes a block at a time: box headers are a few bytes each and most lie close
// together, so one read usually serves the whole walk.
class Window
{
public:
    Window(const ReadAt& read, std::int64_t size)
        : read_(read)
        , size_(size)
    { }

    // Copies up to n (at most 16) bytes at offset into out: the count there was to copy.
    int get(unsigned char* out, int n, std::int64_t offset)
    {
        if (offset < 0 || offset >= size_)
            return 0;
        const std::int64_t wanted = std::min<std::int64_t>(n, size_ - offset);
        if (offset < start_ || offset + wanted > start_ + filled_) {
            start_ = offset;
            filled_ = std::max<std::int64_t>(
                0, read_(bytes_.data(), std::min<std::int64_t>(BYTES, size_ - offset), offset));
        }
        const std::int64_t count = std::min(wanted, start_ + filled_ - offset);
        std::memcpy(out, bytes_.data() + (offset - start_), static_cast<size_t>(count));
        return static_cast<int>(count);
    }

private:
    static constexpr std::int64_t BYTES = 16 * 1024;
    const ReadAt& read_;
    std::int64_t size_;
    std::int64_t start_ = 0;
    std::int64_t filled_ = 0;
    std::array<unsigned char, BYTES> bytes_;
};

struct Header
{
    std::int64_t length = 0; // 0 where TagLib finds the box damaged
    unsigned char name[4] = {};
    std::int64_t after = 0; // where TagLib stands once it has read the header
};

// A box header as MP4::Atom reads it: a 32-bit size, 0 for "to the end of the file", 1 for a
// 64-bit size after the name, taken from the bytes there are and as a signed number; a box of
// fewer than 8 bytes, or one cut short, is damaged.
Header read_header(Window& window, std::int64_t offset, std::int64_t size)
{
    Header h;
    unsigned char bytes[8];
    if (window.get(bytes, 8, offset) != 8)
        return h;
    h.after = offset + 8;
    auto length = static_cast<std::int64_t>(big_endian(bytes, 4));
    if (length == 0) {
        length = size - offset;
    } else if (length == 1) {
        unsigned char wide[8];
        const int n = window.get(wide, 8, offset + 8);
        h.after += n;
        length = static_cast<std::int64_t>(big_endian(wide, n));
    }
    if (length < 8)
        return h;
    h.length = length;
    std::memcpy(h.name, bytes + 4, 4);
    return h;
}

// The bytes TagLib skips after a "meta" header: its version and flags, unless what follows
// reads as the header of one of the children a "meta" box of the older kind starts with.
std::int64_t meta_skip(Window& window, std::int64_t at)
{
    unsigned char next[8];
    if (window.get(next, 8, at) == 8) {
        for (const char* name : { "hdlr", "ilst", "mhdr", "ctry", "lang" }) {
            if (std::memcmp(next + 4, name, 4) == 0)
                return 0;
        }
    }
    return 4;
}

// A container box whose children are being walked.
struct Open
{
    std::int64_t offset;
    std::int64_t end; // offset + length as TagLib sums them
    bool hideable;
    bool damaged; // a box inside it was damaged: TagLib then finds the whole file invalid
    // It is an "ilst" box or lies inside one: its children are tags, which TagLib reads by
    // their names and bytes, whatever the names.
    bool tags;
};

} // namespace

Mp4Shape mp4_shape(const ReadAt& read, std::int64_t size, const std::atomic<bool>* stop,
    std::vector<std::int64_t>* hidden)
{
    Window window(read, size);
    std::vector<Open> open;
    std::int64_t tell = 0; // TagLib's position in the file
    int boxes = 0;
    const auto close = [&] {
        const Open done = open.back();
        open.pop_back();
        if (done.damaged && !open.empty())
            open.back().damaged = true;
        else if (hidden && !done.damaged && done.hideable && tell == done.end && tell <= size)
            hidden->push_back(done.offset);
    };
    for (;;) {
        if (stop && stop->load(std::memory_order_relaxed))
            return Mp4Shape::Stopped;
        // A container's children go on while the position is inside it; the top level's while
        // a header's 8 bytes fit in the file.
        if (open.empty() ? tell > size - 8 : tell >= open.back().end) {
            if (open.empty())
                break;
            close();
            continue;
        }
        if (++boxes > MAX_MP4_BOXES)
            return Mp4Shape::TooMany;
        const std::int64_t offset = tell;
        const Header h = read_header(window, offset, size);
        if (h.length == 0) {
            // TagLib goes to the end of the file; the box's container ends its children at
            // once, and at the top level the walk ends.
            tell = size;
            if (open.empty())
                break;
            open.back().damaged = true;
            close();
            continue;
        }
        const Kind kind = kind_of(h.name);
        if (kind == Kind::Leaf) {
            // A seek before the start fails and leaves TagLib where the header ended.
            const std::int64_t next = wrapped_sum(offset, h.length);
            tell = next < 0 ? h.after : next;
            continue;
        }
        tell = h.after
            + (kind == Kind::Meta        ? meta_skip(window, h.after)
                    : kind == Kind::Stsd ? 8
                                         : 0);
        if (int(open.size()) >= MAX_MP4_DEPTH)
            return Mp4Shape::TooDeep;
        const bool among_tags = !open.empty() && open.back().tags;
        open.push_back({ offset, wrapped_sum(offset, h.length), may_hide(h.name) && !among_tags,
            false, among_tags || std::memcmp(h.name, "ilst", 4) == 0 });
    }
    return Mp4Shape::Plain;
}

} // namespace tunelot
