// The countdown run that paces a song's play time on its own thread.
#pragma once

namespace tunelot {

class Countdown {
public:
    Countdown();
    ~Countdown();
};

} // namespace tunelot
