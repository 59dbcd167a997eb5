// Placement tests and searches of the tile map.
#include "game/world/Map.h"

#include <gtest/gtest.h>

#include "game/things/Shot.h"
#include "game/world/MapTestSupport.h"

using namespace maptest;

// Checks what the map and the world answer about tiles and points: whether a door, trap, room,
// creature or object stands or may be put there, and what the searches around a point find. Every
// test starts from the same 16 x 16 grid, neutral rock around the local player's claimed floor,
// then changes tiles, adds things and asks again. Placement questions answer 1 or 0, while a
// search hands its find back through an out argument. Where several candidates qualify, the tests
// pin down which one wins: by list order, by distance or by the order in which tiles are walked.
class MapQueries : public MapFixture {
protected:
    // The grid has to be open before the fills write to it. FillRect takes inclusive corners and
    // the second call overwrites the first, so rows and columns 0, 1 and 13 to 15 stay rock while
    // 2 to 12 become local floor.
    void SetUp() override
    {
        MapFixture::SetUp();
        OpenGrid(16, 16);
        FillRect(0, 0, 15, 15, kRock, neutral);
        FillRect(2, 2, 12, 12, kClaimed, local);
        DefineDoorType(1, 0x20);
        DefineDoorType(2, 0x40);
        DefineTrapType(1);
    }
};

// ---------------------------------------------------------------------------
// Doors and traps.

TEST_F(MapQueries, DoorsAreFoundThroughTheNavigationsDoorTiles)
{
    // The same tile is asked in three ways: by tile, by tile without an out argument, and by
    // point. A null out argument is accepted and only drops the thing from the answer.
    CDoor* door = AddDoor(1, local, 5, 5, 0);
    CDoor* found = nullptr;
    EXPECT_EQ(Map().FindDoorOnTile(5, 5, &found), 1);
    EXPECT_EQ(found, door);
    EXPECT_EQ(Map().FindDoorOnTile(5, 5, nullptr), 1);
    // A point belongs to the tile of its coordinates divided by 4096, so fractions 1 and 4095 both
    // still fall on (5, 5).
    EXPECT_EQ(Map().FindDoorAtPoint(CFixedVector{5 * 4096 + 1, 5 * 4096 + 4095, 0}, &found), 1);
    EXPECT_EQ(Map().FindDoorOnTile(6, 5, &found), 0);
    // A failed search clears the out argument, so the door from the earlier calls does not linger
    // in it.
    EXPECT_EQ(found, nullptr);
    // A door tile whose door thing is gone: found without an out argument only.
    SetNavigationTileShape(7, 5, 0x30);
    EXPECT_EQ(Map().FindDoorOnTile(7, 5, nullptr), 1);
    EXPECT_EQ(Map().FindDoorOnTile(7, 5, &found), 0);
    EXPECT_EQ(Map().FindDoorOnTile(-1, 5, nullptr), 0);
    // The third argument is compared with the owner's tag, not with a door type: local matches the
    // door added above, enemy does not.
    EXPECT_EQ(world->HasDoorOfTypeOnTile(5, 5, local), 1);
    EXPECT_EQ(world->HasDoorOfTypeOnTile(5, 5, enemy), 0);
    EXPECT_EQ(world->IsDoorOnTileStill(5, 5), 1);
    door->DoorOpen = 1;
    EXPECT_EQ(world->IsDoorOnTileStill(5, 5), 0);
    // The door is closed again first, so that the blueprint flag alone explains the next 0. A door
    // counts as still only when it is neither open nor a blueprint.
    door->DoorOpen = 0;
    door->Blueprint = 1;
    EXPECT_EQ(world->IsDoorOnTileStill(5, 5), 0);
    AddTrap(1, enemy, 8, 8);
    EXPECT_EQ(world->HasTrapOfTypeOnTile(8, 8, enemy), 1);
    EXPECT_EQ(world->HasTrapOfTypeOnTile(8, 8, local), 0);
    // Column 99 is outside the 16 columns and answers 0, like a tile with no trap.
    EXPECT_EQ(world->HasTrapOfTypeOnTile(99, 8, enemy), 0);
}

// Setting the flag sends one tile-changed message for each tile of the 3 x 3 square around it. At
// (0, 0) only columns and rows 0 and 1 exist, which leaves 2 x 2 = 4 messages; at (5, 5) all 9 are
// sent.
TEST_F(MapQueries, TheDoorFlagRefreshesTheSquareAroundIt)
{
    Map().SetDoorFlag(0, 0, 1);
    EXPECT_EQ(Map().HasDoorFlag(0, 0), 1);
    EXPECT_EQ(engine.MessagesOf(kMessageTileChanged).size(), 4u) << "the 3 x 3 square clipped to the map";
    // The engine collects messages across calls, so without clearing, the next count would be 4 +
    // 9 = 13.
    engine.messages.clear();
    Map().SetDoorFlag(5, 5, 1);
    EXPECT_EQ(engine.MessagesOf(kMessageTileChanged).size(), 9u);
    Map().SetDoorFlag(5, 5, 0);
    EXPECT_EQ(Map().HasDoorFlag(5, 5), 0);
    // A column off the map is ignored when the flag is set and reads back as 0.
    Map().SetDoorFlag(50, 5, 1);
    EXPECT_EQ(Map().HasDoorFlag(50, 5), 0);
}

// A closed door fills a band of its tile from 512 to 3584, both ends included. Orientation 0
// limits x, 1 limits y, 2 limits both, and the value 7 limits neither.
TEST_F(MapQueries, PointsInADoorFrameByOrientationAndHeight)
{
    CDoor* door = AddDoor(1, local, 5, 5, 0);
    // Builds a point from offsets inside tile (5, 5), so the numbers in the table are fractions of
    // a tile from 0 to 4095.
    auto at = [](int32_t fx, int32_t fy, int32_t z = 0) { return CFixedVector{5 * 4096 + fx, 5 * 4096 + fy, z}; };
    CDoor* found = nullptr;
    struct Case {
        uint8_t orientation;
        int32_t fx, fy;
        int32_t inside;
    };
    // Each bound is tried on both sides: for orientation 0, x = 512 is inside and 511 outside,
    // 3584 inside and 3585 outside. The free axis gets values such as 0 or 100 to show that it is
    // not tested.
    const Case cases[] = {{0, 512, 100, 1}, {0, 511, 2048, 0}, {0, 3584, 0, 1},   {0, 3585, 0, 0},
                          {1, 100, 512, 1}, {1, 2048, 511, 0}, {2, 512, 3584, 1}, {2, 511, 2048, 0},
                          {2, 2048, 3585, 0}, {7, 0, 0, 1}};
    for (const Case& c : cases) {
        door->Orientation = c.orientation;
        EXPECT_EQ(Map().IsPointInDoorFrame(at(c.fx, c.fy), &found), c.inside)
            << int(c.orientation) << ": " << c.fx << ", " << c.fy;
        // The door is handed back even when the point misses its frame, so a caller must read the
        // return value and not the pointer to learn whether the point is inside.
        EXPECT_EQ(found, door);
    }
    door->DoorOpen = 1;
    EXPECT_EQ(Map().IsPointInDoorFrame(at(2048, 2048), &found), 0) << "an open door holds nothing";
    door->DoorOpen = 0;
    // A door of type 2 is judged by height here. The point sits at offset 0, 0 of the tile and
    // still counts as inside up to z = 6144, that limit included; one unit higher is outside.
    CDoor* low = AddDoor(2, local, 6, 5, 0);
    EXPECT_EQ(Map().IsPointInDoorFrame(CFixedVector{6 * 4096, 5 * 4096, 6144}, &found), 1);
    EXPECT_EQ(found, low);
    EXPECT_EQ(Map().IsPointInDoorFrame(CFixedVector{6 * 4096, 5 * 4096, 6145}, &found), 0);
    // With no door on the tile the out argument becomes null, unlike a miss on a tile that has
    // one.
    EXPECT_EQ(Map().IsPointInDoorFrame(CFixedVector{7 * 4096, 5 * 4096, 0}, &found), 0);
    EXPECT_EQ(found, nullptr);
}

// The last argument of CanPlaceDoorOnTile lifts only the demand for two opposite walls. Owner,
// open floor, map bounds and an existing trap are still checked, which is why the refusals further
// down pass 1.
TEST_F(MapQueries, ADoorStandsBetweenTwoWallsUnlessAnyOrientationIsAllowed)
{
    // (5, 1) sits in the first row of claimed floor... make corridors:
    SetTile(5, 4, kRock, neutral);
    SetTile(5, 6, kRock, neutral);           // (5, 5): walls above and below
    SetTile(8, 5, kRock, neutral);
    SetTile(10, 5, kRock, neutral);          // (9, 5): walls left and right
    SetTile(7, 8, kRock, neutral);
    SetTile(6, 7, kRock, neutral);           // (7, 7): walls on two adjacent sides only
    EXPECT_EQ(world->CanPlaceDoorOnTile(5, 5, local, 0), 1);
    EXPECT_EQ(world->CanPlaceDoorOnTile(9, 5, local, 0), 1);
    // The walls at (7, 8) and (6, 7) meet at a corner, so neither axis has a wall at both ends;
    // the same tile is accepted once any orientation is allowed.
    EXPECT_EQ(world->CanPlaceDoorOnTile(7, 7, local, 0), 0);
    EXPECT_EQ(world->CanPlaceDoorOnTile(7, 7, local, 1), 1);
    EXPECT_EQ(world->CanPlaceDoorOnTile(5, 5, enemy, 1), 0) << "not the player's tile";
    EXPECT_EQ(world->CanPlaceDoorOnTile(5, 4, local, 1), 0) << "a wall";
    EXPECT_EQ(world->CanPlaceDoorOnTile(-3, 5, local, 1), 0) << "off the map";
    AddTrap(1, local, 7, 7);
    EXPECT_EQ(world->CanPlaceDoorOnTile(7, 7, local, 1), 0) << "a trap stands there";
    EXPECT_EQ(world->CanPlaceTrapOnTile(7, 7, local), 0);
    EXPECT_EQ(world->CanPlaceTrapOnTile(8, 8, local), 1);
    EXPECT_EQ(world->CanPlaceTrapOnTile(8, 8, enemy), 0);
    // The room type is defined before a room of it is added. Tile (3, 3) is local open floor, so
    // the room alone causes the refusal that follows.
    DefineRoomType(6, kRoomFloor, 0x4);
    AddRoom(6, local, {{3, 3}});
    EXPECT_EQ(world->CanPlaceTrapOnTile(3, 3, local), 0) << "a room tile";
    EXPECT_EQ(world->IsOwnedOpenTile(8, 8, local, 0), 1);
    // The neutral tag is passed because the rock tile is neutral: the owner matches, and only its
    // being solid can give 0.
    EXPECT_EQ(world->IsOwnedOpenTile(5, 4, neutral, 0), 0) << "solid";
    AddDoor(1, local, 8, 9);
    EXPECT_EQ(world->IsOwnedOpenTile(8, 9, local, 0), 0) << "a door tile";
}

// ---------------------------------------------------------------------------
// Rooms.

TEST_F(MapQueries, RoomsBuildOnOwnFloorOrBesideItOnLiquid)
{
    DefineRoomType(6, kRoomFloor, 0x4);       // on own floor
    DefineRoomType(7, kRoomFloor, 0x1);       // on water
    DefineRoomType(8, kRoomFloor, 0x2);       // on lava
    DefineCreatureType(1);
    DefineCreatureType(2);
    SetTile(13, 5, kWater, neutral);         // beside local floor (12, 5)
    SetTile(14, 5, kWater, neutral);         // not beside
    SetTile(13, 6, kLava, neutral);
    struct Case {
        int32_t x, y;
        uint8_t room;
        int32_t allowed;
    };
    // One condition changes at a time. (13, 5) and (14, 5) are both water, but only the first
    // touches local floor at (12, 5). Room 8 fails there because it wants lava, and succeeds on
    // (13, 6). Room 99 is undefined and column 40 is off the map.
    const Case cases[] = {{5, 5, 6, 1},  {5, 5, 7, 0},  {0, 0, 6, 0},  {13, 5, 7, 1}, {14, 5, 7, 0},
                          {13, 5, 8, 0}, {13, 6, 8, 1}, {13, 6, 6, 0}, {5, 5, 99, 0}, {40, 5, 6, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(world->CanBuildRoomOnTile(c.x, c.y, local, c.room), c.allowed)
            << c.x << ", " << c.y << " " << int(c.room);
    EXPECT_EQ(world->CanBuildRoomOnTile(5, 5, enemy, 6), 0);
    // Terrains 31 to 34 and 37 never take a room.
    DefineTerrain(33, kTerrainOwnable, 0, 0);
    // The tile is given to the local player, so ownership holds and the terrain number alone is
    // left to refuse the room.
    SetTile(6, 6, 33, local);
    EXPECT_EQ(world->CanBuildRoomOnTile(6, 6, local, 6), 0);
    // Blockers: a trap, a door, another player's live creature (not type 1).
    AddTrap(1, local, 7, 7);
    EXPECT_EQ(world->CanBuildRoomOnTile(7, 7, local, 6), 0);
    // One creature goes through three states on the same tile: own and allowed, then handed to the
    // enemy and blocking, then dying and no longer blocking.
    CCreature* own = AddCreature(2, local, Centre(8), Centre(8));
    EXPECT_EQ(world->CanBuildRoomOnTile(8, 8, local, 6), 1) << "the player's own creature";
    own->PlayerId = enemy;
    EXPECT_EQ(world->CanBuildRoomOnTile(8, 8, local, 6), 0);
    own->CreatureDying = 1;
    EXPECT_EQ(world->CanBuildRoomOnTile(8, 8, local, 6), 1) << "a dying creature";
    // An enemy creature that is alive, exactly the state that blocked for type 2, so the exemption
    // can only come from its type.
    AddCreature(1, enemy, Centre(9), Centre(9));
    EXPECT_EQ(world->CanBuildRoomOnTile(9, 9, local, 6), 1) << "creature type 1 never blocks";
    AddRoom(6, local, {{10, 10}});
    EXPECT_EQ(world->CanBuildRoomOnTile(10, 10, local, 6), 0) << "already a room";
}

// Separates four questions: whether a tile is a room, whose it is, of which type, and whether that
// type is of the flagged kind and available to the player.
TEST_F(MapQueries, RoomTileTests)
{
    DefineRoomType(6, kRoomFloor).FlagByte = 0x80;
    DefineRoomType(7, kRoomFloor);
    AddRoom(6, local, {{4, 4}, {5, 4}});
    AddRoom(7, local, {{4, 6}});
    EXPECT_EQ(world->IsPlayersRoomTile(4, 4, local), 1);
    EXPECT_EQ(world->IsPlayersRoomTile(4, 4, enemy), 0);
    EXPECT_EQ(world->IsPlayersRoomTile(5, 5, local), 0);
    EXPECT_EQ(world->IsRoomTile(5, 4), 1);
    EXPECT_EQ(Map().IsOwnedRoomTileOfType(4, 4, 6, local), 1);
    EXPECT_EQ(Map().IsOwnedRoomTileOfType(4, 4, 7, local), 0);
    // Tile (4, 5) lies between the type 6 room at (4, 4) and the type 7 room at (4, 6), so it has
    // a neighbour of either type. Tile (6, 6) touches no room tile of type 6.
    EXPECT_EQ(Map().HasNeighbourRoomTile(4, 5, 7, local), 1);
    EXPECT_EQ(Map().HasNeighbourRoomTile(4, 5, 6, local), 1);
    EXPECT_EQ(Map().HasNeighbourRoomTile(6, 6, 6, local), 0);
    // Rooms of the kind count while the player may use the room type.
    PlayerOf(local)->SetRoomAvailability(6, 3);
    EXPECT_EQ(world->IsTileOwnedRoomOfKind(4, 4, local), 1);
    EXPECT_EQ(world->IsTileOwnedRoomOfKind(4, 6, local), 0) << "a type without flag bit 7";
    for (int32_t code : {1, 4}) {
        PlayerOf(local)->SetRoomAvailability(6, code);
        EXPECT_EQ(world->IsTileOwnedRoomOfKind(4, 4, local), 0) << code;
    }
    EXPECT_EQ(world->IsTileOwnedRoomOfKind(4, 4, enemy), 0);
}

// ---------------------------------------------------------------------------
// Dropping creatures and objects.

TEST_F(MapQueries, CreaturesOfDropFlagBit0GoOnAnyNeutralFloorButNotLiquidOrRooms)
{
    DefineCreatureType(3, 0x01);
    DefineRoomType(6, kRoomFloor);
    FillRect(2, 2, 4, 4, kFloor, neutral);
    SetTile(5, 2, kWater, neutral);
    SetTile(6, 2, kLava, neutral);
    AddRoom(6, neutral, {{7, 2}});
    EXPECT_EQ(world->CanDropCreatureOnTile(3, 3, local, 3), 1) << "neutral floor";
    EXPECT_EQ(world->CanDropCreatureOnTile(5, 2, local, 3), 0) << "neutral water";
    EXPECT_EQ(world->CanDropCreatureOnTile(6, 2, local, 3), 0) << "neutral lava";
    EXPECT_EQ(world->CanDropCreatureOnTile(7, 2, local, 3), 0) << "a neutral room tile";
    EXPECT_EQ(world->CanDropCreatureOnTile(8, 8, local, 3), 1) << "the player's own floor";
    FillRect(9, 9, 10, 10, kClaimed, enemy);
    EXPECT_EQ(world->CanDropCreatureOnTile(9, 9, local, 3), 0) << "an enemy's floor";
    // The entry is set in the floor owner's Ally table, indexed by the number of the player who
    // drops. This side alone is enough to turn the answer from 0 to 1.
    PlayerOf(enemy)->Ally[GetPlayerNumber(local)] = 1;
    EXPECT_EQ(world->CanDropCreatureOnTile(9, 9, local, 3), 1) << "an ally's floor";
    EXPECT_EQ(world->CanDropCreatureOnTile(0, 0, local, 3), 0) << "rock";
    EXPECT_EQ(world->CanDropCreatureOnTile(8, 8, local, 77), 0) << "an undefined creature type";
    EXPECT_EQ(world->CanDropCreatureOnTile(16, 8, local, 3), 0) << "off the map";
}

// Without the drop flag neutral floor is refused, and some room tiles on own or allied floor are
// refused as well.
TEST_F(MapQueries, OtherCreaturesOnlyOnAlliedFloorWithTheRoomsRules)
{
    DefineCreatureType(4, 0);
    DefineRoomType(kRoomTypeEntrance, kRoomFloor);
    DefineRoomType(kRoomTypeDungeonHeart, kRoomFloor);
    FillRect(2, 2, 4, 4, kFloor, neutral);
    EXPECT_EQ(world->CanDropCreatureOnTile(3, 3, local, 4), 0) << "neutral floor";
    EXPECT_EQ(world->CanDropCreatureOnTile(8, 8, local, 4), 1);
    CRoom* heart = AddRoom(kRoomTypeDungeonHeart, local, Square(6, 6, 10, 10));
    // The test stops here if the room's first column is not 6, because the tiles below are chosen
    // from that corner: (8, 8) lies two tiles in, (10, 10) is the opposite corner.
    ASSERT_EQ(heart->FirstSlab[0], 6);
    EXPECT_EQ(world->CanDropCreatureOnTile(8, 8, local, 4), 0) << "inside the heart's inner square";
    EXPECT_EQ(world->CanDropCreatureOnTile(10, 10, local, 4), 1) << "on its rim";
    AddRoom(kRoomTypeEntrance, local, {{12, 3}});
    // The mask is written by hand after the room is added, and the value 4 makes this tile count
    // as the portal's centre. The owner may drop a creature there, an ally may not.
    At(12, 3)->NeighbourMask = 4;
    EXPECT_EQ(world->CanDropCreatureOnTile(12, 3, local, 4), 1) << "the player's own portal";
    PlayerOf(local)->Ally[GetPlayerNumber(enemy)] = 1;
    EXPECT_EQ(world->CanDropCreatureOnTile(12, 3, enemy, 4), 0) << "an ally's portal centre";
}

// Type 9 has no flags and needs own or allied floor. Type 30 carries 0x2000, which lifts the
// ownership rule but not the rule against solid tiles.
TEST_F(MapQueries, ObjectsDropOnAlliedFloorOrAnywhereByTheirFlag)
{
    DefineObjectType(9);
    DefineObjectType(30, 0x2000);
    DefineRoomType(kRoomTypeEntrance, kRoomFloor);
    FillRect(2, 2, 4, 4, kFloor, neutral);
    EXPECT_EQ(world->CanDropObjectOnTile(8, 8, local, 9), 1);
    EXPECT_EQ(world->CanDropObjectOnTile(3, 3, local, 9), 0);
    EXPECT_EQ(world->CanDropObjectOnTile(3, 3, local, 30), 1) << "may be dropped anywhere";
    EXPECT_EQ(world->CanDropObjectOnTile(0, 0, local, 30), 0) << "not into rock";
    EXPECT_EQ(world->CanDropObjectOnTile(8, 8, local, 31), 0) << "an undefined object type";
    // Two tiles of one portal are compared: only (12, 3) gets the centre's mask, so it refuses the
    // object while (12, 4) takes it. Unlike a creature, the object is refused even for the owner.
    AddRoom(kRoomTypeEntrance, local, {{12, 3}, {12, 4}});
    At(12, 3)->NeighbourMask = 4;
    EXPECT_EQ(world->CanDropObjectOnTile(12, 3, local, 9), 0) << "food never on the portal's centre";
    EXPECT_EQ(world->CanDropObjectOnTile(12, 4, local, 9), 1);
    EXPECT_EQ(world->CanDropObjectOnTile(-1, 4, local, 9), 0);
}

// ---------------------------------------------------------------------------
// Searches.

TEST_F(MapQueries, ThePickTakesTheFirstLiveCreatureInTheList)
{
    DefineCreatureType(2);
    // Two creatures on one tile: the list's head (added last) is met first.
    CCreature* near = AddCreature(2, local, Centre(5) + 100, Centre(5));
    CCreature* far = AddCreature(2, local, Centre(5) + 1000, Centre(5));
    CThing* picked = nullptr;
    EXPECT_EQ(PickThingNearPoint(world.get(), Centre(5), Centre(5), &picked, 0), 1);
    EXPECT_EQ(picked, far) << "a creature 1000 units away found first wins over one 100 away";
    far->CreatureDying = 1;
    EXPECT_EQ(PickThingNearPoint(world.get(), Centre(5), Centre(5), &picked, 0), 1);
    EXPECT_EQ(picked, near);
    // State 209 rules out the second creature too. No object is there to fall back on, so the pick
    // fails and clears its out argument.
    near->State.CurrentState = 209;
    EXPECT_EQ(PickThingNearPoint(world.get(), Centre(5), Centre(5), &picked, 0), 0);
    EXPECT_EQ(picked, nullptr);
}

// Objects are compared by distance, unlike creatures. At offsets -300 and 200 the squared distance
// is 90000 + 40000 = 130000, against 810000 for the object 900 away.
TEST_F(MapQueries, ThePickFallsBackToTheNearestPickableObject)
{
    DefineObjectType(20, 0x100);
    DefineObjectType(21, 0);
    DefineObjectType(13, 0);
    CObject* farObject = AddObjectAt(20, local, Centre(5) + 900, Centre(5));
    CObject* nearObject = AddObjectAt(20, local, Centre(5) - 300, Centre(5) + 200);
    // The closest object of all at 10 units, but its type lacks 0x100, so it is passed over.
    AddObjectAt(21, local, Centre(5) + 10, Centre(5));
    // At 1500 units this one is still within 2048, so in the objects-only pick it loses on
    // distance alone.
    CObject* outside = AddObjectAt(20, local, Centre(5) + 1500, Centre(5));
    CThing* picked = nullptr;
    EXPECT_EQ(PickThingNearPoint(world.get(), Centre(5), Centre(5), &picked, 0), 1);
    EXPECT_EQ(picked, nearObject);
    EXPECT_EQ(PickThingNearPoint(world.get(), Centre(5), Centre(5), &picked, 1), 1);
    EXPECT_EQ(picked, nearObject) << "objects only: the nearest within 2048";
    nearObject->PlayerId = enemy;
    (void)farObject;
    (void)outside;
    // Type 13 was defined without 0x100 and is picked all the same, so the heart is accepted by
    // its type. At 50 units it also beats the object about 360 away.
    CObject* heart = AddObjectAt(13, local, Centre(5), Centre(5) + 50);
    EXPECT_EQ(PickThingNearPoint(world.get(), Centre(5), Centre(5), &picked, 1), 1);
    EXPECT_EQ(picked, heart) << "the heart object is pickable";
    EXPECT_EQ(PickThingNearPoint(world.get(), -5000, -5000, &picked, 1), 0) << "far off the map";
}

// Starting at (5, 5), one ring visits (6, 5) and (6, 6). Two rings add (5, 6), (4, 6), (4, 5), (4,
// 4), then (5, 4) to (7, 4) and (7, 5) to (7, 7). The first match on this path wins, whatever its
// distance.
TEST_F(MapQueries, TheSpiralSearchWalksOutwardsAndSkipsRaisedObjects)
{
    DefineObjectType(9);
    // Legs of i / 2 tiles for i = 2 .. 4 x rings - 1: right 1, down 1,
    // left 2, up 2, right 3, down 3, ... (one ring: the first two legs).
    CObject* upper = AddObject(9, local, 6, 4);     // on the fifth leg
    CObject* found = nullptr;
    EXPECT_EQ(At(5, 5)->FindObjectOfTypeNearby(9, &found, 1), 0);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(At(5, 5)->FindObjectOfTypeNearby(9, &found, 2), 1);
    EXPECT_EQ(found, upper);
    CObject* lower = AddObject(9, local, 5, 6);     // on the third leg
    EXPECT_EQ(At(5, 5)->FindObjectOfTypeNearby(9, &found, 2), 1);
    EXPECT_EQ(found, lower);
    // Raised means that z lies above the thing's FloorHeight, here 100 over 0. The search then
    // goes on along the path and reaches (6, 4) again.
    lower->Position.z = 100;
    lower->FloorHeight = 0;
    EXPECT_EQ(At(5, 5)->FindObjectOfTypeNearby(9, &found, 2), 1);
    EXPECT_EQ(found, upper) << "a raised object gives its tile up";
    AddObject(9, local, 6, 6);                      // second leg, inside one ring
    EXPECT_EQ(At(5, 5)->FindObjectOfTypeNearby(9, &found, 1), 1);
    EXPECT_EQ(found->Position.y, Centre(6));
    AddObject(9, local, 5, 5);
    // Clearing the list head takes the object at (6, 6) out of the search without removing the
    // thing. With the other two raised, only the one on the starting tile is left on the ground.
    At(6, 6)->MapWhoHead = 0;
    upper->Position.z = 100;
    EXPECT_EQ(At(5, 5)->FindObjectOfTypeNearby(9, &found, 2), 0) << "the tile itself is not looked at";
    // Three rings run up to i = 11, whose leg goes five tiles down column 8 from (8, 4) to (8, 8).
    // Two rings end at (7, 7) and miss it.
    CObject* distant = AddObject(9, local, 8, 8);   // last tile of the eleventh leg
    EXPECT_EQ(At(5, 5)->FindObjectOfTypeNearby(9, &found, 2), 0);
    EXPECT_EQ(At(5, 5)->FindObjectOfTypeNearby(9, &found, 3), 1);
    EXPECT_EQ(found, distant);
    EXPECT_EQ(At(5, 5)->FindObjectOfTypeNearby(9, &found, 0), 0);
    // From the map's corner much of each ring falls off the grid. The object at (5, 5) is the end
    // of the fifth ring, well within the limit.
    EXPECT_EQ(At(0, 0)->FindObjectOfTypeNearby(9, &found, 40), 1) << "rings are limited to 12; off-map tiles skipped";
}

// The start point is the result until a clear candidate is found. Candidates at equal distance do
// not replace an earlier one, so the scan order decides ties.
TEST_F(MapQueries, TheFarthestClearPointIsTheFirstOfTheFarthest)
{
    const CFixedVector from{Centre(6), Centre(6), 0};
    CFixedVector out;
    EXPECT_EQ(world->FindRoute(&out, from, 0), &out);
    EXPECT_EQ(out.x, from.x) << "radius 0: unchanged";
    Map().FindFarthestClearPoint(&out, from, 2);
    EXPECT_EQ(out.x, Centre(8)) << "scanned from (+2, +2) downwards: the first of the four corners";
    EXPECT_EQ(out.y, Centre(8));
    EXPECT_EQ(out.z, 0);
    // The rock cuts the line to (8, 8). The next corner taken is (4, 8) and not (8, 4), which
    // shows that x runs down inside each row of y.
    SetTile(7, 7, kRock, neutral);
    Map().FindFarthestClearPoint(&out, from, 2);
    EXPECT_EQ(out.x, Centre(4)) << "the corner behind the rock is not in a clear line";
    EXPECT_EQ(out.y, Centre(8));
    // All tiles but the starting one become rock, so radius 5 offers no open tile.
    FillRect(0, 0, 15, 15, kRock, neutral);
    SetTile(6, 6, kClaimed, local);
    Map().FindFarthestClearPoint(&out, from, 5);
    EXPECT_EQ(out.x, from.x) << "no candidate: unchanged";
}

// An amount goes to an existing pile close to the point, and a new pile is made only when none is
// in reach.
TEST_F(MapQueries, GoldGoesOnAPileWithin64UnitsOrANewOne)
{
    DefineObjectType(1, 0x40);
    CObject* first = AddObjectAt(1, neutral, Centre(5), Centre(5));
    CObject* second = AddObjectAt(1, neutral, Centre(5) + 10, Centre(5));
    // The point is 63 units off in y, just under the limit. The second pile was added last and so
    // heads the tile's list.
    EXPECT_EQ(Map().AddToPileAt(CFixedVector{Centre(5) + 20, Centre(5) + 63, 0}, 100), 100);
    EXPECT_EQ(second->GoldHeld, 100) << "the pile nearer the head of the tile's list";
    EXPECT_EQ(first->GoldHeld, 0);
    EXPECT_EQ(Map().AddToPileAt(CFixedVector{Centre(5) + 20, Centre(5), 0}, -500), 0) << "not below 0";
    EXPECT_EQ(Map().AddToPileAt(CFixedVector{-100, 0, 0}, 30), 0) << "off the map";
    // This point is 200 and 190 units from the two piles, beyond the limit of 64, so neither takes
    // the gold.
    const int32_t made = Map().AddToPileAt(CFixedVector{Centre(5) + 200, Centre(5), 0}, 30);
    EXPECT_EQ(made, 30);
    EXPECT_EQ(world->Things.GetCount(kThingObject), 1) << "a new pile";
}

namespace {

// Filter for the area search. The fourth argument of FindThingInArea arrives as user and is taken
// as the wanted thing type, so the same function selects creatures or shots as well as objects.
int32_t OnlyObjects(CThing*, CThing* candidate, int32_t user)
{
    return candidate->Type == user ? 1 : 0;
}

// Fixes the searcher's box at one tile, so that the reach does not depend on any object type's
// size.
class SizedThing : public CObject {
public:
    int32_t GetWidth() override { return 4096; }
    int32_t GetHeight() override { return 4096; }
};

// The same box on a real shot, since the rules about caster and target need the shot's own fields.
class SizedShot : public CShot {
public:
    int32_t GetWidth() override { return 4096; }
    int32_t GetHeight() override { return 4096; }
};

} // namespace

// The search returns the first touching thing that the callback accepts; without a callback any
// touching thing will do.
TEST_F(MapQueries, AreaSearchFindsTouchingThingsAndShotsSpareTheirCaster)
{
    DefineCreatureType(2);
    DefineObjectType(9);
    SizedThing searcher;
    searcher.Position = CFixedVector{Centre(5), Centre(5), 0};
    CCreature* creature = AddCreature(2, enemy, Centre(5) + 1000, Centre(5));
    CObject* object = AddObjectAt(9, enemy, Centre(5) - 1000, Centre(5) + 300);
    CThing* found = nullptr;
    EXPECT_EQ(Map().FindThingInArea(&searcher, nullptr, 0, &found), 1);
    EXPECT_EQ(found, object) << "the head of the tile's list";
    EXPECT_EQ(Map().FindThingInArea(&searcher, OnlyObjects, kThingCreature, &found), 1);
    EXPECT_EQ(found, creature) << "the callback's filter";
    // Half of the searcher's 4096 is 2048. An offset of 2100 lies just past that edge, while 1000
    // before was well inside it.
    object->Position.x = Centre(5) - 2100;
    EXPECT_EQ(Map().FindThingInArea(&searcher, OnlyObjects, kThingObject, &found), 0) << "no longer touching";

    SizedShot shot;
    shot.Type = kThingShot;   // a thing takes its kind when its manager creates it
    shot.Position = CFixedVector{Centre(5) + 1000, Centre(5), 0};
    // The shot sits exactly on the creature and the filter accepts creatures, so only the caster's
    // tag can keep it from being found.
    shot.CastByThingId = creature->TagId;
    shot.TargetThing = 0;
    EXPECT_EQ(Map().FindThingInArea(&shot, OnlyObjects, kThingCreature, &found), 0) << "the caster is spared";
    shot.TargetThing = creature->TagId;
    EXPECT_EQ(Map().FindThingInArea(&shot, nullptr, 0, &found), 1) << "a shot at its own caster's tag hits only that";
    EXPECT_EQ(found, creature);
    SizedThing corner;
    // The point lies off the map by 100 units on both axes, while the box itself reaches back over
    // the first tile.
    corner.Position = CFixedVector{-100, -100, 0};
    EXPECT_EQ(Map().FindThingInArea(&corner, nullptr, 0, &found), 0) << "a search past the map's corner";
}
