// The chapter renaming of an ID3v2 tag on any tag: the body keeps its length; TagLib's parse of
// the renamed tag holds no chapter frame at its top level, so it never reads frames inside one;
// and every other frame comes out of it as it comes out of the tag as it was, in the same order,
// each chapter frame standing as an unknown frame in its place. (The inputs are small, so
// TagLib's recursion through chapters stays shallow when it reads the tag as it was.)
//
// The input's first two bytes give the tag's version (2, 3 or 4) and its flags; the rest is the
// tag's body.
#include "library/id3v2_chapters.h"
#include "tests/fuzz/fuzz_checks.h"

#include <cstdint>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/taglib.h>
#include <taglib/tbytevectorstream.h>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size < 2 || size - 2 >= (std::size_t(1) << 28))
        return 0;
    const int version = 2 + data[0] % 3;
    const TagLib::ByteVector body(reinterpret_cast<const char*>(data + 2), unsigned(size - 2));
    const TagLib::ByteVector header = tag_header(version, char(data[1]), body.size());
    const TagLib::ByteVector guarded = without_chapter_frames(header, body);
    require(guarded.size() == body.size(), "the body keeps its length");

    const std::vector<Frame> after = frames_of(header + guarded);
    for (const Frame& frame : after)
        require(frame.id != "CHAP" && frame.id != "CTOC", "no chapter frame is parsed");
    const std::vector<Frame> before = frames_of(header + body);
    require(before.size() == after.size(), "as many frames as before");
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (renamed(before[i].id, after[i].id))
            continue;
        require(before[i].id == after[i].id && before[i].text == after[i].text,
            "every other frame as before");
    }
    return 0;
}
