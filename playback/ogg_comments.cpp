#include "playback/ogg_comments.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>

namespace tunelot {

namespace {

// Ogg's page checksum: CRC-32 of polynomial 0x04C11DB7, most significant bit first, from 0.
constexpr std::array<std::uint32_t, 256> CRC_TABLE = [] {
    std::array<std::uint32_t, 256> table {};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t r = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
        table[i] = r;
    }
    return table;
}();

std::uint32_t ogg_crc(const std::uint8_t* data, std::size_t n)
{
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < n; ++i)
        crc = (crc << 8) ^ CRC_TABLE[((crc >> 24) ^ data[i]) & 0xff];
    return crc;
}

constexpr int PAGE_HEADER = 27;
// More pages than the headers of any real file span, yet each is only a header's read.
constexpr int MAX_PAGES = 16384;
constexpr std::uint8_t CONTINUED = 0x01, FIRST_PAGE = 0x02;

// Where a packet's bytes begin that the walk wants to see: the first packet's tell the codec;
// the comment header's name and vendor length lead to its comment count.
struct Codec
{
    const char* id; // how the stream's first packet begins
    const char* comments; // how its second, the comment header, begins
};
constexpr std::array<Codec, 2> CODECS { { { "\x01vorbis", "\x03vorbis" },
    { "OpusHead", "OpusTags" } } };

// One logical stream of the file, as far as its first two packets go.
struct Stream
{
    int packet = 0; // the packet in progress
    std::int64_t packet_bytes = 0; // of it, so far
    std::vector<std::uint8_t> start; // its first bytes, as many as the walk wants of it
    const Codec* codec = nullptr;
    std::int64_t count_at = -1; // where the comment count lies in the comment header
    // The count's bytes found so far: where each lies, and its page.
    std::vector<std::pair<std::int64_t, std::int64_t>> count_bytes; // (file offset, page offset)
    bool done = false;
};

std::uint32_t little_endian(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
        | std::uint32_t(p[3]) << 24;
}

// How many of a packet's first bytes the walk wants: enough to tell the codec of the first, and
// for the comment header, its name and its vendor string's length.
std::size_t wanted(const Stream& s)
{
    if (s.packet == 0)
        return 8;
    return s.codec ? std::strlen(s.codec->comments) + 4 : 0;
}

// One segment of a stream's packet, `n` bytes at `at` (of which `bytes`, when read, are the
// first), on the page at `page`.
void take_segment(Stream& s, const std::uint8_t* bytes, std::int64_t at, int n, std::int64_t page)
{
    const std::size_t want = wanted(s);
    for (int i = 0; i < n && s.start.size() < want; ++i)
        s.start.push_back(bytes[i]);
    if (s.packet == 1 && s.codec && s.count_at < 0 && s.start.size() == want) {
        const std::size_t name = want - 4;
        if (std::memcmp(s.start.data(), s.codec->comments, name) != 0)
            s.done = true;
        else
            s.count_at = std::int64_t(name) + 4 + little_endian(s.start.data() + name);
    }
    // The count's bytes that lie in this segment.
    for (std::int64_t i = std::max<std::int64_t>(s.count_at, s.packet_bytes);
         s.count_at >= 0 && i < s.count_at + 4 && i < s.packet_bytes + n; ++i)
        s.count_bytes.push_back({ at + (i - s.packet_bytes), page });
    s.packet_bytes += n;
    if (n == 255)
        return;
    // The packet ends here.
    if (s.packet == 0) {
        for (const Codec& c : CODECS)
            if (s.start.size() >= std::strlen(c.id)
                && std::memcmp(s.start.data(), c.id, std::strlen(c.id)) == 0)
                s.codec = &c;
        s.done = !s.codec;
    } else {
        s.done = true;
    }
    ++s.packet;
    s.packet_bytes = 0;
    s.start.clear();
}

// The page at `at` read whole, with the comment count's bytes in it set to zero and its
// checksum made again; nothing when the count is already zero there.
std::optional<BytePatch> mended_page(const ReadFileAt& read, std::int64_t at, std::int64_t length,
    const std::vector<std::int64_t>& zero)
{
    BytePatch patch { at, std::vector<std::uint8_t>(std::size_t(length)) };
    if (read(patch.bytes.data(), length, at) != length)
        return std::nullopt;
    bool changed = false;
    for (const std::int64_t z : zero) {
        changed |= patch.bytes[std::size_t(z - at)] != 0;
        patch.bytes[std::size_t(z - at)] = 0;
    }
    if (!changed)
        return std::nullopt;
    std::memset(patch.bytes.data() + 22, 0, 4);
    const std::uint32_t crc = ogg_crc(patch.bytes.data(), patch.bytes.size());
    for (int i = 0; i < 4; ++i)
        patch.bytes[std::size_t(22 + i)] = std::uint8_t(crc >> (8 * i));
    return patch;
}

} // namespace

std::vector<BytePatch> hidden_ogg_comments(const ReadFileAt& read, std::int64_t size)
{
    std::map<std::uint32_t, Stream> streams;
    std::map<std::int64_t, std::int64_t> page_length;
    std::vector<std::uint8_t> body;
    bool all_begun = false; // a page that begins no stream: every stream has begun
    std::int64_t at = 0;
    for (int pages = 0;
         pages < MAX_PAGES && at + PAGE_HEADER <= std::min(size, MAX_OGG_HEADER_BYTES); ++pages) {
        std::uint8_t head[PAGE_HEADER + 255];
        if (read(head, PAGE_HEADER, at) != PAGE_HEADER || std::memcmp(head, "OggS", 4) != 0
            || head[4] != 0)
            break;
        const int segments = head[26];
        if (read(head + PAGE_HEADER, segments, at + PAGE_HEADER) != segments)
            break;
        std::int64_t length = 0;
        for (int i = 0; i < segments; ++i)
            length += head[PAGE_HEADER + i];
        const std::int64_t body_at = at + PAGE_HEADER + segments;
        const std::uint32_t serial = little_endian(head + 14);
        all_begun |= !(head[5] & FIRST_PAGE);
        auto it = head[5] & FIRST_PAGE && !all_begun ? streams.try_emplace(serial).first
                                                     : streams.find(serial);
        if (it != streams.end() && !it->second.done) {
            Stream& s = it->second;
            if (bool(head[5] & CONTINUED) != (s.packet_bytes > 0)) {
                // A packet cut off by a lost page: the stream is not followed further.
                s.done = true;
            } else {
                // Bytes are wanted until the comment count is found; its place, and the
                // packets' ends, come from the lacing alone.
                const bool read_body = s.count_at < 0;
                body.resize(std::size_t(length));
                if (read_body && read(body.data(), length, body_at) != length)
                    break;
                std::int64_t offset = 0;
                for (int i = 0; i < segments && !s.done; ++i) {
                    const int n = head[PAGE_HEADER + i];
                    take_segment(s, body.data() + offset, body_at + offset, n, at);
                    offset += n;
                }
            }
            page_length[at] = body_at + length - at;
        }
        at = body_at + length;
        if (all_begun && std::all_of(streams.begin(), streams.end(), [](const auto& s) {
                return s.second.done;
            }))
            break;
    }
    // The pages that hold a comment count, each with the count's bytes in it.
    std::map<std::int64_t, std::vector<std::int64_t>> zero;
    for (const auto& [serial, s] : streams) {
        if (s.count_bytes.size() == 4)
            for (const auto& [byte, page] : s.count_bytes)
                zero[page].push_back(byte);
    }
    std::vector<BytePatch> patches;
    for (const auto& [page, bytes] : zero)
        if (auto patch = mended_page(read, page, page_length[page], bytes))
            patches.push_back(std::move(*patch));
    return patches;
}

void apply_patches(const std::vector<BytePatch>& patches, std::uint8_t* buffer, std::int64_t length,
    std::int64_t offset)
{
    for (const BytePatch& patch : patches) {
        const std::int64_t from = std::max(offset, patch.offset);
        const std::int64_t to
            = std::min(offset + length, patch.offset + std::int64_t(patch.bytes.size()));
        if (from < to)
            std::memcpy(buffer + (from - offset), patch.bytes.data() + (from - patch.offset),
                std::size_t(to - from));
    }
}

} // namespace tunelot
