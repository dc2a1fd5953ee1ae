// Helpers shared by the library tests: the committed audio tree and reading files back.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>

namespace tunelot::testing {

inline QString fixture_tree()
{
    return QStringLiteral(TUNELOT_FIXTURES "/library/tree");
}

// A writable copy of the committed tree under folder; its path.
inline QString copy_fixture_tree(const QString& folder)
{
    namespace fs = std::filesystem;
    const fs::path target = fs::path(folder.toStdString()) / "tree";
    fs::copy(fixture_tree().toStdString(), target, fs::copy_options::recursive);
    return QString::fromStdString(target.string());
}

inline QByteArray read_bytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline bool write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// While it lives, no file of this process can grow past `bytes`: a write beyond fails as on a
// full disk, also for root, for whom permissions never fail.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_ {};
    void (*old_handler_)(int) = nullptr;
};

} // namespace tunelot::testing
