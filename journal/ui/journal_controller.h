// The show journal at the console: every change that matters to the round in progress (and the
// settings, talk-over and the guest screen) rewrites the journal file through the stores'
// writer; the round's endings delete it; closing the window keeps it; and the next start offers
// to carry the round on exactly where it stood.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace tunelot {

class GuestController;
class HostDialogs;
class LibraryController;
class PlaybackController;
class Round;
class SettingsModel;
class StoreWriter;
struct ProgramPaths;
struct ShowJournal;
struct StoreDamage;

// The parts of the console a journal is made from and put back into.
struct JournalSources
{
    Round& round;
    SettingsModel& settings;
    LibraryController& library;
    PlaybackController& playback;
    GuestController& guest;
};

class JournalController final : public QObject
{
    Q_OBJECT

public:
    JournalController(const ProgramPaths& paths, StoreWriter& writer, JournalSources sources,
        HostDialogs& dialogs, QWidget* window, QObject* parent = nullptr);
    ~JournalController() override;

    // Reads the journal an earlier run left, at start. One that does not read whole is set aside
    // (stamped `when`) and added to `damaged`; the round it begins with is still offered when
    // it stands whole.
    void read_at_start(std::vector<StoreDamage>& damaged, const QDateTime& when);
    // Offers to carry on the round that the journal of an earlier run holds; does nothing once
    // the round has changed in this run. The console posts it once the window shows.
    void offer_resume();
    // Hands the round as it stands to the writer (the part of a write that runs on the UI
    // thread); nothing while no game is selected.
    void write_show_journal();
    // The program is closing: the round is kept as it stands this very moment, and nothing is
    // written after.
    void close();

private:
    struct Slot;
    void follow();
    void on_round_changed();
    void on_round_ended();
    void queue_job();
    void on_written(bool ok, const QString& reason);
    void delete_journal();
    void restore_round(const ShowJournal& journal);

    const ProgramPaths& paths_;
    StoreWriter& writer_;
    JournalSources sources_;
    HostDialogs& dialogs_;
    QWidget* window_;
    QString game_; // the round's game; empty while none is selected (nothing is written)
    bool touched_ = false; // a change of the round since the start: no resume is offered then
    bool restoring_ = false; // a resume is putting the round back: one write at its end
    bool ended_ = false; // the round ended and nothing has been written since
    bool closing_ = false;
    bool job_queued_ = false;
    bool failure_told_ = false; // the host knows the journal cannot be written, until it can
    // The earlier run's journal as read at start (none when there was none to read).
    std::shared_ptr<const ShowJournal> earlier_;
    bool read_at_start_ = false;
    bool keep_file_ = false; // a damaged journal that could not be set aside: never deleted
    std::shared_ptr<Slot> slot_;
};

} // namespace tunelot
