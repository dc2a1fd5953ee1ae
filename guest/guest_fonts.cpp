// Fonts for texts in scripts that need their own family.
#include "guest/guest_fonts.h"

#include "common/writing_systems.h"
#include "guest/frame_composer.h"

#include <QFontDatabase>

namespace tunelot {

QFont guest_text_font(int pixel_size, const QString& text)
{
    QFont font = guest_font(pixel_size);
    QStringList first;
    for (const QChar c : text) {
        if (c.unicode() < 0x0700 && !c.isSurrogate())
            continue; // Latin, Greek, Cyrillic, Hebrew, Arabic: Arial and Qt's fallback
        const QFontDatabase::WritingSystem system = open_type_writing_system(c.script());
        if (system == QFontDatabase::Any)
            continue;
        const QString family = bold_family_of(system);
        if (!family.isEmpty() && !first.contains(family))
            first << family;
    }
    if (!first.isEmpty())
        font.setFamilies(first + QStringList { QStringLiteral("Arial") });
    return font;
}

} // namespace tunelot
