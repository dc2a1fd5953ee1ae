// A folder of tagged songs for the import measures: copies of one small fixture MP3 spread over
// sub-folders, each with a title of its own written by TagLib, as a host's ripped CDs would be.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

namespace tunelot::bench {

// `files` songs named "NNNN - Track.mp3" in `folders` sub-folders "disc K" of root, titled
// "Bench Song N". False when a file could not be written or tagged.
inline bool make_tagged_folder(const QString& root, int files, int folders)
{
    QFile source(QStringLiteral(TUNELOT_FIXTURES "/library/tree/03 - Neon Harbour.mp3"));
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray audio = source.readAll();
    for (int i = 0; i < files; ++i) {
        const QString folder = root + QStringLiteral("/disc %1").arg(i % folders);
        if (!QDir().mkpath(folder))
            return false;
        const QString path
            = folder + QStringLiteral("/%1 - Track.mp3").arg(i, 4, 10, QLatin1Char('0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(audio) != audio.size())
            return false;
        file.close();
        TagLib::MPEG::File tagged(QFile::encodeName(path).constData(), false);
        tagged.ID3v2Tag(true)->setTitle(TagLib::String(
            QStringLiteral("Bench Song %1").arg(i).toStdString(), TagLib::String::UTF8));
        if (!tagged.save(TagLib::MPEG::File::ID3v2))
            return false;
    }
    return true;
}

} // namespace tunelot::bench
