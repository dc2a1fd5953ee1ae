// Reading a file that the host's folders hold, whatever it turns out to be: only a regular file
// is opened, and opening never waits (a FIFO, a device or a socket under a song's name would
// otherwise hold the calling thread for good).
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <string>

namespace tunelot {

class RegularFile
{
public:
    enum class Refusal
    {
        Missing, // nothing by that name, or no permission to read it
        NotAFile, // a folder, FIFO, device or socket
    };

    // The opened file, or why not (in *refusal when given). Links are followed; what they lead
    // to is checked on the opened descriptor itself, so nothing can be swapped in between.
    static std::unique_ptr<RegularFile> open(const QString& path, Refusal* refusal = nullptr);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // The size when the file was opened.
    std::int64_t size() const { return size_; }
    // Up to `length` bytes from `offset`: the count read, 0 at the end, -1 on a read error.
    // Never reads past what a 64-bit offset can name.
    std::int64_t read_at(void* buffer, std::int64_t length, std::int64_t offset);
    // At most `max_bytes` from the start: fewer where the file is shorter or a read fails (a
    // stored file's reader takes what could be read and tells the rest as damage).
    std::string read_start(std::int64_t max_bytes);
    // The path as the C libraries take it (for a name in their messages only).
    const QByteArray& name() const { return name_; }

private:
    RegularFile(int handle, std::int64_t size, QByteArray name);
    int handle_ = -1;
    std::int64_t size_ = 0;
    QByteArray name_;
};

// The text that tells the host why a file was refused, in plain words.
QString refusal_reason(RegularFile::Refusal refusal);

} // namespace tunelot
