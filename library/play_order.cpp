/*
 * Fills a queue with list positions in random order, and renumbers it in place when a song leaves
 * the list.
 */
#include "library/play_order.h"

#include <QRandomGenerator>
#include <algorithm>
#include <numeric>

namespace tunelot {

std::deque<int> shuffled_positions(int n)
{
    // A negative n gives an empty queue; cast unclamped, it would become a huge size.
    std::deque<int> queue(static_cast<size_t>(std::max(n, 0)));
    std::iota(queue.begin(), queue.end(), 0);
    // The program's one generator, securely seeded by Qt.
    std::shuffle(queue.begin(), queue.end(), *QRandomGenerator::global());
    return queue;
}

void follow_removal(std::deque<int>& queue, int removed)
{
    // Erasing comes before the shift, or the entry lowered from removed + 1 would be erased too:
    // removing 2 turns 3 0 2 1 into 2 0 1.
    std::erase(queue, removed);
    for (int& position : queue) {
        if (position > removed)
            --position;
    }
}

} // namespace tunelot
