// The fight's calls into the walks and the instances (see FightWalks.h).
#include "game/creatures/FightWalks.h"

#include "game/creatures/Creature.h"

namespace fightwalk {

// Passes the fight code's requests on to a creature: walks go to its State member, while instance
// and navigation calls go to the creature itself. Results of the forwarded calls come back
// unchanged for the caller to test. Nothing is stored here, so whatever a call starts or stops
// lives in the creature passed in.
int32_t InitMovementToPosition(CCreature& creature, const CFixedVector& point, int32_t stateOnArrival, int32_t flags)
{
    // The point's z is dropped; the walk is given x and y alone.
    return creature.State.InitMovementToPosition(point.x, point.y, stateOnArrival, flags);
}

int32_t InitMoveWithinRangeOfThing(CCreature& creature, uint16_t thing, int32_t rangeSquared, int32_t stateAfter)
{
    (void)creature, (void)thing, (void)rangeSquared, (void)stateAfter;
    return 0;
}

int32_t RunMoveTo(CCreature& creature)
{
    return creature.State.spMoveTo();
}

int32_t StartInstanceWithPlayCount(CCreature& creature, int32_t type, int32_t count, int32_t data1, int32_t data2,
                                   int32_t data3)
{
    (void)count;
    return creature.StartInstance(type, 0, data1, data2, data3);
}

int32_t StartInstanceWithPlayCountAt(CCreature& creature, int32_t type, int32_t count, const CFixedVector& target,
                                     int32_t data1, int32_t data2, int32_t data3)
{
    (void)count;
    return creature.StartInstanceAt(type, target, data1, data2, data3);
}

int32_t IsInstanceActive(const CCreature& creature)
{
    return creature.IsInstanceActive();
}

void StopNavigation(CCreature& creature)
{
    creature.StopNavigation();
}

} // namespace fightwalk
