// The call to arms: a called creature runs to the centre of the call's
// tile and then keeps gathering round it, stepping to a point of a free
// neighbouring tile within two tiles of the call each time it arrives,
// until its owner lifts the call or no such tile is left.
//
// Positions in world units (4096 a tile).
#include <cstdint>
#include <cstdlib>

#include "game/creatures/Creature.h"
#include "game/jobs/JobStates.h"
#include "game/jobs/WorkerJobs.h"
#include "game/players/Player.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/world/World.h"
#include "library/Random.h"

namespace {

constexpr int32_t kStateGoing = 190;
constexpr int32_t kStateArrived = 191;
constexpr int32_t kStateGathering = 192;
constexpr int32_t kMessageCallUnreachable = 84;
constexpr int32_t kGatherRange = 2;   // tiles from the call, either axis

} // namespace

// Whenever the owner's call is off, the creature leaves it.
static CPlayer* CalledOwner(CCreature& c)
{
    CPlayer* owner = c.GetOwner();
    if (owner && owner->IsCallToArmsOn())
        return owner;
    c.Flags &= ~kCreatureCallToArmsOn;
    return nullptr;
}

int32_t CState::CallToArmsGo()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    CPlayer* owner = CalledOwner(c);
    if (!owner)
        return 0;
    int32_t column = 0, row = 0;
    owner->GetCallToArmsTile(&column, &row);
    if (InitMovementToPosition(column * 4096 + 2048, row * 4096 + 2048, kStateArrived, 0))
        return 1;
    World->MessageQueue.AddMessage(kMessageCallUnreachable, owner->TagId, 0, 0, 1);
    c.Flags &= ~kCreatureCallToArmsOn;
    return 0;
}

int32_t CState::CallToArmsArrive()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    CPlayer* owner = CalledOwner(c);
    if (!owner)
        return 0;
    int32_t column = 0, row = 0;
    owner->GetCallToArmsTile(&column, &row);
    const int32_t x = c.Position.x >> 12;
    const int32_t y = c.Position.y >> 12;
    // Sharing the call's column or row counts as there.
    SetState(x != column && y != row ? kStateGoing : kStateGathering);
    return 1;
}

int32_t CState::CallToArmsGather()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    CPlayer* owner = CalledOwner(c);
    if (!owner)
        return 0;
    int32_t column = 0, row = 0;
    owner->GetCallToArmsTile(&column, &row);
    const int32_t x = c.Position.x >> 12;
    const int32_t y = c.Position.y >> 12;
    uint32_t side = Random(4, &World->GameSeed, "CallToArmsStates", __LINE__);
    for (int32_t tries = 0; tries < 4; ++tries, side = (side + 1) & 3) {
        const int32_t nx = x + kSideOffsets[side][0];
        const int32_t ny = y + kSideOffsets[side][1];
        if (std::abs(nx - column) > kGatherRange || std::abs(ny - row) > kGatherRange)
            continue;
        // A neighbour off the map counts as blocked.
        if (World->IsTileBlocked(nx, ny))
            continue;
        const uint32_t k = Random(9, &World->GameSeed, "CallToArmsStates", __LINE__);
        InitMovementToPosition(nx * 4096 + kNinePointOffsets[k % 3], ny * 4096 + kNinePointOffsets[k / 3],
                               kStateGathering, 0);
        return 1;
    }
    c.Flags &= ~kCreatureCallToArmsOn;
    return 0;
}
