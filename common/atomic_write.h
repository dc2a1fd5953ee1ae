// Replacing a stored file whole: afterwards it holds its old content or the new one, never a mix.
#pragma once

#include <QString>
#include <string_view>

namespace tunelot {

// Writes bytes to path through a temporary file that is renamed over it. False (with a reason
// in *error when given) when anything fails; the old file is then untouched.
bool write_file_atomically(const QString& path, std::string_view bytes, QString* error = nullptr);

} // namespace tunelot
