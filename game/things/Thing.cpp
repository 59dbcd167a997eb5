#include "game/things/Thing.h"

#include <cstdlib>

void CThing::MoveTo(CThing* thing, const CFixedVector& position)
{
    if (thing)
        thing->Position = position;
}

int32_t CThing::IsTouching(CThing* searcher, CThing* candidate)
{
    if (!searcher || !candidate || searcher == candidate)
        return 0;
    int64_t dx = std::llabs(int64_t(searcher->Position.x) - candidate->Position.x);
    int64_t dy = std::llabs(int64_t(searcher->Position.y) - candidate->Position.y);
    int64_t dz = std::llabs(int64_t(searcher->Position.z) - candidate->Position.z);
    int64_t halfWidths = (int64_t(searcher->GetWidth()) + candidate->GetWidth()) / 2;
    int64_t heights = int64_t(searcher->GetHeight()) + candidate->GetHeight();
    return (dx < halfWidths && dy < halfWidths && dz < heights) ? 1 : 0;
}

int32_t CPhysicalThing::ChangeHealth(int32_t amount, uint16_t causePlayer, int32_t)
{
    ModifyingPlayerId = causePlayer;
    Health += amount;
    if (Health < 0)
        Health = 0;
    return Health;
}
