// The fonts of the guest screen's columns layout. Every text is Arial bold, as on the described
// screen; a text in a script that Qt shapes only with a font's own OpenType tables (the Indic
// scripts, Syriac, Thaana, Khmer, N'Ko) asks first for an installed family of that script, so
// that its letters are joined and stacked as they are written rather than set side by side.
#pragma once

#include <QFont>
#include <QString>

namespace tunelot {

// guest_font(pixel_size) for a text that needs no family of its own; otherwise the same with
// the families of its scripts first.
QFont guest_text_font(int pixel_size, const QString& text);

} // namespace tunelot
