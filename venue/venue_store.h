// The venue as the console keeps it: read from the venue file at start, changed by the host's
// commands, each change written through the stores' writer. `venue()` is what the disk holds:
// a change shows there once its write is done, and a write that fails leaves the venue as it
// was, and says so.
#pragma once

#include "common/store_writer.h"
#include "venue/venue_file.h"
#include "venue/venue_picture.h"

#include <QString>
#include <functional>

namespace tunelot {

class VenueStore final
{
public:
    // Told whether the change is on the disk; runs on the writer's thread of asking.
    using Done = StoreWriter::Done;

    VenueStore(QString data_folder, StoreWriter& writer);

    // Reads the venue file (at start; it is small). A picture the file names whose copy is
    // missing, or no longer a whole PNG or JPEG, is left out and counted in `damage`: the
    // screens then show the program's own picture.
    const Venue& load(VenueDamage* damage = nullptr);

    const Venue& venue() const { return venue_; }
    QString file_path() const;
    QString data_folder() const { return data_folder_; }
    // Jobs asked for whose Done step has not run yet.
    int pending() const { return pending_; }

    // Changes the venue's values (all but the pictures, which take set_picture): `edit` gets the
    // venue as it will stand after the changes asked for before. The file is deleted when
    // nothing is left chosen.
    void change(const std::function<void(Venue&)>& edit, Done done = {});
    // "Save as venue defaults".
    void save_defaults(const Settings& settings, Done done = {});
    // A checked picture: its copy is written under a new name, then the venue file naming it;
    // the copy it replaces is deleted after. Nothing changes when a write fails.
    void set_picture(VenuePicture which, CheckedPicture picture, Done done = {});
    // Back to the program's own picture; the venue's copy is deleted.
    void clear_picture(VenuePicture which, Done done = {});
    // The master reset: the venue file, every copy of its pictures and every damaged copy set
    // aside are deleted; nothing is chosen any more.
    void forget(Done done = {});

private:
    void write(Venue next, std::function<void(bool)> after);
    QString in_data(const QString& name) const;

    QString data_folder_;
    StoreWriter& writer_;
    Venue venue_; // on the disk
    Venue latest_; // as it will be once every write asked for is done
    int pending_ = 0;
};

} // namespace tunelot
