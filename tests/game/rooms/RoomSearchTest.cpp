// Positions and searches inside a room: which tiles each picker takes, how
// many draws each makes, the bounded walks and the nearest-creature ties.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>

#include "game/creatures/State.h"
#include "game/nav/CreatureNavigation.h"
#include "tests/game/rooms/RoomRulesTestSupport.h"

namespace roomsearch {

// Builds small rooms on a test map and checks which tiles each position search may answer, what it
// returns when none qualifies and how many draws it takes from the world's game seed. Terrain,
// interior marks, creatures, objects and bodies narrow the candidates. Where several tiles can
// come out, the random pick is repeated and checked against a rule; where one tile is left, the
// test names it.
class RoomSearch : public roomrules::RoomRulesFixture {};

// The number of draws matters because one more or fewer shifts the seed for whatever draws next. A
// random pick costs one draw even with a single candidate, such as the lair's one interior tile; a
// search without candidates, or one that takes the first in order, costs none.
TEST_F(RoomSearch, EachSearchMakesItsDrawsAndNoneWithoutCandidates)
{
    // A 3 x 3 lair with an interior centre, and a one-tile room.
    CRoom* lair = Rect(kLair, 2, 2, 4, 4);
    MarkInterior(3, 3);
    CRoom* single = Rect(kTreasury, 8, 8, 8, 8);
    // The only creature here, so the search for another one near it has nothing to return.
    CCreature* soldier = Creature(kSoldier, local, 3, 3);
    ASSERT_NE(soldier, nullptr);
    DrawCounter draws(&world->GameSeed);
    CFixedVector point{};
    uint8_t side = 0;
    int32_t column = 0;
    int32_t row = 0;
    struct Case {
        const char* name;
        std::function<int32_t()> search;
        int32_t result;
        int32_t draws;
    };
    // GetRandomTilePosition gives no result to compare, so its lambda returns 1 itself and that
    // row tests the draw alone. The single tile of the last row was never marked interior.
    const Case cases[] = {
        {"random tile, any", [&] { lair->GetRandomTilePosition(point, 1, 0); return 1; }, 1, 1},
        {"random interior tile", [&] { return lair->FindRandomTilePosition(1, 0, point, &side); }, 1, 1},
        {"neither interior nor wall asked", [&] { return lair->FindRandomTilePosition(0, 0, point, &side); }, 0, 0},
        {"free tile", [&] { return lair->GetRandomFreeTilePosition(&column, &row); }, 1, 1},
        {"arrival tile", [&] { return lair->FindRandomArrivalTile(point); }, 1, 1},
        {"border tile", [&] { return lair->FindRandomBorderTile(point); }, 1, 1},
        {"first border tile", [&] { return lair->FindFirstBorderTile(point); }, 1, 0},
        {"neighbour of 8", [&] { return lair->FindNeighbourTile(CFixedVector{Centre(2), Centre(2), 0}, point, 8, 1, 0); }, 1, 1},
        {"free body tile", [&] { return lair->FindFreeBodyTile(point); }, 1, 1},
        {"nearest idle creature", [&] { return int32_t(lair->FindNearestOutsideCreature(soldier)); }, 0, 0},
        {"nearest fighter", [&] { return lair->FindNearestFighter(point, &point); }, 0, 0},
        {"one-tile room, no interior tile", [&] { return single->FindRandomTilePosition(1, 0, point, &side); }, 0, 0},
    };
    for (const Case& c : cases) {
        draws.Reset();
        EXPECT_EQ(c.search(), c.result) << c.name;
        EXPECT_EQ(draws.Count("RoomTilePickers"), c.draws) << c.name;
        EXPECT_EQ(draws.Total(), c.draws) << c.name << ": no other draws";
    }
}

TEST_F(RoomSearch, RandomPickersTakeOnlyTheirKindOfTile)
{
    // Row 2 of rock above a 5 x 3 room: its top row has wall sides, its
    // middle row is interior.
    FillRect(1, 1, 7, 1, maptest::kRock);
    CRoom* room = Rect(kLibrary, 2, 2, 6, 4);
    // Three of the 15 tiles become interior; the ends of the middle row, (2, 3) and (6, 3), stay
    // border tiles.
    for (int32_t x = 3; x <= 5; ++x)
        MarkInterior(x, 3);
    // The expected sets come from asking the tiles themselves, so the test does not depend on
    // which sides the map counts as walls.
    std::set<std::pair<int32_t, int32_t>> walls;
    std::set<std::pair<int32_t, int32_t>> free;
    for (int32_t y = 2; y <= 4; ++y)
        for (int32_t x = 2; x <= 6; ++x) {
            int32_t sideOf = 0;
            const bool wall = At(x, y)->GetRoomWallSides(&sideOf) != 0;
            if (wall)
                walls.insert({x, y});
            if (!wall && !At(x, y)->IsRoomPlacementTile())
                free.insert({x, y});
        }
    ASSERT_FALSE(walls.empty()) << "the fixture needs a wall tile";
    for (int32_t i = 0; i < 40; ++i) {
        CFixedVector point{};
        // Starts at 0xFF so that a side the search left unwritten does not pass for a plain 0.
        uint8_t side = 0xFF;
        ASSERT_EQ(room->FindRandomTilePosition(0, 1, point, &side), 1);
        EXPECT_TRUE(walls.count(TileOf(point))) << "wall only";
        int32_t expected = 0;
        // A tile is 4096 units wide, so a shift by 12 gives its number: 10240 is the middle of
        // tile 2.
        At(point.x >> 12, point.y >> 12)->GetRoomWallSides(&expected);
        EXPECT_EQ(side, uint8_t(expected)) << "its wall side is reported";
        ASSERT_EQ(room->FindRandomTilePosition(1, 0, point, nullptr), 1);
        EXPECT_TRUE(At(point.x >> 12, point.y >> 12)->IsRoomPlacementTile()) << "interior only";
        int32_t column = 0;
        int32_t row = 0;
        ASSERT_EQ(room->GetRandomFreeTilePosition(&column, &row), 1);
        EXPECT_TRUE(free.count({column, row})) << "neither interior nor wall";
        // With the second argument 0 the third chooses the kind, 1 for border and 0 for interior.
        // The first test passes 1 as the second to take any tile.
        room->GetRandomTilePosition(point, 0, 1);
        EXPECT_FALSE(At(point.x >> 12, point.y >> 12)->IsRoomPlacementTile()) << "a border tile";
        room->GetRandomTilePosition(point, 0, 0);
        EXPECT_TRUE(At(point.x >> 12, point.y >> 12)->IsRoomPlacementTile()) << "an interior tile";
    }
}

TEST_F(RoomSearch, ATileThatIsInteriorAndWallCountsOnce)
{
    CRoom* room = Rect(kLibrary, 2, 2, 2, 2);
    // One tile that the map calls both: the walls round it and interior.
    FillRect(1, 1, 3, 1, maptest::kRock);
    MarkInterior(2, 2);
    int32_t sideOf = 0;
    const bool wall = At(2, 2)->GetRoomWallSides(&sideOf) != 0;
    DrawCounter draws(&world->GameSeed);
    CFixedVector point{};
    uint8_t side = 0;
    ASSERT_EQ(room->FindRandomTilePosition(1, 1, point, &side), 1);
    EXPECT_EQ(TileOf(point), std::make_pair(2, 2));
    // The side is compared only if the map reports a wall here; the pick and its single draw are
    // required either way.
    if (wall) {
        EXPECT_EQ(side, uint8_t(sideOf));
    }
    // One qualifying tile: the draw is over 1, so every seed picks it.
    EXPECT_EQ(draws.Count("RoomTilePickers"), 1);
}

// The Find searches answer 0 when nothing qualifies, while GetRandomTilePosition reports no
// failure and falls back to a tile of the room.
TEST_F(RoomSearch, PickersWithoutAQualifyingTileStopAfterOneRound)
{
    // A one-tile room whose tile is interior.
    CRoom* room = Rect(kLair, 5, 5, 5, 5);
    MarkInterior(5, 5);
    // This point lies in tile (0, 0), outside the room, so the (5, 5) expected below must have
    // been written by a search.
    CFixedVector point{1, 1, 1};
    EXPECT_EQ(room->FindRandomArrivalTile(point), 0) << "the tile examined twice, then none";
    EXPECT_EQ(room->FindRandomBorderTile(point), 0);
    EXPECT_EQ(room->FindFirstBorderTile(point), 0);
    room->GetRandomTilePosition(point, 0, 1);
    EXPECT_EQ(TileOf(point), std::make_pair(5, 5)) << "no border tile: the start tile";
    // A room of border tiles only asked for an interior tile.
    CRoom* plain = Rect(kLair, 8, 2, 10, 2);
    for (int32_t i = 0; i < 10; ++i) {
        plain->GetRandomTilePosition(point, 0, 0);
        EXPECT_EQ(point.y >> 12, 2);
        EXPECT_GE(point.x >> 12, 8);
        EXPECT_LE(point.x >> 12, 10);
    }
    CRoom* empty = world->Rooms.GetRoom(0);
    EXPECT_EQ(empty, nullptr);
}

// A blocking object rules the tile out for the random border search and, in the treasury but not
// in the lair, for arrival; the first-border search ignores it. Shape 4 rules the tile out for all
// three.
TEST_F(RoomSearch, ArrivalAndBorderTestsTableOverOneTile)
{
    // A one-tile room whose tile gets one property at a time.
    struct Case {
        const char* name;
        uint8_t type;
        bool blocked;
        uint8_t shape;
        int32_t arrival;
        int32_t border;
        int32_t first;
    };
    const Case cases[] = {
        {"plain open tile", kTreasury, false, 0, 1, 1, 1},
        {"blocked tile", kTreasury, true, 0, 0, 0, 1},
        {"blocked lair tile", kLair, true, 0, 1, 0, 1},
        {"not plain", kTreasury, false, 4, 0, 0, 0},
    };
    DefineObjectType(60, objectflag::kBlocksPlacement);
    int32_t x = 1;
    for (const Case& c : cases) {
        CRoom* room = Rect(c.type, x, 9, x, 9);
        if (c.blocked)
            AddObject(60, local, x, 9);
        SetNavigationTileShape(x, 9, c.shape);
        CFixedVector point{};
        EXPECT_EQ(room->FindRandomArrivalTile(point), c.arrival) << c.name;
        EXPECT_EQ(room->FindRandomBorderTile(point), c.border) << c.name;
        EXPECT_EQ(room->FindFirstBorderTile(point), c.first) << c.name;
        // Leaves a column between one room and the next: they lie at x = 1, 3, 5 and 7.
        x += 2;
    }
}

TEST_F(RoomSearch, NeighbourTilesStayInTheRoomAndOnTheMap)
{
    // A room in the map's corner: neighbours off the map are never taken.
    CRoom* corner = Rect(kLair, 0, 0, 1, 1);
    // Of the eight tiles round (0, 0) five lie off the map and three in the room, so each pick
    // must be one of those three.
    for (int32_t i = 0; i < 30; ++i) {
        CFixedVector out{};
        ASSERT_EQ(corner->FindNeighbourTile(CFixedVector{Centre(0), Centre(0), 77}, out, 8, 0, 0), 1);
        const auto tile = TileOf(out);
        EXPECT_TRUE(tile == std::make_pair(1, 0) || tile == std::make_pair(0, 1) || tile == std::make_pair(1, 1));
        EXPECT_EQ(out.z, 77) << "the from point's height";
        ASSERT_EQ(corner->FindNeighbourTile(CFixedVector{Centre(0), Centre(0), 0}, out, 4, 0, 0), 1);
        EXPECT_NE(TileOf(out), std::make_pair(1, 1)) << "four directions: never a diagonal";
    }
    // With its side neighbours occupied by creatures, the four-way search
    // with the creature test finds nothing.
    Creature(kSoldier, local, 1, 0);
    Creature(kSoldier, local, 0, 1);
    CFixedVector out{};
    EXPECT_EQ(corner->FindNeighbourTile(CFixedVector{Centre(0), Centre(0), 0}, out, 4, 0, 1), 0);
    EXPECT_EQ(corner->FindNeighbourTile(CFixedVector{Centre(0), Centre(0), 0}, out, 4, 0, 0), 1);
    // Interior state must match unless border only.
    MarkInterior(1, 1);
    // The start tile is not interior, so (1, 1) drops out. The creatures on the other two do not
    // matter, as the last argument is 0.
    for (int32_t i = 0; i < 20; ++i) {
        ASSERT_EQ(corner->FindNeighbourTile(CFixedVector{Centre(0), Centre(0), 0}, out, 8, 0, 0), 1);
        EXPECT_NE(TileOf(out), std::make_pair(1, 1));
    }
    // A tile of another room is no neighbour.
    CRoom* other = Rect(kLair, 3, 0, 3, 0);
    EXPECT_EQ(other->FindNeighbourTile(CFixedVector{Centre(3), Centre(0), 0}, out, 8, 0, 0), 0);
}

TEST_F(RoomSearch, FreeBodyTileSkipsTilesWithABody)
{
    CRoom* room = Rect(kGraveyard, 2, 2, 4, 2);
    MarkInterior(2, 2);
    MarkInterior(4, 2);
    Body(kSoldier, Centre(2), Centre(2));
    // Only (4, 2) is left in each round: (2, 2) holds the body and (3, 2) is not interior.
    for (int32_t i = 0; i < 20; ++i) {
        CFixedVector out{};
        ASSERT_EQ(room->FindFreeBodyTile(out), 1);
        EXPECT_EQ(TileOf(out), std::make_pair(4, 2));
    }
    // With both interior tiles taken the search fails although (3, 2) is empty: a border tile does
    // not stand in.
    Body(kSoldier, Centre(4), Centre(2));
    CFixedVector out{};
    EXPECT_EQ(room->FindFreeBodyTile(out), 0);
}

TEST_F(RoomSearch, ExitStopsAtTheFirstOpenTileAndAnswersItsRouteTest)
{
    // A one-tile room in rock; of its neighbours only the south-west and
    // west ones are open (the 8-table takes south-west first). No
    // navigation map: no route.
    FillRect(4, 4, 6, 6, maptest::kRock);
    // The room and the two claimed tiles must be laid over the rock; filling it afterwards would
    // close them again.
    CRoom* room = Rect(kLair, 5, 5, 5, 5);
    SetTile(4, 6, maptest::kClaimed, local);
    SetTile(4, 5, maptest::kClaimed, local);
    CCreature* soldier = Creature(kSoldier, local, 5, 5);
    CFixedVector out{};
    DrawCounter draws(&world->GameSeed);
    const int32_t result = room->FindExitPosition(out, soldier);
    EXPECT_EQ(draws.Count("RoomTilePickers"), 1) << "the random start tile";
    EXPECT_EQ(TileOf(out), std::make_pair(4, 6));
    // The expected value comes from the same route test with the same arguments. A failed route
    // does not send the search on to (4, 5), since out still holds (4, 6).
    EXPECT_EQ(result, IsCreatureRouteAvailable(soldier, out, 0x80)) << "the answer is the route test of that tile";
}

TEST_F(RoomSearch, NearestCreaturesTieToTheFirstFoundAndSkipWorkers)
{
    CRoom* room = Rect(kLair, 2, 2, 6, 2);
    CRoom* library = Rect(kLibrary, 2, 5, 2, 5);
    // West and east stand one tile to either side of self, so only the order of the search can
    // decide between them.
    CCreature* self = Creature(kSoldier, local, 4, 2);
    CCreature* west = Creature(kSoldier, local, 3, 2);
    CCreature* east = Creature(kSoldier, local, 5, 2);
    ASSERT_TRUE(self && west && east);
    EXPECT_EQ(room->FindNearestOutsideCreature(self), west->TagId) << "the same distance: the first on the chain";
    // A creature that works in this room is passed over; one assigned to
    // another library without researching is not.
    west->RoomId = room->TagId;
    EXPECT_EQ(room->FindNearestOutsideCreature(self), east->TagId);
    west->RoomId = library->TagId;
    EXPECT_EQ(room->FindNearestOutsideCreature(self), west->TagId);
    west->RoomId = 0;
    EXPECT_EQ(room->FindNearestOutsideCreature(self), west->TagId);
    // West is at distance 0 from itself and would win if it were not left out.
    EXPECT_NE(room->FindNearestOutsideCreature(west), west->TagId) << "never the creature itself";
}

TEST_F(RoomSearch, FreePlacementTileCountsCreaturesOnInteriorTiles)
{
    CRoom* pit = Rect(kPit, 2, 2, 4, 4);
    MarkInterior(3, 3);
    EXPECT_EQ(pit->HasFreePlacementTile(3, 3), 1);
    EXPECT_EQ(pit->HasFreePlacementTile(2, 2), 1) << "not a placement tile";
    Creature(kSoldier, local, 3, 3);
    // One creature fills the interior tile. The answer belongs to the tile asked about: (2, 2)
    // keeps its 1.
    EXPECT_EQ(pit->HasFreePlacementTile(3, 3), 0);
    EXPECT_EQ(pit->HasFreePlacementTile(2, 2), 1);
}

} // namespace roomsearch
