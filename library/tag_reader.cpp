#include "library/tag_reader.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <taglib/aifffile.h>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

#ifndef _WIN32
// A read-only TagLib stream over a file descriptor with a few cached 64 KiB blocks. TagLib's own
// stream opens every file for writing first and reads through many small seeks and reads; tags
// sit in a block at the start or the end, so most files cost one open, one fstat, one or two
// preads and a close. That is what makes an import of thousands of files quick.
class CachedReadStream final : public TagLib::IOStream
{
public:
    // Nothing unless path names a regular file that opens for reading (a FIFO would block).
    static std::unique_ptr<CachedReadStream> open(const QString& path)
    {
        QByteArray name = QFile::encodeName(path);
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return nullptr;
        struct stat info
        { };
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            return nullptr;
        }
        return std::unique_ptr<CachedReadStream>(
            new CachedReadStream(fd, static_cast<long long>(info.st_size), std::move(name)));
    }
    ~CachedReadStream() override { ::close(fd_); }

    TagLib::FileName name() const override { return name_.constData(); }

    TagLib::ByteVector readBlock(unsigned long length) override
    {
        if (length == 0 || position_ >= size_)
            return {};
        const long long wanted
            = std::min<long long>(static_cast<long long>(length), size_ - position_);
        TagLib::ByteVector out(static_cast<unsigned int>(wanted), 0);
        long long done = 0;
        while (done < wanted) {
            const long long at = position_ + done;
            const Block* block = block_at(at / BLOCK_SIZE);
            const long long offset = at % BLOCK_SIZE;
            if (!block || offset >= block->size)
                break; // the file shrank or a read failed: what was read so far
            const long long n = std::min<long long>(wanted - done, block->size - offset);
            std::memcpy(out.data() + done, block->data.get() + offset, static_cast<size_t>(n));
            done += n;
        }
        out.resize(static_cast<unsigned int>(done));
        position_ += done;
        return out;
    }

    // Never written to: tags are only read.
    void writeBlock(const TagLib::ByteVector&) override { }
    void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override { }
    void removeBlock(unsigned long, unsigned long) override { }
    void truncate(long) override { }
    bool readOnly() const override { return true; }
    bool isOpen() const override { return true; }

    void seek(long offset, Position p) override
    {
        const long long base = p == Beginning ? 0 : p == Current ? position_ : size_;
        position_ = std::max<long long>(0, base + offset);
    }
    long tell() const override { return static_cast<long>(position_); }
    long length() override { return static_cast<long>(size_); }

private:
    static constexpr long long BLOCK_SIZE = 64 * 1024;
    struct Block
    {
        long long index = -1;
        long long size = 0;
        std::unique_ptr<char[]> data; // BLOCK_SIZE bytes once used, never zero-filled
    };

    CachedReadStream(int fd, long long size, QByteArray name)
        : fd_(fd)
        , size_(size)
        , name_(std::move(name))
    { }

    const Block* block_at(long long index)
    {
        for (const Block& block : blocks_) {
            if (block.index == index)
                return &block;
        }
        Block& block = blocks_[next_++ % blocks_.size()];
        block.index = -1;
        if (!block.data)
            block.data.reset(new char[BLOCK_SIZE]);
        const ssize_t n = ::pread(fd_, block.data.get(), BLOCK_SIZE, index * BLOCK_SIZE);
        if (n <= 0)
            return nullptr;
        block.index = index;
        block.size = n;
        return &block;
    }

    int fd_;
    long long size_;
    QByteArray name_;
    long long position_ = 0;
    std::array<Block, 4> blocks_;
    size_t next_ = 0;
};
#endif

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

std::optional<QString> read_title_tag(const QString& path)
{
    try {
        // No audio properties: only the tags are parsed.
#ifdef _WIN32
        TagLib::FileRef ref(reinterpret_cast<const wchar_t*>(path.utf16()), false);
#else
        const std::unique_ptr<CachedReadStream> stream = CachedReadStream::open(path);
        if (!stream)
            return std::nullopt;
        TagLib::FileRef ref(stream.get(), false);
#endif
        if (ref.isNull() || !ref.file()->isValid())
            return std::nullopt;
        return title_of(ref.file());
    } catch (...) {
        // A damaged file that makes TagLib throw (bad_alloc on an absurd size) has no title.
        return std::nullopt;
    }
}

} // namespace tunelot
