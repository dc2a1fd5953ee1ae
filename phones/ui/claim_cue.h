// The host's cue for a claim from a phone: a short sound heard across the room and the window's
// alert hint (a flashing task-bar entry where the desktop offers one), so a claim is noticed
// even while the host looks at the TV or the room. Once per batch of claims, never over the win
// sound, and never a second cue over one still sounding.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace tunelot {
class SoundEffect;
}

namespace tunelot::phones {

class PhonesController;

class ClaimCue : public QObject
{
    Q_OBJECT

public:
    // `cue` and `win` may be none (no sound). `alert` is QApplication::alert on `window` unless
    // given.
    ClaimCue(PhonesController& phones, QWidget* window, SoundEffect* cue, SoundEffect* win,
        std::function<void()> alert = {}, QObject* parent = nullptr);

private:
    void claims_came();

    QPointer<QWidget> window_;
    SoundEffect* cue_;
    SoundEffect* win_;
    std::function<void()> alert_;
};

} // namespace tunelot::phones
