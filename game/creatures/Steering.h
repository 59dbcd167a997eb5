#pragma once
// The world queries through which the steering behaviours look at the map,
// and the free-position search of the in-game interface.
//
// The four queries are registered with the world when a navigation system
// opens (RegisterSteeringQueries) and reach the map of the world they were
// registered with; each looks only at the few tiles around a point. Tests
// may register their own functions in place of the world's. Callbacks get a
// context pointer instead of writing global accumulators; everything runs
// on the main thread inside the game turn, so nothing here is re-entrant.
#include <cstdint>

#include "game/creatures/SteeringVector.h"

class CCreature;
class CWorld;
class Pilot;

// An obstacle that the obstacle query reports: position and radius 16.16.
struct SteeringObstacle {
    SteerVector position;
    int32_t radius = 0;
    uint8_t flags = 0;   // kObstacle* bits
};

inline constexpr uint8_t kObstacleSolid = 0x1;
inline constexpr uint8_t kObstacleHeart = 0x2;
inline constexpr uint8_t kObstacleTrap = 0x4;

using CreatureNearCallback = void (*)(CCreature* creature, CCreature* other, void* context);
using ObstacleNearCallback = void (*)(const Pilot& pilot, const SteeringObstacle& obstacle, void* context);

struct SteeringQueries {
    // Every creature on the tiles around the creature's pilot position (a
    // square of reach, 16.16, rounded out to whole tiles), the creature
    // itself included.
    void (*ForEachCreatureNear)(CCreature* creature, int32_t reach, CreatureNearCallback callback, void* context,
                                CWorld* world) = nullptr;
    // Every obstacle on the tiles around the pilot's position (at most one
    // tile around it).
    void (*ForEachObstacleNear)(const Pilot& pilot, int32_t reach, ObstacleNearCallback callback, void* context,
                                CWorld* world) = nullptr;
    // The sum of the pilot radii of the creatures on the tiles around the
    // point.
    int32_t (*SumCreatureRadiiNear)(const SteerVector& point, int32_t reach, CWorld* world) = nullptr;
    // The tile's navigation shape byte; 8 (never passable) off the map.
    uint8_t (*GetTileShapeAt)(int32_t column, int32_t row, CWorld* world) = nullptr;
    CWorld* World = nullptr;
};

// The world's own queries over its tile map, registered for that world.
void RegisterSteeringQueries(CWorld* world);
// When the queries answer for this world, they answer for none from now on
// (no creatures, no obstacles, every tile never passable): the map closes.
void UnregisterSteeringQueries(CWorld* world);
// Replaces the registered queries (tests).
void SetSteeringQueries(const SteeringQueries& queries);
const SteeringQueries& GetSteeringQueries();

// The registered queries, called with the registered world.
void ForEachCreatureNear(CCreature* creature, int32_t reach, CreatureNearCallback callback, void* context);
void ForEachObstacleNear(const Pilot& pilot, int32_t reach, ObstacleNearCallback callback, void* context);
int32_t SumCreatureRadiiNear(const SteerVector& point, int32_t reach);
uint8_t GetTileShapeAt(int32_t column, int32_t row);

// Avoid mode widens the obstacle query (objects with type flag 0x1000000,
// and traps); only the free-position search sets it.
bool IsSteeringAvoidMode();
void SetSteeringAvoidMode(bool on);

// Where the creature can stand near a target (world units in and out): the
// target itself, or the point next to the last thing its straight walk from
// its pilot position would bump into. Double precision, for the interface,
// never inside a game turn.
void FindFreePositionNear(int32_t targetX, int32_t targetY, CCreature* creature, int32_t& outX, int32_t& outY);

// The collision distance of FindFreePositionNear (16.16 along the unit
// direction n from pos, to the circle of radiusSum around other); false
// when there is none or it is no finite 32-bit value.
bool SteeringCollisionDistance(const SteerVector& pos, const SteerVector& n, const SteerVector& other,
                               int32_t radiusSum, int32_t& out);
