// The host's own patterns: the drawing on the grid and the rules of their names.
#include "verify/drawn_pattern.h"

namespace tunelot {

CellMask drawing_clicked(CellMask drawing, int cell)
{
    if (cell < 0 || cell >= CARD_CELLS)
        return drawing;
    // XOR turns over the bit of this one cell and leaves the others as they were, so clicking cell
    // 3 twice gives the first drawing back.
    return drawing ^ cell_bit(cell);
}

QString cleaned_pattern_name(const QString& typed)
{
    QString kept;
    kept.reserve(typed.size());
    for (const QChar c : typed) {
        // A tab or line break is both a blank and a control character. Tested as a blank first, it
        // parts two words instead of letting them run together. Format characters, such as a
        // zero-width space, are dropped.
        if (c.isSpace())
            kept += u' ';
        else if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            kept += c;
    }
    return kept.simplified();
}

QString drawn_pattern_problem(const QString& name, CellMask drawing,
    const std::vector<Pattern>& own, const QString& replacing)
{
    const QString kept = cleaned_pattern_name(name);
    if (kept.isEmpty())
        return QStringLiteral("Give the pattern a name.");
    if (kept.size() > MAX_PATTERN_NAME)
        return QStringLiteral("A pattern's name can have at most %1 characters.")
            .arg(MAX_PATTERN_NAME);
    if ((drawing & ALL_CELLS) == 0)
        return QStringLiteral("Click the cells of the pattern on the grid first.");
    const auto same
        = [&](const QString& other) { return other.compare(kept, Qt::CaseInsensitive) == 0; };
    for (const Pattern& p : builtin_patterns())
        if (same(p.name) || same(p.label()))
            return QStringLiteral("\"%1\" is the name of a pattern of the console's own.")
                .arg(same(p.name) ? p.name : p.label());
    bool replaced_is_kept = false;
    for (const Pattern& p : own) {
        // The pattern being changed is found by its exact name and left out of the comparison, so
        // it may keep that name or change only its case.
        if (!replacing.isEmpty() && p.name == replacing) {
            replaced_is_kept = true;
            continue;
        }
        if (same(p.name))
            return QStringLiteral("There is already a pattern called \"%1\".").arg(p.name);
    }
    // A change adds no pattern, so it passes even when the list is full; with 200 kept, a new one
    // is refused. A `replacing` that matches none of `own` counts as new.
    if (!replaced_is_kept && static_cast<int>(own.size()) >= MAX_OWN_PATTERNS)
        return QStringLiteral("There can be at most %1 patterns of your own.")
            .arg(MAX_OWN_PATTERNS);
    return QString();
}

Pattern drawn_pattern(const QString& name, CellMask drawing)
{
    Pattern p;
    p.name = cleaned_pattern_name(name);
    // Bits beyond the 25 cells are cut off. An empty drawing still gives a pattern here, with one
    // empty placement, which is_drawn_shape refuses.
    p.masks = { drawing & ALL_CELLS };
    return p;
}

bool is_drawn_shape(const Pattern& pattern)
{
    return pattern.masks.size() == 1 && (pattern.masks[0] & ALL_CELLS) != 0
        && (pattern.masks[0] & ~ALL_CELLS) == 0 && pattern.cells_anywhere == 0
        && pattern.short_name.isEmpty() && pattern.shown.empty();
}

} // namespace tunelot
