// The tile values the map derives: neighbour masks, settled flags and
// block distances.
#include "game/world/Map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "library/IntMath.h"
#include "game/world/MapTestSupport.h"

using namespace maptest;

using MapDerived = MapFixture;

namespace {

// Bit k stands for the neighbour reached by entry k of the offsets table further down: 0 is the
// tile above (y - 1), then clockwise through 2 right, 4 below and 6 left to 7, above and left.
// Bits({2, 3, 4}) is 4 + 8 + 16 = 28.
uint8_t Bits(std::initializer_list<int32_t> bits)
{
    uint8_t mask = 0;
    for (int32_t bit : bits)
        mask |= uint8_t(1u << bit);
    return mask;
}

// Turns a squared distance in tiles into the value a tile stores: quarter tiles, rounded down and
// capped at 15 so that it fits in four bits. A square of 1 gives sqrt(16) = 4, 2 gives sqrt(32) =
// 5, 4 gives 8, and 16 gives 16, which is cut to 15.
int32_t StoredValue(int32_t squared)
{
    return std::min(int32_t(IntSqrt(uint32_t(squared) * 16u)), 15);
}

} // namespace

// ---------------------------------------------------------------------------
// Neighbour masks.

TEST_F(MapDerived, OnAOneTileMapEveryNeighbourIsOffTheMap)
{
    // Rock, floor and water follow the solid, the open and the joining rule in turn. All three
    // must set the bit of a neighbour off the map, so with no neighbour on the map the mask is
    // 255.
    for (uint8_t terrain : {kRock, kFloor, kWater}) {
        OpenGrid(1, 1);
        SetTile(0, 0, terrain);
        Map().UpdateNeighbourMasks(0, 0, 1);
        EXPECT_EQ(At(0, 0)->NeighbourMask, 255) << int(terrain);
    }
}

TEST_F(MapDerived, OpenTilesMarkDifferentTerrainSolidTilesMarkOpenNeighbours)
{
    OpenGrid(5, 5);
    SetTile(2, 2, kFloor);
    SetTile(2, 1, kFloor);     // bit 0: the same terrain
    SetTile(3, 2, kClaimed);   // bit 2: another open terrain
    Map().UpdateNeighbourMasks(2, 2, 0);
    // The cast matters: ~ works on int, so without it the expected value would be negative and
    // never equal the stored byte. Bits({0}) is 1, which makes the expected mask 254.
    EXPECT_EQ(At(2, 2)->NeighbourMask, uint8_t(~Bits({0}))) << "every other neighbour is rock";
    // A solid tile marks its open neighbours only.
    Map().UpdateNeighbourMasks(1, 2, 0);
    // Tile (1, 2) has (2, 1) above and to its right and (2, 2) to its right, both floor, hence
    // bits 1 and 2. The claimed tile at (3, 2) is two tiles away and plays no part.
    EXPECT_EQ(At(1, 2)->NeighbourMask, Bits({1, 2}));
    // A closed door counts as solid; an open or unbuilt one does not.
    DefineDoorType(1, 0x20);
    CDoor* door = AddDoor(1, local, 2, 1);
    Map().UpdateNeighbourMasks(1, 2, 0);
    // The new door at (2, 1) starts closed, so bit 1 drops out although the terrain under the door
    // is still floor.
    EXPECT_EQ(At(1, 2)->NeighbourMask, Bits({2}));
    // Writing the door's field changes no mask by itself. The mask has to be updated again before
    // it is read, here and after the door is closed.
    door->DoorOpen = 1;
    Map().UpdateNeighbourMasks(1, 2, 0);
    EXPECT_EQ(At(1, 2)->NeighbourMask, Bits({1, 2}));
    // With the door closed the door tile itself is solid.
    door->DoorOpen = 0;
    Map().UpdateNeighbourMasks(2, 1, 0);
    // Seen as solid, the door tile marks its open neighbours: (3, 2) at bit 3 and (2, 2) at bit 4.
    // By the open tiles' rule it would have marked the rock around it instead.
    EXPECT_EQ(At(2, 1)->NeighbourMask, Bits({3, 4}));
}

TEST_F(MapDerived, JoiningTerrainJoinsItsOwnTerrainAndRoomsOverTheSameLiquid)
{
    OpenGrid(5, 5);
    FillRect(0, 0, 4, 4, kWater);
    SetTile(2, 1, kLava);
    DefineRoomType(6, kRoomFloor, 0x1);
    AddRoom(6, local, {{3, 2}});   // over water: joins
    AddRoom(6, local, {{1, 2}});   // over lava: does not
    // The flag says which liquid lies under a room tile: set for lava, clear for water. The centre
    // is water, so the room at (1, 2) must not join, while the room at (3, 2), left without the
    // flag, does.
    At(1, 2)->OwnerWord |= kOwnerLavaUnderRoom;
    Map().UpdateNeighbourMasks(2, 2, 0);
    // The lava above clears bit 0 and the room over lava on the left clears bit 6. The six other
    // neighbours are water or the room over water, so the mask is 255 - 1 - 64 = 190.
    EXPECT_EQ(At(2, 2)->NeighbourMask, uint8_t(~Bits({0, 6})));
}

// Tiles inside the map and tiles on its edges take different paths: every
// tile of a mixed map, edges and corners included, against the rule told
// neighbour by neighbour.
TEST_F(MapDerived, EveryTileOfAMixedMapFollowsTheRuleOnTheEdgesAndInside)
{
    constexpr int32_t kWidth = 13;
    constexpr int32_t kHeight = 9;
    constexpr uint8_t kUndefinedA = 40;  // ids the level does not define
    constexpr uint8_t kUndefinedB = 41;
    OpenGrid(kWidth, kHeight);
    const uint8_t terrains[] = {kRock, kFloor, kClaimed, kWater, kLava, kGold, kUndefinedA, kUndefinedB};
    std::mt19937 random(7);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            SetTile(x, y, terrains[random() % std::size(terrains)]);
    // Rooms that stand on water and on lava, inside and on the edges.
    DefineRoomType(6, kRoomFloor, 0x1);
    struct RoomTile {
        int32_t x, y;
        bool lava;
    };
    // Each entry becomes a room of one tile. Three stand inside the map and three on its edges, of
    // which (12, 8) is the bottom right corner. (4, 4) and (5, 4) are side by side with different
    // liquids below, so nearby liquid tiles meet both answers.
    for (const RoomTile& tile : {RoomTile{4, 4, false}, RoomTile{5, 4, true}, RoomTile{0, 3, false},
                                 RoomTile{12, 8, true}, RoomTile{7, 0, false}, RoomTile{9, 5, false}}) {
        AddRoom(6, local, {{tile.x, tile.y}});
        if (tile.lava)
            At(tile.x, tile.y)->OwnerWord |= kOwnerLavaUnderRoom;
    }
    // Doors on floor: closed, open, unbuilt, and of a type that never
    // blocks; inside and on the edges.
    DefineDoorType(1, 0x20);
    DefineDoorType(2, 0);
    struct DoorTile {
        int32_t x, y;
        uint8_t type;
        int32_t open, blueprint;
    };
    std::vector<std::pair<int32_t, int32_t>> closedDoors;
    for (const DoorTile& tile : {DoorTile{2, 2, 1, 0, 0}, DoorTile{3, 6, 1, 1, 0}, DoorTile{10, 2, 1, 0, 1},
                                 DoorTile{6, 6, 2, 0, 0}, DoorTile{0, 6, 1, 0, 0}, DoorTile{12, 1, 1, 0, 0},
                                 DoorTile{8, 8, 1, 0, 0}}) {
        // The floor goes down first because the random terrain here may be solid. On floor, only
        // the door can make the tile solid.
        SetTile(tile.x, tile.y, kFloor);
        CDoor* door = AddDoor(tile.type, local, tile.x, tile.y);
        door->DoorOpen = uint8_t(tile.open);
        door->Blueprint = uint8_t(tile.blueprint);
        // Of the seven doors only (2, 2), (0, 6), (12, 1) and (8, 8) end up in the list. An open
        // door, an unbuilt one and one of type 2 leave their tiles open.
        if (tile.type == 1 && !tile.open && !tile.blueprint)
            closedDoors.emplace_back(tile.x, tile.y);
    }
    const auto closedDoor = [&](int32_t x, int32_t y) {
        return std::find(closedDoors.begin(), closedDoors.end(), std::make_pair(x, y)) != closedDoors.end();
    };
    // The index of an entry is the bit number in the mask, so the order must stay as it is: from
    // the tile above, clockwise.
    const int32_t offsets[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            Map().UpdateNeighbourMasks(x, y, 0);
            const MapElement* tile = At(x, y);
            // Room tiles take their masks from another source, which has its own test below. They
            // still count as neighbours of the tiles checked here.
            if (tile->GetRoomTag() != 0)
                continue;
            const TerrainDefinition& terrain = tile->GetTerrain();
            // Joining is asked before solid, and the branches below keep that order: a tile whose
            // terrain has this flag follows the joining rule whatever else it is.
            const bool joining = (terrain.Flags & kTerrainNumberedVariants) != 0;
            const bool solid = IsSolidTerrain(terrain) || closedDoor(x, y);
            uint8_t expected = 0;
            for (int32_t k = 0; k < 8; ++k) {
                const int32_t nx = x + offsets[k][0];
                const int32_t ny = y + offsets[k][1];
                bool set = true;  // off the map
                if (Map().IsTileOnMap(nx, ny)) {
                    const MapElement* other = At(nx, ny);
                    if (joining) {
                        const bool lavaUnder = (other->OwnerWord & kOwnerLavaUnderRoom) != 0;
                        // A room tile joins when its lava flag agrees with this tile's own liquid:
                        // a lava tile joins rooms with the flag set, any other joining tile rooms
                        // with it clear. Without a room, only the same terrain type counts.
                        set = other->TerrainType == tile->TerrainType ||
                              (other->GetRoomTag() != 0 && IsLavaTerrain(terrain) == lavaUnder);
                    } else if (solid) {
                        set = !IsSolidTerrain(other->GetTerrain()) && !closedDoor(nx, ny);
                    } else {
                        // Definitions are compared by address, not type ids. Whether the two
                        // undefined ids count as the same terrain therefore depends on what
                        // GetTerrain gives for them, and the update has to agree with that.
                        set = &other->GetTerrain() != &terrain;
                    }
                }
                if (set)
                    expected |= uint8_t(1u << k);
            }
            EXPECT_EQ(tile->NeighbourMask, expected) << "tile (" << x << ", " << y << ")";
        }
    }
}

TEST_F(MapDerived, RoomTilesTakeTheRoomManagersMask)
{
    OpenGrid(6, 6);
    DefineRoomType(6, kRoomFloor);
    AddRoom(6, local, Square(1, 1, 3, 3));
    Map().UpdateNeighbourMasks(2, 2, 1);
    EXPECT_EQ(At(2, 2)->NeighbourMask, 255) << "interior";
    // In a room a set bit means that the neighbour belongs to the room, unlike the rule for open
    // floor. From the top left corner those are the tiles to the right, below right and below: 4 +
    // 8 + 16 = 28.
    EXPECT_EQ(At(1, 1)->NeighbourMask, Bits({2, 3, 4}));
}

// ---------------------------------------------------------------------------
// Settled flags.

TEST_F(MapDerived, SettledFlagsByTheCentreAndItsSideNeighbours)
{
    OpenGrid(5, 5);
    FillRect(0, 0, 4, 4, kRock, neutral);
    // The field settled is the centre's flag after the update, and neighboursKept says whether the
    // rock tile above it still has the flag it was given beforehand.
    struct Case {
        const char* name;
        uint8_t centre;
        uint16_t owner;
        bool settled;
        bool neighboursKept;
    };
    const Case cases[] = {
        {"neutral rock among neutral rock", kRock, neutral, true, true},
        {"owned floor among rock", kClaimed, local, false, false},
        {"owned wall among rock", kWall, local, true, true},
        {"water", kWater, local, true, false},
        {"neutral floor among neutral rock", kFloor, neutral, true, true},
    };
    for (const Case& c : cases) {
        // The whole map is refilled and every flag set again for each case, because an update can
        // clear flags that the next case expects to find set.
        FillRect(0, 0, 4, 4, kRock, neutral);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 5; ++x)
                At(x, y)->FlagByte |= kTileSettled;
        SetTile(2, 2, c.centre, c.owner);
        Map().UpdateSettledFlags(2, 2);
        EXPECT_EQ(At(2, 2)->IsSettled(), c.settled) << c.name;
        EXPECT_EQ(At(2, 1)->IsSettled(), c.neighboursKept) << c.name;
        EXPECT_TRUE(At(1, 1)->IsSettled()) << "diagonals are not touched";
    }
    // Liquid neighbours keep their flag beside anything.
    SetTile(2, 2, kClaimed, local);
    // Beside owned floor a rock neighbour loses its flag, as the second case shows. Lava in the
    // same place must keep it.
    SetTile(2, 1, kLava, neutral);
    At(2, 1)->FlagByte |= kTileSettled;
    Map().UpdateSettledFlags(2, 2);
    EXPECT_TRUE(At(2, 1)->IsSettled());
    // A flag that was clear is never set on a neighbour.
    At(2, 3)->FlagByte &= uint8_t(~kTileSettled);
    // Neutral rock in the centre leaves a neighbour's flag set, as the first case shows. Even so,
    // the cleared flag below must stay clear, so the update can take a neighbour's flag away but
    // not give it.
    SetTile(2, 2, kRock, neutral);
    Map().UpdateSettledFlags(2, 2);
    EXPECT_FALSE(At(2, 3)->IsSettled());
}

TEST_F(MapDerived, NeighboursOffTheMapLeaveTheAllNeighbourTestsAlone)
{
    OpenGrid(3, 3);
    FillRect(0, 0, 2, 2, kFloor, neutral);
    At(0, 0)->FlagByte &= uint8_t(~kTileSettled);
    // The corner has only two side neighbours on the map. If the two missing ones counted as
    // failing, the flag could not come back here.
    Map().UpdateSettledFlags(0, 0);
    EXPECT_TRUE(At(0, 0)->IsSettled());
    manager.GameTurn = 9;
    Map().UpdateSettledFlags(1, 1);
    EXPECT_EQ(Map().GameTickLastUpdated, 9u);
}

// ---------------------------------------------------------------------------
// Block distances.

class MapBlockDistances : public MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        // On 24 x 24 tiles an update at (12, 12) stays clear of the edges: it changes tiles 7 to
        // 17, whose searches reach tiles 3 to 20. Everything starts as open floor, so only what a
        // test places can block.
        OpenGrid(24, 24);
        FillRect(0, 0, 23, 23, kClaimed, local);
    }
    int32_t Distance(int32_t x, int32_t y) { return At(x, y)->GetBlockDistance(); }
};

TEST_F(MapBlockDistances, MeasuredFromTheTilesCornerOfSmallestXAndY)
{
    struct Case {
        int32_t dx, dy;
        int32_t distance;
    };
    // A blocking tile left of or above gives 0; right of or below, a whole
    // tile: sqrt(16) = 4 quarter tiles.
    const Case cases[] = {{-1, 0, 0}, {0, -1, 0}, {-1, -1, 0}, {1, 0, 4}, {0, 1, 4}, {1, 1, 5},
                          {2, 0, 8},  {-3, 0, 8}, {3, 3, 15},  {0, 0, 0}};
    // A negative offset counts one tile less, because a tile's near side is what is measured. A
    // rock at dx = -3 is 2 tiles off: 2 x 2 x 16 = 64, root 8. At (3, 3) the square 18 lies beyond
    // the limit of 16, so 15 is stored.
    for (const Case& c : cases) {
        FillRect(0, 0, 23, 23, kClaimed, local);
        SetTile(12 + c.dx, 12 + c.dy, kRock);
        Map().UpdateBlockDistances(12, 12, 0);
        EXPECT_EQ(Distance(12, 12), c.distance) << c.dx << ", " << c.dy;
        Map().UpdateBlockDistances(12, 12, 1);
        EXPECT_EQ(Distance(12, 12), c.distance) << "short range: " << c.dx << ", " << c.dy;
    }
}

TEST_F(MapBlockDistances, ObstructedTilesBlockAndNothingNearGivesFifteen)
{
    Map().UpdateBlockDistances(12, 12, 0);
    EXPECT_EQ(Distance(12, 12), 15);
    // The terrain stays open claimed floor, so the 4 stored next can only come from the flag: the
    // tile to the right is one whole tile away.
    At(13, 12)->OwnerWord |= kOwnerObstructed;
    Map().UpdateBlockDistances(12, 12, 0);
    EXPECT_EQ(Distance(12, 12), 4);
}

TEST_F(MapBlockDistances, TheFirstColumnAndRowEndAtZeroBesideTheMapEdge)
{
    Map().UpdateBlockDistances(2, 2, 0);
    // An update at (2, 2) runs its second pass over tiles -1 to 6, so 6 is the last row and column
    // where the map's edge counts as blocking. Tiles in column 0 have it directly on their left,
    // which gives 0.
    for (int32_t i = 0; i <= 6; ++i) {
        EXPECT_EQ(Distance(0, i), 0) << "first column, row " << i;
        EXPECT_EQ(Distance(i, 0), 0) << "first row, column " << i;
    }
    EXPECT_EQ(Distance(1, 1), 4) << "one tile in: the edge is a tile away";
    EXPECT_EQ(Distance(6, 6), 15) << "outside pass 2's square the edge does not count";
}

TEST_F(MapBlockDistances, ChangedValuesRefreshTheirTiles)
{
    Map().UpdateBlockDistances(12, 12, 0);
    // The first update may well have sent notices of its own. They are cleared so that the
    // emptiness checked next belongs to the second update, which finds the same values stored
    // already.
    engine.messages.clear();
    Map().UpdateBlockDistances(12, 12, 0);
    EXPECT_TRUE(engine.messages.empty()) << "nothing changed, nothing sent";
    SetTile(12, 12, kRock);
    Map().UpdateBlockDistances(12, 12, 0);
    EXPECT_FALSE(engine.MessagesOf(kMessageTileChanged).empty());
    EXPECT_EQ(Distance(13, 12), 0);
}

TEST_F(MapBlockDistances, ATerrainChangeInPlayUpdatesThemWhileALoadingLevelDefers)
{
    Map().UpdateBlockDistances(12, 12, 0);
    // With this status set, the terrain change must leave the stored distance at 15, although the
    // rock now stands directly to the left of (12, 12).
    world->Status |= kWorldLoadingLevel;
    Map().ChangeTerrain(11, 12, kRock, 0, 1, 1);
    world->Status &= uint8_t(~kWorldLoadingLevel);
    EXPECT_EQ(Distance(12, 12), 15);
    // The tile is rock already from the call made while loading. Asking for the same terrain again
    // must still bring the distances up to date, which gives 0 for a blocking tile on the left.
    Map().ChangeTerrain(11, 12, kRock, 0, 1, 1);
    EXPECT_EQ(Distance(12, 12), 0);
}

TEST_F(MapBlockDistances, RingSearchEqualsSquareSearchOnRandomMaps)
{
    std::mt19937 random(20240611u);
    for (int32_t round = 0; round < 40; ++round) {
        const uint32_t density = 1 + random() % 30;
        for (int32_t y = 0; y < 24; ++y)
            for (int32_t x = 0; x < 24; ++x)
                SetTile(x, y, random() % 100 < density ? kRock : kClaimed, local);
        // From 4 to 19 the whole search square, four tiles back and three forward, lies on the
        // map. The comparison therefore does not depend on how a search treats tiles beyond the
        // edge.
        for (int32_t y = 4; y <= 19; ++y) {
            for (int32_t x = 4; x <= 19; ++x) {
                const int32_t ring = Map().GetFarBlockDistanceSquared(x, y);
                ASSERT_EQ(ring, Map().GetFarBlockDistanceSquaredBySquare(x, y)) << x << ", " << y;
                // The near search is compared only after conversion, so its square may differ
                // where the stored value does not: any square of 15 or more is stored as 15.
                ASSERT_EQ(StoredValue(ring), StoredValue(Map().GetNearBlockDistanceSquared(x, y)))
                    << "near and far store the same value at " << x << ", " << y;
            }
        }
    }
}

TEST_F(MapBlockDistances, AnUpdateStoresTheSquareSearchesOfBothPassesOnRandomMaps)
{
    // Pass 1 sets the 11 x 11 tiles round the changed tile to the nearest
    // blocking tile of their 8 x 8 square (off the map: open); pass 2 the
    // 8 x 8 tiles nearest to the same with every tile off the map blocking.
    const auto square = [&](int32_t x, int32_t y, bool offBlocks) {
        // Starting at 16 gives the result for an empty square: sqrt(256) = 16, stored as 15. It
        // also caps the far corners, whose square is 9 + 9 = 18.
        int32_t best = 16;
        for (int32_t dy = -4; dy <= 3; ++dy) {
            for (int32_t dx = -4; dx <= 3; ++dx) {
                const bool on = Map().IsTileOnMap(x + dx, y + dy);
                // A tile on the map counts only if it blocks. A tile off the map counts only when
                // offBlocks is set, and it must not be looked up as an element.
                if (on ? !CMap::IsElementBlocking(*At(x + dx, y + dy)) : !offBlocks)
                    continue;
                // Brings negative offsets to the near side of the tile: -1 becomes 0 and -4
                // becomes -3. Four tiles back and three forward thus both reach at most 3 tiles.
                const int32_t a = dx < 0 ? dx + 1 : dx;
                const int32_t b = dy < 0 ? dy + 1 : dy;
                best = std::min(best, a * a + b * b);
            }
        }
        return StoredValue(best);
    };
    std::mt19937 random(20261216u);
    for (int32_t round = 0; round < 60; ++round) {
        const uint32_t density = random() % 25;
        for (int32_t y = 0; y < 24; ++y)
            for (int32_t x = 0; x < 24; ++x)
                SetTile(x, y, random() % 100 < density ? kRock : kClaimed, local);
        const int32_t column = int32_t(random() % 24);
        const int32_t row = int32_t(random() % 24);
        Map().UpdateBlockDistances(column, row, 0);
        for (int32_t ty = -5; ty <= 5; ++ty) {
            for (int32_t tx = -5; tx <= 5; ++tx) {
                const int32_t x = column + tx;
                const int32_t y = row + ty;
                if (!Map().IsTileOnMap(x, y))
                    continue;
                // These tiles hold the second pass's result, the rest of the 11 x 11 the first's.
                // With no rock near, tile (1, 12) gets 4 from an update at (4, 12), where the edge
                // blocks, but 15 from one at (6, 12), where tx is -5.
                const bool second = tx >= -3 && tx <= 4 && ty >= -3 && ty <= 4;
                ASSERT_EQ(Distance(x, y), square(x, y, second))
                    << "tile " << x << ", " << y << " round " << column << ", " << row;
            }
        }
    }
}

TEST_F(MapBlockDistances, AnUpdateRefreshesAsStoringEachPassTileByTileWould)
{
    // The update against its plain form: pass 1 then pass 2 stored tile by
    // tile with SetBlockDistance, each change refreshing its tile (colour
    // code, notice, the 3 x 3 masks). Masks and colour codes start stale
    // and values start at random, so every refresh, and every tile the two
    // passes set and set back, shows in the result.
    const auto square = [&](int32_t x, int32_t y, bool offBlocks) {
        int32_t best = 16;
        for (int32_t dy = -4; dy <= 3; ++dy) {
            for (int32_t dx = -4; dx <= 3; ++dx) {
                const bool on = Map().IsTileOnMap(x + dx, y + dy);
                if (on ? !CMap::IsElementBlocking(*At(x + dx, y + dy)) : !offBlocks)
                    continue;
                const int32_t a = dx < 0 ? dx + 1 : dx;
                const int32_t b = dy < 0 ? dy + 1 : dy;
                best = std::min(best, a * a + b * b);
            }
        }
        return StoredValue(best);
    };
    // Holds what an update can change: the room word, which carries the distance in its top four
    // bits, the mask, the colour code and the notices in the order they were sent.
    struct Snapshot {
        std::vector<uint16_t> roomWords, colours;
        std::vector<uint8_t> masks;
        std::vector<GameMessage> notices;
    };
    constexpr int32_t kSide = 24;
    const auto take = [&] {
        Snapshot shot;
        for (int32_t i = 0; i < kSide * kSide; ++i) {
            shot.roomWords.push_back(Map().MapElements[i].RoomWord);
            shot.masks.push_back(Map().MapElements[i].NeighbourMask);
            shot.colours.push_back(Map().ColourCodes[i]);
        }
        shot.notices = engine.messages;
        return shot;
    };
    // Puts the tiles back as they were, so that both forms start from the same state. The notices
    // are emptied rather than restored, because only those sent by the run that follows are
    // compared.
    const auto restore = [&](const Snapshot& shot) {
        for (int32_t i = 0; i < kSide * kSide; ++i) {
            Map().MapElements[i].RoomWord = shot.roomWords[size_t(i)];
            Map().MapElements[i].NeighbourMask = shot.masks[size_t(i)];
            Map().ColourCodes[i] = shot.colours[size_t(i)];
        }
        engine.messages.clear();
    };
    std::mt19937 random(20261217u);
    for (int32_t round = 0; round < 80; ++round) {
        const uint32_t density = random() % 20;
        for (int32_t y = 0; y < kSide; ++y) {
            for (int32_t x = 0; x < kSide; ++x) {
                SetTile(x, y, random() % 100 < density ? kRock : kClaimed, local);
                MapElement* element = At(x, y);
                // Replaces only the top four bits, which hold the distance, and keeps the lower
                // twelve. With 9 drawn, 0x0006 becomes 0x9006.
                element->RoomWord = uint16_t((element->RoomWord & 0x0FFF) | ((random() % 16) << 12));
                element->NeighbourMask = uint8_t(random());
                Map().ColourCodes[x + y * kSide] = uint16_t(random() % 64);
            }
        }
        engine.flaggedCells.clear();
        engine.flaggedCells.insert({int32_t(random() % kSide), int32_t(random() % kSide)});
        const int32_t column = int32_t(random() % kSide);
        const int32_t row = int32_t(random() % kSide);
        const Snapshot before = take();
        // Placing the tiles may have sent notices. They are dropped after the snapshot, so that
        // the plain form records only its own.
        engine.messages.clear();
        for (int32_t ty = -5; ty <= 5; ++ty)
            for (int32_t tx = -5; tx <= 5; ++tx)
                if (Map().IsTileOnMap(column + tx, row + ty))
                    Map().SetBlockDistance(At(column + tx, row + ty), column + tx, row + ty,
                                           square(column + tx, row + ty, false));
        // This must follow the first pass. A tile that pass 1 changes and pass 2 sets back
        // refreshes twice, and the update has to show the same two refreshes in the same order.
        for (int32_t ty = -3; ty <= 4; ++ty)
            for (int32_t tx = -3; tx <= 4; ++tx)
                if (Map().IsTileOnMap(column + tx, row + ty))
                    Map().SetBlockDistance(At(column + tx, row + ty), column + tx, row + ty,
                                           square(column + tx, row + ty, true));
        const Snapshot plain = take();
        restore(before);
        Map().UpdateBlockDistances(column, row, 0);
        const Snapshot update = take();
        ASSERT_EQ(update.roomWords, plain.roomWords) << "round " << round;
        ASSERT_EQ(update.masks, plain.masks) << "round " << round;
        ASSERT_EQ(update.colours, plain.colours) << "round " << round;
        // The sizes must be known to match before the loop, which indexes the update's notices by
        // the plain form's count. ASSERT leaves the test here on a mismatch, where EXPECT would go
        // on and read past the end.
        ASSERT_EQ(update.notices.size(), plain.notices.size()) << "round " << round;
        for (size_t i = 0; i < plain.notices.size(); ++i) {
            ASSERT_EQ(update.notices[i].Id, plain.notices[i].Id) << "round " << round << ", notice " << i;
            ASSERT_EQ(update.notices[i].Param1, plain.notices[i].Param1) << "round " << round << ", notice " << i;
            ASSERT_EQ(update.notices[i].Param2, plain.notices[i].Param2) << "round " << round << ", notice " << i;
        }
    }
}

TEST_F(MapBlockDistances, OpenDistanceMeasuresToTheNearestOpenTile)
{
    FillRect(0, 0, 23, 23, kRock);
    SetTile(14, 12, kClaimed, local);
    // The result is a plain square, not the stored quarter tiles, measured from the same corner: 2
    // tiles to the right give 4, the tile directly to the left gives 0, and nothing in reach gives
    // the limit of 16.
    EXPECT_EQ(Map().GetOpenDistanceSquared(12, 12), 4);
    EXPECT_EQ(Map().GetOpenDistanceSquared(15, 12), 0);
    EXPECT_EQ(Map().GetOpenDistanceSquared(2, 2), 16);
}
