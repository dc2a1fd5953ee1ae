// A look at an MP4 file's box tree before TagLib parses it: TagLib 1.x follows container boxes
// by recursion without a limit, so a crafted file of tens of thousands of nested boxes would
// exhaust the stack. This walk has no recursion and gives up past what any real file needs.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace tunelot {

enum class Mp4Shape
{
    Plain, // within bounds: safe to hand to TagLib
    TooDeep, // container boxes nested deeper than MAX_MP4_DEPTH
    TooMany, // more boxes than MAX_MP4_BOXES
    Stopped, // the stop flag was set during the walk
};

// Real files nest their boxes 6 or 7 deep (moov, trak, mdia, minf, stbl, stsd; moov, udta,
// meta, ilst, item) and hold a few thousand boxes at most, even fragmented ones.
constexpr int MAX_MP4_DEPTH = 16;
constexpr int MAX_MP4_BOXES = 50000;

// Reads up to `length` bytes at `offset` into `buffer`; the count read (short at the end).
using ReadAt = std::function<std::int64_t(void* buffer, std::int64_t length, std::int64_t offset)>;

// Walks the boxes of a file of `size` bytes the way TagLib's MP4 parser does (the same
// container boxes, the same headers skipped) and says whether it stays within the bounds.
Mp4Shape mp4_shape(const ReadAt& read, std::int64_t size, const std::atomic<bool>* stop);

} // namespace tunelot
