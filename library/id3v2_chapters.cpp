#include "library/id3v2_chapters.h"

#include <algorithm>
#include <optional>
#include <taglib/id3v2extendedheader.h>
#include <taglib/id3v2footer.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2synchdata.h>
#include <zlib.h>

namespace tunelot {

namespace {

using TagLib::ByteVector;

// A frame header of ID3v2.3 and 2.4; version 2.2 has three-letter IDs, among them no chapter,
// and no frame flags.
constexpr unsigned int FRAME_HEADER = 10;

// TagLib keeps its frame header class for frames; naming it from one gives the walk the very code
// TagLib reads sizes and flags with.
struct FrameHeaderName : TagLib::ID3v2::Frame
{
    using Header = TagLib::ID3v2::Frame::Header;
};
using FrameHeader = FrameHeaderName::Header;

// The bits of a frame's second flag byte, by version.
struct FlagBits
{
    unsigned char compression, encryption, grouping;
};
constexpr FlagBits V3_FLAGS { 0x80, 0x40, 0x20 };
constexpr FlagBits V4_FLAGS { 0x08, 0x04, 0x40 };

bool is_chapter(const ByteVector& id)
{
    return id == ByteVector("CHAP", 4) || id == ByteVector("CTOC", 4);
}

// The title frame, also as iTunes writes it into ID3v2.3 tags (a three-letter ID and a zero).
bool is_title(const ByteVector& id, unsigned int version)
{
    return id == ByteVector("TIT2", 4) || (version == 3 && id == ByteVector("TT2\0", 4));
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

// Where TagLib's walk of the frames of `data` (the body as it parses it) meets each frame, in
// order: the same steps over an extended header and a footer, the same end at padding, the same
// sizes read by TagLib's own frame header.
std::vector<unsigned int> frame_positions(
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
        found.push_back(position);
        position += frame.frameSize() + FRAME_HEADER;
    }
    return found;
}

// How much the zlib stream at `in` inflates to, as TagLib inflates it from the `available`
// bytes there: nothing when it inflates to more than `limit`, fails, or does not end within its
// frame's `own` bytes (what follows would then decide what it gives).
std::optional<unsigned int> inflated_size(
    const char* in, unsigned int available, unsigned int own, unsigned int limit)
{
    z_stream z {};
    if (inflateInit(&z) != Z_OK)
        return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
    z.avail_in = available;
    unsigned char out[16 * 1024];
    unsigned long made = 0;
    int rc = Z_OK;
    while (rc == Z_OK && made <= limit) {
        z.next_out = out;
        z.avail_out = sizeof out;
        rc = inflate(&z, Z_NO_FLUSH);
        made += sizeof out - z.avail_out;
        if (rc == Z_BUF_ERROR || (rc == Z_OK && z.avail_out != 0 && z.avail_in == 0))
            break;
    }
    const unsigned long used = z.total_in;
    inflateEnd(&z);
    if (rc != Z_STREAM_END || used > own || made > limit)
        return std::nullopt;
    return static_cast<unsigned int>(made);
}

// Inserts a zero byte after every 0xFF byte: what TagLib's SynchData::decode reads back as the
// bytes given, whatever they are.
ByteVector unsynchronised(const ByteVector& data)
{
    ByteVector out;
    out.resize(
        data.size() + static_cast<unsigned int>(std::count(data.begin(), data.end(), '\xff')));
    unsigned int at = 0;
    for (const char c : data) {
        out[at++] = c;
        if (c == '\xff')
            out[at++] = '\0';
    }
    return out;
}

// The mending of one tag's frames, in the body as TagLib parses it.
class Mending
{
public:
    Mending(ByteVector& data, const TagLib::ID3v2::Header& header, std::vector<Id3v2Mend>* mends)
        : data_(data)
        , header_(header)
        , version_(header.majorVersion())
        , bits_(version_ == 3 ? V3_FLAGS : V4_FLAGS)
        , mends_(mends)
    { }

    // Mends the frame at `at`, the `index`th of the walk.
    void frame(unsigned int index, unsigned int at);
    bool changed() const { return changed_; }

private:
    // What one frame is, as TagLib reads it.
    struct Frame
    {
        unsigned int index;
        unsigned int at; // where its header begins
        unsigned int size; // of its data
        unsigned int end; // where the next frame begins
        bool synch; // its data reaches TagLib decoded and alone (see below)
    };

    void note(const Frame& f, Id3v2Mend::Kind kind)
    {
        changed_ = true;
        if (mends_)
            mends_->push_back({ f.index, kind });
    }
    // The bytes to read: a ByteVector copies what it shares with another at the first use of a
    // non-const accessor, and most tags are never changed.
    const ByteVector& bytes() const { return data_; }
    unsigned char byte(unsigned int at) const { return static_cast<unsigned char>(bytes()[at]); }
    unsigned char flags(const Frame& f) const { return byte(f.at + 9); }
    void set_flags(const Frame& f, unsigned char value)
    {
        data_[f.at + 9] = static_cast<char>(value);
    }
    bool compressed(const Frame& f) const { return (flags(f) & bits_.compression) != 0; }
    bool encrypted(const Frame& f) const { return (flags(f) & bits_.encryption) != 0; }
    // ID3v2.4's data-length field, which TagLib also reads for a compressed frame of either
    // version.
    bool data_length(const Frame& f) const { return version_ >= 4 && (flags(f) & 0x01) != 0; }
    bool inflated(const Frame& f) const { return compressed(f) && !encrypted(f); }

    void ungroup(const Frame& f);
    void bound_inflation(const Frame& f);
    void bound_data_length(const Frame& f);
    void name_byte_order(const Frame& f);

    ByteVector& data_;
    const TagLib::ID3v2::Header& header_;
    const unsigned int version_;
    const FlagBits bits_;
    std::vector<Id3v2Mend>* mends_;
    unsigned int budget_ = MAX_INFLATED_TAG;
    bool changed_ = false;
};

void Mending::frame(unsigned int index, unsigned int at)
{
    const FrameHeader header(data_.mid(at), version_);
    const ByteVector id = header.frameID();
    // TagLib makes a frame of a size up to what follows its start, header included, so a
    // frame at the end may claim up to 10 bytes more than the tag holds.
    const unsigned int end = std::min(at + FRAME_HEADER + header.frameSize(), data_.size());
    // An ID3v2.4 frame of an unsynchronised tag, or one unsynchronised itself, reaches TagLib's
    // frame classes as its header and its own decoded bytes, nothing after them.
    const Frame f { index, at, end - at - FRAME_HEADER, end,
        version_ >= 4 && (header_.unsynchronisation() || header.unsynchronisation()) };
    if (is_chapter(id)) {
        data_[at] = 'X';
        note(f, Id3v2Mend::Kind::Chapter);
    }
    const bool title = is_title(id, version_);
    if (title && header.groupingIdentity() && !encrypted(f) && !f.synch)
        ungroup(f);
    if (inflated(f))
        bound_inflation(f);
    if (!f.synch && !inflated(f) && (compressed(f) || data_length(f)))
        bound_data_length(f);
    if (title && !compressed(f) && !encrypted(f) && !f.synch)
        name_byte_order(f);
}

// The group byte taken out: the rest of the frame moves up by one and a zero byte ends it, which
// the reading of a text frame drops. ID3v2.3 puts the group byte after the size of the inflated
// data, 2.4 before it.
void Mending::ungroup(const Frame& f)
{
    const unsigned int at = f.at + FRAME_HEADER + (version_ == 3 && compressed(f) ? 4 : 0);
    if (at >= f.end)
        return;
    for (unsigned int i = at; i + 1 < f.end; ++i)
        data_[i] = data_[i + 1];
    data_[f.end - 1] = '\0';
    set_flags(f, flags(f) & ~bits_.grouping);
    note(f, Id3v2Mend::Kind::Ungrouped);
}

// TagLib inflates a compressed frame from after its 4-byte size to the end of what it was
// given. One that inflates to too much, or whose stream runs past the frame, is kept unread.
void Mending::bound_inflation(const Frame& f)
{
    const unsigned int from = f.at + FRAME_HEADER + 4;
    std::optional<unsigned int> made;
    if (budget_ > 0 && from <= f.end) {
        const unsigned int limit = std::min(MAX_INFLATED_FRAME, budget_);
        if (f.synch) {
            const ByteVector own
                = TagLib::ID3v2::SynchData::decode(data_.mid(f.at + FRAME_HEADER, f.size));
            // Too short to hold the size: TagLib inflates nothing.
            made = own.size() <= 4
                ? 0u
                : inflated_size(own.data() + 4, own.size() - 4, own.size() - 4, limit);
        } else {
            made = inflated_size(bytes().data() + from, data_.size() - from, f.end - from, limit);
        }
    }
    if (made) {
        budget_ -= std::min(budget_, *made);
        return;
    }
    budget_ -= std::min(budget_, MAX_INFLATED_FRAME);
    set_flags(f, (flags(f) & ~bits_.compression) | bits_.encryption);
    note(f, Id3v2Mend::Kind::Unread);
}

// A frame whose data TagLib takes for as long as the 4 bytes after its header say: no longer
// than the frame. A compressed frame that is not inflated (an encrypted one) drops its
// compression, after which only ID3v2.4's data-length field is read.
void Mending::bound_data_length(const Frame& f)
{
    const auto claimed
        = [&] { return TagLib::ID3v2::SynchData::toUInt(data_.mid(f.at + FRAME_HEADER, 4)); };
    // A frame that ends the tag has nothing after it to read.
    if (f.end >= data_.size() || (f.size >= 4 && claimed() <= f.size - 4))
        return;
    if (compressed(f)) {
        set_flags(f, flags(f) & ~bits_.compression);
        note(f, Id3v2Mend::Kind::Bounded);
    }
    // TagLib makes no frame of a data-length field without room for it.
    if (data_length(f) && claimed() > f.size - 4) {
        const ByteVector field = TagLib::ID3v2::SynchData::fromUInt(f.size - 4);
        for (unsigned int i = 0; i < 4; ++i)
            data_[f.at + FRAME_HEADER + i] = field[i];
        note(f, Id3v2Mend::Kind::Bounded);
    }
}

// A title in UTF-16 ("with a byte-order mark") that has none, which TagLib reads as nothing:
// named big- or little-endian UTF-16 instead, by where its first characters hold their zero
// bytes (Latin letters have one in every pair); big-endian, as the standard says, when they
// show none.
void Mending::name_byte_order(const Frame& f)
{
    const unsigned int at = f.at + FRAME_HEADER + (data_length(f) ? 4 : 0);
    if (at + 3 > f.end || byte(at) != 1)
        return;
    const unsigned char b0 = byte(at + 1);
    const unsigned char b1 = byte(at + 2);
    if ((b0 == 0xff && b1 == 0xfe) || (b0 == 0xfe && b1 == 0xff))
        return;
    int high_zero = 0, low_zero = 0;
    for (unsigned int i = at + 1; i + 1 < f.end && i < at + 1 + 256; i += 2) {
        if (byte(i) == 0 && byte(i + 1) == 0)
            break;
        high_zero += byte(i) == 0;
        low_zero += byte(i + 1) == 0;
    }
    data_[at] = static_cast<char>(
        low_zero > high_zero ? TagLib::String::UTF16LE : TagLib::String::UTF16BE);
    note(f, Id3v2Mend::Kind::ByteOrder);
}

} // namespace

ByteVector guarded_id3v2_body(
    const ByteVector& header_bytes, const ByteVector& body, std::vector<Id3v2Mend>* mends)
{
    const TagLib::ID3v2::Header header(header_bytes);
    // Versions after 2.4 are read as 2.4 is, those before 2.3 as 2.2 is: with three-letter IDs,
    // among which no chapter, and no frame flags.
    if (header.majorVersion() < 3)
        return body;
    // TagLib reads an unsynchronised ID3v2.3 tag whole before walking its frames; ID3v2.4 frames
    // are unsynchronised one by one, inside, which leaves the walk's positions as they are.
    const bool decoded = header.unsynchronisation() && header.majorVersion() == 3;
    ByteVector data = decoded ? TagLib::ID3v2::SynchData::decode(body) : body;
    const std::vector<unsigned int> positions = frame_positions(data, header);
    std::vector<Id3v2Mend> found;
    Mending mending(data, header, &found);
    for (unsigned int i = 0; i < positions.size(); ++i)
        mending.frame(i, positions[i]);
    if (!mending.changed())
        return body;
    if (frame_positions(data, header) != positions) {
        // A change moved TagLib's walk: no frame is read rather than other frames.
        data = decoded ? TagLib::ID3v2::SynchData::decode(body)
                       : ByteVector(body.data(), body.size());
        data[positions.front()] = '\0';
        found = { { 0, Id3v2Mend::Kind::Emptied } };
    }
    if (mends)
        *mends = std::move(found);
    return decoded ? unsynchronised(data) : data;
}

} // namespace tunelot
