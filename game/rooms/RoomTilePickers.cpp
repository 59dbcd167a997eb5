// Positions and searches inside a room: random tiles of several kinds,
// neighbouring tiles, free places for bodies, a way out and the nearest
// creature of a kind. They follow the room's chain of tiles (FirstSlab,
// then each tile's NextRoomTile, the chain's end (0, 0) leading back to
// FirstSlab). The chain is map data that a saved game restores, so every
// walk is bounded (by the room's size or by the map) and a tile off the map
// counts as the chain's end. Random choices draw from the world's seed.
//
// Units: world units (4096 a tile); positions are tile centres at height 0
// unless said otherwise.
#include <cstdint>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/State.h"
#include "game/nav/CreatureNavigation.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/things/Thing.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "library/Random.h"
#include "library/Vector.h"

namespace {

constexpr uint8_t kRoomLair = 2;
constexpr uint8_t kRoomLibrary = 6;
constexpr int32_t kGroupResearch = 4;
constexpr int32_t kGroupFight = 22;

// Tile coordinates, not world units. The comparison is what tells the walks below that they have
// come round to their start tile.
struct ChainTile {
    int32_t Column;
    int32_t Row;
    bool operator==(const ChainTile&) const = default;
};

// Prefers the world the room manager works with and falls back to the current one. The result can
// still be null, so the searches that draw test it first.
CWorld* SearchWorld()
{
    if (OpenRoomManager && OpenRoomManager->World)
        return OpenRoomManager->World;
    return GetCurrentWorld();
}

const MapElement* ElementOf(ChainTile tile)
{
    // The negative values must be turned away before the casts, which would make them huge
    // unsigned numbers. Null is the one answer for a closed map and for a tile off it, and the
    // tests below take null as not qualifying.
    if (!OpenMap || !OpenMap->Opened || tile.Column < 0 || tile.Row < 0 ||
        !OpenMap->IsTileOnMap(uint32_t(tile.Column), uint32_t(tile.Row)))
        return nullptr;
    return OpenMap->GetMapElement(uint32_t(tile.Column), uint32_t(tile.Row));
}

ChainTile FirstTile(const CRoom& room)
{
    return {room.FirstSlab[0], room.FirstSlab[1]};
}

// The tile after this one on the room's chain; the chain's end (and a tile
// off the map) leads back to FirstSlab.
ChainTile NextOnChain(const CRoom& room, ChainTile tile)
{
    // Since the end leads back to the start, this never says that the chain is over. Each caller
    // has to count its steps or watch for its start tile, or the walk would go round for ever.
    const MapElement* element = ElementOf(tile);
    if (!element || (element->NextRoomTile[0] == 0 && element->NextRoomTile[1] == 0))
        return FirstTile(room);
    return {element->NextRoomTile[0], element->NextRoomTile[1]};
}

// The seed is passed by address, so a draw works on the world's own seed. Adding, dropping or
// reordering draws therefore changes what later draws from the same seed give.
uint32_t Draw(CWorld& world, uint32_t range, int line)
{
    return Random(range, &world.GameSeed, "RoomTilePickers", line);
}

// A random start tile: Random(Size) steps from FirstSlab. Only for a room
// with tiles (no draw otherwise).
ChainTile RandomStartTile(CWorld& world, const CRoom& room, int line)
{
    ChainTile tile = FirstTile(room);
    // Size must be above 0 here, and the callers check that. A draw of 0 keeps the first tile and
    // a draw of 3 gives the fourth. If the chain is shorter than Size, the steps wrap round to its
    // beginning.
    const uint32_t steps = Draw(world, uint32_t(room.Size), line);
    for (uint32_t i = 0; i < steps; ++i)
        tile = NextOnChain(room, tile);
    return tile;
}

// The added 2048 is half a tile: tile (3, 5) gives x = 12288 + 2048 = 14336 and y = 20480 + 2048 =
// 22528.
CFixedVector Centre(ChainTile tile, int32_t z = 0)
{
    return CFixedVector{tile.Column * 4096 + 2048, tile.Row * 4096 + 2048, z};
}

// A null element is not interior, so the negated test is true for it. The border searches
// therefore check the element itself before they ask for "not interior".
bool IsInterior(const MapElement* element)
{
    return element && element->IsRoomPlacementTile();
}

// The side is written whenever the caller asks for it, and it is 0 for a null element.
bool IsWall(const MapElement* element, int32_t* side)
{
    int32_t wallSide = 0;
    const bool wall = element && element->GetRoomWallSides(&wallSide) != 0;
    if (side)
        *side = wallSide;
    return wall;
}

// The map check comes first, so the shape is asked only for a tile that is on an open map.
bool IsPlain(ChainTile tile)
{
    return ElementOf(tile) && GetNavigationTileShape(tile.Column, tile.Row) == 0;
}

// Only whether something blocks is of interest; the blocker that the call hands back is dropped.
bool IsBlocked(const MapElement* element)
{
    CThing* blocker = nullptr;
    return element && element->FindPlacementBlocker(&blocker) != 0;
}

// Squared planar distance scaled down by 4096: each product in 64 bits,
// each quotient kept to 32 bits, compared unsigned.
uint32_t ScaledDistance(const CFixedVector& a, const CFixedVector& b)
{
    // Good for comparing, not as a length: points one tile apart give 4096, two tiles apart 16384.
    // Height is ignored. The differences are taken in 64 bits so that the subtraction can't
    // overflow.
    const int64_t dx = int64_t(a.x) - b.x;
    const int64_t dy = int64_t(a.y) - b.y;
    return uint32_t((dx * dx) / 4096) + uint32_t((dy * dy) / 4096);
}

// Calls visit(thing) for each thing on the tile in the tile's order; the
// next tag is read before the visit. Bounded by the tag table.
template <class Visit>
void ForEachThingOnTile(const MapElement* element, Visit&& visit)
{
    uint16_t tag = element ? element->MapWhoHead : 0;
    for (int32_t guard = 0; tag != 0 && guard < kTagIdCount; ++guard) {
        CThing* thing = IsTagAlive(tag) ? TagCast<CThing>(GetTaggedObject(tag)) : nullptr;
        // A tag that is dead or names no thing ends the whole walk, since there is no link to
        // follow from it. Things behind it on the tile are not visited.
        if (!thing)
            return;
        const uint16_t next = thing->MapWhoNode.Next;
        if (!visit(thing))
            return;
        tag = next;
    }
}

bool HasThingOfKind(const MapElement* element, int32_t kind)
{
    bool found = false;
    ForEachThingOnTile(element, [&](CThing* thing) {
        // Overwritten at each thing, which is right only because the walk stops at the first
        // match.
        found = thing->Type == kind;
        return !found;
    });
    return found;
}

// The walk of FindRandomArrivalTile and FindRandomBorderTile: from the
// start tile, Size + 1 tiles at most (so the start tile can come twice).
template <class Test>
int32_t FirstFromStart(const CRoom& room, ChainTile start, int64_t tiles, Test&& test, CFixedVector& out)
{
    ChainTile tile = start;
    // The test sees the tiles in chain order, so a tile that follows a long run of unsuitable ones
    // is found more often than others. PickQualifying gives an even choice instead. When nothing
    // passes, out keeps its old value.
    for (int64_t i = 0; i < tiles; ++i) {
        if (test(tile)) {
            out = Centre(tile);
            return 1;
        }
        tile = NextOnChain(room, tile);
    }
    return 0;
}

// The k-th tile of the chain (from 0) that passes the test, from FirstSlab.
template <class Test>
bool KthQualifying(const CRoom& room, uint32_t k, Test&& test, ChainTile* found)
{
    // ForEachRoomTile is not told to stop, so done makes the remaining tiles pass without a test
    // once the tile is found.
    uint32_t seen = 0;
    bool done = false;
    ForEachRoomTile(room, [&](int32_t x, int32_t y) {
        if (done || !test(ChainTile{x, y}))
            return;
        // Counts only tiles that passed, from 0: with k = 2 the third such tile is taken.
        if (seen++ == k) {
            *found = ChainTile{x, y};
            done = true;
        }
    });
    return done;
}

template <class Test>
uint32_t CountQualifying(const CRoom& room, Test&& test)
{
    // Walks the chain just as KthQualifying does. With the same test for both, a k below this
    // count is sure to be found.
    uint32_t count = 0;
    ForEachRoomTile(room, [&](int32_t x, int32_t y) {
        if (test(ChainTile{x, y}))
            ++count;
    });
    return count;
}

// The random pick over a chain's qualifying tiles: none (and no draw)
// without a room tile at FirstSlab or without a qualifying tile.
template <class Test>
int32_t PickQualifying(const CRoom& room, Test&& test, int line, ChainTile* picked)
{
    CWorld* world = SearchWorld();
    const MapElement* first = ElementOf(FirstTile(room));
    if (!world || !first || first->GetRoomTag() == 0)
        return 0;
    const uint32_t count = CountQualifying(room, test);
    if (count == 0)
        return 0;
    // Two walks and one draw: with 3 qualifying tiles the draw picks the first, second or third
    // with the same chance. The checks above come before it, so a search that can't succeed leaves
    // the seed alone.
    const uint32_t k = Draw(*world, count, line);
    return KthQualifying(room, k, test, picked) ? 1 : 0;
}

// Both tables go round the tile in the same sense, starting at the row above; the second adds the
// diagonals. FindNeighbourTile walks them as a ring, so their order decides which neighbour is
// tried next.
constexpr int32_t kSideSteps[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
constexpr int32_t kAllSteps[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};

} // namespace

// Has three uses: anyTile alone takes the start tile as it is, borderTile asks for a tile that is
// not interior, and with neither an interior tile is wanted. If both are set, borderTile wins.
// Without a world or tiles, out is left as it was and the caller isn't told.
void CRoom::GetRandomTilePosition(CFixedVector& out, int32_t anyTile, int32_t borderTile)
{
    CWorld* world = SearchWorld();
    if (!world || Size <= 0)
        return;
    const ChainTile start = RandomStartTile(*world, *this, __LINE__);
    if (anyTile && !borderTile) {
        out = Centre(start);
        return;
    }
    // One round of the chain at most; a room without such a tile gives its
    // start tile.
    ChainTile tile = start;
    for (int32_t i = 0; i < Size; ++i) {
        // The comparison serves both searches: with borderTile set it accepts tiles that are not
        // interior, with borderTile 0 only interior ones.
        if (IsInterior(ElementOf(tile)) != (borderTile != 0)) {
            out = Centre(tile);
            return;
        }
        tile = NextOnChain(*this, tile);
        if (tile == start)
            break;
    }
    out = Centre(start);
}

// Checks up front what the other form would silently return on, so that a result of 1 means the
// point was really written.
int32_t CRoom::GetRandomTilePosition(CFixedVector* point)
{
    if (!point || Size <= 0 || !SearchWorld())
        return 0;
    GetRandomTilePosition(*point, 1, 0);
    return 1;
}

// The two requests add up: with both set, an interior tile or a wall tile will do. With neither
// set no tile qualifies, so the result is 0 and nothing is drawn.
int32_t CRoom::FindRandomTilePosition(int32_t interior, int32_t wall, CFixedVector& out, uint8_t* wallSide) const
{
    const auto qualifies = [interior, wall](ChainTile tile) {
        const MapElement* element = ElementOf(tile);
        return (interior && IsInterior(element)) || (wall && IsWall(element, nullptr));
    };
    ChainTile picked{};
    if (!PickQualifying(*this, qualifies, __LINE__, &picked))
        return 0;
    out = Centre(picked);
    // The side is looked up again for the picked tile, as the test didn't keep it. When an
    // interior tile was picked, wallSide isn't written, so a caller asking for both kinds should
    // set it beforehand.
    int32_t side = 0;
    if (wall && IsWall(ElementOf(picked), &side) && wallSide)
        *wallSide = uint8_t(side);
    return 1;
}

// Free here means neither interior nor wall; things standing on the tile are not looked at. The
// result is in tile coordinates, not world units, and either pointer may be null.
int32_t CRoom::GetRandomFreeTilePosition(int32_t* column, int32_t* row) const
{
    const auto qualifies = [](ChainTile tile) {
        const MapElement* element = ElementOf(tile);
        return element && !IsInterior(element) && !IsWall(element, nullptr);
    };
    ChainTile picked{};
    if (!PickQualifying(*this, qualifies, __LINE__, &picked))
        return 0;
    if (column)
        *column = picked.Column;
    if (row)
        *row = picked.Row;
    return 1;
}

int32_t CRoom::FindRandomArrivalTile(CFixedVector& out) const
{
    CWorld* world = SearchWorld();
    if (!world || Size <= 0)
        return 0;
    const ChainTile start = RandomStartTile(*world, *this, __LINE__);
    return FirstFromStart(*this, start, int64_t(Size) + 1,
                          [](ChainTile tile) {
                              const MapElement* element = ElementOf(tile);
                              // A tile of a lair is accepted even with a placement blocker on it;
                              // in other rooms a blocker rules the tile out.
                              return element && !IsInterior(element) && !IsWall(element, nullptr) && IsPlain(tile) &&
                                     (element->IsRoomOfType(kRoomLair) || !IsBlocked(element));
                          },
                          out);
}

// Differs from FindRandomArrivalTile in two ways: wall tiles are allowed, and a blocker rules a
// tile out in a lair as well.
int32_t CRoom::FindRandomBorderTile(CFixedVector& out) const
{
    CWorld* world = SearchWorld();
    if (!world || Size <= 0)
        return 0;
    const ChainTile start = RandomStartTile(*world, *this, __LINE__);
    return FirstFromStart(*this, start, int64_t(Size) + 1,
                          [](ChainTile tile) {
                              const MapElement* element = ElementOf(tile);
                              return element && !IsInterior(element) && IsPlain(tile) && !IsBlocked(element);
                          },
                          out);
}

// Makes no draw and needs no world, so the same map gives the same tile each time and the seed
// stays untouched. Blockers are not tested, so the tile may be occupied.
int32_t CRoom::FindFirstBorderTile(CFixedVector& out) const
{
    if (Size <= 0 || !ElementOf(FirstTile(*this)))
        return 0;
    return FirstFromStart(*this, FirstTile(*this), int64_t(Size) + 1,
                          [](ChainTile tile) {
                              const MapElement* element = ElementOf(tile);
                              return element && !IsInterior(element) && IsPlain(tile);
                          },
                          out);
}

int32_t CRoom::FindNeighbourTile(const CFixedVector& from, CFixedVector& out, int32_t directions, int32_t borderOnly,
                                 int32_t withoutCreature) const
{
    CWorld* world = SearchWorld();
    // The shift by 12 divides by the 4096 units of a tile: x = 14336 lies in column 3.
    const ChainTile here{from.x >> 12, from.y >> 12};
    const MapElement* start = ElementOf(here);
    if (!world || !start || directions <= 0)
        return 0;
    const bool interior0 = IsInterior(start);
    const uint8_t shape0 = GetNavigationTileShape(here.Column, here.Row);
    // Exactly 4 means the side neighbours; every other positive number means all eight.
    const int32_t n = directions == 4 ? 4 : 8;
    // One draw picks the direction to begin with, and the rest follow in the table's order. With n
    // = 4 and a draw of 3 the order is 3, 0, 1, 2, so each neighbour is tried once. The draw is
    // made even if no neighbour turns out to fit.
    const uint32_t first = Draw(*world, uint32_t(n), __LINE__);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t k = int32_t((first + uint32_t(i)) % uint32_t(n));
        const int32_t* step = n == 4 ? kSideSteps[k] : kAllSteps[k];
        const ChainTile next{here.Column + step[0], here.Row + step[1]};
        const MapElement* element = ElementOf(next);
        if (!element || element->GetRoomTag() != TagId || IsSolidTerrain(element->GetTerrain()))
            continue;
        const bool interior = IsInterior(element);
        // With borderOnly, interior tiles are passed over. Without it the neighbour must be of the
        // same sort as the tile left, so a step from an interior tile stays in the interior.
        if (borderOnly ? interior : interior != interior0)
            continue;
        // The navigation shape has to equal that of the starting tile, which need not be the plain
        // shape 0.
        if (GetNavigationTileShape(next.Column, next.Row) != shape0)
            continue;
        if (withoutCreature && HasThingOfKind(element, kThingCreature))
            continue;
        // Keeps the height of the given position, where the other searches here give 0.
        out = Centre(next, from.z);
        return 1;
    }
    return 0;
}

int32_t CRoom::FindFreeBodyTile(CFixedVector& out) const
{
    CWorld* world = SearchWorld();
    if (!world || Size <= 0)
        return 0;
    const ChainTile start = RandomStartTile(*world, *this, __LINE__);
    ChainTile tile = start;
    // Back at the start tile the search ends; a broken chain ends after
    // Size tiles.
    for (int32_t i = 0; i < Size; ++i) {
        const MapElement* element = ElementOf(tile);
        // Only dead bodies make an interior tile unfit; creatures and objects on it don't matter
        // to this search.
        if (IsInterior(element) && !HasThingOfKind(element, kThingDeadBody)) {
            out = Centre(tile);
            return 1;
        }
        tile = NextOnChain(*this, tile);
        if (tile == start)
            break;
    }
    return 0;
}

int32_t CRoom::FindExitPosition(CFixedVector& out, CCreature* creature)
{
    CWorld* world = SearchWorld();
    if (!world || Size <= 0)
        return 0;
    CFixedVector random{};
    GetRandomTilePosition(random, 1, 0);
    // Without type data the terrain to leave is taken as 0.
    const uint8_t terrain = TypeData ? TypeData->FloorTerrainId : 0;
    // The random position is a tile centre, so the shift gives back the very tile that was drawn
    // as the start of the walk.
    ChainTile tile{random.x >> 12, random.y >> 12};
    for (int32_t i = 0; i < Size; ++i) {
        for (const auto& step : kAllSteps) {
            const ChainTile next{tile.Column + step[0], tile.Row + step[1]};
            const MapElement* element = ElementOf(next);
            // A neighbour counts as outside when its terrain differs from the room's floor
            // terrain; the room's tag isn't asked. Tiles the world calls blocked are passed over.
            if (!element || element->TerrainType == terrain || world->IsTileBlocked(next.Column, next.Row))
                continue;
            out = Centre(next);
            // The first tile found decides the result, and a missing route doesn't resume the
            // search. By then out is already written, so the caller must go by the result. Without
            // a creature the result is 0 even though out holds a tile.
            return creature && IsCreatureRouteAvailable(creature, out, 0x80) ? 1 : 0;
        }
        tile = NextOnChain(*this, tile);
    }
    return 0;
}

int32_t CRoom::FindNearestFighter(const CFixedVector& from, CFixedVector* point)
{
    bool found = false;
    uint32_t best = 0;
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
        // Only the tile's first creature is looked at.
        CCreature* first = nullptr;
        ForEachThingOnTile(ElementOf(ChainTile{x, y}), [&](CThing* thing) {
            if (thing->Type != kThingCreature)
                return true;
            first = static_cast<CCreature*>(thing);
            return false;
        });
        // A tile whose first creature isn't in the fight group adds nothing, even if a fighter
        // stands behind it in the tile's list.
        if (!first || first->State.GetGroup() != kGroupFight)
            return;
        const uint32_t d = ScaledDistance(from, first->Position);
        // The found flag is needed because 0 is a real distance. Only a smaller distance replaces
        // the best, so on a tie the earlier tile on the chain stays. A null point still gives the
        // answer whether there is a fighter.
        if (!found || d < best) {
            found = true;
            best = d;
            if (point)
                *point = first->Position;
        }
    });
    return found ? 1 : 0;
}

uint16_t CRoom::FindNearestOutsideCreature(CCreature* creature)
{
    if (!creature)
        return 0;
    uint16_t bestTag = 0;
    uint32_t best = 0;
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
        ForEachThingOnTile(ElementOf(ChainTile{x, y}), [&](CThing* thing) {
            if (thing->Type != kThingCreature || thing == creature)
                return true;
            CCreature* other = static_cast<CCreature*>(thing);
            // Looks for creatures that stand on this room's tiles but don't belong to it. One with
            // no room qualifies at once; one of another room only if that room is a library and
            // the creature isn't in the research group. Creatures of this room are never taken.
            bool candidate = other->RoomId == 0;
            if (!candidate && other->RoomId != TagId) {
                const CRoom* room = OpenRoomManager ? OpenRoomManager->GetRoom(other->RoomId) : nullptr;
                candidate = room && room->TypeId == kRoomLibrary && other->State.GetGroup() != kGroupResearch;
            }
            if (!candidate)
                return true;
            const uint32_t d = ScaledDistance(creature->Position, other->Position);
            // A bestTag of 0 means that nothing has been found yet, so the first candidate is
            // taken whatever its distance.
            if (bestTag == 0 || d < best) {
                bestTag = other->TagId;
                best = d;
            }
            return true;
        });
    });
    return bestTag;
}

int32_t CRoom::HasFreePlacementTile(int32_t column, int32_t row) const
{
    const MapElement* here = ElementOf(ChainTile{column, row});
    // The count matters only for an interior tile of this very room. For a place elsewhere the
    // answer is 1, so a caller needn't check the tile first.
    if (!here || here->GetRoomTag() != TagId || !IsInterior(here))
        return 1;
    int64_t placementTiles = 0;
    int64_t creatures = 0;
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
        const MapElement* element = ElementOf(ChainTile{x, y});
        if (!IsInterior(element))
            return;
        ++placementTiles;
        ForEachThingOnTile(element, [&](CThing* thing) {
            creatures += thing->Type == kThingCreature ? 1 : 0;
            return true;
        });
    });
    // Compares totals over the whole room, not the given tile: with 9 interior tiles, 8 creatures
    // on them leave room and 9 don't. Several creatures on one tile each count.
    return creatures < placementTiles ? 1 : 0;
}

// The landed names of the creature walks' pickers.
int32_t CRoom::GetRandomUsableTilePosition(CFixedVector& out) const
{
    return FindRandomArrivalTile(out);
}

// Not the unshuffled twin of the function above: wall tiles pass here and blockers aren't tested.
int32_t CRoom::GetFirstUsableTilePosition(CFixedVector& out) const
{
    return FindFirstBorderTile(out);
}
