/*
 * Copies a creature's owner and movement permissions into the shared g_NavigationMover, then asks
 * the route search whether a way exists. The question itself carries just positions, so the mover
 * has to be filled before it is asked, and it keeps this creature's values until it is filled
 * again.
 */
#include "game/nav/CreatureNavigation.h"

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/nav/NavigationMover.h"
#include "game/nav/NavigationPath.h"
#include "game/players/Player.h"
#include "game/world/Tag.h"

int32_t GetNavigationPlayerNumber(uint16_t playerTag)
{
    if (!IsTagAlive(playerTag)) return 0;
    const CPlayer* player = TagCast<const CPlayer>(ThingTagTable[playerTag]);
    return player ? player->Number : 0;
}

void SetNavigationMoverFromCreature(const CCreature& creature)
{
    NavigationMover& mover = g_NavigationMover;
    mover.Player = GetNavigationPlayerNumber(creature.PlayerId);
    mover.IgnoringDoors = (creature.Flags & kCreatureIgnoringDoors) ? 1 : 0;
    mover.IgnoringLockedRegion = (creature.Flags & kCreatureIgnoringLockedRegion) ? 1 : 0;
    mover.CheckingAllDoors = (creature.Flags & kCreatureCheckingAllDoors) ? 1 : 0;
    const uint32_t typeFlags = creature.TypeData ? creature.TypeData->TypeFlags : 0;
    mover.MayEnterClass3 = (typeFlags & kCreatureTypeEntersClass3) ? 1 : 0;
    mover.MayEnterClass1 = (typeFlags & kCreatureTypeEntersClass1) ? 1 : 0;
}

int32_t IsCreatureRouteAvailable(CCreature* creature, const CFixedVector& target, int32_t movementFlags)
{
    if (creature == nullptr) return 0;
    // Clearing the three bits first withdraws a permission granted by an earlier question when
    // movementFlags now lacks it.
    uint32_t flags = creature->Flags & ~(kCreatureIgnoringDoors | kCreatureIgnoringLockedRegion | kCreatureCheckingAllDoors);
    if (movementFlags & kMoveIgnoringDoors) flags |= kCreatureIgnoringDoors;
    if (movementFlags & kMoveIgnoringLockedRegion) flags |= kCreatureIgnoringLockedRegion;
    if (movementFlags & kMoveCheckingAllDoors) flags |= kCreatureCheckingAllDoors;
    creature->Flags = flags;
    SetNavigationMoverFromCreature(*creature);
    // The shift drops the low four bits and rounds down, so 4111 becomes 256 and -1 stays -1.
    return IsNavigationRouteAvailable(creature->Position.x >> 4, creature->Position.y >> 4, target.x >> 4,
                                      target.y >> 4);
}
