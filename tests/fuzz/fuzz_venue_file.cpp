// The venue-file reader on any bytes: it never fails; every value it keeps keeps its rules (a
// name the console takes, only the names of the venue's own picture copies, settings within
// their controls' ranges); what it keeps is written as one line of printable ASCII that reads
// back whole as the same venue, and writing that again gives the same bytes.
#include "tests/fuzz/fuzz_checks.h"
#include "venue/venue_file.h"
#include "venue/venue_picture.h"

#include <cstdint>

using namespace tunelot;
using tunelot::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    VenueDamage damage;
    const Venue venue = parse_venue_file(bytes, &damage);
    require(venue.name.isEmpty() || venue_name_problem(venue.name).isEmpty(), "a name it takes");
    for (const VenuePicture which :
        { VenuePicture::logo, VenuePicture::qr, VenuePicture::tv_background })
        require(
            venue.picture(which).isEmpty() || is_venue_picture_name(venue.picture(which), which),
            "only a copy of the venue's own picture");
    if (venue.defaults) {
        require(venue.defaults->tv_font_size >= 30 && venue.defaults->tv_font_size <= 100,
            "the TV font within its slider");
        require(venue.defaults->card_font_size >= 8 && venue.defaults->card_font_size <= 16,
            "the card font within its slider");
    }
    const std::string line = venue_file_text(venue);
    require(fuzz::printable_ascii(line), "the line is printable ASCII on one line");
    VenueDamage again_damage;
    const Venue again = parse_venue_file(line, &again_damage);
    require(!again_damage.any(), "what was written reads whole");
    require(again == venue, "what was read reads back the same");
    require(venue_file_text(again) == line, "writing it again gives the same bytes");
    return 0;
}
