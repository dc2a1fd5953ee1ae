// "3. PLAYER CONTROLS" with the history list under it, and the song counter and the countdown of
// the stats bar: the player's widgets. They follow playback (its play state, talk-over, the
// now-playing line and the countdown) and the round (the counter and the history) through their
// signals, and hand the host's presses and keys to playback's commands.
#pragma once

#include "playback/play_state.h"
#include "playback/ui/playback_controller.h"

#include <QObject>
#include <optional>

class QLabel;
class QListWidget;
class QPushButton;
class QWidget;

namespace tunelot {

class Round;
class SettingsModel;
struct Column;
struct HistoryEntry;

class PlayerSection final : public QObject
{
    Q_OBJECT

public:
    // The transport's keys belong to `window`.
    PlayerSection(PlaybackController& playback, const Round& round, SettingsModel& settings,
        QWidget* window, QObject* parent = nullptr);

    // The section and the history list, added to the column; the song counter and the
    // countdown, made for the stats bar.
    void build_section(const Column& column);
    void build_history(const Column& column);
    QLabel* make_song_counter(QWidget* parent);
    QLabel* make_countdown(QWidget* parent);

private:
    void follow();
    void add_transport_keys(QWidget* window);
    void show_play_state(PlayState state);
    void show_talk_over(bool on);
    void show_now_playing(NowPlaying what, const QString& title);
    void show_countdown(std::optional<double> seconds_left);
    void show_counter();
    void show_history();
    void add_to_history(const HistoryEntry& entry);

    PlaybackController& playback_;
    const Round& round_;
    SettingsModel& settings_;
    QWidget* window_;
    QLabel* song_counter_ = nullptr;
    QLabel* countdown_ = nullptr;
    QLabel* now_playing_ = nullptr;
    QPushButton* play_pause_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* mute_ = nullptr;
    QListWidget* history_ = nullptr;
};

} // namespace tunelot
