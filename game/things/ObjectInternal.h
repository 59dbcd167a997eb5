#pragma once
// Helpers the object rules share (Object.cpp, ObjectStates.cpp,
// ObjectFood.cpp, ObjectSpecials.cpp). Internal to game/things.
#include <cstdint>

#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "library/Random.h"
#include "library/Vector.h"

class CEffect;
class CWorld;
class CMap;
struct MapElement;

namespace objectrules {

// The attached world and its open map, or null.
CWorld* World();
CMap* Map();
// A draw from the world's seed (0 without a world).
uint32_t Draw(uint32_t range, int line);
// The world's game turn (0 without a world).
uint32_t Turn();
// The map element of a tile, or null off the map.
MapElement* ElementAt(int32_t column, int32_t row);
MapElement* ElementUnder(const CFixedVector& point);
inline int32_t TileOf(int32_t coordinate) { return coordinate >> 12; }
// The effect E at a point with an owner and an angle (presentation).
// The effect made (null for none: no engine, an effect not shown).
CEffect* Effect(int32_t effectId, uint16_t owner, const CFixedVector& at, int32_t angle);
// Plays sample S of the object's type bank at the object (presentation).
void Sample(CObject& object, int32_t sample);
// Plays an animation record on the object's render info (forced) when the
// record is present; speed 0 or 4096.
void Play(CObject& object, const AnimationRecord* record, int32_t speed = 0);
// The render info has ended its animation (ReachedEnd or Wrapped).
bool AnimationEnded(const CObject& object);
// 1 when the point's tile is on the map and does not block movers.
bool IsTileFree(int32_t column, int32_t row);
// The type-1 pile that dropped gold merges into (the same thirds of the
// tile on both axes), or null; skipDead leaves out piles that are dead.
CObject* FindMergingGoldPile(CObject& gold, bool skipDead);
// The neutral player tag.
uint16_t Neutral();

} // namespace objectrules

#define OBJECT_RANDOM(range) ::objectrules::Draw(uint32_t(range), __LINE__)

// The food and egg states (ObjectFood.cpp): 1 stays, 0 gives the state up.
namespace objectfood {
int32_t WalkAboutRoom(CObject& object);      // 3
int32_t FindSpotInHatchery(CObject& object); // 6
int32_t PeckAndIdle(CObject& object);        // 8
int32_t WanderOutside(CObject& object);      // 10
int32_t RoamOwnersLand(CObject& object);     // 11
int32_t EggThrown(CObject& object);          // 24
int32_t ThrownOutOfRoom(CObject& object);    // 25
int32_t EggHatching(CObject& object);        // 32
} // namespace objectfood
