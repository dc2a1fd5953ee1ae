// The play state of the console's one music stream, which playback owns and tells: the widgets
// of the player follow it.
#pragma once

namespace tunelot {

enum class PlayState
{
    Idle, // no song: at start-up, after Stop, after a song that could not play
    Starting, // a song's clip is being prepared, its sound to begin once it is in
    Playing, // its sound plays and its play time counts down
    Paused, // paused by the host or for a claim, also before its sound began
    Ended, // its play time is over; it stays until the next song or Stop
};

} // namespace tunelot
