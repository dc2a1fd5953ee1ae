// The mending of an ID3v2 tag on any tag: the body keeps its length (an unsynchronised ID3v2.3
// tag, unsynchronised again, may not); TagLib's parse of the mended tag holds no chapter frame at
// its top level, so it never reads frames inside one, and no frame of more text than the input or
// MAX_INFLATED_FRAME; every frame comes out of it in the same order as out of the tag as it was
// (unless the tag was emptied), each chapter frame as an unknown frame in its place, a compressed
// frame kept unread as one of no text, and every frame the mending left alone with the same
// text. (The inputs are small, so TagLib's recursion through chapters stays shallow when it reads
// the tag as it was.)
//
// The input's first two bytes give the tag's version (2, 3 or 4) and its flags; the rest is the
// tag's body.
#include "library/id3v2_chapters.h"
#include "tests/fuzz/fuzz_checks.h"

#include <algorithm>
#include <cstdint>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/taglib.h>
#include <taglib/tbytevectorstream.h>
#include <vector>

using namespace tunelot;
using tunelot::fuzz::require;

namespace {

TagLib::ByteVector tag_header(int version, char flags, unsigned int size)
{
    TagLib::ByteVector header("ID3", 3);
    header.append(char(version));
    header.append('\0');
    header.append(flags);
    for (const int shift : { 21, 14, 7, 0 })
        header.append(char((size >> shift) & 0x7f));
    return header;
}

struct Frame
{
    TagLib::ByteVector id;
    TagLib::String text;
};

// The top-level frames TagLib parses out of a file that is just the tag.
std::vector<Frame> frames_of(const TagLib::ByteVector& tag)
{
    TagLib::ByteVector bytes = tag;
    TagLib::ByteVectorStream stream(bytes);
#if TAGLIB_MAJOR_VERSION >= 2
    TagLib::MPEG::File file(&stream, false);
#else
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
#endif
    std::vector<Frame> out;
    if (file.hasID3v2Tag()) {
        for (const TagLib::ID3v2::Frame* frame : file.ID3v2Tag()->frameList())
            out.push_back({ frame->frameID(), frame->toString() });
    }
    return out;
}

bool renamed(const TagLib::ByteVector& was, const TagLib::ByteVector& is)
{
    return (was == "CHAP" && is == "XHAP") || (was == "CTOC" && is == "XTOC");
}

// Whether frame `i` of the mended tag was changed, and how.
const Id3v2Mend* mend_of(const std::vector<Id3v2Mend>& mends, std::size_t i, Id3v2Mend::Kind kind)
{
    for (const Id3v2Mend& m : mends)
        if (m.frame == i && m.kind == kind)
            return &m;
    return nullptr;
}

bool mended(const std::vector<Id3v2Mend>& mends, std::size_t i)
{
    for (const Id3v2Mend& m : mends)
        if (m.frame == i)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size < 2 || size - 2 >= (std::size_t(1) << 27))
        return 0;
    const int version = 2 + data[0] % 3;
    const char flags = char(data[1]);
    const TagLib::ByteVector body(reinterpret_cast<const char*>(data + 2), unsigned(size - 2));
    const TagLib::ByteVector header = tag_header(version, flags, body.size());
    std::vector<Id3v2Mend> mends;
    const TagLib::ByteVector guarded = guarded_id3v2_body(header, body, &mends);
    const bool unsynchronised_v3 = version == 3 && (flags & 0x80);
    require(guarded.size() == body.size() || unsynchronised_v3, "the body keeps its length");
    require(!mends.empty() || guarded == body, "a body left alone is the same body");

    const std::vector<Frame> after
        = frames_of(tag_header(version, flags, guarded.size()) + guarded);
    for (const Frame& frame : after) {
        require(frame.id != "CHAP" && frame.id != "CTOC", "no chapter frame is parsed");
        require(frame.text.size() <= std::max<std::size_t>(size, MAX_INFLATED_FRAME),
            "no frame inflates to more than the bound");
    }
    if (mend_of(mends, 0, Id3v2Mend::Kind::Emptied)) {
        require(after.empty(), "an emptied tag holds no frame");
        return 0;
    }
    const std::vector<Frame> before = frames_of(header + body);
    require(before.size() == after.size(), "as many frames as before");
    // A v2.3 tag's recording time takes its day and time from those frames (TagLib joins them),
    // so it changes with them.
    const auto joined = [&](std::size_t i) {
        if (version != 3 || before[i].id != "TDRC")
            return false;
        for (std::size_t j = 0; j < before.size(); ++j)
            if ((before[j].id == "TDAT" || before[j].id == "TIME") && mended(mends, j))
                return true;
        return false;
    };
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (mend_of(mends, i, Id3v2Mend::Kind::Chapter)) {
            require(renamed(before[i].id, after[i].id), "a chapter frame is renamed in its place");
            continue;
        }
        // TagLib gives the frames it reads today's names for old ones (TYER as TDRC, say); a
        // frame kept unread keeps the name it has.
        if (mend_of(mends, i, Id3v2Mend::Kind::Unread)) {
            require(after[i].text.isEmpty(), "a frame kept unread gives no text");
            continue;
        }
        require(before[i].id == after[i].id, "every other frame keeps its ID");
        if (!mended(mends, i) && !joined(i))
            require(before[i].text == after[i].text, "every other frame as before");
    }
    return 0;
}
