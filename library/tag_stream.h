// The stream TagLib reads a song's tags through: a regular file read in a few cached blocks,
// which no damaged file can steer into a crash, an endless walk or a search without end.
#pragma once

#include "common/regular_file.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <taglib/taglib.h>
#include <taglib/tiostream.h>
#include <vector>

namespace tunelot {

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
// the same boxes forever), no single read takes more than MAX_READ bytes, every read gives
// nothing once the stop flag is set, so a Cancel ends even a long scan of a large file, and an
// ID3v2 tag reaches TagLib mended: its chapter frames renamed, its compressed frames bounded
// (see id3v2_chapters.h). What each
// parser may read is bounded as well (start_parser).
class CachedReadStream final : public TagLib::IOStream
{
public:
    // Larger than any real tag or cover picture.
    static constexpr std::uint64_t MAX_READ = std::uint64_t(32) << 20;
    // More reads than a parser makes of any real file (an MP4 of as many boxes as the box walk
    // lets through takes at most about a third of them), yet under a second's work: TagLib
    // follows some runs of headers to their end a few bytes at a time, and 100 MB of empty
    // ID3v2 tags, each taken for a copy of the one before, took 24 s.
    static constexpr std::int64_t MAX_READS = std::int64_t(1) << 18;
    // More ID3v2 tag headers than a file holds one after another (a tag and a few copies of it,
    // as TagLib once wrote them); the next reads as nothing.
    static constexpr int MAX_ID3V2_HEADERS = 64;
    // The size of the reads TagLib searches a file with (its File::bufferSize()), block after
    // block: for an ID3v2 tag or an MPEG frame ahead of the audio, for the first and last Ogg
    // page, for a FLAC stream's start. Nothing else it reads comes in exactly this size.
    static const std::uint64_t SEARCH_READ;

    CachedReadStream(
        std::unique_ptr<RegularFile> file, const QString& path, const std::atomic<bool>* stop);
    ~CachedReadStream() override;
    CachedReadStream(const CachedReadStream&) = delete;
    CachedReadStream& operator=(const CachedReadStream&) = delete;

    // Readies the stream for the next parser: from now on the reads of a search give nothing
    // once they have given `search_bytes` in all, so that every search TagLib makes ends as one
    // that found nothing; every read gives nothing after MAX_READS; and every box reads as it
    // stands. TagLib searches the whole file where what it looks for is not at its start: over a
    // gigabyte of zeros before an MP3's audio took minutes. Past `read_bytes` (when not -1) of
    // other reads, every read gives nothing as well.
    void start_parser(std::int64_t search_bytes, std::int64_t read_bytes = -1)
    {
        search_limit_ = search_bytes;
        search_bytes_ = 0;
        read_limit_ = read_bytes;
        read_bytes_ = 0;
        reads_ = 0;
        id3v2_headers_ = 0;
        free_boxes_.clear();
    }

    // From now on the MP4 boxes that begin at these offsets read as "free" boxes, which TagLib
    // skips whole (see mp4_shape, which finds them).
    void present_as_free(std::vector<std::int64_t> offsets);

    // Up to `length` bytes at `offset` through the cache, for looking at a file before TagLib
    // does: the count read, short at the end of the file.
    std::int64_t read_at(void* buffer, std::int64_t length, std::int64_t offset);
    std::int64_t size() const { return file_->size(); }

    TagLib::FileName name() const override;
    TagLib::ByteVector readBlock(StreamSize length) override;
    // Never written to: tags are only read.
    void writeBlock(const TagLib::ByteVector&) override { }
    void insert(const TagLib::ByteVector&, StreamStart, StreamSize) override { }
    void removeBlock(StreamStart, StreamSize) override { }
    void truncate(StreamOffset) override { }
    bool readOnly() const override { return true; }
    bool isOpen() const override { return true; }
    void seek(StreamOffset offset, Position p) override;
    StreamOffset tell() const override { return static_cast<StreamOffset>(position_); }
    StreamOffset length() override { return static_cast<StreamOffset>(file_->size()); }

private:
    static constexpr std::int64_t BLOCK_SIZE = 64 * 1024;
    // Far past any file, yet with room for TagLib's own sums on top of it.
    static constexpr std::int64_t FAR_END = std::int64_t(1) << 60;

    struct Block
    {
        std::int64_t index = -1;
        std::int64_t size = 0;
        std::unique_ptr<char[]> data; // BLOCK_SIZE bytes once used, never zero-filled
    };

    bool stopped() const { return stop_ && stop_->load(std::memory_order_relaxed); }
    const Block* block_at(std::int64_t index);
    std::int64_t copy_out(char* out, std::int64_t length, std::int64_t offset);
    void look_at_id3v2(std::int64_t at, StreamSize length, TagLib::ByteVector& bytes);
    void rename_free_boxes(std::int64_t at, TagLib::ByteVector& bytes) const;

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
    std::int64_t search_limit_ = -1; // none
    std::int64_t search_bytes_ = 0;
    std::int64_t read_limit_ = -1; // none
    std::int64_t read_bytes_ = 0;
    std::int64_t reads_ = 0;
    int id3v2_headers_ = 0;
    std::vector<std::int64_t> free_boxes_; // ascending
    // The last read when it was the 10-byte header of an ID3v2 tag: where its body begins.
    std::int64_t id3v2_body_at_ = -1;
    TagLib::ByteVector id3v2_header_;
};

} // namespace tunelot
