// The file-name cleaner on any name, taken both as UTF-8 (as names come from a Linux or macOS
// folder walk) and as raw UTF-16 (as they come on Windows, where a name may hold a lone
// surrogate). Beyond not failing, its result is never longer than the name, is trimmed, holds no
// underscore and no bracketed remark left to remove.
#include "library/title_cleaner.h"
#include "tests/fuzz/fuzz_checks.h"

#include <QRegularExpression>
#include <QtGlobal>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace tunelot;
using tunelot::fuzz::require;

namespace {

void check(const QString& name)
{
    const QString title = clean_filename(name);
    require(title.size() <= name.size(), "the title is never longer than the name");
    require(title == title.trimmed(), "the title is trimmed");
    require(!title.contains(u'_'), "no underscore is left");
    // The remarks step removes every bracketed run from the left; what it leaves can hold none.
    static const QRegularExpression remark(
        QStringLiteral("\\[.*?\\]|\\(.*?\\)"), QRegularExpression::UseUnicodePropertiesOption);
    require(!remark.match(title).hasMatch(), "no bracketed remark is left");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // PCRE refuses a subject that is not valid UTF-16 with a warning per match; the cleaner then
    // leaves the name as it is, which check() still holds it to. The warnings would only slow
    // the run down.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    check(QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    std::vector<char16_t> units(size / 2);
    if (!units.empty())
        std::memcpy(units.data(), data, units.size() * 2);
    check(QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size())));
    return 0;
}
