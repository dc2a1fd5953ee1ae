// The console's sound output in the window: the device the venue chose (its mixer on USB or
// HDMI rather than the laptop's speakers), a short test sound, and a device that goes away
// mid-song. Then the round is held and the song stands paused where it was; the host reads one
// line in the window saying so; the song goes on from there once the device is back, or on the
// system's default output after a few seconds; and when the chosen device comes back later,
// the sound moves back to it without a break in the song.
//
// Why a line and not a box: a box waits for the host to close it, and a flaky cable would pile
// one on another; the line says how things stand now and changes by itself when they do.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <optional>

class QLabel;
class QWidget;

namespace tunelot {

class AudioDeviceWatch;
class AudioOutput;
class HeldRound;
class PlaybackController;
class Round;

class SoundOutput final : public QObject
{
    Q_OBJECT

public:
    SoundOutput(
        AudioOutput& audio, PlaybackController& playback, Round& round, QObject* parent = nullptr);
    ~SoundOutput() override;

    bool enabled() const;
    // The outputs the system offers now, by name.
    QStringList devices() const;
    // The venue's choice (empty: the system's default) and the device open now.
    QString wanted() const;
    QString open_device() const;

    // The host chooses a device: the sound moves to it at once, the song on from where it
    // stood; the choice stands even when the device is not there tonight (the default plays
    // then, and the message says so).
    std::optional<QString> choose(const QString& device);
    // A short two-note chime on the device open now; false when none is.
    bool test_sound();

    // The line under the stats bar: hidden while there is nothing to say.
    QLabel* make_line(QWidget* parent);
    QString line() const { return line_; }

    // While the device is gone: the round is held and the song paused for it.
    bool lost() const;
    bool holding() const { return hold_ != nullptr; }
    // How long a lost device is waited for before the default output plays instead (3 s);
    // tests shorten it.
    void set_fallback_delay_ms(int ms) { fallback_.setInterval(ms); }
    AudioDeviceWatch& watch() const { return *watch_; }

Q_SIGNALS:
    void line_changed(const QString& text);

private:
    void device_lost(const QString& device);
    void devices_changed();
    // Opens the chosen device, else the default; the round goes on once one opens.
    void try_recover();
    // The mixer as playback stands after a loss: a song the host paused or stopped meanwhile
    // stays so; the song paused for the loss plays on.
    void take_up_song();
    void say(const QString& text, bool for_a_while = false);

    AudioOutput& audio_;
    PlaybackController& playback_;
    Round& round_;
    std::unique_ptr<AudioDeviceWatch> watch_;
    std::unique_ptr<HeldRound> hold_;
    bool paused_for_loss_ = false;
    QString lost_device_;
    QTimer fallback_;
    QTimer retry_;
    QTimer fade_line_;
    QString line_;
};

} // namespace tunelot
