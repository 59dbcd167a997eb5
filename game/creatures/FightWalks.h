#pragma once
// The walks and instances the fight code starts, in one place: the fight
// reaches the utility movement states and the instance record only through
// these calls.
#include <cstdint>

#include "library/Vector.h"

class CCreature;

namespace fightwalk {

// Starts state 6 towards a point (world units); 1 when the creature walks.
int32_t InitMovementToPosition(CCreature& creature, const CFixedVector& point, int32_t stateOnArrival, int32_t flags);
// Starts state 8 towards a thing until within rangeSquared; 1 when started.
int32_t InitMoveWithinRangeOfThing(CCreature& creature, uint16_t thing, int32_t rangeSquared, int32_t stateAfter);
// The MoveTo process of state 6, run by the state that keeps up with the
// possessed creature.
int32_t RunMoveTo(CCreature& creature);
// Starts an instance played count times; 1 when it started.
int32_t StartInstanceWithPlayCount(CCreature& creature, int32_t type, int32_t count, int32_t data1, int32_t data2,
                                   int32_t data3);
int32_t StartInstanceWithPlayCountAt(CCreature& creature, int32_t type, int32_t count, const CFixedVector& target,
                                     int32_t data1, int32_t data2, int32_t data3);
int32_t IsInstanceActive(const CCreature& creature);
void StopNavigation(CCreature& creature);

} // namespace fightwalk
