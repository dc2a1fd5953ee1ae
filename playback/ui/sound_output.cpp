// The sound output: the venue's device, the test sound, and a device lost mid-song.
#include "playback/ui/sound_output.h"

#include "playback/audio.h"
#include "playback/audio_watch.h"
#include "playback/ui/playback_controller.h"
#include "round/round.h"

#include <QLabel>

namespace tunelot {

namespace {

// A cable pulled by accident is back in a moment; a mixer switched off is not.
constexpr int FALLBACK_MS = 3000;
constexpr int RETRY_MS = 2000;
// How long the line says the sound is back.
constexpr int BACK_LINE_MS = 15000;

QString quoted(const QString& device)
{
    return QStringLiteral("\"%1\"").arg(device);
}

} // namespace

SoundOutput::SoundOutput(
    AudioOutput& audio, PlaybackController& playback, Round& round, QObject* parent)
    : QObject(parent)
    , audio_(audio)
    , playback_(playback)
    , round_(round)
    , watch_(std::make_unique<AudioDeviceWatch>(audio))
{
    fallback_.setSingleShot(true);
    fallback_.setInterval(FALLBACK_MS);
    retry_.setSingleShot(true);
    retry_.setInterval(RETRY_MS);
    fade_line_.setSingleShot(true);
    fade_line_.setInterval(BACK_LINE_MS);
    connect(&fallback_, &QTimer::timeout, this, &SoundOutput::try_recover);
    connect(&retry_, &QTimer::timeout, this, &SoundOutput::try_recover);
    connect(&fade_line_, &QTimer::timeout, this, [this] { say(QString()); });
    connect(watch_.get(), &AudioDeviceWatch::device_lost, this, &SoundOutput::device_lost);
    connect(watch_.get(), &AudioDeviceWatch::wanted_device_back, this, &SoundOutput::try_recover);
    connect(watch_.get(), &AudioDeviceWatch::devices_changed, this, &SoundOutput::devices_changed);
    // The host presses PLAY while the device is gone: the song plays now, on whatever opens.
    connect(&playback_, &PlaybackController::play_state_changed, this, [this](PlayState state) {
        if (hold_ && state == PlayState::Playing && audio_.device_lost()) {
            paused_for_loss_ = false;
            try_recover();
        }
    });
}

SoundOutput::~SoundOutput() = default;

bool SoundOutput::enabled() const
{
    return audio_.enabled();
}

QStringList SoundOutput::devices() const
{
    return audio_.output_devices();
}

QString SoundOutput::wanted() const
{
    return audio_.wanted_device();
}

QString SoundOutput::open_device() const
{
    return audio_.open_device();
}

bool SoundOutput::lost() const
{
    return audio_.device_lost();
}

std::optional<QString> SoundOutput::choose(const QString& device)
{
    std::optional<QString> told = audio_.switch_device(device);
    if (hold_ && !audio_.device_lost()) {
        // Chosen while the old one was gone: the round goes on, on the new one.
        take_up_song();
        say(QString());
    }
    return told;
}

bool SoundOutput::test_sound()
{
    return audio_.play_test_sound();
}

QLabel* SoundOutput::make_line(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("sound_line"));
    label->setWordWrap(true);
    QFont font(QStringLiteral("Arial"), 12);
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(
        QStringLiteral("QLabel { color: white; background-color: #7f1d1d; padding: 6px 10px; }"));
    label->setVisible(!line_.isEmpty());
    label->setText(line_);
    connect(this, &SoundOutput::line_changed, label, [label](const QString& text) {
        label->setText(text);
        label->setVisible(!text.isEmpty());
    });
    return label;
}

void SoundOutput::say(const QString& text, bool for_a_while)
{
    fade_line_.stop();
    if (for_a_while)
        fade_line_.start();
    if (text == line_)
        return;
    line_ = text;
    Q_EMIT line_changed(line_);
}

void SoundOutput::device_lost(const QString& device)
{
    lost_device_ = device.isEmpty() ? audio_.wanted_device() : device;
    if (!hold_) {
        // Nothing of the round advances while nobody can hear it: the play time, the reveal
        // and the next song wait with the song.
        hold_ = std::make_unique<HeldRound>(round_);
        const PlayState state = playback_.play_state();
        if (state == PlayState::Playing || state == PlayState::Starting) {
            paused_for_loss_ = true;
            playback_.pause_for_claim();
        }
    }
    if (lost_device_.isEmpty()) {
        say(QStringLiteral("THE SOUND OUTPUT IS GONE: the round waits, the song paused where it "
                           "was, until an output opens."));
        retry_.start();
        return;
    }
    say(QStringLiteral("SOUND OUTPUT %1 IS GONE: the round waits, the song paused where it was. "
                       "It goes on when %1 is back, or on the system's default output in %2 s.")
            .arg(quoted(lost_device_))
            .arg((fallback_.interval() + 999) / 1000));
    fallback_.start();
}

void SoundOutput::devices_changed()
{
    if (audio_.device_lost()) {
        // The default output lost (no device chosen): any device added may be the way back.
        if (audio_.wanted_device().isEmpty())
            try_recover();
        return;
    }
    // Playing on the default while the chosen device was gone: back to it, mid-song.
    const QString wanted = audio_.wanted_device();
    if (!wanted.isEmpty() && audio_.open_device() != wanted && audio_.wanted_device_present()) {
        if (!audio_.switch_device(wanted))
            say(QStringLiteral("SOUND BACK ON %1.").arg(quoted(wanted)), true);
    }
}

void SoundOutput::try_recover()
{
    fallback_.stop();
    retry_.stop();
    if (!audio_.device_lost()) {
        if (hold_)
            take_up_song();
        return;
    }
    const std::optional<QString> failed = audio_.recover();
    if (audio_.device_lost()) {
        say(QStringLiteral("NO SOUND OUTPUT OPENED%1: the round waits, the song paused where it "
                           "was; trying again.")
                .arg(failed ? QStringLiteral(" (%1)").arg(*failed) : QString()));
        retry_.start();
        return;
    }
    take_up_song();
    const QString wanted = audio_.wanted_device();
    if (!wanted.isEmpty() && audio_.open_device() != wanted)
        say(QStringLiteral("SOUND OUTPUT %1 IS GONE: the sound plays on the system's default "
                           "output, and goes back to %1 when it is connected again.")
                .arg(quoted(wanted)));
    else
        say(wanted.isEmpty() ? QStringLiteral("SOUND BACK.")
                             : QStringLiteral("SOUND BACK ON %1.").arg(quoted(wanted)),
            true);
}

void SoundOutput::take_up_song()
{
    MusicPlayer* music = audio_.music();
    switch (playback_.play_state()) {
    case PlayState::Paused:
        if (paused_for_loss_)
            playback_.play_or_pause();
        else if (music)
            music->pause(); // the host's pause stands
        break;
    case PlayState::Playing:
    case PlayState::Ended: // a fade-out goes on down its line
        break;
    case PlayState::Idle:
    case PlayState::Starting:
        // Stopped, or the next song on its way: the song that was lost is over.
        if (music)
            music->halt();
        break;
    }
    paused_for_loss_ = false;
    // Released last: what waited (a play time's end, the next song) runs on the new device.
    hold_.reset();
}

} // namespace tunelot
