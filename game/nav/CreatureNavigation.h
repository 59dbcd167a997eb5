#pragma once
// The navigation questions asked about a creature: its permissions as a
// mover, and whether it can get somewhere.
#include <cstdint>

class CCreature;
struct CFixedVector;

// The creature's navigation flags (its first flag word), which the route
// questions and its pilot read.
inline constexpr uint32_t kCreatureIgnoringDoors = 1u << 17;
inline constexpr uint32_t kCreatureIgnoringLockedRegion = 1u << 18;
inline constexpr uint32_t kCreatureCheckingAllDoors = 1u << 19;

// The creature type's abilities (TypeFlags).
inline constexpr uint32_t kCreatureTypeEntersClass1 = 1u << 4;
inline constexpr uint32_t kCreatureTypeEntersClass3 = 1u << 5;

// Movement flags of a route question: bit 1 ignore doors, bit 2 ignore
// locked regions, bit 7 check all doors.
inline constexpr int32_t kMoveIgnoringDoors = 1 << 1;
inline constexpr int32_t kMoveIgnoringLockedRegion = 1 << 2;
inline constexpr int32_t kMoveCheckingAllDoors = 1 << 7;

// The number (1..7) of the player with the given tag, 0 when no live player
// holds it.
int32_t GetNavigationPlayerNumber(uint16_t playerTag);

// Fills g_NavigationMover from the creature: its owner's number, its three
// navigation flags and its type's two abilities (none without a type).
void SetNavigationMoverFromCreature(const CCreature& creature);

// Writes the movement flags' bits 1, 2 and 7 into the creature's three
// navigation flags (they stay in force for its later questions and its
// pilot), sets the mover from the creature and answers 1 when a route
// exists from the creature's position to the target (world units).
int32_t IsCreatureRouteAvailable(CCreature* creature, const CFixedVector& target, int32_t movementFlags);
