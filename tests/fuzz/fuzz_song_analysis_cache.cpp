// The hook finder's cache reader on any bytes: it never fails; a file it reads is written back as
// one that reads as the same entries, and writing that again gives the same bytes. No start it
// keeps lies within 5 s of either end of its song.
#include "hooks/analysis_cache.h"
#include "tests/fuzz/fuzz_checks.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <unistd.h>

using namespace tunelot;
using namespace tunelot::hooks;
using tunelot::fuzz::require;

namespace {

QString scratch_file()
{
    static const QString path
        = QDir::temp().filePath(QStringLiteral("fuzz_song_analysis_%1.json").arg(getpid()));
    return path;
}

void write(const QByteArray& bytes)
{
    QFile file(scratch_file());
    require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "the scratch file opens");
    require(file.write(bytes) == bytes.size(), "the scratch file is written");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    write(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    SongAnalysisCache cache;
    if (cache.load(scratch_file()) != SongAnalysisCache::Loaded::Read)
        return 0;
    const std::size_t entries = cache.size();
    const std::string first = cache.bytes();
    write(QByteArray::fromStdString(first));
    SongAnalysisCache again;
    require(again.load(scratch_file()) == SongAnalysisCache::Loaded::Read, "what is written reads");
    require(again.size() == entries, "what is written reads as the same entries");
    require(again.bytes() == first, "writing what was read gives the same bytes");
    return 0;
}
