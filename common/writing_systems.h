// The writing systems whose scripts Qt shapes only with a font's own OpenType tables, and the
// installed family to set them in. The cards and the TV both reach for a family of its own for
// such a title, since the standard faces hold none of its letters.
#pragma once

#include <QChar>
#include <QFontDatabase>
#include <QString>

namespace tunelot {

// The writing system of a script that needs a font's own OpenType tables to be shaped; Any for
// every other script.
QFontDatabase::WritingSystem open_type_writing_system(QChar::Script script);

// The installed family of a writing system, a bold one where there is one; empty when none is
// installed. Looked up once a system (the font database is slow to ask).
QString bold_family_of(QFontDatabase::WritingSystem system);

} // namespace tunelot
