// Trap disarming: a creature that has walked up to an enemy trap (state
// 204) faces the centre of its tile (205), works at the trap with the
// disarm instance for a random while and then either destroys the trap or
// sets it off at itself and runs away (206). The group's exit handler
// (TrapTrigger.cpp) releases the trap when the creature leaves early.
//
// TrapTagId counts only while it names a live trap: a trap gone (or a
// saved tag of anything else) ends the work.
//
// Times in game turns; positions in world units (4096 a tile).
#include <algorithm>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/jobs/JobStates.h"
#include "game/things/Trap.h"
#include "game/world/World.h"
#include "game/world/WorldCommandSupport.h"
#include "library/Random.h"

namespace disarming {

constexpr const char* kSource = "DisarmStates";

// DisarmTime in the job data: int32, the game turn the work ends.
constexpr int32_t kDisarmTimeAt = 20;

constexpr int32_t kStateDisarm = 206;
constexpr int32_t kStateRunAway = 220;
constexpr int32_t kInstanceDisarm = 13;

// The work lasts kWorkMinimum + Random(kWorkRange) turns.
constexpr int32_t kWorkMinimum = 50;
constexpr uint32_t kWorkRange = 200;
// After setting a trap off, no other is tried for this many turns.
constexpr int32_t kRetryPause = 50;
// The highest chance (percent) a scaled value is taken as.
constexpr int32_t kChanceCeiling = 254;

CFixedVector OwnTileCentre(const CCreature& c)
{
    return CFixedVector{(c.Position.x & ~4095) + 2048, (c.Position.y & ~4095) + 2048, 0};
}

} // namespace disarming

// The chance (percent) that the creature sets a trap off: its type's
// disarm byte, scaled by the per-level table above level 1, taken as 0 when
// not above 0 and as 254 above 253.
static int32_t TrapSetOffChance(const CCreature& c)
{
    if (!c.TypeData)
        return 0;
    const int32_t scaled = GetLevelScaled(c.TypeData->Property107, kLevelTableProperty107, c.Level);
    return std::clamp(scaled, 0, disarming::kChanceCeiling);
}

// Face the tile centre, then draw the working time.
template <>
int32_t CState::spJobState<205>()
{
    using namespace disarming;
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (c.TurnTowards(OwnTileCentre(c)) != 0)
        return 1;
    const int32_t now = int32_t(World->GetGameTurn());
    const int32_t work = kWorkMinimum + int32_t(Random(kWorkRange, &World->GameSeed, kSource, __LINE__));
    Data.SetI32(kDisarmTimeAt, now + work);
    SetState(kStateDisarm);
    return 1;
}

// Work until the time is up, then disarm or set the trap off.
template <>
int32_t CState::spJobState<206>()
{
    using namespace disarming;
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (c.IsInstanceActive())
        return 1;
    CTrap* trap = worldcommand::LiveTrap(c.TrapTagId);
    if (!trap || trap->IsDead()) {
        c.TrapTagId = 0;
        return 0;
    }
    const int32_t now = int32_t(World->GetGameTurn());
    if (!(now > Data.I32(kDisarmTimeAt))) {
        c.StartInstanceAt(kInstanceDisarm, OwnTileCentre(c), 0, 0, 0);
        return 1;
    }
    const int32_t draw = int32_t(Random(100, &World->GameSeed, kSource, __LINE__));
    if (draw < TrapSetOffChance(c)) {
        trap->FireAt(c.TagId);
        c.TrapTagId = 0;
        trap->BeingDisarmed = 0;
        c.DurationUntilAttemptingAnotherTrapDisarm = now + kRetryPause;
        c.SetState(kStateRunAway);
        return 1;
    }
    trap->BeingDisarmed = 0;
    trap->Kill();
    c.TrapTagId = 0;
    if (!StartCheering())
        c.SetState(kCreatureStateIdle);
    return 1;
}
