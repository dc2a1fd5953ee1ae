// A look at an MP4 file's box tree before TagLib parses it: TagLib 1.x follows container boxes
// by recursion without a limit, so a crafted file of tens of thousands of nested boxes would
// exhaust the stack. This walk goes the very way TagLib's does, without recursion, and gives up
// past what any real file needs.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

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

// Walks the boxes of a file of `size` bytes step by step as TagLib 1.13's MP4 parser does
// (MP4::Atoms and MP4::Atom: the same containers and skipped headers, the same reading of sizes,
// of a "meta" box with or without its version, of boxes that claim more than their container
// or the file, the same seeks, an offset past a 64-bit sum wrapping as there and a seek before
// the start leaving the position) and says whether it stays within the bounds. Any reading of a
// file's bytes is fine; a block of them is read at a time and the boxes found in memory.
//
// With `hidden`, also lists where a "trak" or "moof" box begins whose contents TagLib may be
// spared: the tags lie elsewhere, its walk ended at its end and met no damage, so TagLib, told
// it is a "free" box, skips it to the same place and judges the file the same. A box inside an
// "ilst" is a tag, whatever its name, and is never hidden.
Mp4Shape mp4_shape(const ReadAt& read, std::int64_t size, const std::atomic<bool>* stop,
    std::vector<std::int64_t>* hidden = nullptr);

} // namespace tunelot
