#include "common/atomic_write.h"

#include <QSaveFile>

namespace tunelot {

bool write_file_atomically_in_pieces(
    const QString& path, const std::function<bool(const PieceWriter&)>& produce, QString* error)
{
    QSaveFile file(path);
    // Never fall back to writing in place: a failed rename must leave the old file whole.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const PieceWriter write_piece = [&file](std::string_view piece) {
        const qint64 size = static_cast<qint64>(piece.size());
        return file.write(piece.data(), size) == size;
    };
    // The writes may only fill Qt's buffer; flushing here is what meets a full disk. A short
    // flush (the file size limit, ENOSPC after part of the bytes) would otherwise go unseen by
    // commit() and leave a cut-short file in the old one's place.
    if (!produce(write_piece) || !file.flush()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool write_file_atomically(const QString& path, std::string_view bytes, QString* error)
{
    return write_file_atomically_in_pieces(
        path, [bytes](const PieceWriter& write) { return write(bytes); }, error);
}

} // namespace tunelot
