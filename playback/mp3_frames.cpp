/*
 * Steps from header to header without decoding any sound: the tags at the front are skipped, then
 * frame_length turns each four-byte header into the distance to the next. Headers that meet end to
 * end this way are the evidence of real frames. The walk stops at a header that does not parse, a
 * free-format frame, the file's end or the count's limit.
 */
#include "playback/mp3_frames.h"

#include <array>
#include <cstring>

namespace tunelot {

namespace {

// An MPEG audio frame header's length in bytes, 0 for a free-format frame; -1 for no header.
int frame_length(const std::uint8_t h[4], bool* free_format)
{
    if (h[0] != 0xff || (h[1] & 0xe0) != 0xe0)
        return -1;
    const int version = (h[1] >> 3) & 3; // 0: MPEG 2.5, 1: reserved, 2: MPEG 2, 3: MPEG 1
    const int layer = (h[1] >> 1) & 3; // 1: III, 2: II, 3: I
    const int bit_rate = h[2] >> 4;
    const int rate = (h[2] >> 2) & 3;
    // Turning away the reserved values also keeps the table lookups below in range.
    if (version == 1 || layer == 0 || bit_rate == 15 || rate == 3)
        return -1;
    *free_format = bit_rate == 0;
    if (bit_rate == 0)
        return 0;
    static constexpr std::array<std::array<int, 15>, 5> KBPS { {
        { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 }, // MPEG 1, I
        { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 }, // MPEG 1, II
        { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 }, // MPEG 1, III
        { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 }, // MPEG 2, I
        { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 }, // MPEG 2, II and III
    } };
    static constexpr std::array<int, 3> RATES { 44100, 48000, 32000 };
    const bool mpeg1 = version == 3;
    // The layer bits run backwards: MPEG 1 layer III (1) takes row 2, layer I (3) row 0.
    const int table = mpeg1 ? 3 - layer : (layer == 3 ? 3 : 4);
    const int bps = KBPS[std::size_t(table)][std::size_t(bit_rate)] * 1000;
    const int hz = RATES[std::size_t(rate)] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const int padding = (h[2] >> 1) & 1;
    if (layer == 3)
        return (12 * bps / hz + padding) * 4;
    // Rounded down to whole bytes: MPEG 1 layer III at 128 kbps and 44100 Hz gives 144 * 128000 /
    // 44100 = 417, or 418 with padding.
    return (layer == 1 && !mpeg1 ? 72 : 144) * bps / hz + padding;
}

} // namespace

Mp3Start look_at_mp3_start(const ReadFileAt& read, std::int64_t size)
{
    Mp3Start start;
    std::int64_t at = 0;
    std::uint8_t h[10];
    // The ID3v2 tags ahead of the frames (a few, as some taggers left copies).
    for (int tags = 0; tags < 8 && read(h, 10, at) == 10 && std::memcmp(h, "ID3", 3) == 0; ++tags)
        at += 10
            + (std::int64_t(h[6] & 0x7f) << 21 | (h[7] & 0x7f) << 14 | (h[8] & 0x7f) << 7
                | (h[9] & 0x7f))
            + ((h[5] & 0x10) ? 10 : 0);
    while (start.count < MAX_FRAMES_LOOKED_AT) {
        // The end counts only after a frame, so a file of nothing but tags never reports
        // to_the_end.
        if (start.count > 0
            && (at >= size
                || (read(h, 3, at) == 3 && std::memcmp(h, "TAG", 3) == 0 && size - at == 128))) {
            start.to_the_end = true;
            break;
        }
        bool free_format = false;
        const int length = read(h, 4, at) == 4 ? frame_length(h, &free_format) : -1;
        if (length < 0)
            break;
        if (start.count == 0) {
            start.frames = true;
            start.free_format = free_format;
        }
        // A free-format header gives no distance to the next, so this frame stays uncounted.
        if (length == 0)
            break;
        ++start.count;
        at += length;
    }
    return start;
}

} // namespace tunelot
