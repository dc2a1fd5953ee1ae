// The patterns-file reader on any bytes: it never fails; every pattern it keeps has the shape of
// a drawn one and keeps the naming rules beside those before it; what it keeps is written as one
// line of printable ASCII that reads back whole as the same patterns, and writing that again
// gives the same bytes.
#include "tests/fuzz/fuzz_checks.h"
#include "verify/drawn_pattern.h"
#include "verify/patterns_file.h"

#include <cstdint>

using namespace tunelot;
using tunelot::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    PatternsDamage damage;
    const std::vector<Pattern> kept = parse_patterns_file(bytes, &damage);
    require(kept.size() <= size_t(MAX_OWN_PATTERNS), "no more than the most patterns");
    std::vector<Pattern> before;
    for (const Pattern& p : kept) {
        require(is_drawn_shape(p), "every pattern has a drawn one's shape");
        require(drawn_pattern_problem(p.name, p.masks[0], before).isEmpty(),
            "every pattern keeps the rules beside those before it");
        before.push_back(p);
    }
    const std::string line = patterns_file_text(kept);
    require(fuzz::printable_ascii(line), "the line is printable ASCII on one line");
    PatternsDamage again_damage;
    const std::vector<Pattern> again = parse_patterns_file(line, &again_damage);
    require(!again_damage.any(), "what was written reads whole");
    require(again == kept, "what was read reads back the same");
    require(patterns_file_text(again) == line, "writing it again gives the same bytes");
    return 0;
}
