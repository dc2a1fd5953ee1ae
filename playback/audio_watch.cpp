// Following SDL's events about the audio devices.
#include "playback/audio_watch.h"

#include "playback/audio.h"

namespace tunelot {

namespace {

// Often enough that the host hears of a pulled cable at once; SDL's queue costs nothing to ask.
constexpr int POLL_MS = 250;

} // namespace

AudioDeviceWatch::AudioDeviceWatch(AudioOutput& output, QObject* parent)
    : QObject(parent)
    , output_(output)
{
    connect(&timer_, &QTimer::timeout, this, &AudioDeviceWatch::poll);
    timer_.start(POLL_MS);
}

void AudioDeviceWatch::poll()
{
    bool added = false;
    for (const AudioOutput::DeviceEvent event : output_.take_device_events()) {
        if (event == AudioOutput::DeviceEvent::lost)
            Q_EMIT device_lost(output_.open_device());
        else
            added = true;
    }
    if (!added)
        return;
    Q_EMIT devices_changed();
    if (output_.device_lost() && !output_.wanted_device().isEmpty()
        && output_.wanted_device_present())
        Q_EMIT wanted_device_back(output_.wanted_device());
}

} // namespace tunelot
