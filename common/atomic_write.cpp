#include "common/atomic_write.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <cerrno>
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace tunelot {

namespace {

// A write cut short reports no error of the system's own (the system took part of the bytes and
// said nothing); what stopped it is then found out here: a disk with no room left, or a limit
// on the size of a file.
QString short_write_error(const QString& path, qint64 wanted, const QString& reported)
{
    const QStorageInfo disk(QFileInfo(path).absolutePath());
    if (disk.isValid() && disk.bytesAvailable() < wanted)
        return qt_error_string(ENOSPC);
#ifdef Q_OS_UNIX
    rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        && static_cast<qint64>(limit.rlim_cur) < wanted)
        return qt_error_string(EFBIG);
#endif
    return reported;
}

// QSaveFile refuses a file it may not replace in words of its own ("Existing file … is not
// writable"); a read-only disk says so in the system's words.
QString open_error(const QString& path, const QString& reported)
{
    if (!reported.contains(QLatin1String("not writable")))
        return reported;
    const QStorageInfo disk(QFileInfo(path).absolutePath());
    return qt_error_string(disk.isValid() && disk.isReadOnly() ? EROFS : EACCES);
}

} // namespace

bool write_file_atomically_in_pieces(
    const QString& path, const std::function<bool(const PieceWriter&)>& produce, QString* error)
{
    QSaveFile file(path);
    // Never fall back to writing in place: a failed rename must leave the old file whole.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = open_error(path, file.errorString());
        return false;
    }
    qint64 produced = 0;
    bool cut_short = false;
    const PieceWriter write_piece = [&file, &produced, &cut_short](std::string_view piece) {
        const qint64 size = static_cast<qint64>(piece.size());
        produced += size;
        cut_short = file.write(piece.data(), size) != size;
        return !cut_short;
    };
    // The writes may only fill Qt's buffer; flushing here is what meets a full disk. A short
    // flush (the file size limit, ENOSPC after part of the bytes) would otherwise go unseen by
    // commit() and leave a cut-short file in the old one's place.
    if (!produce(write_piece) || !file.flush()) {
        // A content that could not be made leaves no error of the file's own.
        if (error)
            *error = file.error() == QFileDevice::NoError && !cut_short
                ? QString()
                : short_write_error(path, produced, file.errorString());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = short_write_error(path, produced, file.errorString());
        return false;
    }
    return true;
}

QString write_failure_reason(const QString& system_error)
{
    if (system_error.isEmpty())
        return QStringLiteral("there was not enough memory to make it");
    // QSaveFile reports the system's own text for errno; compare with the same texts.
    const struct
    {
        int code;
        const char* reason;
    } known[] = {
        { ENOSPC, "the disk is full" },
        { EDQUOT, "the disk is full (the user's quota is used up)" },
        { EFBIG, "the file is larger than the system allows" },
        { EACCES, "there is no permission to write there" },
        { EPERM, "there is no permission to write there" },
        { EROFS, "the disk is read-only" },
        { ENOTDIR, "the folder it goes in is missing (a file stands in its place)" },
        { ENOENT, "the folder it goes in is missing" },
        { EISDIR, "a folder stands where the file goes" },
        { EIO, "the disk could not be written (an input/output error)" },
    };
    if (system_error.contains(QLatin1String("refers to a directory")))
        return QStringLiteral("a folder stands where the file goes");
    for (const auto& k : known) {
        if (system_error.contains(qt_error_string(k.code), Qt::CaseInsensitive))
            return QString::fromLatin1(k.reason);
    }
    return QStringLiteral("the system said: ") + system_error;
}

bool write_file_atomically(const QString& path, std::string_view bytes, QString* error)
{
    return write_file_atomically_in_pieces(
        path, [bytes](const PieceWriter& write) { return write(bytes); }, error);
}

} // namespace tunelot
