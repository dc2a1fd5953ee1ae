// The play queue of the selected game: positions into its song list, next one first.
#pragma once

#include <deque>

namespace tunelot {

// The positions 0 to n - 1 in a fresh, uniformly random order.
std::deque<int> shuffled_positions(int n);

// Follows the removal of the song at `removed` from the list: that position leaves the queue
// and every larger one moves down by one, so each queued position still names its song.
void follow_removal(std::deque<int>& queue, int removed);

} // namespace tunelot
