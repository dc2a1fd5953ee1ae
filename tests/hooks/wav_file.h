// Mono 16-bit WAV files of any sound, written by the tests of the hook finder.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>

namespace tunelot::testing {

// `seconds` of sound at `rate`, each sample from `sample` (time in seconds, -1 to 1).
inline bool write_wav(const QString& path, double seconds,
    const std::function<float(double)>& sample, int rate = 11025)
{
    QByteArray data;
    for (std::int64_t i = 0; i < std::int64_t(seconds * rate); ++i) {
        const auto v = std::int16_t(std::clamp(sample(double(i) / rate), -1.0f, 1.0f) * 32767);
        data.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    }
    const auto le32 = [](std::uint32_t v) {
        const char bytes[4] = { char(v), char(v >> 8), char(v >> 16), char(v >> 24) };
        return QByteArray(bytes, 4);
    };
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
        && file.write("RIFF" + le32(36 + std::uint32_t(data.size())) + "WAVEfmt " + le32(16)
               + QByteArray("\x01\x00\x01\x00", 4) + le32(std::uint32_t(rate))
               + le32(std::uint32_t(rate) * 2) + QByteArray("\x02\x00\x10\x00", 4) + "data"
               + le32(std::uint32_t(data.size())) + data)
        > 0;
}

} // namespace tunelot::testing
