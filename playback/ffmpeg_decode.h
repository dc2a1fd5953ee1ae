// Decoding of the songs SDL2_mixer cannot read itself (AAC and Apple Lossless in MP4
// containers) with the FFmpeg libraries, into a WAV image in memory that the mixer streams.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <atomic>
#include <cstdint>
#include <variant>
#include <vector>

namespace tunelot {

// A file name as the C libraries take it: UTF-8 on Windows, the local encoding elsewhere.
inline QByteArray path_bytes(const QString& path)
{
#ifdef Q_OS_WIN
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

// The whole file as 16-bit stereo PCM at 44100 Hz behind a 44-byte WAV header, or the
// reason it could not be decoded. Setting *cancel (when given) ends the decoding early with a
// failure.
using DecodedSong = std::variant<std::vector<std::uint8_t>, QString>;
DecodedSong decode_to_wav(const QString& path, const std::atomic<bool>* cancel = nullptr);

// Whether the file's first bytes are those of an MP4 container ("ftyp" at offset 4).
bool looks_like_mp4(const QString& path);

} // namespace tunelot
