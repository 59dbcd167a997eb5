#pragma once
// Small helpers shared by the fight code (the fight record, fear and
// threat, victim selection and the fighting states): live-tag tests, the
// planar squared distance, the line test and the world values the fight
// rules read. Everything runs inside the world's game turn.
#include <cstdint>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/things/Thing.h"
#include "game/world/Tag.h"
#include "library/Vector.h"

class CWorld;
class CPlayer;

// 1 when the tag is held by a live thing of that kind.
int32_t IsThingTagOfType(uint16_t tag, int32_t kind);

namespace fight {

// The live thing of a tag (of any kind), or null.
CThing* LiveThing(uint16_t tag);
// The live thing of a tag when it is of that kind, else null.
CThing* LiveThingOfKind(uint16_t tag, int32_t kind);
inline CCreature* LiveCreature(uint16_t tag)
{
    return static_cast<CCreature*>(LiveThingOfKind(tag, kThingCreature));
}

// (dx^2 >> 12) + (dy^2 >> 12), each product in 64 bits: one tile gives
// 4096, two tiles 16384; z is ignored.
inline int64_t DistanceSquared(const CFixedVector& a, const CFixedVector& b)
{
    const int64_t dx = int64_t(a.x) - b.x;
    const int64_t dy = int64_t(a.y) - b.y;
    return ((dx * dx) >> 12) + ((dy * dy) >> 12);
}

// A range of world units compared as a squared distance: range x
// (range >> 12), in 64 bits.
inline int64_t RangeSquared(int64_t range)
{
    return range * (range >> 12);
}

// Saturates a squared distance into the 32-bit AttackRangeSquared.
inline int32_t SaturateRange(int64_t value)
{
    return value > INT32_MAX ? INT32_MAX : (value < 0 ? 0 : int32_t(value));
}

CWorld* World();
uint32_t CurrentTurn();
// A named point of a thing's mesh as the engine answers it (world units):
// 1 and the point, or 0 with the point left as it was when the engine has
// none. Only effects are placed by it.
int32_t MeshPointOf(CPhysicalThing& thing, int32_t pointId, CFixedVector& point);
// The level variable of an id as a byte, 0 without a world.
uint8_t VariableU8(int32_t id);
// Game turns per second (level variable 19).
int32_t TurnsPerSecond();
// The map's line test (doorMode 0 doors block, 1 doors ignored; low
// doors always pass), 0 without an open map.
int32_t IsLineClear(const CFixedVector& from, const CFixedVector& to, int32_t doorMode = 0);
// The player of a tag, or null.
CPlayer* PlayerOf(uint16_t tag);
// 1 when the player of the side counts the player as an enemy.
int32_t IsEnemySide(uint16_t side, uint16_t other);
// The world's seed for Random, or a scratch seed without a world.
uint32_t* Seed();

// Calls visit(CCreature&) for every creature of every player, players in
// the player manager's order and each creature list in its order.
template <class Visit>
void ForEachCreatureOfEveryPlayer(Visit&& visit);

// The creatures ForEachCreatureOfEveryPlayer visits, in its order, as an
// array: made again only when a player's creature list or the player list
// has changed since it was made. For searches that visit every creature and
// change no list while they visit; the array is valid until the next call.
const std::vector<CCreature*>& CreaturesOfEveryPlayer();

// The indices into CreaturesOfEveryPlayer() that a search from `at` must
// visit to see every creature whose plain squared distance from it (as
// DistanceSquared) may be below `below`, and every creeping creature: a
// bit per index (bit i % 64 of word i / 64), a superset of those, valid
// until the next call. Null when the grid would not narrow the search (a
// limit reaching over half the map): every index is visited then. Nothing
// may move a creature between this call and the end of the visit.
const uint64_t* CreaturesPossiblyWithin(const CFixedVector& at, int64_t below);
// A creature's position changed (kept by the grid above).
void NoteCreatureMoved(const CCreature& c);
// The grid is made again before the next search: at the start of a turn,
// and after a creature's creeping flag was set.
void ForgetCreatureGrid();
// false: CreaturesPossiblyWithin answers null, every search walks every
// creature (for comparing the two).
void SetCreatureGridInUse(bool inUse);

} // namespace fight

#include "game/creatures/FightSupport.inl"
