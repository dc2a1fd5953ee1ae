// The show journal at the console: every change that matters to the round in progress (and the
// settings, talk-over and the guest screen) rewrites the journal file through the stores'
// writer; the round's endings delete it; closing the window keeps it; and the next start offers
// to carry the round on exactly where it stood.
#pragma once

#include "library/song_entry.h"
#include "playback/ui/playback_controller.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace tunelot {

class GatheredWrites;
class HostDialogs;
class Round;
class SettingsModel;
class StoreWriter;
struct ProgramPaths;
struct ShowJournal;
struct StoreDamage;

// The parts of the console a journal is made from and put back into: the round and the
// settings whole, and of the library, playback and the guest screen only what the journal reads
// of them and gives back to them. Talk-over and the guest screen opening or closing are told
// through write_show_journal.
struct JournalSources
{
    Round& round;
    SettingsModel& settings;
    // The songs of the library's game of that name; none when it holds no such game.
    std::function<SongListPtr(const QString& game)> songs_of;
    // After a resume: the library shows the round's game.
    std::function<void()> show_round_game;
    // Playback as of this moment; whether a song can sound at all (audio could be opened); and
    // its state put back, `sounding` when the song resumes with its sound.
    std::function<PlaybackState()> playback_state;
    std::function<bool()> can_sound;
    std::function<void(const PlaybackState& was, bool sounding)> restore_playback;
    std::function<bool()> guest_screen_open;
    std::function<void()> open_guest_screen;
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
    // thread); nothing while no game is selected. The console calls it for the host's own
    // changes: talk-over, the guest screen opened or closed.
    void write_show_journal();
    // The program is closing: the round is kept as it stands this very moment, and nothing is
    // written after.
    void close();

private:
    struct Slot;
    void follow();
    void on_round_changed();
    void on_round_ended();
    // The round as it stands is where the next write reads it; false when nothing is written.
    bool take_snapshot();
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
    bool failure_told_ = false; // the host knows the journal cannot be written, until it can
    // The earlier run's journal as read at start (none when there was none to read).
    std::shared_ptr<const ShowJournal> earlier_;
    bool read_at_start_ = false;
    bool keep_file_ = false; // a damaged journal that could not be set aside: never deleted
    std::shared_ptr<Slot> slot_;
    std::unique_ptr<GatheredWrites> writes_;
};

} // namespace tunelot
