// The host's own patterns: drawn by clicking cells on a 5 × 5 grid and named, then judged,
// counted and pictured as every built-in pattern is.
#pragma once

#include "verify/pattern.h"

#include <QString>
#include <vector>

namespace tunelot {

// The most characters of a pattern's name: it stands on the TV beside the round's other texts.
inline constexpr int MAX_PATTERN_NAME = 30;
// The most patterns of the host's own: far more than a night uses, few enough to offer in a list.
inline constexpr int MAX_OWN_PATTERNS = 200;

// The drawing after a click on `cell` (0–24, row-major): the cell is filled, or emptied again.
// A click outside the grid changes nothing.
CellMask drawing_clicked(CellMask drawing, int cell);

// The name as it is kept: runs of blanks (line breaks and tabs too) made one space, blanks at
// either end and other control characters left out.
QString cleaned_pattern_name(const QString& typed);

// Why the drawing cannot be kept under the name, in the host's words; empty when it can. `own`
// are the host's patterns kept so far; `replacing` is the name of the one being changed (its
// name may stay), or empty for a new pattern. Names compare without regard to case, so that no
// two patterns read alike on the TV.
QString drawn_pattern_problem(const QString& name, CellMask drawing,
    const std::vector<Pattern>& own, const QString& replacing = QString());

// The pattern drawn: one placement, exactly the cells drawn, under the cleaned name.
Pattern drawn_pattern(const QString& name, CellMask drawing);

// Whether a pattern has the shape of a drawn one (one placement of at least one cell, no count):
// what the patterns file can hold.
bool is_drawn_shape(const Pattern& pattern);

} // namespace tunelot
