// An ID3v2 tag's body made safe for TagLib's frame parser, and its title readable.
//
// A chapter ("CHAP") or a table of contents ("CTOC") holds frames of its own, and TagLib parses
// those by recursion without a limit: a crafted tag of a hundred thousand chapters, each inside
// the last (under 3 MB), runs the stack out. Only the title is ever read, so TagLib is given the
// tag with every chapter frame of its top level renamed to a name it keeps as an unknown frame,
// whose bytes it never parses.
//
// TagLib also inflates every compressed frame without a limit, from where its data begins to the
// end of the tag (a 200 KB frame of zlib data inflated to 200 MB and took 2 GB), and reads a
// frame's data for as long as its data-length field says, past the frame's end into the frames
// after it. Compressed frames are inflated here first, within a bound; one that inflates to more
// than any title, or whose data runs past its end, is marked encrypted, which TagLib keeps
// unread. A data-length field longer than its frame is cut to the frame.
//
// Two ways of writing a title that TagLib misreads are mended as well: the group byte of a
// grouped title frame is taken out (TagLib reads it as the text's encoding), and a UTF-16 title
// without a byte-order mark is marked as UTF-16 of the byte order its text shows.
#pragma once

#include <taglib/tbytevector.h>
#include <vector>

namespace tunelot {

// The most a compressed frame may inflate to: a title of more than this is no title.
constexpr unsigned int MAX_INFLATED_FRAME = 256 * 1024;
// The most all of a tag's compressed frames are inflated to, together, before the rest are kept
// unread without inflating: a tag of many small frames of zlib data must not cost minutes.
constexpr unsigned int MAX_INFLATED_TAG = 1024 * 1024;

// What was changed in a frame, the frame counted in TagLib's order of the top-level frames.
struct Id3v2Mend
{
    enum class Kind
    {
        Chapter, // a chapter frame, renamed "XHAP" or "XTOC"
        Unread, // a compressed frame, marked encrypted
        Bounded, // a data-length field cut to the frame, or dropped with its frame's compression
        Ungrouped, // a title frame's group byte taken out (the frame ends in a zero byte instead)
        ByteOrder, // a title frame's UTF-16 without a byte-order mark marked as big- or
                   // little-endian
        Emptied, // mending would change how TagLib finds the frames (see below): the tag reads as
                 // empty instead
    };
    unsigned int frame;
    Kind kind;
};

// The body (what follows the 10-byte header) of an ID3v2.3 or 2.4 tag whose header is `header`,
// mended as above. The frames are found as TagLib walks them, and every change keeps each frame's
// size, so TagLib finds the same frames in the same order; were a change to move that walk (a
// frame whose size TagLib guesses from the bytes after it, as it does for iTunes' tags), the tag
// is emptied instead. The body itself, unchanged and not copied, when nothing needs mending. Of
// the body's length, except for an unsynchronised ID3v2.3 tag, which is mended as TagLib reads it
// and unsynchronised again. What was changed goes to `mends` (when given), in frame order.
TagLib::ByteVector guarded_id3v2_body(const TagLib::ByteVector& header,
    const TagLib::ByteVector& body, std::vector<Id3v2Mend>* mends = nullptr);

} // namespace tunelot
