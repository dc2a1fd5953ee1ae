#include "library/id3v2_chapters.h"

#include <string_view>
#include <taglib/id3v2extendedheader.h>
#include <taglib/id3v2footer.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2synchdata.h>
#include <vector>

namespace tunelot {

namespace {

using TagLib::ByteVector;

// A frame header of ID3v2.3 and 2.4; version 2.2 has three-letter IDs, among them no chapter.
constexpr unsigned int FRAME_HEADER = 10;

std::string_view view(const ByteVector& bytes)
{
    return { bytes.data(), bytes.size() };
}

// TagLib keeps its frame header class for frames; naming it from one gives the walk the very code
// TagLib reads sizes and flags with.
struct FrameHeaderName : TagLib::ID3v2::Frame
{
    using Header = TagLib::ID3v2::Frame::Header;
};
using FrameHeader = FrameHeaderName::Header;

bool is_chapter(const ByteVector& id)
{
    return id == ByteVector("CHAP", 4) || id == ByteVector("CTOC", 4);
}

// Whether TagLib's frame factory makes a frame of this header: it gives up on the whole rest of
// the tag at an ID of other characters than A-Z and 0-9 (an ID3v2.3 ID ending in a zero byte is
// read as a three-letter one, as iTunes writes them) or at a size the data cannot hold.
bool makes_frame(const FrameHeader& frame, unsigned int available, unsigned int version)
{
    ByteVector id = frame.frameID();
    if (id.size() != 4 || frame.frameSize() <= (frame.dataLengthIndicator() ? 4u : 0u)
        || frame.frameSize() > available)
        return false;
    if (version == 3 && id[3] == '\0')
        id = id.mid(0, 3);
    for (const char c : id) {
        if ((c < 'A' || c > 'Z') && (c < '0' || c > '9'))
            return false;
    }
    return true;
}

// Where TagLib's walk of the frames of `data` (the body as it parses it) meets a chapter frame,
// in ascending order: the same steps over an extended header and a footer, the same end at
// padding, the same sizes read by TagLib's own frame header.
std::vector<unsigned int> chapter_positions(
    const ByteVector& data, const TagLib::ID3v2::Header& header)
{
    const unsigned int version = header.majorVersion();
    unsigned int position = 0;
    unsigned int length = data.size();
    if (header.extendedHeader()) {
        TagLib::ID3v2::ExtendedHeader extended;
        extended.setData(data);
        if (extended.size() <= data.size()) {
            position += extended.size();
            length -= extended.size();
        }
    }
    if (header.footerPresent() && TagLib::ID3v2::Footer::size() <= length)
        length -= TagLib::ID3v2::Footer::size();
    std::vector<unsigned int> found;
    // Unsigned as in TagLib: a body shorter than a frame header still has its first byte looked
    // at, and at() gives 0 past the end.
    while (position < length - FRAME_HEADER) {
        if (data.at(position) == 0)
            break;
        const ByteVector rest = data.mid(position);
        const FrameHeader frame(rest, version);
        if (!makes_frame(frame, rest.size(), version))
            break;
        if (is_chapter(frame.frameID()))
            found.push_back(position);
        position += frame.frameSize() + FRAME_HEADER;
    }
    return found;
}

// The positions in `raw` of the given ascending positions of its unsynchronised reading (each
// 0xFF 0x00 read as 0xFF, as TagLib's SynchData::decode does).
std::vector<unsigned int> raw_positions(
    const ByteVector& raw, const std::vector<unsigned int>& decoded)
{
    std::vector<unsigned int> out;
    out.reserve(decoded.size());
    unsigned int src = 0;
    unsigned int dst = 0;
    for (const unsigned int wanted : decoded) {
        while (dst < wanted && src < raw.size()) {
            ++src;
            ++dst;
            if (src < raw.size() && raw[src - 1] == '\xff' && raw[src] == '\0')
                ++src;
        }
        if (dst == wanted && src < raw.size())
            out.push_back(src);
    }
    return out;
}

} // namespace

ByteVector without_chapter_frames(const ByteVector& header_bytes, const ByteVector& body)
{
    // Chapter frame IDs are plain letters, which unsynchronisation never splits: a body without
    // them in its raw bytes has none in any reading (the common case, checked cheaply).
    const std::string_view raw = view(body);
    if (raw.find("CHAP") == std::string_view::npos && raw.find("CTOC") == std::string_view::npos)
        return body;
    const TagLib::ID3v2::Header header(header_bytes);
    if (header.majorVersion() < 3)
        return body;
    // TagLib reads an unsynchronised ID3v2.3 tag whole before walking its frames; ID3v2.4 frames
    // are unsynchronised one by one, inside, which leaves the walk's positions as they are.
    const bool decoded = header.unsynchronisation() && header.majorVersion() <= 3;
    std::vector<unsigned int> positions
        = chapter_positions(decoded ? TagLib::ID3v2::SynchData::decode(body) : body, header);
    if (positions.empty())
        return body;
    if (decoded)
        positions = raw_positions(body, positions);
    ByteVector out(body.data(), body.size());
    for (const unsigned int at : positions)
        out[at] = 'X';
    return out;
}

} // namespace tunelot
