// Memory that really runs out, for the tests of what the console does then: the address space
// capped a little above what the process uses (RLIMIT_AS), so that a new thread's stack or a
// large store cannot be had. glibc keeps the stacks of ended threads for reuse; a drain takes
// those up first, so that a new thread really needs new memory. AddressSanitizer and
// ThreadSanitizer reserve far more address space than any cap allows: tests skip under them.
#pragma once

#include <QByteArray>
#include <QFile>
#include <atomic>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace tunelot::testing {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool SANITIZED = true;
#else
inline constexpr bool SANITIZED = false;
#endif

inline constexpr rlim_t MB = 1024 * 1024;

// The address space the process holds now, in bytes.
inline rlim_t address_space_in_use()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return rlim_t(line.mid(7).trimmed().split(' ').front().toULongLong()) * 1024;
    return 0;
}

// Caps the address space at what is in use plus `headroom` while it lives.
class AddressSpaceCap
{
public:
    explicit AddressSpaceCap(rlim_t headroom)
    {
        getrlimit(RLIMIT_AS, &old_);
        rlimit cap = old_;
        cap.rlim_cur = address_space_in_use() + headroom;
        applied_ = setrlimit(RLIMIT_AS, &cap) == 0;
    }
    ~AddressSpaceCap() { setrlimit(RLIMIT_AS, &old_); }
    AddressSpaceCap(const AddressSpaceCap&) = delete;
    AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;
    bool applied() const { return applied_; }

private:
    rlimit old_ {};
    bool applied_ = false;
};

// Threads that wait while it lives, holding every stack that glibc kept from ended threads
// (they are reused before any new one is made), and some new ones.
class StackCacheDrain
{
public:
    StackCacheDrain()
    {
        for (int i = 0; i < 24; ++i)
            threads_.emplace_back([this] { release_.wait(false); });
    }
    ~StackCacheDrain()
    {
        release_ = true;
        release_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }
    StackCacheDrain(const StackCacheDrain&) = delete;
    StackCacheDrain& operator=(const StackCacheDrain&) = delete;

private:
    std::atomic<bool> release_ { false };
    std::vector<std::thread> threads_;
};

} // namespace tunelot::testing
