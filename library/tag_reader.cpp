#include "library/tag_reader.h"

#include "common/regular_file.h"
#include "library/mp4_boxes.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <taglib/aifffile.h>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggfile.h>
#include <taglib/taglib.h>
#include <taglib/textidentificationframe.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

namespace tunelot {

namespace {

QString text_of(const TagLib::String& s)
{
    QString text = QString::fromStdWString(s.toWString());
    // A damaged UTF-16 frame can hold a lone surrogate; the library file would store it as
    // U+FFFD, so the title in memory says the same from the start.
    if (!text.isValidUtf16()) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
            else if (text[i].isSurrogate())
                text[i] = QChar(QChar::ReplacementCharacter);
        }
    }
    return text.trimmed();
}

// The first text of a list value; an empty list gives nothing.
std::optional<QString> first_of(const TagLib::StringList& values)
{
    if (values.isEmpty())
        return std::nullopt;
    return text_of(values.front());
}

TagLib::ID3v2::Tag* id3v2_of(TagLib::File* file)
{
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file))
        return mpeg->hasID3v2Tag() ? mpeg->ID3v2Tag() : nullptr;
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file))
        return wav->hasID3v2Tag() ? wav->ID3v2Tag() : nullptr;
    if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file))
        return aiff->hasID3v2Tag() ? aiff->tag() : nullptr;
    return nullptr;
}

// The signatures of TagLib's stream interface changed with its second major version.
#if TAGLIB_MAJOR_VERSION >= 2
using StreamOffset = TagLib::offset_t;
using StreamSize = size_t;
using StreamStart = TagLib::offset_t;
#else
using StreamOffset = long;
using StreamSize = unsigned long;
using StreamStart = unsigned long;
#endif

// A read-only TagLib stream over a regular file with a few cached 64 KiB blocks. TagLib's own
// stream opens every file for writing first and reads through many small seeks and reads; tags
// sit in a block at the start or the end, so most files cost one open, one fstat, one or two
// reads and a close. That is what makes an import of thousands of files quick.
//
// Damaged files must not steer it: a seek never wraps around (an offset that overflows goes
// past the end, where reads give nothing, rather than back to the start, which made TagLib walk
// the same boxes forever), no single read takes more than MAX_READ bytes, and every read gives
// nothing once the stop flag is set, so a Cancel ends even a long scan of a large file.
class CachedReadStream final : public TagLib::IOStream
{
public:
    CachedReadStream(
        std::unique_ptr<RegularFile> file, const QString& path, const std::atomic<bool>* stop)
        : file_(std::move(file))
        , stop_(stop)
#ifdef _WIN32
        , name_(path.toStdWString())
#else
        , name_(QFile::encodeName(path))
#endif
    { }

#ifdef _WIN32
    TagLib::FileName name() const override
    {
        return name_.c_str();
    }
#else
    TagLib::FileName name() const override
    {
        return name_.constData();
    }
#endif

    TagLib::ByteVector readBlock(StreamSize length) override
    {
        const std::int64_t size = file_->size();
        if (length == 0 || position_ >= size || stopped())
            return {};
        const std::int64_t wanted = std::min<std::int64_t>(
            { static_cast<std::int64_t>(std::min<std::uint64_t>(length, MAX_READ)),
                size - position_ });
        TagLib::ByteVector out(static_cast<unsigned int>(wanted), 0);
        std::int64_t done = 0;
        while (done < wanted && !stopped()) {
            const std::int64_t at = position_ + done;
            const Block* block = block_at(at / BLOCK_SIZE);
            const std::int64_t offset = at % BLOCK_SIZE;
            if (!block || offset >= block->size)
                break; // the file shrank or a read failed: what was read so far
            const std::int64_t n = std::min<std::int64_t>(wanted - done, block->size - offset);
            std::memcpy(out.data() + done, block->data.get() + offset, static_cast<size_t>(n));
            done += n;
        }
        out.resize(static_cast<unsigned int>(done));
        position_ += done;
        return out;
    }

    // Never written to: tags are only read.
    void writeBlock(const TagLib::ByteVector&) override { }
    void insert(const TagLib::ByteVector&, StreamStart, StreamSize) override { }
    void removeBlock(StreamStart, StreamSize) override { }
    void truncate(StreamOffset) override { }
    bool readOnly() const override
    {
        return true;
    }
    bool isOpen() const override
    {
        return true;
    }

    void seek(StreamOffset offset, Position p) override
    {
        const std::int64_t base = p == Beginning ? 0 : p == Current ? position_ : file_->size();
        std::int64_t target = 0;
        if (__builtin_add_overflow(base, static_cast<std::int64_t>(offset), &target))
            target = offset > 0 ? FAR_END : -1;
        // Before the start: the position stays, as a failed seek leaves a file's position.
        if (target < 0)
            return;
        position_ = std::min(target, FAR_END);
    }
    StreamOffset tell() const override
    {
        return static_cast<StreamOffset>(position_);
    }
    StreamOffset length() override
    {
        return static_cast<StreamOffset>(file_->size());
    }

    std::int64_t read_at(void* buffer, std::int64_t length, std::int64_t offset)
    {
        return stopped() ? 0 : file_->read_at(buffer, length, offset);
    }
    std::int64_t size() const
    {
        return file_->size();
    }

private:
    static constexpr std::int64_t BLOCK_SIZE = 64 * 1024;
    // Far past any file, yet with room for TagLib's own sums on top of it.
    static constexpr std::int64_t FAR_END = std::int64_t(1) << 60;
    // Larger than any real tag or cover picture.
    static constexpr std::uint64_t MAX_READ = std::uint64_t(32) << 20;

    struct Block
    {
        std::int64_t index = -1;
        std::int64_t size = 0;
        std::unique_ptr<char[]> data; // BLOCK_SIZE bytes once used, never zero-filled
    };

    bool stopped() const
    {
        return stop_ && stop_->load(std::memory_order_relaxed);
    }

    const Block* block_at(std::int64_t index)
    {
        for (const Block& block : blocks_) {
            if (block.index == index)
                return &block;
        }
        Block& block = blocks_[next_++ % blocks_.size()];
        block.index = -1;
        if (!block.data)
            block.data.reset(new char[BLOCK_SIZE]);
        const std::int64_t n = file_->read_at(block.data.get(), BLOCK_SIZE, index * BLOCK_SIZE);
        if (n <= 0)
            return nullptr;
        block.index = index;
        block.size = n;
        return &block;
    }

    std::unique_ptr<RegularFile> file_;
    const std::atomic<bool>* stop_;
#ifdef _WIN32
    std::wstring name_;
#else
    QByteArray name_;
#endif
    std::int64_t position_ = 0;
    std::array<Block, 4> blocks_;
    size_t next_ = 0;
};

bool mp4_by_name(const QString& path)
{
    return path.endsWith(QLatin1String(".m4a"), Qt::CaseInsensitive)
        || path.endsWith(QLatin1String(".mp4"), Qt::CaseInsensitive);
}

std::optional<QString> title_of(TagLib::File* file)
{
    if (TagLib::ID3v2::Tag* id3 = id3v2_of(file)) {
        const auto& frames = id3->frameListMap();
        const auto it = frames.find("TIT2");
        if (it != frames.end()) {
            if (it->second.isEmpty())
                return std::nullopt;
            const TagLib::ID3v2::Frame* frame = it->second.front();
            if (auto* text = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(frame))
                return first_of(text->fieldList());
            return text_of(frame->toString());
        }
    }
    if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
        TagLib::MP4::Tag* tag = mp4->tag();
        if (tag && tag->contains("\251nam"))
            return first_of(tag->item("\251nam").toStringList());
    }
    if (auto* ogg = dynamic_cast<TagLib::Ogg::File*>(file)) {
        // Vorbis comment field names are upper-cased by TagLib.
        if (auto* comment = dynamic_cast<TagLib::Ogg::XiphComment*>(ogg->tag())) {
            const auto& fields = comment->fieldListMap();
            const auto it = fields.find("TITLE");
            if (it != fields.end())
                return first_of(it->second);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> read_title_tag(const QString& path, const std::atomic<bool>* stop)
{
    try {
        std::unique_ptr<RegularFile> file = RegularFile::open(path);
        if (!file)
            return std::nullopt;
        CachedReadStream stream(std::move(file), path, stop);
        // TagLib takes .m4a and .mp4 files for MP4 by their names; their box tree is looked at
        // first, and one deeper or larger than any real file is left alone.
        if (mp4_by_name(path)) {
            const ReadAt read = [&](void* buffer, std::int64_t length, std::int64_t offset) {
                return stream.read_at(buffer, length, offset);
            };
            if (mp4_shape(read, stream.size(), stop) != Mp4Shape::Plain)
                return std::nullopt;
        }
        // No audio properties: only the tags are parsed.
        TagLib::FileRef ref(&stream, false);
        if (ref.isNull() || !ref.file()->isValid() || (stop && *stop))
            return std::nullopt;
        return title_of(ref.file());
    } catch (...) {
        // A damaged file that makes TagLib throw (bad_alloc on an absurd size) has no title.
        return std::nullopt;
    }
}

} // namespace tunelot
