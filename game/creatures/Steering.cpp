/*
 * Answers the spatial questions of steering: which creatures and obstacles are near, how much
 * creature radius is crowded round a point, what shape a tile has and where a moving circle meets
 * another. The public queries forward to a table of function pointers along with its registered
 * world; the default entries walk the thing lists on that world's map tiles. A missing entry or
 * unopened map yields nothing, zero or solid. A shared avoid mode widens what counts as an
 * obstacle, and the free-position search turns it on around its own queries. Pilots use 16.16
 * tiles, things use world units, 4096 to a tile.
 */
#include "game/creatures/Steering.h"

#include <algorithm>
#include <cmath>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/Pilot.h"
#include "game/players/Player.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"
#include "game/world/Map.h"
#include "game/world/World.h"

namespace {

// Object and trap type flags the obstacle query reads.
constexpr uint32_t kObjectTypeObstacle = 0x4000;
constexpr uint32_t kObjectTypeObstacleInAvoidMode = 0x1000000;
constexpr uint32_t kObjectTypeSolidObstacle = 0x2000000;
constexpr uint32_t kTrapTypeObstacle = 0x10000;
constexpr uint32_t kTrapTypeSolidObstacle = 0x20000;
// The dungeon heart object, and the terrain that marks a heart's tiles.
constexpr uint8_t kHeartObjectType = 100;
constexpr uint8_t kHeartTerrain = 14;

SteeringQueries g_queries;
// Read while an obstacle query runs, so it has to be set before the query and holds for all
// callers until it is changed.
bool g_avoidMode = false;

// The default queries fetch their map here, so they need no null or opened test of their own
// beyond checking the result.
CMap* MapOf(CWorld* world)
{
    if (world == nullptr || !world->Map.Opened || world->Map.MapElements == nullptr) return nullptr;
    return &world->Map;
}

// Tag 0 ends a tile's list. A tag outside the table or an empty table entry also gives null, which
// stops the walk instead of reading past the table.
CThing* ThingOfTag(uint16_t tag)
{
    return tag != 0 && tag < kTagTableSize ? static_cast<CThing*>(ThingTagTable[tag]) : nullptr;
}

// The object type's width in world units.
int32_t ObjectTypeWidth(const ObjectTypeData& type)
{
    return type.Width;
}

// ceil(v / 65536) for a 16.16 value, as the queries round the far edge of
// their square: through world units.
int32_t CeilTile(int64_t v)
{
    // Works on world units, so a remainder below 16 is dropped before rounding up: 65536 and 65537
    // both give 1, while 65552 gives 2.
    return int32_t(((v >> 4) + 4095) >> 12);
}

// The reach is the full side of a square centred on the creature, and whole tiles are reported
// without a distance test. At x = 2.5 tiles with a reach of one tile, columns 2 and 3 are walked.
// The creature itself is reported too if it is in one of the lists, so callbacks have to skip it.
void WorldForEachCreatureNear(CCreature* creature, int32_t reach, CreatureNearCallback callback, void* context,
                              CWorld* world)
{
    CMap* map = MapOf(world);
    if (map == nullptr || creature == nullptr) return;
    const int64_t x = creature->Pilot.pos.x;
    const int64_t y = creature->Pilot.pos.y;
    const int64_t h = reach / 2;
    const int32_t x0 = int32_t(std::max<int64_t>(0, (x - h) >> 16));
    const int32_t y0 = int32_t(std::max<int64_t>(0, (y - h) >> 16));
    // Width is made signed before the subtraction, so the limit can drop below zero. A square
    // wholly off the map then leaves the loops empty, and GetMapElement gets no index outside the
    // map.
    const int32_t x1 = std::min(CeilTile(x + h), int32_t(map->Width) - 1);
    const int32_t y1 = std::min(CeilTile(y + h), int32_t(map->Height) - 1);
    for (int32_t row = y0; row <= y1; ++row) {
        for (int32_t column = x0; column <= x1; ++column) {
            uint16_t tag = map->GetMapElement(uint32_t(column), uint32_t(row))->MapWhoHead;
            while (CThing* thing = ThingOfTag(tag)) {
                // The next tag is read before the callback, so the walk still continues in this
                // list if the callback relinks the reported creature.
                tag = thing->MapWhoNode.Next;
                if (thing->Type == kThingCreature) callback(creature, static_cast<CCreature*>(thing), context);
            }
        }
    }
}

// Reports the things of one tile's list that are obstacles.
void ReportObstaclesOnTile(const CMap& map, int32_t column, int32_t row, const Pilot& pilot,
                           ObstacleNearCallback callback, void* context)
{
    uint16_t tag = map.GetMapElement(uint32_t(column), uint32_t(row))->MapWhoHead;
    while (CThing* thing = ThingOfTag(tag)) {
        tag = thing->MapWhoNode.Next;
        if (thing->Type == kThingObject) {
            const CObject* object = static_cast<const CObject*>(thing);
            const ObjectTypeData* type = object->TypeData;
            // The heart is left out here because WorldForEachObstacleNear reports it separately;
            // otherwise it could be reported twice.
            if (type == nullptr || object->TypeId == kHeartObjectType) continue;
            const uint32_t wanted = g_avoidMode ? (kObjectTypeObstacle | kObjectTypeObstacleInAvoidMode)
                                                : kObjectTypeObstacle;
            const int32_t half = ObjectTypeWidth(*type) / 2;
            if (!(type->Flags & wanted) || half <= 0) continue;
            SteeringObstacle obstacle;
            obstacle.position = {steer::Wrap(int64_t(object->Position.x) * 16),
                                 steer::Wrap(int64_t(object->Position.y) * 16)};
            // The shift turns world units into 16.16: a width of 2048 gives half 1024 and radius
            // 16384, a quarter of a tile. A width of 1 halves to 0 and has already been skipped.
            obstacle.radius = half << 4;
            obstacle.flags = (type->Flags & kObjectTypeSolidObstacle) ? kObstacleSolid : 0;
            callback(pilot, obstacle, context);
        } else if (thing->Type == kThingTrap && g_avoidMode) {
            const CTrap* trap = static_cast<const CTrap*>(thing);
            const TrapTypeData* type = trap->TypeData;
            if (type == nullptr || !(type->Flags & kTrapTypeObstacle) || trap->Blueprint) continue;
            SteeringObstacle obstacle;
            obstacle.position = {steer::Wrap(int64_t(trap->Position.x) * 16),
                                 steer::Wrap(int64_t(trap->Position.y) * 16)};
            // Half a tile in 16.16, the same for each trap whatever its type.
            obstacle.radius = 0x8000;
            obstacle.flags = uint8_t(kObstacleTrap | ((type->Flags & kTrapTypeSolidObstacle) ? kObstacleSolid : 0));
            callback(pilot, obstacle, context);
        }
    }
}

// Reports the obstacles on the tiles of the square first, then at most one dungeon heart. The
// heart is found through its terrain rather than its object, so it is reported even if the object
// stands on a tile outside the square.
void WorldForEachObstacleNear(const Pilot& pilot, int32_t reach, ObstacleNearCallback callback, void* context,
                              CWorld* world)
{
    CMap* map = MapOf(world);
    if (map == nullptr) return;
    // World units; at most one tile round the pilot.
    const int64_t x = pilot.pos.x >> 4;
    const int64_t y = pilot.pos.y >> 4;
    // Half the side, capped at one tile, so at most three columns and three rows are visited. A
    // pilot at 2.5 tiles with a reach of two tiles covers 6144 to 14336 world units, which is
    // columns 1 to 3.
    const int64_t h = std::min<int64_t>((reach / 2) >> 4, 4096);
    const int32_t x0 = int32_t(std::max<int64_t>(0, (x - h) >> 12));
    const int32_t y0 = int32_t(std::max<int64_t>(0, (y - h) >> 12));
    const int32_t x1 = int32_t(std::min<int64_t>((x + h) >> 12, int64_t(map->Width) - 1));
    const int32_t y1 = int32_t(std::min<int64_t>((y + h) >> 12, int64_t(map->Height) - 1));
    const MapElement* heartTile = nullptr;
    for (int32_t row = y0; row <= y1; ++row) {
        for (int32_t column = x0; column <= x1; ++column) {
            const MapElement* element = map->GetMapElement(uint32_t(column), uint32_t(row));
            // Later tiles overwrite earlier ones, so if hearts of two owners touch the square, the
            // one met last in row order counts.
            if (element->TerrainType == kHeartTerrain) heartTile = element;
            ReportObstaclesOnTile(*map, column, row, pilot, callback, context);
        }
    }
    if (heartTile == nullptr) return;
    // The heart of the owner of the last heart tile of the square.
    CPlayer* owner = world->GetPlayer(heartTile->GetOwnerTag());
    if (owner == nullptr) return;
    uint16_t heartColumn = 0, heartRow = 0;
    owner->GetDungeonHeartPosition(&heartColumn, &heartRow);
    if (!map->IsTileOnMap(uint32_t(heartColumn), uint32_t(heartRow))) return;
    uint16_t tag = map->GetMapElement(heartColumn, heartRow)->MapWhoHead;
    while (CThing* thing = ThingOfTag(tag)) {
        tag = thing->MapWhoNode.Next;
        if (thing->Type != kThingObject) continue;
        const CObject* object = static_cast<const CObject*>(thing);
        const ObjectTypeData* type = object->TypeData;
        if (type == nullptr || object->TypeId != kHeartObjectType || !(type->Flags & kObjectTypeObstacle)) continue;
        const int32_t width = ObjectTypeWidth(*type);
        if (width < 2) continue;
        SteeringObstacle obstacle;
        obstacle.position = {steer::Wrap(int64_t(object->Position.x) * 16),
                             steer::Wrap(int64_t(object->Position.y) * 16)};
        obstacle.radius = (width / 2) << 4;
        obstacle.flags = kObstacleSolid | kObstacleHeart;
        callback(pilot, obstacle, context);
    }
}

// Adds up the 16.16 radii of creatures on the tiles the square touches, again without a distance
// test. An asking creature standing there is part of the sum.
int32_t WorldSumCreatureRadiiNear(const SteerVector& point, int32_t reach, CWorld* world)
{
    CMap* map = MapOf(world);
    if (map == nullptr) return 0;
    const int64_t h = reach / 2;
    const int64_t x0 = (int64_t(point.x) - h) >> 16;
    const int64_t y0 = (int64_t(point.y) - h) >> 16;
    const int64_t x1 = CeilTile(int64_t(point.x) + h);
    const int64_t y1 = CeilTile(int64_t(point.y) + h);
    int32_t sum = 0;
    for (int64_t row = std::max<int64_t>(y0, 0); row <= std::min<int64_t>(y1, int64_t(map->Height) - 1); ++row) {
        for (int64_t column = std::max<int64_t>(x0, 0); column <= std::min<int64_t>(x1, int64_t(map->Width) - 1);
             ++column) {
            uint16_t tag = map->GetMapElement(uint32_t(column), uint32_t(row))->MapWhoHead;
            while (CThing* thing = ThingOfTag(tag)) {
                tag = thing->MapWhoNode.Next;
                if (thing->Type == kThingCreature)
                    sum = steer::Wrap(int64_t(sum) + static_cast<CCreature*>(thing)->Pilot.radius);
            }
        }
    }
    return sum;
}

uint8_t WorldGetTileShapeAt(int32_t column, int32_t row, CWorld* world)
{
    CMap* map = MapOf(world);
    // Off the map counts as solid, so a caller can probe beyond the edge without a bounds check.
    if (map == nullptr || !map->IsTileOnMap(column, row)) return kShapeSolid;
    return map->GetTileShape(uint32_t(column), uint32_t(row));
}

} // namespace

void RegisterSteeringQueries(CWorld* world)
{
    g_queries.ForEachCreatureNear = WorldForEachCreatureNear;
    g_queries.ForEachObstacleNear = WorldForEachObstacleNear;
    g_queries.SumCreatureRadiiNear = WorldSumCreatureRadiiNear;
    g_queries.GetTileShapeAt = WorldGetTileShapeAt;
    g_queries.World = world;
}

// Clears only the world pointer; the functions stay in place and then find no map. The comparison
// keeps the teardown of one world from cutting off another that was registered after it.
void UnregisterSteeringQueries(CWorld* world)
{
    if (world != nullptr && g_queries.World == world) g_queries.World = nullptr;
}

// The table is copied, but its World pointer is merely held, so that world has to be unregistered
// or replaced before it is destroyed.
void SetSteeringQueries(const SteeringQueries& queries)
{
    g_queries = queries;
}

const SteeringQueries& GetSteeringQueries()
{
    return g_queries;
}

void ForEachCreatureNear(CCreature* creature, int32_t reach, CreatureNearCallback callback, void* context)
{
    if (g_queries.ForEachCreatureNear) g_queries.ForEachCreatureNear(creature, reach, callback, context, g_queries.World);
}

void ForEachObstacleNear(const Pilot& pilot, int32_t reach, ObstacleNearCallback callback, void* context)
{
    if (g_queries.ForEachObstacleNear) g_queries.ForEachObstacleNear(pilot, reach, callback, context, g_queries.World);
}

int32_t SumCreatureRadiiNear(const SteerVector& point, int32_t reach)
{
    return g_queries.SumCreatureRadiiNear ? g_queries.SumCreatureRadiiNear(point, reach, g_queries.World) : 0;
}

uint8_t GetTileShapeAt(int32_t column, int32_t row)
{
    return g_queries.GetTileShapeAt ? g_queries.GetTileShapeAt(column, row, g_queries.World) : kShapeSolid;
}

bool IsSteeringAvoidMode()
{
    return g_avoidMode;
}

void SetSteeringAvoidMode(bool on)
{
    g_avoidMode = on;
}

// Solves |b + n*t| = r for t, where b is the offset from the other centre and r the radius sum,
// and returns the smaller root in 16.16. From (0,0) heading (1,0) towards (3,0) with a radius sum
// of 1, l = -6, e = 8, o = 4, the roots are 4 and 2, and out becomes 131072. The result is
// negative if the circles already overlap or the other lies behind. On false, out is left
// untouched.
bool SteeringCollisionDistance(const SteerVector& pos, const SteerVector& n, const SteerVector& other,
                               int32_t radiusSum, int32_t& out)
{
    const double bx = (double(pos.x) - other.x) / 65536.0;
    const double by = (double(pos.y) - other.y) / 65536.0;
    const double nx = n.x / 65536.0;
    const double ny = n.y / 65536.0;
    const double r = radiusSum / 65536.0;
    const double c = nx * nx + ny * ny;
    const double l = 2.0 * (bx * nx + by * ny);
    const double e = bx * bx + by * by - r * r;
    const double discriminant = l * l - 4.0 * c * e;
    // Written as a negated test so that NaN fails too. A grazing path and a zero direction both
    // give 0 and count as no collision.
    if (!(discriminant > 0.0)) return false;
    const double o = (std::sqrt(discriminant) - l) / 2.0;
    // A thing just touching (e = 0) gives o = 0 and 0 / 0: no collision;
    // nor is a quotient that no 32-bit value holds.
    const double first = o / c;
    // The product of the roots is e / c, so dividing e by o gives the other root without a second
    // subtraction of the square root.
    const double second = e / o;
    if (std::isnan(first) || std::isnan(second)) return false;
    const double t = std::min(first, second) * 65536.0;
    // The cast is undefined for values that do not fit. It truncates towards zero, so the lower
    // bound may lie almost one below the smallest int32_t.
    if (!std::isfinite(t) || t <= -2147483649.0 || t >= 2147483648.0) return false;
    out = static_cast<int32_t>(t);
    return true;
}

namespace {

struct FreePositionSearch {
    CCreature* creature = nullptr;
    SteerVector pos;
    SteerVector n;
    int32_t radius = 0;
    int32_t limit = 0;   // reach - radius
    bool found = false;
    SteerVector blockerPosition;
    int32_t blockerRadius = 0;

    // Each accepted hit replaces the one before, so the last blocker reported is kept, not the
    // nearest. Hits behind the start count as well, as long as they lie within the limit.
    void Consider(const SteerVector& position, int32_t otherRadius)
    {
        int32_t t = 0;
        if (!SteeringCollisionDistance(pos, n, position, radius + otherRadius, t)) return;
        if (t < -limit || t > limit) return;
        found = true;
        blockerPosition = position;
        blockerRadius = otherRadius;
    }
};

} // namespace

// Takes and returns world units, working in 16.16 between. The target comes back unchanged if
// there is no creature or nothing blocks the straight line to it; otherwise the result is a point
// touching the recorded blocker on the side of the goal. That point is not tested against other
// things or tile shapes.
void FindFreePositionNear(int32_t targetX, int32_t targetY, CCreature* creature, int32_t& outX, int32_t& outY)
{
    outX = targetX;
    outY = targetY;
    if (creature == nullptr) return;
    const Pilot& pilot = creature->Pilot;
    const SteerVector goal{steer::Wrap(int64_t(targetX) * 16), steer::Wrap(int64_t(targetY) * 16)};
    const SteerVector d = steer::Subtract(goal, pilot.pos);
    const int32_t length = steer::Length(d);
    FreePositionSearch search;
    search.creature = creature;
    search.pos = pilot.pos;
    search.n = steer::DivideBy(d, length);
    search.radius = pilot.radius;
    const int32_t reach = steer::Wrap(int64_t(length) + pilot.radius);
    search.limit = steer::Wrap(int64_t(reach) - pilot.radius);

    // Brings in the objects that are obstacles only in avoid mode. The mode is off after this
    // function, whatever it was before.
    SetSteeringAvoidMode(true);
    ForEachObstacleNear(pilot, reach,
                        [](const Pilot&, const SteeringObstacle& obstacle, void* context) {
                            // Avoid mode makes the query report traps as well, but they do not
                            // block a position here. The lambdas capture nothing, so that they
                            // convert to plain function pointers; the search travels through the
                            // context.
                            if (obstacle.flags & kObstacleTrap) return;
                            static_cast<FreePositionSearch*>(context)->Consider(obstacle.position, obstacle.radius);
                        },
                        &search);
    ForEachCreatureNear(creature, reach,
                        [](CCreature* self, CCreature* other, void* context) {
                            if (other == self) return;
                            static_cast<FreePositionSearch*>(context)->Consider(other->Pilot.pos, other->Pilot.radius);
                        },
                        &search);
    SetSteeringAvoidMode(false);
    if (!search.found) return;
    // Steps from the blocker's centre towards the goal by both radii. With the blocker at 3.0
    // tiles, the goal at 3.5 and radii of 0.25 and 0.5, the spot is at 3.75 tiles, or 15360 world
    // units.
    const SteerVector away = steer::Normalise(steer::Subtract(goal, search.blockerPosition));
    const SteerVector spot =
        steer::Add(search.blockerPosition, steer::Scale(away, steer::Wrap(int64_t(search.radius) + search.blockerRadius)));
    outX = spot.x >> 4;
    outY = spot.y >> 4;
}
