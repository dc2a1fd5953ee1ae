#include "phones/ui/claim_cue.h"

#include "phones/ui/phones_controller.h"
#include "playback/audio.h"

#include <QApplication>
#include <QWidget>

namespace tunelot::phones {

ClaimCue::ClaimCue(PhonesController& phones, QWidget* window, SoundEffect* cue, SoundEffect* win,
    std::function<void()> alert, QObject* parent)
    : QObject(parent)
    , window_(window)
    , cue_(cue)
    , win_(win)
    , alert_(std::move(alert))
{
    if (!alert_) {
        alert_ = [this] {
            // Until the host comes to the window; nothing when it has the focus already.
            if (window_)
                QApplication::alert(window_, 0);
        };
    }
    connect(&phones, &PhonesController::claims_added, this, &ClaimCue::claims_came);
}

void ClaimCue::claims_came()
{
    // The win sound is the room's moment: no cue over it. A burst of claims is one cue.
    const bool quiet = (win_ && win_->playing()) || (cue_ && cue_->playing());
    if (cue_ && !quiet)
        cue_->play_once();
    alert_();
}

} // namespace tunelot::phones
