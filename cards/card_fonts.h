// The faces a card may embed for texts beyond the standard PDF font, in the order they are tried:
// a bold face for Latin, Greek and Cyrillic letters, then faces for Han, Kana and Hangul. Found
// at run time among the fonts installed on the computer: through fontconfig on Linux, in the
// system's font folder on Windows and macOS.
#pragma once

#include "cards/true_type.h"

#include <memory>
#include <vector>

namespace tunelot {

class CardFaces
{
public:
    // No face: every text is drawn in the standard font, with stand-ins.
    CardFaces() = default;
    // The faces of these sources that can be used, in this order; a source that cannot be read,
    // or names a face already taken, is left out.
    explicit CardFaces(const std::vector<FaceSource>& sources);

    // The faces installed on this computer, looked up once (from whichever thread asks first)
    // and kept for the run.
    static std::shared_ptr<const CardFaces> installed();

    int size() const { return static_cast<int>(faces_.size()); }
    const TrueTypeFace& face(int index) const { return *faces_[static_cast<size_t>(index)]; }
    // The first face that draws the character; -1 when none does.
    int face_for(char32_t code) const;

private:
    std::vector<std::shared_ptr<const TrueTypeFace>> faces_;
};

// Where this computer keeps the faces worth trying, best first (not yet checked for use).
std::vector<FaceSource> installed_face_sources();

} // namespace tunelot
