#include "playback/countdown.h"

namespace tunelot {
Countdown::Countdown() = default;
Countdown::~Countdown() = default;
} // namespace tunelot
