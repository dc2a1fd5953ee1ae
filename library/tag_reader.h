// The title tag of an audio file, read with TagLib.
#pragma once

#include <QString>
#include <atomic>
#include <optional>

namespace tunelot {

// The title a file's tags carry, trimmed: the ID3v2 "TIT2" frame (MP3, WAV, AIFF), else the MP4
// "\u00a9nam" item (M4A, MP4), else the Vorbis comment "TITLE" (Ogg). The first key the file holds
// decides, even when its text is empty. Nothing when the format is not recognised, the file
// holds none of the keys, or anything fails. Only the tags are read, never the audio. Only a
// regular file is opened, without waiting. The format is told as TagLib's FileRef tells it (by
// the name, then by the content, also where the parser by name finds none of the keys: an m4a
// named .mp3 keeps its title); a damaged file ends the reading within a bounded amount of
// work: an MP4 box tree deeper or larger than any real one gives nothing, chapter frames are not
// parsed, and a search for a tag gives up after a megabyte. Setting *stop (when given) ends the
// reading within one block read, with nothing.
std::optional<QString> read_title_tag(const QString& path, const std::atomic<bool>* stop = nullptr);

// What an import reads of a file's tags: its title as read_title_tag gives it, and its artist,
// read alike from the same parse: the ID3v2 "TPE1" frame, else the MP4 "\u00a9ART" item, else
// the Vorbis comment "ARTIST", trimmed.
struct SongTags
{
    std::optional<QString> title;
    std::optional<QString> artist;
};
SongTags read_song_tags(const QString& path, const std::atomic<bool>* stop = nullptr);

} // namespace tunelot
