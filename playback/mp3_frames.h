// A look at the MPEG audio frames an mp3 file begins with, for saying why FFmpeg took the file
// for no mp3: its frames are of the free-format kind, which FFmpeg cannot decode, or there are
// too few of them for its judgement by content.
#pragma once

#include "playback/ogg_comments.h"

#include <cstdint>

namespace tunelot {

struct Mp3Start
{
    bool frames = false; // after its ID3v2 tags, the file begins with an MPEG audio frame
    bool free_format = false; // and that frame gives no bit rate (free format)
    int count = 0; // frames one after the other from there, up to MAX_FRAMES_LOOKED_AT
    bool to_the_end = false; // and they reach the file's end (or an ID3v1 tag that ends it)
};

constexpr int MAX_FRAMES_LOOKED_AT = 64;

Mp3Start look_at_mp3_start(const ReadFileAt& read, std::int64_t size);

} // namespace tunelot
