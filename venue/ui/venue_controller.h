// The venue at the console: the venue file read at start (a damaged one set aside and told with
// the other stored files), the host's changes from the "VENUE" dialog written through the
// stores' writer, each told once it is on the disk, and the pictures the host chooses checked
// off the UI thread before they are taken. Everything that shows the venue (the cards, the TV,
// the phones, the window's header) follows `venue_changed`.
#pragma once

#include "common/job_watch.h"
#include "common/stored_damage.h"
#include "venue/venue_picture.h"
#include "venue/venue_store.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QPushButton;
class QWidget;

namespace tunelot {

class HostDialogs;
class SettingsModel;
class SoundOutput;
class StoreWriter;
class VenueDialog;
class WorkerThreads;
struct ProgramPaths;
struct ResourceFiles;

class VenueController final : public QObject
{
    Q_OBJECT

public:
    VenueController(const ProgramPaths& paths, StoreWriter& writer, HostDialogs& dialogs,
        WorkerThreads& workers, QWidget* window, QObject* parent = nullptr);
    ~VenueController() override;

    // Reads the venue file: at start, before the sound opens and the window is built, which
    // both take the venue as it is.
    const Venue& read_at_start();
    // A venue file found damaged by that reading is set aside (stamped `when`) and added to
    // `damaged`; what it still held whole is written back as the venue file, so that the venue
    // the host sees tonight is the one of the next start too.
    void report_damage(std::vector<StoreDamage>& damaged, const QDateTime& when);

    // What the disk holds.
    const Venue& venue() const { return store_.venue(); }
    QString data_folder() const { return store_.data_folder(); }
    // The pictures every screen and card shows: the venue's copies, else `described`.
    ResourceFiles pictures(const ResourceFiles& described) const;

    // ---- The host's changes ----
    // An empty name: the described captions again. A name the venue cannot keep is refused
    // with the reason.
    void set_name(const QString& name);
    // Asks for a picture file and checks it off the UI thread; a bad one is refused with the
    // reason and changes nothing.
    void choose_picture(VenuePicture which);
    void take_picture_file(VenuePicture which, const QString& path);
    void clear_picture(VenuePicture which);
    void set_accent(const std::optional<QColor>& accent);
    void set_tv_layout(TvLayout layout);
    void set_tv_display(const QString& display);
    void set_audio_device(const QString& device);
    // "SAVE AS VENUE DEFAULTS": every start begins from these settings; none: the described.
    void save_defaults(const Settings& settings);
    void clear_defaults();
    // The master reset's part: the venue file, its pictures' copies and its damaged copies
    // deleted; `done` told whether all of them went.
    void forget(std::function<void(bool all_gone)> done);

    // "VENUE" in "4. TOOLS", and the dialog it opens (one at a time, not modal: the round goes
    // on while the host sets the venue).
    QPushButton* make_button(QWidget* parent);
    void open_dialog();
    // What the dialog shows and offers besides the venue's own values: the settings to save,
    // the sound output, and the program's own pictures (shown where the venue has none).
    void set_dialog_parts(
        SettingsModel* settings, SoundOutput* sound, const ResourceFiles& described);
    ResourceFiles shown_pictures() const;
    VenueDialog* dialog() const;
    WorkerThreads& workers() const { return workers_; }
    // A picture being checked, or a change on its way to the disk (tests wait for them).
    bool busy() const;

Q_SIGNALS:
    // The venue as it now stands on the disk (also after a change that failed: as it was).
    void venue_changed(const tunelot::Venue& venue);

private:
    // The Done step of every change: told, or the host told why not.
    StoreWriter::Done told(const QString& what);

    VenueStore store_;
    HostDialogs& dialogs_;
    WorkerThreads& workers_;
    QWidget* window_;
    VenueDamage damage_;
    // One check at a time for each kind of picture: a later choice of the same kind replaces
    // one still being checked, and choices of different kinds go on side by side.
    JobWatch<PictureCheck> checking_[3];
    QPointer<VenueDialog> dialog_;
    SettingsModel* settings_ = nullptr;
    SoundOutput* sound_ = nullptr;
    std::unique_ptr<ResourceFiles> described_;
};

} // namespace tunelot
