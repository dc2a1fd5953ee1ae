#include "library/tag_stream.h"

#include "library/id3v2_chapters.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <taglib/id3v2header.h>
#include <taglib/tfile.h>

namespace tunelot {

namespace {

// TagLib keeps its search size for its parsers; naming it from one gives the value it uses.
struct SearchSize : TagLib::File
{
    static unsigned int get() { return bufferSize(); }
};

// Blocks outlive the stream that used them, a few per thread: an import opens thousands of files
// in a row, and a fresh 64 KiB buffer for each cost more than reading its tags.
thread_local std::vector<std::unique_ptr<char[]>> spare_blocks;
constexpr std::size_t MAX_SPARE_BLOCKS = 4;

} // namespace

const std::uint64_t CachedReadStream::SEARCH_READ = SearchSize::get();

CachedReadStream::CachedReadStream(
    std::unique_ptr<RegularFile> file, const QString& path, const std::atomic<bool>* stop)
    : file_(std::move(file))
    , stop_(stop)
#ifdef _WIN32
    , name_(path.toStdWString())
#else
    , name_(QFile::encodeName(path))
#endif
{ }

CachedReadStream::~CachedReadStream()
{
    for (Block& block : blocks_) {
        if (block.data && spare_blocks.size() < MAX_SPARE_BLOCKS)
            spare_blocks.push_back(std::move(block.data));
    }
}

TagLib::FileName CachedReadStream::name() const
{
#ifdef _WIN32
    return name_.c_str();
#else
    return name_.constData();
#endif
}

TagLib::ByteVector CachedReadStream::readBlock(StreamSize length)
{
    const std::int64_t size = file_->size();
    const bool search = length == SEARCH_READ;
    if (length == 0 || position_ >= size || stopped() || ++reads_ > MAX_READS
        || (search && search_limit_ >= 0 && search_bytes_ >= search_limit_)
        || (!search && read_limit_ >= 0 && read_bytes_ >= read_limit_))
        return {};
    std::int64_t wanted = std::min<std::int64_t>(
        static_cast<std::int64_t>(std::min<std::uint64_t>(length, MAX_READ)), size - position_);
    if (!search && read_limit_ >= 0)
        wanted = std::min(wanted, read_limit_ - read_bytes_);
    TagLib::ByteVector out(static_cast<unsigned int>(wanted), 0);
    const std::int64_t done = copy_out(out.data(), wanted, position_);
    out.resize(static_cast<unsigned int>(done));
    rename_free_boxes(position_, out);
    // The mended body of an unsynchronised tag may be longer than the bytes it stands for.
    look_at_id3v2(position_, length, out);
    position_ += done;
    (search ? search_bytes_ : read_bytes_) += done;
    return out;
}

void CachedReadStream::seek(StreamOffset offset, Position p)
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

std::int64_t CachedReadStream::read_at(void* buffer, std::int64_t length, std::int64_t offset)
{
    if (length <= 0 || offset < 0 || offset >= file_->size())
        return 0;
    return copy_out(static_cast<char*>(buffer), std::min(length, file_->size() - offset), offset);
}

// Copies `length` bytes from `offset` out of the cached blocks; the count copied, short when
// the file shrank, a read failed or the stop flag was set.
std::int64_t CachedReadStream::copy_out(char* out, std::int64_t length, std::int64_t offset)
{
    std::int64_t done = 0;
    while (done < length && !stopped()) {
        const std::int64_t at = offset + done;
        const Block* block = block_at(at / BLOCK_SIZE);
        const std::int64_t inside = at % BLOCK_SIZE;
        if (!block || inside >= block->size)
            break;
        const std::int64_t n = std::min<std::int64_t>(length - done, block->size - inside);
        std::memcpy(out + done, block->data.get() + inside, static_cast<size_t>(n));
        done += n;
    }
    return done;
}

// TagLib reads an ID3v2 tag as its 10-byte header and then, at once, the body of the size that
// header gives. The body goes out mended (see id3v2_chapters.h), whichever parser asked for it.
void CachedReadStream::look_at_id3v2(std::int64_t at, StreamSize length, TagLib::ByteVector& bytes)
{
    const std::int64_t body_at = id3v2_body_at_;
    id3v2_body_at_ = -1;
    if (at == body_at && length == StreamSize(TagLib::ID3v2::Header(id3v2_header_).tagSize())) {
        bytes = guarded_id3v2_body(id3v2_header_, bytes);
        return;
    }
    if (length == TagLib::ID3v2::Header::size() && bytes.size() == length
        && bytes.startsWith(TagLib::ID3v2::Header::fileIdentifier())) {
        // TagLib takes a tag right after a tag for a copy of it (as it once wrote them), and
        // follows such copies to the last, ten bytes at a time.
        if (++id3v2_headers_ > MAX_ID3V2_HEADERS) {
            bytes = TagLib::ByteVector();
            return;
        }
        id3v2_header_ = bytes;
        id3v2_body_at_ = at + std::int64_t(length);
    }
}

void CachedReadStream::present_as_free(std::vector<std::int64_t> offsets)
{
    std::sort(offsets.begin(), offsets.end());
    free_boxes_ = std::move(offsets);
}

void CachedReadStream::rename_free_boxes(std::int64_t at, TagLib::ByteVector& bytes) const
{
    const std::int64_t end = at + std::int64_t(bytes.size());
    // A box's name is the 4 bytes after its 4-byte size.
    for (auto it = std::lower_bound(free_boxes_.begin(), free_boxes_.end(), at - 7);
         it != free_boxes_.end() && *it + 4 < end; ++it) {
        for (std::int64_t i = 0; i < 4; ++i) {
            const std::int64_t p = *it + 4 + i;
            if (p >= at && p < end)
                bytes[int(p - at)] = "free"[i];
        }
    }
}

const CachedReadStream::Block* CachedReadStream::block_at(std::int64_t index)
{
    for (const Block& block : blocks_) {
        if (block.index == index)
            return &block;
    }
    Block& block = blocks_[next_++ % blocks_.size()];
    block.index = -1;
    if (!block.data && !spare_blocks.empty()) {
        block.data = std::move(spare_blocks.back());
        spare_blocks.pop_back();
    } else if (!block.data) {
        block.data.reset(new char[BLOCK_SIZE]);
    }
    const std::int64_t n = file_->read_at(block.data.get(), BLOCK_SIZE, index * BLOCK_SIZE);
    if (n <= 0)
        return nullptr;
    block.index = index;
    block.size = n;
    return &block;
}

} // namespace tunelot
