// The comments of an Ogg file's Vorbis and Opus streams, kept from FFmpeg. FFmpeg files each
// comment into its metadata with a search through all before it, and joins repeated names by
// copying all that went before: a 6 MB Vorbis file of 100,000 comments took 23 s to open, and
// a decoding cannot be cancelled inside that work. The clip needs none of them, so the decoder
// reads the file with each stream's comment header saying it holds none (the count field set to
// 0, the page's checksum made again), which is what FFmpeg itself hands the Vorbis decoder.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace tunelot {

// Bytes of the file to be read as other bytes: a whole Ogg page, mended.
struct BytePatch
{
    std::int64_t offset;
    std::vector<std::uint8_t> bytes;
};

// Reads up to `length` bytes at `offset` into `buffer`; the count read (short at the end).
using ReadFileAt
    = std::function<std::int64_t(void* buffer, std::int64_t length, std::int64_t offset)>;

// The pages to read otherwise, in ascending order, for the comment headers of the Vorbis and
// Opus streams that begin the Ogg file of `size` bytes; none for any other file, or where the
// headers are not found within the first MAX_OGG_HEADER_BYTES. Reads page headers only, and
// the pages that are mended.
std::vector<BytePatch> hidden_ogg_comments(const ReadFileAt& read, std::int64_t size);

// How far into a file its streams' headers are looked for: as far as the decoder reads without
// a sound before it gives up (clip_decoder.cpp).
constexpr std::int64_t MAX_OGG_HEADER_BYTES = std::int64_t(64) << 20;

// Overlays every patch that meets [offset, offset + length) onto `buffer`, which holds the file's
// bytes there.
void apply_patches(const std::vector<BytePatch>& patches, std::uint8_t* buffer, std::int64_t length,
    std::int64_t offset);

} // namespace tunelot
