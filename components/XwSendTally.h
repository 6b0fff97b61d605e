#pragma once

#include <atomic>
#include <memory>

// What a link did with the lines one sender queued: how many are still waiting (or being
// written) and how many have gone out. The link's thread counts, the sender reads, so a
// send can show what has really left and keep only a few lines queued at a time.
struct TXwSendTally {
    std::atomic<int> Queued{0};
    std::atomic<int> Written{0};
};

using TXwSendTallyPtr = std::shared_ptr<TXwSendTally>;

// A queued line (or datagram) leaves the queue; it counts as gone out when written.
inline void TallyLeft(const TXwSendTallyPtr& tally, bool written)
{
    if (!tally)
        return;
    if (written)
        ++tally->Written;
    --tally->Queued;
}
