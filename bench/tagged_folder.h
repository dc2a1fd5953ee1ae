// A folder of tagged songs for the import measures: copies of a small fixture MP3 or M4A spread
// over sub-folders, each with a title of its own written by TagLib, as a host's ripped CDs would
// be.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>

namespace tunelot::bench {

enum class SongKind
{
    Mp3,
    M4a,
    Mixed, // every other file an M4A
};

namespace detail {

inline QByteArray fixture(const char* path)
{
    QFile source(QString::fromUtf8(path));
    return source.open(QIODevice::ReadOnly) ? source.readAll() : QByteArray();
}

inline bool write_title(const QString& path, bool m4a, const QString& title)
{
    const TagLib::String text(title.toStdString(), TagLib::String::UTF8);
    if (m4a) {
        TagLib::MP4::File tagged(QFile::encodeName(path).constData(), false);
        if (!tagged.isValid())
            return false;
        tagged.tag()->setTitle(text);
        return tagged.save();
    }
    TagLib::MPEG::File tagged(QFile::encodeName(path).constData(), false);
    tagged.ID3v2Tag(true)->setTitle(text);
    return tagged.save(TagLib::MPEG::File::ID3v2);
}

} // namespace detail

// `files` songs named "NNNN - Track.mp3" (or .m4a) in `folders` sub-folders "disc K" of root,
// titled "Bench Song N". False when a file could not be written or tagged.
inline bool make_tagged_folder(
    const QString& root, int files, int folders, SongKind kind = SongKind::Mp3)
{
    const QByteArray mp3 = detail::fixture(TUNELOT_FIXTURES "/library/tree/03 - Neon Harbour.mp3");
    const QByteArray m4a = detail::fixture(TUNELOT_FIXTURES "/library/tree/sub_a/first/tagged.m4a");
    if (mp3.isEmpty() || m4a.isEmpty())
        return false;
    for (int i = 0; i < files; ++i) {
        const bool is_m4a = kind == SongKind::M4a || (kind == SongKind::Mixed && i % 2 == 1);
        const QString folder = root + QStringLiteral("/disc %1").arg(i % folders);
        if (!QDir().mkpath(folder))
            return false;
        const QString path = folder
            + QStringLiteral("/%1 - Track.%2")
                  .arg(i, 4, 10, QLatin1Char('0'))
                  .arg(is_m4a ? QStringLiteral("m4a") : QStringLiteral("mp3"));
        const QByteArray& audio = is_m4a ? m4a : mp3;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(audio) != audio.size())
            return false;
        file.close();
        if (!detail::write_title(path, is_m4a, QStringLiteral("Bench Song %1").arg(i)))
            return false;
    }
    return true;
}

} // namespace tunelot::bench
