// Writes songs of known form (tools/structured_songs.h) into a folder, to listen to what the hook
// finder is measured on, with a line per song of its tempo, key and sections' times:
//
//   tunelot_make_structured_songs FOLDER FIRST_SEED COUNT [full]
#include "tools/structured_songs.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s FOLDER FIRST_SEED COUNT [full]\n", argv[0]);
        return 2;
    }
    using namespace tunelot::songs;
    const std::string folder = argv[1];
    const auto first = std::uint32_t(std::stoul(argv[2]));
    const int count = std::stoi(argv[3]);
    const Length length = argc > 4 && std::string(argv[4]) == "full" ? Length::Full : Length::Short;
    for (int i = 0; i < count; ++i) {
        const SongPlan plan = plan_song(first + std::uint32_t(i), length);
        const Format format = Format(plan.seed % 3);
        const std::string path
            = folder + "/song_" + std::to_string(plan.seed) + "." + format_extension(format);
        if (!write_song(plan, format, path, plan.seed % 2 ? 2 : 1)) {
            std::fprintf(stderr, "could not write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s: %s\n", path.c_str(), plan.describe().c_str());
    }
    return 0;
}
