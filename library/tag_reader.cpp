#include "library/tag_reader.h"

#include "common/json_line.h"

#include "common/regular_file.h"
#include "library/mp4_boxes.h"
#include "library/tag_stream.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/asffile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/oggfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/taglib.h>
#include <taglib/textidentificationframe.h>
#include <taglib/trueaudiofile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

namespace tunelot {

namespace {

QString text_of(const TagLib::String& s)
{
    // A damaged UTF-16 frame can hold a lone surrogate; the library file would store it as
    // U+FFFD, so the title in memory says the same from the start.
    return json_line::lone_halves_replaced(QString::fromStdWString(s.toWString())).trimmed();
}

// The first text of a list value; an empty list gives nothing.
std::optional<QString> first_of(const TagLib::StringList& values)
{
    if (values.isEmpty())
        return std::nullopt;
    return text_of(values.front());
}

TagLib::ID3v2::Tag* id3v2_of(TagLib::File* file)
{
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file))
        return mpeg->hasID3v2Tag() ? mpeg->ID3v2Tag() : nullptr;
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file))
        return wav->hasID3v2Tag() ? wav->ID3v2Tag() : nullptr;
    if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file))
        return aiff->hasID3v2Tag() ? aiff->tag() : nullptr;
    return nullptr;
}

// The parsers whose titles are read, and the rest, as TagLib's FileRef would choose among them.
enum class Parser
{
    None, // no format TagLib knows
    Other, // one whose title is not read (FLAC, Musepack, WavPack, TrueAudio, ASF, APE)
    Mpeg,
    Mp4,
    Wav,
    Aiff,
    OggVorbis,
    OggFlac,
    OggSpeex,
    OggOpus,
};

// The parser FileRef picks by the name: the text after its last dot, in upper case, from
// TagLib's own list. Names whose parser gives no title here are told by content instead, as
// FileRef does when that parser finds the file invalid.
Parser parser_by_name(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0)
        return Parser::None;
    const QStringView ext = QStringView(path).mid(dot + 1);
    const auto is = [&](std::initializer_list<const char*> names) {
        for (const char* name : names) {
            // TagLib upper-cases ASCII letters only.
            if (ext.size() == qsizetype(std::strlen(name))
                && std::equal(ext.begin(), ext.end(), name, [](QChar c, char n) {
                       return c.unicode() < 128 && std::toupper(c.unicode()) == n;
                   }))
                return true;
        }
        return false;
    };
    if (is({ "MP3" }))
        return Parser::Mpeg;
    if (is({ "OGG" }))
        return Parser::OggVorbis;
    if (is({ "SPX" }))
        return Parser::OggSpeex;
    if (is({ "OPUS" }))
        return Parser::OggOpus;
    if (is({ "M4A", "M4R", "M4B", "M4P", "MP4", "3G2", "M4V" }))
        return Parser::Mp4;
    if (is({ "AIF", "AIFF", "AFC", "AIFC" }))
        return Parser::Aiff;
    if (is({ "WAV" }))
        return Parser::Wav;
    return Parser::None;
}

// The parser FileRef picks by content, in its order: the first format whose quick look at the
// file's first bytes fits.
Parser parser_by_content(TagLib::IOStream* stream)
{
    if (TagLib::MPEG::File::isSupported(stream))
        return Parser::Mpeg;
    if (TagLib::Ogg::Vorbis::File::isSupported(stream))
        return Parser::OggVorbis;
    if (TagLib::Ogg::FLAC::File::isSupported(stream))
        return Parser::OggFlac;
    if (TagLib::FLAC::File::isSupported(stream) || TagLib::MPC::File::isSupported(stream)
        || TagLib::WavPack::File::isSupported(stream))
        return Parser::Other;
    if (TagLib::Ogg::Speex::File::isSupported(stream))
        return Parser::OggSpeex;
    if (TagLib::Ogg::Opus::File::isSupported(stream))
        return Parser::OggOpus;
    if (TagLib::TrueAudio::File::isSupported(stream))
        return Parser::Other;
    if (TagLib::MP4::File::isSupported(stream))
        return Parser::Mp4;
    if (TagLib::ASF::File::isSupported(stream))
        return Parser::Other;
    if (TagLib::RIFF::AIFF::File::isSupported(stream))
        return Parser::Aiff;
    if (TagLib::RIFF::WAV::File::isSupported(stream))
        return Parser::Wav;
    if (TagLib::APE::File::isSupported(stream))
        return Parser::Other;
    return Parser::None;
}

// What each parser may search of a file before its searches find nothing. What they look for
// (a tag ahead of an MP3's audio, an Ogg file's first page) starts a real file, or follows a
// tag at its start; never a megabyte of other bytes.
constexpr std::int64_t SEARCH_LIMIT = std::int64_t(1) << 20;

// What an Ogg parser may read besides its searches. TagLib keeps every Vorbis comment as a map
// entry of wide strings, a dozen times its size: a 29 MB file of 500,000 comments took 400 MB.
// A title comes first in what real files hold, in a comment header of a few kilobytes (a cover
// picture kept in a comment may take a few megabytes); past this the header reads as cut short,
// and TagLib keeps the comments it has read whole.
constexpr std::int64_t OGG_READ_LIMIT = std::int64_t(12) << 20;

bool is_ogg(Parser parser)
{
    return parser == Parser::OggVorbis || parser == Parser::OggFlac || parser == Parser::OggSpeex
        || parser == Parser::OggOpus;
}

// A file the parser it would go to must not see: the reading ends with no title.
struct Refused
{ };

// The file parsed for its tags by the given parser, or nothing. The MP4 parser follows boxes by
// recursion, so it is handed only a box tree that stays within what real files hold; any other
// tree is refused.
std::unique_ptr<TagLib::File> parse_with(
    Parser parser, CachedReadStream& stream, const std::atomic<bool>* stop)
{
    stream.start_parser(SEARCH_LIMIT, is_ogg(parser) ? OGG_READ_LIMIT : -1);
    // No audio properties: only the tags are parsed.
    switch (parser) {
    case Parser::Mpeg:
#if TAGLIB_MAJOR_VERSION >= 2
        return std::make_unique<TagLib::MPEG::File>(&stream, false);
#else
        return std::make_unique<TagLib::MPEG::File>(
            &stream, TagLib::ID3v2::FrameFactory::instance(), false);
#endif
    case Parser::Mp4: {
        const ReadAt read = [&](void* buffer, std::int64_t length, std::int64_t offset) {
            return stream.read_at(buffer, length, offset);
        };
        std::vector<std::int64_t> tracks;
        if (mp4_shape(read, stream.size(), stop, &tracks) != Mp4Shape::Plain)
            throw Refused {};
        // Most of an MP4's boxes describe its tracks, and TagLib takes longer walking them than
        // anything else an import does; the tags never need them.
        stream.present_as_free(std::move(tracks));
        return std::make_unique<TagLib::MP4::File>(&stream, false);
    }
    case Parser::Wav:
        return std::make_unique<TagLib::RIFF::WAV::File>(&stream, false);
    case Parser::Aiff:
        return std::make_unique<TagLib::RIFF::AIFF::File>(&stream, false);
    case Parser::OggVorbis:
        return std::make_unique<TagLib::Ogg::Vorbis::File>(&stream, false);
    case Parser::OggFlac:
        return std::make_unique<TagLib::Ogg::FLAC::File>(&stream, false);
    case Parser::OggSpeex:
        return std::make_unique<TagLib::Ogg::Speex::File>(&stream, false);
    case Parser::OggOpus:
        return std::make_unique<TagLib::Ogg::Opus::File>(&stream, false);
    case Parser::None:
    case Parser::Other:
        break;
    }
    return nullptr;
}

bool usable(const std::unique_ptr<TagLib::File>& file)
{
    return file && file->isValid();
}

// The text of the first of these keys the file's tags hold (the ID3v2 frame, the MP4 item, the
// Vorbis comment field), even when it is empty; nothing when they hold none.
std::optional<QString> tag_text(
    TagLib::File* file, const char* id3_frame, const char* mp4_item, const char* xiph_field)
{
    if (TagLib::ID3v2::Tag* id3 = id3v2_of(file)) {
        const auto& frames = id3->frameListMap();
        const auto it = frames.find(id3_frame);
        if (it != frames.end()) {
            if (it->second.isEmpty())
                return std::nullopt;
            const TagLib::ID3v2::Frame* frame = it->second.front();
            if (auto* text = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(frame))
                return first_of(text->fieldList());
            return text_of(frame->toString());
        }
    }
    if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
        TagLib::MP4::Tag* tag = mp4->tag();
        if (tag && tag->contains(mp4_item))
            return first_of(tag->item(mp4_item).toStringList());
    }
    if (auto* ogg = dynamic_cast<TagLib::Ogg::File*>(file)) {
        // Vorbis comment field names are upper-cased by TagLib.
        if (auto* comment = dynamic_cast<TagLib::Ogg::XiphComment*>(ogg->tag())) {
            const auto& fields = comment->fieldListMap();
            const auto it = fields.find(xiph_field);
            if (it != fields.end())
                return first_of(it->second);
        }
    }
    return std::nullopt;
}

SongTags tags_of(TagLib::File* file)
{
    return SongTags { tag_text(file, "TIT2", "\251nam", "TITLE"),
        tag_text(file, "TPE1", "\251ART", "ARTIST") };
}

} // namespace

SongTags read_song_tags(const QString& path, const std::atomic<bool>* stop)
{
    try {
        std::unique_ptr<RegularFile> file = RegularFile::open(path);
        if (!file)
            return {};
        CachedReadStream stream(std::move(file), path, stop);
        const auto stopped = [&] { return stop && stop->load(std::memory_order_relaxed); };
        // The parser is chosen here, the way TagLib's FileRef chooses it (by the name, and by
        // content when that parser finds the file invalid), so that every parser that runs is
        // known and guarded; and a format whose title is never read is never parsed.
        const Parser by_name = parser_by_name(path);
        std::unique_ptr<TagLib::File> parsed = parse_with(by_name, stream, stop);
        SongTags tags;
        if (usable(parsed) && !stopped())
            tags = tags_of(parsed.get());
        if (tags.title || stopped())
            return stopped() ? SongTags {} : tags;
        // An MP3 parser finds any file valid: one that holds none of its keys may be another
        // format under a wrong name (an m4a named .mp3), whose parser by content finds its title.
        stream.start_parser(SEARCH_LIMIT);
        const Parser by_content = parser_by_content(&stream);
        if (usable(parsed) && by_content == by_name)
            return tags;
        parsed = parse_with(by_content, stream, stop);
        if (!usable(parsed) || stopped())
            return {};
        return tags_of(parsed.get());
    } catch (...) {
        // A refused box tree, or a damaged file that makes TagLib throw (bad_alloc on an absurd
        // size): no tags.
        return {};
    }
}

std::optional<QString> read_title_tag(const QString& path, const std::atomic<bool>* stop)
{
    return read_song_tags(path, stop).title;
}

} // namespace tunelot
