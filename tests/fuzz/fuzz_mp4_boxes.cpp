// The MP4 box walk on any bytes: it never fails; it finds a box tree too deep exactly when
// TagLib's own walk of the same bytes (MP4::Atoms, over a stream that seeks and reads as the tag
// reader's does) holds a container that deep; and where it finds the tree within bounds, TagLib
// judges the file and reads its tags just the same when the boxes the walk lets it skip are
// presented as "free" boxes. (The inputs are small, so TagLib's recursion stays shallow here.)
#include "library/mp4_boxes.h"
#include "library/tag_stream.h"
#include "tests/fuzz/fuzz_checks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <taglib/mp4atom.h>
#include <taglib/mp4file.h>
#include <taglib/tpropertymap.h>

using namespace tunelot;
using tunelot::fuzz::require;

namespace {

// A file in memory, read as the tag reader's stream reads one: a seek before the start leaves
// the position, one past the end goes no further than far beyond any file, reads there give
// nothing.
class MemoryStream final : public TagLib::IOStream
{
public:
    explicit MemoryStream(std::string bytes)
        : bytes_(std::move(bytes))
    { }
    TagLib::FileName name() const override { return "memory.m4a"; }
    TagLib::ByteVector readBlock(StreamSize length) override
    {
        const std::int64_t size = std::int64_t(bytes_.size());
        if (position_ >= size)
            return {};
        const std::int64_t n = std::min<std::int64_t>(
            std::int64_t(std::min<std::uint64_t>(length, std::uint64_t(size))), size - position_);
        TagLib::ByteVector out(bytes_.data() + position_, static_cast<unsigned int>(n));
        position_ += n;
        return out;
    }
    void writeBlock(const TagLib::ByteVector&) override { }
    void insert(const TagLib::ByteVector&, StreamStart, StreamSize) override { }
    void removeBlock(StreamStart, StreamSize) override { }
    void truncate(StreamOffset) override { }
    bool readOnly() const override { return true; }
    bool isOpen() const override { return true; }
    void seek(StreamOffset offset, Position p) override
    {
        const std::int64_t base = p == Beginning ? 0
            : p == Current                       ? position_
                                                 : std::int64_t(bytes_.size());
        std::int64_t target = 0;
        if (__builtin_add_overflow(base, std::int64_t(offset), &target))
            target = offset > 0 ? FAR_END : -1;
        if (target >= 0)
            position_ = std::min(target, FAR_END);
    }
    StreamOffset tell() const override { return StreamOffset(position_); }
    StreamOffset length() override { return StreamOffset(bytes_.size()); }

private:
    static constexpr std::int64_t FAR_END = std::int64_t(1) << 60;
    std::string bytes_;
    std::int64_t position_ = 0;
};

bool is_container(const TagLib::ByteVector& name)
{
    for (const char* c :
        { "moov", "udta", "mdia", "meta", "ilst", "stbl", "minf", "moof", "traf", "trak", "stsd" })
        if (name == c)
            return true;
    return false;
}

// How deep TagLib's tree holds a container: 0 at the top level, -1 with none.
int deepest_container(const TagLib::MP4::AtomList& atoms, int depth)
{
    int deepest = -1;
    for (const TagLib::MP4::Atom* atom : atoms) {
        if (is_container(atom->name))
            deepest = std::max(deepest, depth);
        deepest = std::max(deepest, deepest_container(atom->children, depth + 1));
    }
    return deepest;
}

// Whether TagLib's tree holds a "trak" or "moof" box at offset.
bool holds_hideable(const TagLib::MP4::AtomList& atoms, long offset)
{
    for (const TagLib::MP4::Atom* atom : atoms) {
        if (atom->offset == offset && (atom->name == "trak" || atom->name == "moof"))
            return true;
        if (holds_hideable(atom->children, offset))
            return true;
    }
    return false;
}

struct Reading
{
    bool valid = false;
    TagLib::PropertyMap properties;
    TagLib::String title;
};

Reading read_tags(const std::string& bytes)
{
    MemoryStream stream(bytes);
    TagLib::MP4::File file(&stream, false);
    Reading r;
    r.valid = file.isValid();
    if (r.valid && file.tag()) {
        r.properties = file.tag()->properties();
        r.title = file.tag()->title();
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const ReadAt read = [&](void* buffer, std::int64_t length, std::int64_t offset) {
        const std::int64_t n = std::min<std::int64_t>(length, std::int64_t(size) - offset);
        if (offset < 0 || n <= 0)
            return std::int64_t(0);
        std::memcpy(buffer, bytes.data() + offset, size_t(n));
        return n;
    };
    std::vector<std::int64_t> hidden;
    const Mp4Shape shape = mp4_shape(read, std::int64_t(size), nullptr, &hidden);
    require(shape != Mp4Shape::Stopped, "only a stop flag stops the walk");

    // TagLib's own walk of the same bytes, through the MP4 parser's own file type.
    MemoryStream stream(bytes);
    TagLib::MP4::File file(&stream, false);
    const TagLib::MP4::Atoms atoms(&file);
    const bool too_deep = deepest_container(atoms.atoms, 0) >= MAX_MP4_DEPTH;
    require(too_deep == (shape == Mp4Shape::TooDeep), "too deep exactly where TagLib nests so");
    if (shape != Mp4Shape::Plain)
        return 0;

    std::string shown = bytes;
    for (const std::int64_t at : hidden) {
        require(holds_hideable(atoms.atoms, long(at)), "only a track or a fragment is hidden");
        std::memcpy(shown.data() + at + 4, "free", 4);
    }
    const Reading plain = read_tags(bytes);
    const Reading skipped = read_tags(shown);
    require(plain.valid == skipped.valid, "hidden boxes leave the file's validity");
    require(plain.properties == skipped.properties && plain.title == skipped.title,
        "hidden boxes leave the tags");
    return 0;
}
