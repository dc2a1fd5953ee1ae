// An ID3v2 tag's chapter frames kept from TagLib's frame parser. A chapter ("CHAP") or a table
// of contents ("CTOC") holds frames of its own, and TagLib parses those by recursion without a
// limit: a crafted tag of a hundred thousand chapters, each inside the last (under 3 MB), runs
// the stack out. Only the title is ever read, so TagLib is given the tag with every chapter frame
// of its top level renamed to a name it keeps as an unknown frame, whose bytes it never parses.
#pragma once

#include <taglib/tbytevector.h>

namespace tunelot {

// The body (what follows the 10-byte header) of an ID3v2 tag whose header is `header`, with the
// ID of every top-level chapter frame that TagLib would parse changed to "XHAP" or "XTOC". The
// frames are found as TagLib walks them, so the other frames parse exactly as before. The body
// itself, unchanged and not copied, when it holds no chapter frame. Always of the body's length.
TagLib::ByteVector without_chapter_frames(
    const TagLib::ByteVector& header, const TagLib::ByteVector& body);

} // namespace tunelot
