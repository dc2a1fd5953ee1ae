// The console's ear on its sound output: SDL posts what happens to the audio devices (the open
// one gone when a cable is pulled or a USB mixer switched off, a device plugged in) to its own
// queue; this takes them off it on the UI thread, four times a second, and tells them.
#pragma once

#include <QObject>
#include <QTimer>

namespace tunelot {

class AudioOutput;

class AudioDeviceWatch final : public QObject
{
    Q_OBJECT

public:
    explicit AudioDeviceWatch(AudioOutput& output, QObject* parent = nullptr);

    // What the timer runs; tests call it after simulating a removal.
    void poll();

Q_SIGNALS:
    // The open device is gone: the music stands where it was (AudioOutput::recover goes on).
    void device_lost(const QString& device);
    // While lost: the device the venue chose is there again.
    void wanted_device_back(const QString& device);
    // A device was added: the list of outputs may have changed.
    void devices_changed();

private:
    AudioOutput& output_;
    QTimer timer_;
};

} // namespace tunelot
