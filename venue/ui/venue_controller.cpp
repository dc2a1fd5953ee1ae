// The venue's values at the console: read at start, changed by the host, kept in the venue file.
#include "venue/ui/venue_controller.h"

#include "common/program_paths.h"
#include "common/ui/host_dialogs.h"
#include "common/ui/widgets.h"
#include "common/worker_threads.h"
#include "venue/ui/venue_dialog.h"

#include <QDir>
#include <QPushButton>
#include <algorithm>

namespace tunelot {

namespace {

// Turns each change the host makes into a write through the venue store, and announces with
// `venue_changed` what the store then holds. The setters pass the store a small edit and the
// callback made by `told`; a picture first goes through a check, on a worker thread when one can
// be had, and reaches the store only if it passes. A refused name or picture raises the signal as
// well, so that controls go back to the stored value. At start `read_at_start` comes before
// `report_damage`, which works on the damage that reading noted.
const QString TITLE = QStringLiteral("VENUE");

// Where the picture kinds are named for the host.
QString picture_words(VenuePicture which)
{
    // There is no default case: the background leaves the switch and shares the last return, so
    // every path gives a text. The words are set into sentences such as "Choose the venue's %1".
    switch (which) {
    case VenuePicture::logo:
        return QStringLiteral("logo");
    case VenuePicture::qr:
        return QStringLiteral("QR picture");
    case VenuePicture::tv_background:
        break;
    }
    return QStringLiteral("TV background");
}

} // namespace

// The dialogs, the workers and the window are only borrowed and must outlive the controller.
// `described_` starts as an empty set, so pictures can be asked for before `set_dialog_parts`.
VenueController::VenueController(const ProgramPaths& paths, StoreWriter& writer,
    HostDialogs& dialogs, WorkerThreads& workers, QWidget* window, QObject* parent)
    : QObject(parent)
    , store_(paths.data_folder, writer)
    , dialogs_(dialogs)
    , workers_(workers)
    , window_(window)
    , described_(std::make_unique<ResourceFiles>())
{ }

VenueController::~VenueController()
{
    // The handlers of these checks use the store and the dialog, so they are let go first.
    for (JobWatch<PictureCheck>& check : checking_)
        check.reset();
    // The dialog belongs to the window, not to the controller, yet holds a reference to the
    // controller; it must not outlive it. After a close the pointer is null and the delete does
    // nothing.
    delete dialog_.data();
}

bool VenueController::busy() const
{
    return std::any_of(std::begin(checking_), std::end(checking_),
               [](const JobWatch<PictureCheck>& check) { return check.pending(); })
        || store_.pending() > 0;
}

const Venue& VenueController::read_at_start()
{
    // Kept in the member until `report_damage` asks for it; cleared here so that a second reading
    // starts without the first one's findings.
    damage_ = VenueDamage {};
    return store_.load(&damage_);
}

void VenueController::report_damage(std::vector<StoreDamage>& damaged, const QDateTime& when)
{
    if (!damage_.any())
        return;
    // A copy, taken before the file is set aside, gives both the text for the host and the answer
    // to whether anything is left to write back.
    const Venue recovered = store_.venue();
    damaged.push_back(
        set_damaged_file_aside(QString::fromLatin1(VENUE_FILE_WHAT), store_.file_path(), when,
            venue_recovered_text(recovered), damage_, VENUE_UNIT_ONE, VENUE_UNIT_MANY));
    // Cleared so that a second call reports nothing again.
    damage_ = VenueDamage {};
    // The file is aside now: what it still held is written as the venue file again.
    if (!recovered.empty())
        store_.change([](Venue&) {}, told(QStringLiteral("settings")));
}

ResourceFiles VenueController::pictures(const ResourceFiles& described) const
{
    return venue_pictures(store_.venue(), store_.data_folder(), described);
}

StoreWriter::Done VenueController::told(const QString& what)
{
    // The write may end after the controller is gone, so the callback holds a guarded pointer and
    // not `this`.
    const QPointer<VenueController> self(this);
    return [self, what](bool ok) {
        if (!self)
            return;
        // The parent of the message is looked up now, not when the change was made: the dialog may
        // have been closed or opened in between.
        if (!ok)
            self->dialogs_.error(
                self->dialog_ ? static_cast<QWidget*>(self->dialog_.data()) : self->window_, TITLE,
                QStringLiteral("The venue's %1 could not be saved in the data folder:\n%2\n\n"
                               "The venue stays as it was. Check that the disk has room and that "
                               "the folder can be written, then try again.")
                    .arg(what, QDir::toNativeSeparators(self->store_.data_folder())));
        // Sent after a failure too: a control that already shows the new value is then set back to
        // the stored one.
        Q_EMIT self->venue_changed(self->store_.venue());
    };
}

void VenueController::set_name(const QString& typed)
{
    // Spaces alone count as no name; any other text is passed on as typed.
    const QString name = typed.trimmed().isEmpty() ? QString() : typed;
    if (!name.isEmpty()) {
        const QString problem = venue_name_problem(name);
        if (!problem.isEmpty()) {
            dialogs_.warning(dialog_ ? static_cast<QWidget*>(dialog_.data()) : window_, TITLE,
                problem + QStringLiteral(" The name stays as it was."));
            // Nothing was written, so no callback will tell the listeners; without this the entry
            // would keep the refused name.
            Q_EMIT venue_changed(store_.venue());
            return;
        }
    }
    // The edit borrows `name`, so it counts on the store running it before `change` returns.
    store_.change([&](Venue& v) { v.name = name; }, told(QStringLiteral("name")));
}

void VenueController::choose_picture(VenuePicture which)
{
    QWidget* parent = dialog_ ? static_cast<QWidget*>(dialog_.data()) : window_;
    const std::optional<QString> path = dialogs_.choose_picture(
        parent, QStringLiteral("Choose the venue's %1").arg(picture_words(which)));
    if (path)
        take_picture_file(which, *path);
}

void VenueController::take_picture_file(VenuePicture which, const QString& path)
{
    // A large photo takes a good part of a second to decode whole: the TV's frames go on.
    const std::optional<QFuture<PictureCheck>> job = workers_.start<PictureCheck>(
        [path](QPromise<PictureCheck>& promise) { promise.addResult(check_venue_picture(path)); });
    // Shared by the threaded and the direct check. A text in the result is the reason for a
    // refusal; otherwise it holds the checked picture.
    const auto taken = [this, which](const PictureCheck& check) {
        if (const QString* refusal = std::get_if<QString>(&check)) {
            dialogs_.warning(
                dialog_ ? static_cast<QWidget*>(dialog_.data()) : window_, TITLE, *refusal);
            Q_EMIT venue_changed(store_.venue());
            return;
        }
        store_.set_picture(which, std::get<CheckedPicture>(check), told(picture_words(which)));
    };
    if (!job) {
        taken(check_venue_picture(path)); // no thread to be had
        return;
    }
    // The kind's enum value is the index of its watch, so the values must stay within 0 to 2.
    checking_[static_cast<int>(which)].follow(
        *job, this, [taken](const QFuture<PictureCheck>& done) {
            // A job that was cancelled finishes without a result, and asking for one then is not
            // allowed.
            if (done.resultCount() > 0)
                taken(done.result());
        });
}

void VenueController::clear_picture(VenuePicture which)
{
    store_.clear_picture(which, told(picture_words(which)));
}

void VenueController::set_accent(const std::optional<QColor>& accent)
{
    store_.change([&](Venue& v) { v.accent = accent; }, told(QStringLiteral("colour")));
}

void VenueController::set_tv_layout(TvLayout layout)
{
    store_.change([&](Venue& v) { v.tv_layout = layout; }, told(QStringLiteral("TV layout")));
}

void VenueController::set_tv_display(const QString& display)
{
    // An overlong name is cut here without a message, unlike a typed venue name, which is refused
    // with one.
    store_.change([&](Venue& v) { v.tv_display = display.left(MAX_DEVICE_NAME); },
        told(QStringLiteral("TV display")));
}

void VenueController::set_audio_device(const QString& device)
{
    store_.change([&](Venue& v) { v.audio_device = device.left(MAX_DEVICE_NAME); },
        told(QStringLiteral("sound output")));
}

void VenueController::save_defaults(const Settings& settings)
{
    store_.save_defaults(settings, told(QStringLiteral("defaults")));
}

void VenueController::clear_defaults()
{
    store_.change([](Venue& v) { v.defaults.reset(); }, told(QStringLiteral("defaults")));
}

void VenueController::forget(std::function<void(bool all_gone)> done)
{
    const QPointer<VenueController> self(this);
    // The listeners hear of the emptied venue before `done` runs, and `done` runs even when the
    // controller is gone. Failures are left to `done`, so `told` is not used.
    store_.forget([self, done = std::move(done)](bool all_gone) {
        if (self)
            Q_EMIT self->venue_changed(self->store_.venue());
        if (done)
            done(all_gone);
    });
}

QPushButton* VenueController::make_button(QWidget* parent)
{
    return named_button(
        parent, "btn_venue", QStringLiteral("VENUE"), [this] { open_dialog(); },
        QStringLiteral("#0d9488"));
}

void VenueController::set_dialog_parts(
    SettingsModel* settings, SoundOutput* sound, const ResourceFiles& described)
{
    // The dialog receives these pointers when it is built, so they must be set before
    // `open_dialog`; one left null leaves its panel out.
    settings_ = settings;
    sound_ = sound;
    described_ = std::make_unique<ResourceFiles>(described);
}

ResourceFiles VenueController::shown_pictures() const
{
    return pictures(described_ ? *described_ : ResourceFiles {});
}

VenueDialog* VenueController::dialog() const
{
    return dialog_;
}

void VenueController::open_dialog()
{
    if (dialog_) {
        dialog_->show();
        dialog_->raise();
        dialog_->activateWindow();
        return;
    }
    dialog_ = new VenueDialog(*this, settings_, sound_, window_);
    // Closing deletes the dialog, which empties the guarded pointer; the next `open_dialog` then
    // builds a new one from the current venue.
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    dialog_->show();
}

} // namespace tunelot
