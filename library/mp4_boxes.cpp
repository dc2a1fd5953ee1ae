#include "library/mp4_boxes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace tunelot {

namespace {

// The boxes TagLib descends into, and the bytes it skips at the start of two of them.
int children_offset(const char* name)
{
    static constexpr std::array<const char*, 11> containers { "moov", "udta", "mdia", "meta",
        "ilst", "stbl", "minf", "moof", "traf", "trak", "stsd" };
    for (const char* c : containers) {
        if (std::memcmp(name, c, 4) == 0)
            return std::memcmp(name, "meta", 4) == 0 ? 4
                : std::memcmp(name, "stsd", 4) == 0  ? 8
                                                     : 0;
    }
    return -1;
}

std::uint64_t big_endian(const unsigned char* bytes, int count)
{
    std::uint64_t v = 0;
    for (int i = 0; i < count; ++i)
        v = (v << 8) | bytes[i];
    return v;
}

} // namespace

Mp4Shape mp4_shape(const ReadAt& read, std::int64_t size, const std::atomic<bool>* stop)
{
    std::vector<std::int64_t> ends { size }; // where each open container ends
    std::int64_t position = 0;
    int boxes = 0;
    while (!ends.empty()) {
        if (stop && stop->load(std::memory_order_relaxed))
            return Mp4Shape::Stopped;
        if (position > ends.back() - 8) {
            position = ends.back();
            ends.pop_back();
            continue;
        }
        unsigned char header[16];
        if (read(header, 8, position) != 8)
            return Mp4Shape::Plain; // the end of what can be read ends every level
        std::int64_t header_size = 8;
        std::uint64_t length = big_endian(header, 4);
        if (length == 1) {
            if (read(header + 8, 8, position + 8) != 8)
                return Mp4Shape::Plain;
            length = big_endian(header + 8, 8);
            header_size = 16;
        } else if (length == 0) {
            length = std::uint64_t(ends.back() - position);
        }
        if (length < 8)
            return Mp4Shape::Plain; // TagLib stops at such a box too
        if (++boxes > MAX_MP4_BOXES)
            return Mp4Shape::TooMany;
        // A box may claim more than the file holds; it then ends with the file.
        const std::int64_t end
            = length > std::uint64_t(size - position) ? size : position + std::int64_t(length);
        const int skip = children_offset(reinterpret_cast<const char*>(header) + 4);
        if (skip < 0) {
            position = end;
            continue;
        }
        if (int(ends.size()) > MAX_MP4_DEPTH)
            return Mp4Shape::TooDeep;
        ends.push_back(end);
        position += header_size + skip;
    }
    return Mp4Shape::Plain;
}

} // namespace tunelot
