#pragma once
// The live messages of one id, oldest first, as tests count them.
#include <vector>

#include "game/players/PlayerMessageQueue.h"

namespace test {

inline std::vector<const PlayerMessage*> LiveMessages(const PlayerMessageQueue& queue, int32_t messageId)
{
    std::vector<const PlayerMessage*> out;
    for (int32_t i = 0; i < queue.GetCount(); ++i)
        if (const PlayerMessage* m = queue.GetMessage(i); m && m->MessageId == messageId)
            out.push_back(m);
    return out;
}

inline const PlayerMessage* FirstMessage(const PlayerMessageQueue& queue, int32_t messageId)
{
    const std::vector<const PlayerMessage*> all = LiveMessages(queue, messageId);
    return all.empty() ? nullptr : all.front();
}

} // namespace test
