// The tile tests, searches, floor heights, wall sides, drawn terrain and
// info text of map elements.
#include "game/world/MapElement.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/CharMapWriter.h"
#include "fixtures/StringTableWriter.h"
#include "game/world/MapTestSupport.h"
#include "library/CharMap.h"
#include "library/StringTable.h"

using namespace maptest;

// Each test starts from 12 x 12 tiles of neutral rock with a block of the local player's claimed
// floor at 2 to 5 in both directions. Tests rely on that place: (6, 3) touches the floor by a
// side, (6, 6) only by a corner.
class MapElements : public MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        OpenGrid(12, 12);
        FillRect(0, 0, 11, 11, kRock, neutral);
        FillRect(2, 2, 5, 5, kClaimed, local);
    }
};

TEST_F(MapElements, WallTests)
{
    struct Case {
        const char* name;
        uint8_t terrain;
        uint16_t owner;
        uint16_t health;
        bool destructibleSolid, fullOwnedWall, ownedPlainWall, neutralSpecial, damagedNeutral;
    };
    // The health values sit on the borders: rock is full at 1000 and damaged at 999, a wall is
    // full at 800 and not at 799. Impenetrable rock with health 0 must not count as damaged.
    const Case cases[] = {
        {"neutral rock", kRock, 0, 1000, true, false, false, false, false},
        {"damaged neutral rock", kRock, 0, 999, true, false, false, false, true},
        {"impenetrable rock", kImpenetrable, 0, 0, false, false, false, false, false},
        {"a full wall", kWall, 1, 800, true, true, true, false, false},
        {"a damaged wall", kWall, 1, 799, true, false, true, false, false},
        {"a neutral gold seam", kGold, 0, 500, true, false, false, true, false},
        {"an owned gold seam", kGold, 1, 500, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        // In the table owner 0 means neutral and anything else the local player. Terrain, owner
        // and health are all set anew, so no row depends on the one before.
        SetTile(6, 8, c.terrain, c.owner ? local : neutral, c.health);
        const MapElement* e = At(6, 8);
        EXPECT_EQ(e->IsDestructibleSolid(), c.destructibleSolid) << c.name;
        EXPECT_EQ(e->IsFullOwnedWall(), c.fullOwnedWall) << c.name;
        EXPECT_EQ(e->IsOwnedPlainWall(), c.ownedPlainWall) << c.name;
        EXPECT_EQ(e->IsNeutralSpecialWall(), c.neutralSpecial) << c.name;
        EXPECT_EQ(e->IsDamagedNeutralWall(), c.damagedNeutral) << c.name;
    }
}

TEST_F(MapElements, ReinforcingTests)
{
    // (6, 3) is beside the local floor at (5, 3); (8, 8) is not.
    struct Case {
        const char* name;
        int32_t x, y;
        uint8_t terrain;
        uint16_t owner;
        uint16_t health;
        bool start, keepOn, weakened;
    };
    // Short owner codes that keep the table readable. The loop turns them into the real player
    // ids, so they must not be passed to the tile functions directly.
    const uint16_t n = 0;
    const uint16_t l = 1;
    const uint16_t e = 2;
    // Neutral walls can be started on and own walls continued, both only beside the player's
    // floor. Rock is weakened by any loss of health. A wall needs less than half of its 800, so
    // 399 counts and 500 does not, and a neutral wall must also lie beside the floor.
    const Case cases[] = {
        {"neutral rock beside, damaged", 6, 3, kRock, n, 999, true, false, true},
        {"neutral rock beside, full", 6, 3, kRock, n, 1000, false, false, false},
        {"neutral rock away, damaged", 8, 8, kRock, n, 500, false, false, true},
        {"own wall beside, damaged", 6, 3, kWall, l, 500, false, true, false},
        {"own wall beside, below half", 6, 3, kWall, l, 399, false, true, true},
        {"own wall away, below half", 8, 8, kWall, l, 399, false, false, true},
        {"neutral ownable wall beside, below half", 6, 3, kWall, n, 399, true, false, true},
        {"neutral ownable wall away, below half", 8, 8, kWall, n, 399, false, false, false},
        {"an enemy's wall", 6, 3, kWall, e, 100, false, false, false},
        {"a gold seam", 6, 3, kGold, n, 100, false, false, false},
    };
    for (const Case& c : cases) {
        const uint16_t owner = c.owner == l ? local : c.owner == e ? enemy : neutral;
        SetTile(c.x, c.y, c.terrain, owner, c.health);
        const MapElement* tile = At(c.x, c.y);
        EXPECT_EQ(tile->CanStartReinforcing(local), c.start) << c.name;
        EXPECT_EQ(tile->CanContinueReinforcing(local), c.keepOn) << c.name;
        EXPECT_EQ(tile->IsWeakenedWall(local), c.weakened) << c.name;
        // Being owned and damaged needs no floor beside the tile, so the expected value follows
        // from the row itself: the local player's wall below its full health, whether at (6, 3) or
        // at (8, 8).
        EXPECT_EQ(tile->IsOwnedAndDamaged(local), c.owner == l && c.health < GetTerrain(c.terrain).FullHealth)
            << c.name;
        // Puts full neutral rock back so that the tile just tested cannot affect a later row,
        // which may use the other position.
        SetTile(c.x, c.y, kRock, neutral, 1000);
    }
}

TEST_F(MapElements, FloorTests)
{
    SetTile(8, 8, kFloor, neutral);
    SetTile(8, 9, kClaimed, enemy);
    SetTile(8, 10, kClaimed, neutral);
    EXPECT_TRUE(At(8, 8)->IsNeutralFloorSpecial());
    // Neutral claimed floor does not pass, though it has the same owner as the floor at (8, 8):
    // the terrain decides as well as the owner.
    EXPECT_FALSE(At(8, 10)->IsNeutralFloorSpecial());
    EXPECT_FALSE(At(8, 8)->IsEnemyFloorSpecial(local)) << "not claimable by another player";
    EXPECT_TRUE(At(8, 9)->IsEnemyFloorSpecial(local));
    EXPECT_FALSE(At(8, 9)->IsEnemyFloorSpecial(enemy));
    EXPECT_TRUE(At(6, 3)->IsBesideOwnedFloor(local));
    EXPECT_FALSE(At(7, 3)->IsBesideOwnedFloor(local));
    EXPECT_FALSE(At(6, 6)->IsBesideOwnedFloor(local)) << "diagonals do not count";
    // All the neighbours of (0, 2) are neutral and so match the owner asked for, but they are
    // rock. A matching owner alone is not enough.
    EXPECT_FALSE(At(0, 2)->IsBesideOwnedFloor(neutral)) << "rock is no floor";
}

TEST_F(MapElements, RoomsAreAttackableByTheirClaimRules)
{
    // Terrain 40 can be claimed, unlike the room floor under type 7. Three rooms of the same enemy
    // then differ only in type and terrain, which separates the rule for the heart from the rule
    // for the floor.
    DefineTerrain(40, kTerrainRoomFloor | kTerrainOwnable | kTerrainClaimable, 0, 0);
    DefineRoomType(6, 40);
    DefineRoomType(kRoomTypeDungeonHeart, 40);
    DefineRoomType(7, kRoomFloor);
    CRoom* plain = AddRoom(6, enemy, {{7, 7}});
    CRoom* heart = AddRoom(kRoomTypeDungeonHeart, enemy, {{8, 7}});
    CRoom* solidFloor = AddRoom(7, enemy, {{9, 7}});
    EXPECT_TRUE(At(7, 7)->IsAttackableByPlayer(local));
    EXPECT_FALSE(At(7, 7)->IsAttackableByPlayer(enemy)) << "the owner's own room";
    EXPECT_FALSE(At(8, 7)->IsAttackableByPlayer(local));
    // Bit 0 of the room's flags lifts the protection. It works for the heart, whose floor can be
    // claimed, and further down for the room of type 7, whose floor cannot.
    heart->FlagByte |= 1;  // destroyed
    EXPECT_TRUE(At(8, 7)->IsAttackableByPlayer(local));
    EXPECT_FALSE(At(9, 7)->IsAttackableByPlayer(local));
    solidFloor->FlagByte |= 1;
    EXPECT_TRUE(At(9, 7)->IsAttackableByPlayer(local));
    EXPECT_FALSE(At(3, 3)->IsAttackableByPlayer(enemy)) << "no room floor";
    (void)plain;
    EXPECT_TRUE(At(7, 7)->IsRoomOfType(6));
    EXPECT_FALSE(At(7, 7)->IsRoomOfType(7));
    EXPECT_TRUE(At(7, 7)->IsPlayersRoomOfType(6, enemy, 0));
    EXPECT_FALSE(At(7, 7)->IsPlayersRoomOfType(6, local, 0));
    EXPECT_FALSE(At(7, 7)->IsPlayersRoomOfType(6, local, 1));
    // Only the owner's table is changed, towards the player who asks. With the last argument 1
    // that is enough for the room to count, where the same call failed a moment before.
    PlayerOf(enemy)->Ally[GetPlayerNumber(local)] = 1;
    EXPECT_TRUE(At(7, 7)->IsPlayersRoomOfType(6, local, 1));
}

TEST_F(MapElements, ObstructionAndRoomPlacement)
{
    DefineObjectType(60, 0);
    DefineObjectType(61, 0x10000);
    DefineObjectType(75, 0);
    // All these types are defined up front because the test later turns one room into each of them
    // by writing its TypeId.
    for (uint8_t type : {3, 9, 11, 14, 16, 20, 13})
        DefineRoomType(type, kRoomFloor);
    EXPECT_TRUE(At(0, 0)->IsObstructed());
    EXPECT_FALSE(At(3, 3)->IsObstructed());
    // The object that does not obstruct is placed first. In the other order the obstructing one
    // would already decide the result, and the first kind would go untested.
    AddObject(61, local, 3, 3);
    EXPECT_FALSE(At(3, 3)->IsObstructed()) << "an object that does not obstruct";
    AddObject(60, local, 3, 3);
    EXPECT_TRUE(At(3, 3)->IsObstructed());

    CRoom* lair = AddRoom(11, local, Square(6, 6, 8, 8));
    // The masks are brought up to date before the tile's place in the room is asked. In the 3 x 3
    // room only (7, 7) has all eight neighbours inside it.
    Map().UpdateNeighbourMasks(7, 7, 1);
    EXPECT_TRUE(At(7, 7)->IsInterior());
    EXPECT_TRUE(At(7, 7)->IsObstructed()) << "the interior of a room of type 11";
    EXPECT_FALSE(At(6, 6)->IsObstructed());
    EXPECT_TRUE(At(7, 7)->IsRoomPlacementTile());
    EXPECT_FALSE(At(6, 7)->IsRoomPlacementTile()) << "not interior";
    // Part 1 accepts the interior and part 2 the edge, so each of these tiles passes just one of
    // them. Without a room, part 1 is met by solid terrain.
    EXPECT_TRUE(At(7, 7)->TestRoomPart(1));
    EXPECT_FALSE(At(7, 7)->TestRoomPart(2));
    EXPECT_TRUE(At(6, 7)->TestRoomPart(2));
    EXPECT_FALSE(At(6, 7)->TestRoomPart(3)) << "another kind: the room floor is not solid";
    EXPECT_TRUE(At(0, 0)->TestRoomPart(1)) << "no room: solid rock";
    EXPECT_EQ(At(7, 7)->GetRoomTileClass(), 0);
    struct Case {
        uint8_t type;
        int32_t phase;
        bool placement;
    };
    // Type 9 appears twice because its answer depends on the phase: placement in phase 0, none in
    // phase 1. The tile is interior throughout, so type 3 is refused for its type and not for its
    // position.
    const Case cases[] = {{3, 0, false}, {20, 0, true}, {9, 0, true}, {9, 1, false}, {16, 0, true}};
    for (const Case& c : cases) {
        // Only the type and phase change. The room keeps its tiles, and their masks stay valid
        // without another update.
        lair->TypeId = c.type;
        lair->PlacementPhase = uint8_t(c.phase);
        EXPECT_EQ(At(7, 7)->IsRoomPlacementTile(), c.placement) << int(c.type) << " phase " << c.phase;
    }
    lair->TypeId = 20;
    // The corner (6, 6) was free while the room had type 11, which obstructs only its interior.
    EXPECT_TRUE(At(6, 6)->IsObstructed()) << "every tile of a room of type 20";
    lair->TypeId = 16;
    EXPECT_EQ(At(7, 7)->GetRoomTileClass(), 2);
    EXPECT_EQ(At(6, 7)->GetRoomTileClass(), 1);
    // Type 14: a tile holding one of the room's objects of type 75 is taken.
    lair->TypeId = 14;
    CObject* listed = AddObject(75, local, 7, 7);
    EXPECT_TRUE(At(7, 7)->IsRoomPlacementTile()) << "not listed in the room";
    // Makes the object the head of the room's own list. Until then it stood on the tile without
    // taking it, because the test walks the room's list and not the things on the tile.
    lair->ObjectList = listed->TagId;
    EXPECT_FALSE(At(7, 7)->IsRoomPlacementTile());
    // Moves the object one tile to the right, a tile being 4096 units wide. Only its position is
    // written, so the tile coming free shows that the listed object's position is what is
    // compared.
    listed->Position.x += 4096;
    EXPECT_TRUE(At(7, 7)->IsRoomPlacementTile());
}

TEST_F(MapElements, SearchesOfATilesThings)
{
    DefineCreatureType(2);
    DefineObjectType(60, 0x4000);
    DefineObjectType(61, 0x40000);
    DefineRoomType(4, kRoomFloor);
    DefineRoomType(7, kRoomFloor);
    DefineTrapType(1);
    const int32_t x = Centre(3);
    // The order matters: a new thing goes to the head of the tile's list, so the enemy's creature,
    // added last, is the first one found.
    CCreature* mine = AddCreature(2, local, x, x);
    CCreature* neutralOne = AddCreature(2, neutral, x, x);
    CCreature* theirs = AddCreature(2, enemy, x, x);
    CThing* found = nullptr;
    EXPECT_EQ(At(3, 3)->FindThingOfKind(kThingCreature, &found), 1);
    EXPECT_EQ(found, theirs) << "the head of the list";
    EXPECT_EQ(At(3, 3)->FindThingOfKindAndId(kThingCreature, local, &found), 1);
    EXPECT_EQ(found, mine);
    EXPECT_EQ(At(3, 3)->FindThingOfKind(kThingTrap, &found), 0);
    // A failed search must also clear the result. Otherwise the caller would keep the creature
    // found by the search before.
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(At(3, 3)->FindOtherPlayersCreature(local, &found), 1);
    EXPECT_EQ(found, theirs);
    theirs->CreatureDying = 1;
    EXPECT_EQ(At(3, 3)->FindOtherPlayersCreature(local, &found), 0) << "neither the neutral player's nor a dying one";
    // The creature found here is the enemy's dying one: once its TrapTagId is set, the same search
    // finds nothing. So this search accepts dying creatures, and the neutral one does not count
    // for it either.
    EXPECT_EQ(At(3, 3)->FindForeignCreature(local, &found), 1);
    theirs->TrapTagId = 5;
    EXPECT_EQ(At(3, 3)->FindForeignCreature(local, &found), 0);
    (void)neutralOne;
    // The count is added to what the variable already holds: 4 plus the three creatures makes 7,
    // given both as the result and in the variable. The dying creature is included.
    int32_t count = 4;
    EXPECT_EQ(At(3, 3)->CountActiveThings(&count), 7);
    EXPECT_EQ(count, 7);

    CObject* blocker = AddObject(60, local, 4, 4);
    EXPECT_EQ(At(4, 4)->FindPlacementBlocker(&found), 1);
    EXPECT_EQ(found, blocker);
    // Tile (3, 3) still holds three creatures, so a blocker is more than just any thing on the
    // tile.
    EXPECT_EQ(At(3, 3)->FindPlacementBlocker(&found), 0);
    AddRoom(4, local, {{8, 8}});
    AddRoom(7, local, {{9, 8}});
    CObject* furniture = AddObject(61, local, 8, 8);
    AddObject(61, local, 9, 8);
    // The same type of object stands in both rooms, so the different answers come from the room
    // types alone.
    EXPECT_EQ(At(8, 8)->FindRoomObject(), furniture);
    EXPECT_EQ(At(9, 8)->FindRoomObject(), nullptr) << "room type 7 keeps no room objects";
    EXPECT_EQ(At(3, 3)->FindRoomObject(), nullptr) << "no room";
}

TEST_F(MapElements, LiquidFloorsRiseFromTheirBedToTheBank)
{
    FillRect(6, 6, 10, 10, kWater, neutral);
    // The height depends on which neighbours are water, so every mask must be right before a
    // height is asked.
    for (int32_t y = 6; y <= 10; ++y)
        for (int32_t x = 6; x <= 10; ++x)
            Map().UpdateNeighbourMasks(x, y, 0);
    // Surrounded by water: the bed everywhere.
    for (int32_t f : {0, 1000, 2048, 4095})
        EXPECT_EQ(At(8, 8)->GetFloorHeight(CFixedVector{8 * 4096 + f, 8 * 4096 + (4095 - f), 0}), 2662) << f;
    // (10, 8) has the bank on its east side.
    const MapElement* edge = At(10, 8);
    // From the middle of the tile to the bank, the floor climbs from 2662 to 4096, a rise of 1434
    // over 2048 units. At 4095 that is 2047 x 1434 / 2048 = 1433, giving 4095, one below the bank.
    EXPECT_EQ(edge->GetFloorHeight(CFixedVector{10 * 4096 + 2048, 8 * 4096 + 2048, 0}), 2662) << "the centre";
    EXPECT_EQ(edge->GetFloorHeight(CFixedVector{10 * 4096 + 4095, 8 * 4096 + 2048, 0}), 2662 + 2047 * 1434 / 2048)
        << "a unit short of the bank";
    EXPECT_EQ(edge->GetFloorHeight(CFixedVector{10 * 4096, 8 * 4096 + 2048, 0}), 2662) << "towards the water";
    // Halfway between the centre and the bank: 1024 x 1434 / 2048 = 717, so the height is 3379.
    EXPECT_EQ(edge->GetFloorHeight(CFixedVector{10 * 4096 + 3072, 8 * 4096 + 2048, 0}), 2662 + 1024 * 1434 / 2048);
    EXPECT_EQ(At(3, 3)->GetFloorHeight(CFixedVector{3 * 4096 + 5, 3 * 4096 + 9, 0}), 4096) << "dry floor";
}

TEST_F(MapElements, RoomFloorHeights)
{
    for (uint8_t type : {3, 4, 8, 16})
        DefineRoomType(type, kRoomFloor);
    CRoom* portal = AddRoom(3, local, {{7, 2}});
    // The mask is written by hand, since the height of this room depends on its exact value: at
    // the same point 4 gives 0, while 5 gives 4096.
    At(7, 2)->NeighbourMask = 4;
    const CFixedVector centre72{7 * 4096 + 2048, 2 * 4096 + 2048, 0};
    EXPECT_EQ(At(7, 2)->GetFloorHeight(centre72), 0) << "the portal's centre";
    At(7, 2)->NeighbourMask = 5;
    EXPECT_EQ(At(7, 2)->GetFloorHeight(centre72), 4096);
    // The mask stays at 5, so the new height comes from the type alone.
    portal->TypeId = 8;
    EXPECT_EQ(At(7, 2)->GetFloorHeight(centre72), 4505);
    // A room of type 4: 3584 on placement tiles; elsewhere raised towards
    // its open sides.
    AddRoom(4, local, Square(6, 6, 8, 8));
    for (int32_t y = 6; y <= 8; ++y)
        for (int32_t x = 6; x <= 8; ++x)
            Map().UpdateNeighbourMasks(x, y, 0);
    EXPECT_EQ(At(7, 7)->GetFloorHeight(CFixedVector{7 * 4096 + 100, 7 * 4096 + 100, 0}), 3584);
    // (6, 7): open to the west (bits 5, 6, 7 outside the room).
    EXPECT_EQ(At(6, 7)->GetFloorHeight(CFixedVector{6 * 4096 + 100, 7 * 4096 + 2048, 0}), 4096) << "west zone";
    // The tile to the right, (7, 7), belongs to the room, so this side is not raised. The next
    // check does the same at the top, where (6, 6) closes bit 0. Only the side facing out of the
    // room stands at 4096.
    EXPECT_EQ(At(6, 7)->GetFloorHeight(CFixedVector{6 * 4096 + 3500, 7 * 4096 + 2048, 0}), 3584) << "east zone";
    EXPECT_EQ(At(6, 7)->GetFloorHeight(CFixedVector{6 * 4096 + 2048, 7 * 4096 + 100, 0}), 3584) << "top: bit 0 closed";
}

TEST_F(MapElements, WallItemsStandOnEveryOtherTileOfARoomWall)
{
    DefineTerrain(41, kTerrainSolid | kTerrainTakesWallItems, 1000, 1000);
    DefineRoomType(6, kRoomFloor).AlternateWallItems = 1;
    FillRect(1, 4, 9, 4, 41, neutral);
    CRoom* room = AddRoom(6, local, {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}, {8, 5}});
    int32_t side = -1;
    // This has to be the first question asked of the room, because it fixes the phase. Starting at
    // column 5 makes the odd columns carry items, which the later checks at 3, 4 and 7 depend on.
    EXPECT_EQ(At(5, 5)->GetRoomWallSides(&side), 1);
    EXPECT_EQ(side, 0) << "the wall above";
    EXPECT_EQ(room->WallItemPhase[0], 1) << "the column phase, chosen by the first tile asked";
    EXPECT_EQ(At(4, 5)->GetRoomWallSides(&side), 0) << "the other parity";
    EXPECT_EQ(At(7, 5)->GetRoomWallSides(&side), 1);
    EXPECT_EQ(At(3, 5)->GetRoomWallSides(&side), 1);
    EXPECT_EQ(At(2, 5)->GetRoomWallSides(&side), 0) << "the room's end: its neighbour along the wall is no room tile";
    EXPECT_EQ(At(2, 6)->GetRoomWallSides(&side), 0) << "not a room tile";
    // The tile's own wall at (7, 4) still takes items. Changing only the wall tile beside it,
    // diagonal to (7, 5), is enough to refuse the place.
    SetTile(6, 4, kRock, neutral);
    EXPECT_EQ(At(7, 5)->GetRoomWallSides(&side), 0) << "a diagonal without wall items";
    // The engine's phase tests.
    EXPECT_TRUE(At(5, 5)->IsWallItemColumnPhase(0, room));
    // A stored column phase of 1 takes the value 0 and refuses 1. Without a room, the column test
    // takes odd values instead, so the two cases must not be mixed up.
    EXPECT_FALSE(At(5, 5)->IsWallItemColumnPhase(1, room));
    EXPECT_FALSE(At(5, 5)->IsWallItemRowPhase(0, room)) << "the row phase is not chosen";
    room->WallItemPhase[1] = 1;
    EXPECT_TRUE(At(5, 5)->IsWallItemRowPhase(3, room));
    EXPECT_TRUE(At(5, 5)->IsWallItemRowPhase(0, nullptr)) << "without a room: even values";
    EXPECT_TRUE(At(5, 5)->IsWallItemColumnPhase(1, nullptr)) << "without a room: odd values";
    // With the stored phase still 1, the value 3 would be refused by parity. It passes because the
    // type no longer asks for alternate places.
    room->TypeData->AlternateWallItems = 0;
    EXPECT_TRUE(At(5, 5)->IsWallItemColumnPhase(3, room)) << "a type that does not alternate";
}

TEST_F(MapElements, DrawnTerrainOfTheTilesTop)
{
    DefineTerrain(38, kTerrainOwnTop, 0, 0);
    // This changes the shared definition, so every rock tile now has a top of its own. The claimed
    // floor does not get the flag and draws nothing.
    GetTerrain(kRock).Flags |= kTerrainOwnTop;
    DefineTerrain(42, kTerrainOwnTop | kTerrainVisibleWhenSeen, 0, 0);
    DefineDoorType(1);
    const TerrainDefinition* drawn = nullptr;
    At(0, 0)->OwnerWord |= kOwnerRevealed;
    EXPECT_EQ(At(0, 0)->GetDrawnTerrain(0, 0, &drawn), 1);
    EXPECT_EQ(drawn, &GetTerrain(kRock));
    EXPECT_EQ(At(3, 3)->GetDrawnTerrain(3, 3, &drawn), 0) << "claimed floor has no top of its own";
    // Seen but not revealed: terrain 38 unless the terrain shows when seen.
    At(1, 0)->FlagByte |= kTileSeen;
    EXPECT_EQ(At(1, 0)->GetDrawnTerrain(1, 0, &drawn), 1);
    EXPECT_EQ(drawn, &GetTerrain(38));
    SetTile(2, 0, 42, neutral);
    At(2, 0)->FlagByte |= kTileSeen;
    // The tile is only seen, just as the rock at (1, 0), which was drawn as terrain 38. The extra
    // flag of terrain 42 lets it show its own top.
    EXPECT_EQ(At(2, 0)->GetDrawnTerrain(2, 0, &drawn), 1);
    EXPECT_EQ(drawn, &GetTerrain(42));
    // A door takes the top away.
    SetTile(4, 4, 42, local);
    AddDoor(1, local, 4, 4);
    EXPECT_EQ(At(4, 4)->GetDrawnTerrain(4, 4, &drawn), 0);
    // Room tiles: only the interior, by its terrain's flag.
    DefineRoomType(6, 42);
    AddRoom(6, local, Square(7, 7, 9, 9));
    // Refreshes the masks before the interior is told from the edge: (8, 8) has room tiles all
    // round it, (7, 8) does not.
    Map().UpdateNeighbourMasks(8, 8, 1);
    EXPECT_EQ(At(8, 8)->GetDrawnTerrain(8, 8, &drawn), 1);
    EXPECT_EQ(At(7, 8)->GetDrawnTerrain(7, 8, &drawn), 0);
}

TEST_F(MapElements, InfoTextByTerrainOwnerAndHealth)
{
    // A main table whose rows name themselves; the tagged rows show their
    // value after a colon. Row 2465 serves terrains 26 (mana, tag 65) and 36
    // (health, tag 36); here it holds tag 36, so terrain 26's value has no
    // place in it.
    std::vector<fixtures::StringRow> rows;
    for (uint32_t row = 0; row < 2800; ++row) {
        if (row == 2493 || row == 2798 || row == 2479 || row == 2465 || row == 2799) {
            // Picks the tag that the value must be given under: 66 for row 2493, 36 for rows 2479
            // and 2465, and 65 for rows 2798 and 2799. A value given under another key leaves
            // nothing after the colon.
            const uint32_t key = row == 2493 ? 66 : (row == 2479 || row == 2465) ? 36 : 65;
            fixtures::StringRow tagged;
            tagged.Literal("r" + std::to_string(row) + ":").Tag(key).End();
            rows.push_back(tagged);
        } else {
            rows.push_back(fixtures::PlainRow("r" + std::to_string(row)));
        }
    }
    const std::vector<uint8_t> wideBytes = fixtures::WriteCodePageWideTable();
    QvWideTable* wide = nullptr;
    ASSERT_EQ(QvWideTable::FromBytes(wideBytes.data(), wideBytes.size(), &wide), 0);
    const std::vector<uint8_t> bytes = fixtures::WriteStringTable(1091, rows);
    QvStringTable* table = nullptr;
    ASSERT_EQ(QvStringTable::FromBytes(bytes.data(), bytes.size(), 1091, wide, nullptr, &table), 0);
    // Reads the text up to its closing zero. Narrowing each character loses nothing, because the
    // rows hold only plain ASCII.
    auto text = [&](int32_t x, int32_t y) {
        char16_t buffer[kTileInfoTextLength];
        At(x, y)->GetInfoText(buffer, table);
        std::string narrow;
        for (const char16_t* p = buffer; *p; ++p)
            narrow += char(*p);
        return narrow;
    };
    DefineTerrain(6, kTerrainSolid, 900, 900).SpecialValue = 200;
    for (uint8_t id : {8, 26, 31, 32, 35, 36, 27, 28, 12}) {
        // Types that already exist are kept, so their flags and health do not change. All of them
        // get the same mana gain, which is the 7 in the expected texts.
        if (!world->HasTerrainType(id))
            DefineTerrain(id, kTerrainOwnable, 0, 400);
        GetTerrain(id).ManaGainPerTile = 7;
    }
    struct Case {
        uint8_t terrain;
        uint16_t owner;
        uint16_t health;
        bool door;
        const char* text;
    };
    // Values are scaled by health and rounded down. Terrain 6 at 450 of 900 shows half of its 200,
    // so 100. A wall at 600 of 800 shows 75, and terrain 36 at 399 of 400 shows 99.
    const Case cases[] = {
        {1, 0, 0, false, "r2477"},           {6, 0, 450, false, "r2493:100"}, {8, 1, 0, false, "r2798:7"},
        {8, 0, 0, false, "r2487"},           {8, 0, 0, true, "r2481"},        {9, 1, 600, false, "r2479:75"},
        {9, 2, 600, false, "r2481"},         {26, 1, 0, false, "r2465:"},    {26, 2, 0, false, "r2471"},
        {31, 0, 0, false, "r2497"},          {31, 1, 0, false, ""},           {32, 1, 0, false, "r2799:7"},
        {32, 0, 0, false, "r2501"},          {36, 1, 399, false, "r2465:99"}, {36, 2, 0, false, "r2471"},
        {27, 0, 0, false, "r2473"},          {35, 0, 0, false, "r2470"},      {28, 0, 0, false, "r2468"},
        {12, 0, 0, false, ""},               {2, 0, 0, false, "r2475"},
    };
    for (const Case& c : cases) {
        // Here 1 stands for the local player, 2 for the enemy and 0 for neutral. The door flag is
        // then set or cleared for every row, so the one row with a door cannot affect those after
        // it.
        SetTile(9, 9, c.terrain, c.owner == 1 ? local : c.owner == 2 ? enemy : neutral, c.health);
        if (c.door)
            At(9, 9)->FlagByte |= kTileDoorFlag;
        else
            At(9, 9)->FlagByte &= uint8_t(~kTileDoorFlag);
        EXPECT_EQ(text(9, 9), c.text) << int(c.terrain);
    }
    // Full health below 100 shows 1 %; a special of full health 0 shows 0.
    DefineTerrain(9, kTerrainSolid | kTerrainOwnable, 0, 50);
    SetTile(9, 9, kWall, local, 20);
    EXPECT_EQ(text(9, 9), "r2479:1");
    // With a full health of 0 there is nothing to divide by, so the text must show 0 even though
    // the tile has health 10.
    DefineTerrain(6, kTerrainSolid, 0, 0).SpecialValue = 200;
    SetTile(9, 9, 6, neutral, 10);
    EXPECT_EQ(text(9, 9), "r2493:0");
    char16_t buffer[kTileInfoTextLength];
    At(9, 9)->GetInfoText(buffer);
    EXPECT_EQ(buffer[0], 0) << "no text system open: empty";
    // The table was built with the wide table, so it is released first.
    table->Release();
    wide->Release();
}
