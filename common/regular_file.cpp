/*
 * Opens a file for reading on Windows or POSIX systems, refuses what is not a regular file, and
 * reads it by offset. open is the way in: it checks the opened descriptor and hands it to an
 * object that closes it when destroyed. read_start is shared by both platforms and builds on
 * read_at, which may return less than was asked for.
 */
#include "common/regular_file.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <limits>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tunelot {

// Takes over the open descriptor, which the destructor closes; copying is deleted so that it is
// closed once.
RegularFile::RegularFile(int handle, std::int64_t size, QByteArray name)
    : handle_(handle)
    , size_(size)
    , name_(std::move(name))
{ }

#ifdef _WIN32

std::unique_ptr<RegularFile> RegularFile::open(const QString& path, Refusal* refusal)
{
    const auto refuse = [&](Refusal why) {
        if (refusal)
            *refusal = why;
        return nullptr;
    };
    // Binary mode keeps the bytes as stored; text mode would turn CR LF into LF, and counts would
    // no longer match offsets.
    const int fd = ::_wopen(reinterpret_cast<const wchar_t*>(path.utf16()), _O_RDONLY | _O_BINARY);
    if (fd < 0)
        return refuse(Refusal::Missing);
    struct _stat64 info
    { };
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    // No object owns the descriptor yet, so a refusal has to close it here.
    if (::_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG
        || ::GetFileType(handle) != FILE_TYPE_DISK) {
        ::_close(fd);
        return refuse(Refusal::NotAFile);
    }
    return std::unique_ptr<RegularFile>(new RegularFile(fd, info.st_size, path.toUtf8()));
}

RegularFile::~RegularFile()
{
    ::_close(handle_);
}

std::int64_t RegularFile::read_at(void* buffer, std::int64_t length, std::int64_t offset)
{
    if (length <= 0 || offset < 0)
        return length == 0 ? 0 : -1;
    // Seek and read are two steps that share one file position, so calls on the same object must
    // not overlap.
    if (::_lseeki64(handle_, offset, SEEK_SET) < 0)
        return -1;
    // Capped at 1 GiB, so the count fits both _read's unsigned argument and its int result; a
    // longer request needs further calls.
    const unsigned int chunk
        = static_cast<unsigned int>(std::min<std::int64_t>(length, std::int64_t(1) << 30));
    return ::_read(handle_, buffer, chunk);
}

#else

std::unique_ptr<RegularFile> RegularFile::open(const QString& path, Refusal* refusal)
{
    const auto refuse = [&](Refusal why) {
        if (refusal)
            *refusal = why;
        return nullptr;
    };
    QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO that no one writes returns at once instead of waiting for a
    // writer. It means nothing for a regular file, which is all that is kept.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // A socket's path fails to open with ENXIO, so it is told apart from a missing file. A folder
    // can be opened for reading and is refused by the fstat test below.
    if (fd < 0)
        return refuse(errno == ENXIO ? Refusal::NotAFile : Refusal::Missing);
    struct stat info
    { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return refuse(Refusal::NotAFile);
    }
    return std::unique_ptr<RegularFile>(new RegularFile(fd, info.st_size, std::move(name)));
}

RegularFile::~RegularFile()
{
    ::close(handle_);
}

std::int64_t RegularFile::read_at(void* buffer, std::int64_t length, std::int64_t offset)
{
    if (length == 0)
        return 0;
    if (length < 0 || offset < 0)
        return -1;
    // One read never asks for more than a gigabyte, so the count always fits its types.
    const auto chunk = static_cast<size_t>(std::min<std::int64_t>(length, std::int64_t(1) << 30));
    for (;;) {
        // pread takes the offset itself and leaves the descriptor's position alone. A signal that
        // interrupts it before any byte is read gives EINTR, and the read is tried again.
        const ssize_t n = ::pread(handle_, buffer, chunk, static_cast<off_t>(offset));
        if (n >= 0)
            return n;
        if (errno != EINTR)
            return -1;
    }
}

#endif

std::string RegularFile::read_start(std::int64_t max_bytes)
{
    // The size is the one taken at opening, so bytes added later are not read. A size of 10 with a
    // limit of 4 gives 4; a negative limit gives 0.
    const std::int64_t size = std::max<std::int64_t>(0, std::min(size_, max_bytes));
    std::string bytes(static_cast<size_t>(size), '\0');
    std::int64_t done = 0;
    while (done < size) {
        const std::int64_t n = read_at(bytes.data() + done, size - done, done);
        // Zero means the file has become shorter since it was opened, and a negative count is an
        // error; both keep what was read so far.
        if (n <= 0)
            break;
        done += n;
    }
    // Drops the zero bytes that no read has filled.
    bytes.resize(static_cast<size_t>(done));
    return bytes;
}

QString refusal_reason(RegularFile::Refusal refusal)
{
    switch (refusal) {
    case RegularFile::Refusal::NotAFile:
        return QStringLiteral("it is not a regular file");
    // Leaves the switch for the text below, which also serves as the answer for a value outside
    // the enumeration.
    case RegularFile::Refusal::Missing:
        break;
    }
    return QStringLiteral("the file does not exist or cannot be read");
}

} // namespace tunelot
