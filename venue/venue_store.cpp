// The venue's values, kept in the venue file through the stores' writer.
#include "venue/venue_store.h"

#include "common/regular_file.h"

#include <QDir>
#include <QFileInfo>
#include <string>

namespace tunelot {

namespace {

// Whether the copy still holds a whole picture of its kind; decoding it is left to the screens,
// which leave out a picture that fails.
bool copy_is_whole(const QString& path)
{
    std::unique_ptr<RegularFile> file = RegularFile::open(path);
    if (!file || file->size() <= 0 || file->size() > MAX_PICTURE_FILE_BYTES)
        return false;
    QByteArray bytes(static_cast<qsizetype>(file->size()), Qt::Uninitialized);
    if (file->read_at(bytes.data(), file->size(), 0) != file->size())
        return false;
    return png_complete(bytes) || jpeg_complete(bytes);
}

StoreWriter::Produce bytes_of(std::string text)
{
    return [text = std::move(text)](const PieceWriter& put) { return put(text); };
}

} // namespace

VenueStore::VenueStore(QString data_folder, StoreWriter& writer)
    : data_folder_(std::move(data_folder))
    , writer_(writer)
{ }

QString VenueStore::file_path() const
{
    return in_data(QString::fromLatin1(VENUE_FILE_NAME));
}

QString VenueStore::in_data(const QString& name) const
{
    return QDir::toNativeSeparators(QDir(data_folder_).filePath(name));
}

const Venue& VenueStore::load(VenueDamage* damage)
{
    Venue venue = load_venue_file(file_path(), damage);
    for (const VenuePicture which :
        { VenuePicture::logo, VenuePicture::qr, VenuePicture::tv_background }) {
        QString& name = venue.picture(which);
        if (!name.isEmpty() && !copy_is_whole(in_data(name))) {
            name.clear();
            if (damage)
                damage->lost_somewhere();
        }
    }
    venue_ = venue;
    latest_ = venue;
    return venue_;
}

void VenueStore::write(Venue next, std::function<void(bool)> after)
{
    latest_ = next;
    ++pending_;
    const auto finished = [this, next, after = std::move(after)](bool ok) {
        --pending_;
        if (ok)
            venue_ = next;
        else if (pending_ == 0)
            latest_ = venue_; // the next change starts from what the disk holds
        if (after)
            after(ok);
    };
    if (next.empty())
        writer_.remove(file_path(), finished);
    else
        writer_.replace(file_path(), bytes_of(venue_file_text(next)), finished);
}

void VenueStore::change(const std::function<void(Venue&)>& edit, Done done)
{
    Venue next = latest_;
    const Venue before = next;
    edit(next);
    // The pictures change only through their own commands, which write their copies first.
    for (const VenuePicture which :
        { VenuePicture::logo, VenuePicture::qr, VenuePicture::tv_background })
        next.picture(which) = before.picture(which);
    write(std::move(next), std::move(done));
}

void VenueStore::save_defaults(const Settings& settings, Done done)
{
    change([&](Venue& venue) { venue.defaults = settings; }, std::move(done));
}

void VenueStore::set_picture(VenuePicture which, CheckedPicture picture, Done done)
{
    const QString name = new_picture_name(data_folder_, which, picture.suffix);
    const QString path = in_data(name);
    ++pending_;
    writer_.replace(path, bytes_of(picture.bytes.toStdString()),
        [this, which, name, path, done = std::move(done)](bool ok) {
            --pending_;
            if (!ok) {
                if (done)
                    done(false);
                return;
            }
            Venue next = latest_;
            const QString replaced = next.picture(which);
            next.picture(which) = name;
            write(std::move(next), [this, replaced, path, done](bool saved) {
                // A copy the file does not name is of no use; the one replaced neither.
                const QString unused = saved ? replaced : QString();
                if (!saved)
                    writer_.remove(path);
                else if (!unused.isEmpty())
                    writer_.remove(in_data(unused));
                if (done)
                    done(saved);
            });
        });
}

void VenueStore::clear_picture(VenuePicture which, Done done)
{
    Venue next = latest_;
    const QString replaced = next.picture(which);
    if (replaced.isEmpty()) {
        write(std::move(next), std::move(done));
        return;
    }
    next.picture(which).clear();
    write(std::move(next), [this, replaced, done = std::move(done)](bool saved) {
        if (saved)
            writer_.remove(in_data(replaced));
        if (done)
            done(saved);
    });
}

void VenueStore::forget(Done done)
{
    latest_ = Venue {};
    const QStringList files = venue_files(data_folder_);
    if (files.isEmpty()) {
        venue_ = Venue {};
        if (done)
            done(true);
        return;
    }
    auto left = std::make_shared<int>(static_cast<int>(files.size()));
    auto all_ok = std::make_shared<bool>(true);
    for (const QString& file : files) {
        ++pending_;
        writer_.remove(file, [this, left, all_ok, done](bool ok) {
            --pending_;
            *all_ok = *all_ok && ok;
            if (--*left > 0)
                return;
            // The file is gone (or the reset says which one is not); nothing is chosen either way,
            // as after every reset.
            venue_ = Venue {};
            if (done)
                done(*all_ok);
        });
    }
}

} // namespace tunelot
