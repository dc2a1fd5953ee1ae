// The title of a song whose file carries no title tag: its file name without the extension,
// track numbers, disc codes, an artist prefix, bracketed remarks and underscores.
#pragma once

#include <QString>

namespace tunelot {

// name: a file's name with its extension and without its folder. The result may be empty.
QString clean_filename(const QString& name);

} // namespace tunelot
