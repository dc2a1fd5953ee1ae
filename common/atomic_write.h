// Replacing a stored file whole: afterwards it holds its old content or the new one, never a mix.
#pragma once

#include <QString>
#include <functional>
#include <string_view>

namespace tunelot {

// Writes bytes to path through a temporary file that is renamed over it. False (with a reason
// in *error when given) when anything fails; the old file is then untouched.
bool write_file_atomically(const QString& path, std::string_view bytes, QString* error = nullptr);

// The same for content made in pieces, for stores too large to build whole in memory first:
// `produce` hands each piece to the writer it is given, in order, and returns false to give up
// (which, like a failed piece, leaves the old file untouched).
using PieceWriter = std::function<bool(std::string_view piece)>;
bool write_file_atomically_in_pieces(const QString& path,
    const std::function<bool(const PieceWriter&)>& produce, QString* error = nullptr);

// What the host is told of a failed write, from the system's own error text: "the disk is
// full", "there is no permission to write there", "the disk is read-only", … and for anything
// else the system's words. An empty error (a content that could not be made) is "there was not
// enough memory to make it".
QString write_failure_reason(const QString& system_error);

} // namespace tunelot
