// Copies of a committed mp3 under titles of the test's choice, for tests that import a folder
// of real songs through the real tag reader.
#pragma once

#include <QFile>
#include <QString>
#include <optional>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

namespace tunelot::testing {

// Writes an mp3's own title tag, or strips every tag when there is no title.
inline bool retag(const QString& path, const std::optional<QString>& title)
{
    TagLib::MPEG::File file(QFile::encodeName(path).constData());
    if (!file.isValid())
        return false;
    if (!title)
        return file.strip(TagLib::MPEG::File::AllTags);
    file.ID3v2Tag(true)->setTitle(TagLib::String(title->toStdString(), TagLib::String::UTF8));
    return file.save();
}

// A writable copy of `source` at `path`, tagged with `title`.
inline bool tagged_copy(const QString& source, const QString& path, const QString& title)
{
    return QFile::copy(source, path)
        && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner) && retag(path, title);
}

} // namespace tunelot::testing
