// The world's command handlers, row by row: the world-side effect of each
// command and its refusals (tags of the wrong class, points off the map,
// amounts). Possession, dig selection, cheats, the reload and the sacrifice
// have test files of their own.
#include <gtest/gtest.h>
#include "game/support/MessageTestSupport.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include "game/world/CommandTestSupport.h"

namespace {

using namespace commandtest;

// A queued message cut down to its receiver and two data words, so that whole lists can be
// compared with ==.
struct Message {
    uint16_t player;
    int32_t data1;
    int32_t data2;
    bool operator==(const Message&) const = default;
};

// Adds treasuries with an exact amount of gold and a reader for queued messages. The tests use the
// answer of Execute as well as the effect: for many commands a wrong target is still answered with
// 1 and simply changes nothing, while a point off the map gives 0.
class CommandHandlers : public CommandFixture {
protected:
    // A one-tile treasury of the player at a tile of an open map: money is
    // the gold in the player's treasuries.
    CRoom* OneTileTreasury(uint16_t owner, int32_t x, int32_t y)
    {
        // The room type, the gold object type and the global value are in place before the room is
        // made and before any gold goes in.
        DefineRoomType(1, kRoomFloor);
        DefineObjectType(3, objectflag::kGoldFlag).Health = 100;
        GetGlobalVariables()->SetValue(24, 100000);
        CRoom* room = AddRoom(1, owner, {{x, y}});
        room->ChangeSize();
        return room;
    }
    // Leaves exactly the amount in the room.
    static void SetGold(CRoom* room, int32_t amount)
    {
        // Taking out the whole tally first makes the amount exact, whatever an earlier step or
        // table row left behind. With a single tile, the first slab is the whole room.
        room->TakeGoldFromTile(room->FirstSlab[0], room->FirstSlab[1], room->GetGoldTally());
        room->StoreGoldOnTile(room->FirstSlab[0], room->FirstSlab[1], amount);
    }
    std::vector<Message> MessagesOf(int32_t id)
    {
        // The queue keeps the messages of earlier commands, so a test that runs several either
        // compares the full list in order or looks only at its end.
        std::vector<Message> out;
        for (const PlayerMessage* m : test::LiveMessages(world->MessageQueue, id))
            out.push_back({m->PlayerId, m->Data1, m->Data2});
        return out;
    }
};

// ---- Game speed ----------------------------------------------------------------

TEST_F(CommandHandlers, GameSpeedIsClampedToTwoToSixteen)
{
    struct Case {
        int32_t type;
        int32_t start;
        int32_t param;
        int32_t expected;
    };
    // Command 45 adds to the current speed and 46 sets it. So 4 + 20 = 24 is cut to 16, 4 - 3 = 1
    // is raised to 2, and 4 + 5 = 9 stands.
    const Case cases[] = {
        {45, 4, 20, 16},  {45, 4, -3, 2},   {45, 2, -3, 2},  {45, 4, 5, 9},     {45, 16, 1, 16},
        {45, 10, INT32_MAX, 16},  // summed in 64 bits: no wrap to a negative speed
        {45, 10, INT32_MIN, 2},   {46, 4, 7, 7},   {46, 4, 100, 16}, {46, 4, -5, 2}, {46, 4, 2, 2},
        {46, 4, 16, 16},
    };
    for (const Case& c : cases) {
        manager.TurnsPerSecond = c.start;
        EXPECT_EQ(Execute(c.type, local, c.param), 1);
        EXPECT_EQ(manager.TurnsPerSecond, c.expected) << c.type << " " << c.start << " " << c.param;
    }
}

// ---- Leaving ----------------------------------------------------------------------

TEST_F(CommandHandlers, TheLocalPlayerLeavesAndEveryOtherPlayerIsTold)
{
    // The flag is set first so that its clearing can be seen.
    Local().PlayerFlags |= kPlayerFlagActive;
    EXPECT_EQ(Execute(1, local), 1);
    EXPECT_TRUE(Local().PlayerFlags & kPlayerFlagLeftGame);
    EXPECT_FALSE(Local().PlayerFlags & kPlayerFlagActive);
    EXPECT_EQ(world->GameOver, 1);
    // Command 1 ends the game but does not ask the program to close; command 125 in the next test
    // does that.
    EXPECT_EQ(GetSettings().Game.ExitRequested, 0);
    std::vector<Message> told = MessagesOf(85);
    // Three messages go out, none of them to the leaver, and each names the leaver in its first
    // data word.
    EXPECT_EQ(told.size(), 3u);
    for (const Message& m : told) {
        EXPECT_NE(m.player, local);
        EXPECT_EQ(m.data1, local);
    }
}

TEST_F(CommandHandlers, LeavingAndExitingRaisesTheExitRequest)
{
    // The settings are shared by the whole test program, so the old value is put back at the end.
    const int32_t saved = GetSettings().Game.ExitRequested;
    EXPECT_EQ(Execute(125, local), 1);
    EXPECT_EQ(GetSettings().Game.ExitRequested, 1);
    GetSettings().Game.ExitRequested = saved;
}

TEST_F(CommandHandlers, AnotherPlayerLeavingDoesNotEndThisMachinesGame)
{
    Enemy().PlayerFlags |= kPlayerFlagActive;
    EXPECT_EQ(Execute(1, enemy), 1);
    EXPECT_FALSE(Enemy().PlayerFlags & kPlayerFlagActive);
    // A remote player only stops being active. The left-game flag and GameOver stay clear, since
    // those belong to the local player's departure.
    EXPECT_FALSE(Enemy().PlayerFlags & kPlayerFlagLeftGame);
    EXPECT_EQ(world->GameOver, 0);
}

// ---- Terrain, rooms, doors and traps -------------------------------------------

TEST_F(CommandHandlers, TerrainChangesOnTheMapAndIsRefusedOffIt)
{
    OpenGrid(8, 8);
    FillRect(1, 1, 6, 6, kFloor, neutral);
    // The tile also changes hands: it was neutral and now belongs to the player who gave the
    // command.
    EXPECT_EQ(Execute(43, local, TileWord(3, 4), kClaimed), 1);
    EXPECT_EQ(At(3, 4)->TerrainType, kClaimed);
    EXPECT_EQ(At(3, 4)->GetOwnerTag(), local);
    // A tile word holds the column in its low 16 bits and the row in its high 16, both signed. The
    // words name the first column and the first row past the edge, then (-1, -1), then (-32768,
    // -32768).
    for (int32_t word : {TileWord(8, 0), TileWord(0, 8), TileWord(0xFFFF, 0xFFFF), int32_t(0x80008000)})
        EXPECT_EQ(Execute(43, local, word, kClaimed), 0) << std::hex << word;
}

TEST_F(CommandHandlers, RoomRectanglesAreClampedIntoTheMapAndRefusedWhollyOffIt)
{
    // A free room type that the local player may build on its own floor.
    DefineRoomType(7, kRoomFloor, 0x4);
    // Width and height differ, so the last tile is (9, 7) and a mix-up of columns and rows would
    // show.
    OpenGrid(10, 8);
    FillRect(0, 0, 9, 7, kClaimed, local);
    struct Case {
        int32_t first;
        int32_t second;
        int32_t result;
        int32_t corner1;
        int32_t corner2;
    };
    // A rectangle that touches the map is cut to it: (-5, -2) to (30, 40) becomes (0, 0) to (9,
    // 7). One that lies wholly to one side is refused, like columns 10 to 20, because clamping
    // would otherwise shrink it onto an edge tile.
    const Case cases[] = {
        {TileWord(2, 3), TileWord(4, 5), 1, TileWord(2, 3), TileWord(4, 5)},
        {TileWord(-5, -2), TileWord(30, 40), 1, TileWord(0, 0), TileWord(9, 7)},
        // Reversed corners keep their order in a placement; a sale sorts them.
        {TileWord(30, 40), TileWord(-5, 2), 1, TileWord(9, 7), TileWord(0, 2)},
        {TileWord(10, 0), TileWord(20, 5), 0, 0, 0},
        {TileWord(-9, -9), TileWord(-1, 4), 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Both records are cleared for each row; otherwise a refused row would find the rectangle
        // of the row before.
        Local().RoomPlacementInfo[0] = PlayerRoomPlacmentInfo{};
        Local().RoomRemovalInfo[0] = PlayerRoomPlacmentInfo{};
        EXPECT_EQ(Execute(47, local, 7, c.first, c.second), c.result);
        EXPECT_EQ(Execute(49, local, c.first, c.second), c.result);
        // The halves go through int16_t to keep their sign: a column of -5 is packed as 0xFFFB and
        // has to come back as -5.
        const auto column = [](int32_t word) { return int32_t(int16_t(word & 0xFFFF)); };
        const auto row = [](int32_t word) { return int32_t(int16_t(uint32_t(word) >> 16)); };
        if (c.result) {
            const PlayerRoomPlacmentInfo& placement = Local().RoomPlacementInfo[0];
            const PlayerRoomPlacmentInfo& removal = Local().RoomRemovalInfo[0];
            EXPECT_EQ(placement.RoomTypeId, 7);
            EXPECT_EQ(placement.StartX, column(c.corner1));
            EXPECT_EQ(placement.StartY, row(c.corner1));
            EXPECT_EQ(placement.EndX, column(c.corner2));
            EXPECT_EQ(placement.EndY, row(c.corner2));
            EXPECT_EQ(placement.GameTickInitiated, 7);
            // Command 49 is given no room type, so the sale record holds a fixed 5 and not the 7
            // of the placement.
            EXPECT_EQ(removal.RoomTypeId, 5);
            // The reversed row is clamped to (9, 7) and (0, 2); the placement keeps that order,
            // while the sale starts at (0, 2) and ends at (9, 7).
            EXPECT_EQ(removal.StartX, std::min(column(c.corner1), column(c.corner2)));
            EXPECT_EQ(removal.StartY, std::min(row(c.corner1), row(c.corner2)));
            EXPECT_EQ(removal.EndX, std::max(column(c.corner1), column(c.corner2)));
            EXPECT_EQ(removal.EndY, std::max(row(c.corner1), row(c.corner2)));
        } else {
            // A refusal writes nothing, so both records still have the 0 they were cleared to.
            EXPECT_EQ(Local().RoomPlacementInfo[0].RoomTypeId, 0);
            EXPECT_EQ(Local().RoomRemovalInfo[0].RoomTypeId, 0);
        }
    }
}

TEST_F(CommandHandlers, TileCommandsOffTheMapAreRefused)
{
    OpenGrid(6, 6);
    // On a map of six by six, index 6 is the first one outside; each command is tried past the
    // right edge and past the bottom edge.
    for (int32_t type : {48, 50, 51, 52, 53}) {
        EXPECT_EQ(Execute(type, local, TileWord(6, 1), 1), 0) << type;
        EXPECT_EQ(Execute(type, local, TileWord(1, 6), 1), 0) << type;
    }
    // On the map the player's own operation answers: a door needs its type,
    // a tile it can stand on and the money, which the bare grid lacks.
    EXPECT_EQ(Execute(48, local, TileWord(1, 1)), 1);
    EXPECT_EQ(Execute(50, local, TileWord(1, 1), 1), 0);
}

// ---- Spells, hand and traps ---------------------------------------------------

TEST_F(CommandHandlers, PointAndTagCommandsCheckTheMapAndTheTagsClass)
{
    OpenGrid(6, 6);
    FillRect(1, 1, 4, 4, kFloor, neutral);
    DefineCreatureType(1);
    DefineObjectType(3);
    CCreature* creature = AddCreature(1, enemy, Centre(2), Centre(2));
    CObject* object = AddObject(3, enemy, 3, 3);
    ASSERT_TRUE(creature && object);
    // A point off the map refuses; on the map the spell is the player's.
    EXPECT_EQ(Execute(54, local, 7, 6 * 4096, Centre(1)), 0);
    // The six columns end at 6 * 4096 = 24576, which is already outside, and -1 is the last
    // position before the left edge.
    EXPECT_EQ(Execute(54, local, 7, -1, Centre(1)), 0);
    EXPECT_EQ(Execute(54, local, 7, Centre(1), Centre(1)), 1);
    // Tags of the wrong class do nothing and answer 1.
    creature->State.ReturnToJobId = 9;
    // Both fields start out non-zero so that the clearing below can be seen.
    creature->State.ReturnRoomTagId = 3;
    EXPECT_EQ(Execute(57, local, object->TagId), 1);
    EXPECT_EQ(creature->State.ReturnToJobId, 9);
    // The creature belongs to the enemy, yet the local player's command clears both fields: the
    // class of the tag is checked here, not the owner.
    EXPECT_EQ(Execute(57, local, creature->TagId), 1);
    EXPECT_EQ(creature->State.ReturnToJobId, 0);
    EXPECT_EQ(creature->State.ReturnRoomTagId, 0);
}

TEST_F(CommandHandlers, DroppingNeedsAThingInTheHandAndAPlaceOnTheMapOrALiveThing)
{
    OpenGrid(6, 6);
    DefineObjectType(5);
    CObject* object = AddObject(5, enemy, 3, 3);
    ASSERT_NE(object, nullptr);
    // An empty hand drops nothing, wherever.
    EXPECT_EQ(Execute(61, local, -1, -1, 0), 1);
    // The hand needs room before it can hold anything.
    Local().MaxNumberOfThingsInHand = 4;
    object->Health = 10;   // a thing with no health left is dead: no hand takes it
    ASSERT_TRUE(Local().AddThingToHand(1, object->TagId));
    // The same arguments got a 1 while the hand was empty. Place and target count only once there
    // is something to drop.
    EXPECT_EQ(Execute(61, local, -1, -1, 0), 0) << "off the map and onto no thing";
    EXPECT_EQ(Execute(61, local, -1, -1, 4093), 0) << "a dead tag is no thing";
    EXPECT_EQ(Execute(61, local, -1, -1, object->TagId), 1) << "onto a live thing";
    EXPECT_EQ(Execute(61, local, Centre(1), Centre(1), int32_t(0xF8000000u)), 1);
}

TEST_F(CommandHandlers, GrabbingSkipsDyingCreaturesAndTagsOfOtherClasses)
{
    OpenGrid(6, 6);
    CreatureTypeData& type = DefineCreatureType(1);
    type.TypeFlags = 1u << 1;   // may be picked up
    type.MaxHealth = 100;
    DefineObjectType(3);
    CCreature* first = AddCreature(1, local, Centre(1), Centre(1));
    CCreature* dying = AddCreature(1, local, Centre(2), Centre(1));
    CObject* object = AddObject(3, local, 3, 3);
    ASSERT_TRUE(first && dying && object);
    // Its tag and class are right and it is the player's own, so the dying mark alone must keep it
    // out of the hand.
    dying->CreatureDying = 1;
    Local().MaxNumberOfThingsInHand = 8;
    // The command answers 1 whatever the tags name; only the live creature
    // that is not dying is taken into the hand.
    EXPECT_EQ(Execute(58, local, (dying->TagId << 16) | first->TagId, object->TagId, 4093), 1);
    // Tags are packed two to a word, here the dying creature in the high half and the living one
    // in the low half. The object and a tag that nothing holds follow in the next words, so one of
    // the four is taken.
    EXPECT_EQ(Local().NumberOfThingsInHand, 1);
    EXPECT_EQ(Local().IsThingInHand(first->TagId), 1);
    // A creature is in the hand as soon as the command returns. Objects and gold first go through
    // a pick-up that ends later.
    EXPECT_EQ(first->State.CurrentState, 78);
    EXPECT_TRUE(first->Flags & kCreatureInHand);
    // Another player's creature is not taken by a command.
    CCreature* theirs = AddCreature(1, enemy, Centre(4), Centre(4));
    // The answer is still 1, so a caller cannot tell from it whether anything was taken.
    EXPECT_EQ(Execute(58, local, theirs->TagId, 0, 0), 1);
    EXPECT_EQ(Local().IsThingInHand(theirs->TagId), 0);
}

TEST_F(CommandHandlers, SpecialsLowerTheGeneratedCountAndAreUsedUp)
{
    OpenGrid(6, 6);
    DefineObjectType(120, 0x4);
    DefineObjectType(3);
    CObject* special = AddObject(120, neutral, 2, 2);
    CObject* plain = AddObject(3, neutral, 3, 3);
    ASSERT_TRUE(special && plain);
    // Marks the special as one the world generated, to go with the count of 2 set below.
    special->WorldSpawned = 1;
    special->Health = 10;
    plain->Health = 10;
    world->CurrentNoOfGeneratedSpecialsOnLevel = 2;
    EXPECT_EQ(Execute(88, local, plain->TagId), 1);
    // The plain object fails the check before anything is used up, so its health stays at 10.
    EXPECT_EQ(plain->Health, 10) << "not a special";
    EXPECT_EQ(Execute(88, local, special->TagId, 5), 1);
    EXPECT_EQ(world->CurrentNoOfGeneratedSpecialsOnLevel, 1);
    EXPECT_EQ(special->Health, 0) << "killed";
    // A count already at 0 stays there.
    world->CurrentNoOfGeneratedSpecialsOnLevel = 0;
    // The first use took the special's health but left its tag in place, so giving the health back
    // allows a second use.
    special->Health = 10;
    EXPECT_EQ(Execute(88, local, special->TagId, 5), 1);
    EXPECT_EQ(world->CurrentNoOfGeneratedSpecialsOnLevel, 0);
}

TEST_F(CommandHandlers, PauseWorksOutsideMultiplayerGamesOnly)
{
    EXPECT_EQ(Execute(92, local, 1), 1);
    EXPECT_EQ(manager.Paused, 1);
    EXPECT_EQ(Execute(92, local, 0), 1);
    EXPECT_EQ(manager.Paused, 0);
    // The guard holds the multiplayer mode for the rest of the test. The command still answers 1
    // there but leaves Paused alone.
    GameModeGuard multiplayer(3);
    EXPECT_EQ(Execute(92, local, 1), 1);
    EXPECT_EQ(manager.Paused, 0);
}

TEST_F(CommandHandlers, OnlyTheOwnerLocksAndUnlocksADoor)
{
    OpenGrid(6, 6);
    DefineDoorType(1);
    CDoor* door = AddDoor(1, local, 2, 2);
    CDoor* other = AddDoor(1, enemy, 3, 3);
    ASSERT_TRUE(door && other);
    // One command both locks and unlocks: the first call takes DoorLock from 0 to 3 and the second
    // takes it back to 0.
    EXPECT_EQ(Execute(93, local, door->TagId), 1);
    EXPECT_EQ(door->DoorLock, 3);
    EXPECT_EQ(Execute(93, local, door->TagId), 1);
    EXPECT_EQ(door->DoorLock, 0);
    // The enemy's door is answered with 1 as well, so the refusal shows only in the unchanged
    // lock.
    EXPECT_EQ(Execute(93, local, other->TagId), 1);
    EXPECT_EQ(other->DoorLock, 0);
}

TEST_F(CommandHandlers, TakingGoldMakesAPileInTheHandAndNeverPaysIn)
{
    OpenGrid(6, 6);
    CRoom* treasury = OneTileTreasury(local, 4, 4);
    SetGold(treasury, 300);
    // Money follows what lies in the treasury, so this also proves that the gold was stored.
    ASSERT_EQ(Local().Money, 300);
    Local().MaxNumberOfThingsInHand = 4;
    // Taking -500 by plain subtraction would add 500 to the player's money.
    EXPECT_EQ(Execute(105, local, -500), 1);
    EXPECT_EQ(Local().Money, 300) << "a negative amount takes nothing and pays nothing in";
    const int32_t objects = world->Things.GetCount(kThingObject);
    // Asking for 1000 with 300 in store takes the 300, and the pile holds what was really taken
    // rather than what was asked for.
    EXPECT_EQ(Execute(105, local, 1000), 1);
    EXPECT_EQ(Local().Money, 0);
    ASSERT_EQ(world->Things.GetCount(kThingObject), objects + 1);
    // The newest object stands at the head of the list, which is how the pile is found without
    // knowing its tag.
    CObject* pile = dynamic_cast<CObject*>(GetTaggedObject(world->Things.GetListHead(kThingObject)));
    ASSERT_NE(pile, nullptr);
    // At this stage the pile is a neutral object of type 3. It turns into an object of type 1 once
    // the pick-up ends, as a later test shows.
    EXPECT_EQ(pile->TypeId, 3);
    EXPECT_EQ(pile->GoldHeld, 300);
    EXPECT_EQ(pile->PlayerId, neutral);
    EXPECT_TRUE(pile->ObjectFlags & 0x10);
}

TEST_F(CommandHandlers, TakenGoldIsPaidBackWhenNoPileCanBeMade)
{
    // No treasury is needed here, as the money is set directly. The 100 taken must come back when
    // the pile cannot be created, leaving 300.
    Local().Money = 300;
    Local().MaxNumberOfThingsInHand = 4;
    EXPECT_EQ(Execute(105, local, 100), 1);   // no gold object type in this world
    EXPECT_EQ(Local().Money, 300);
    // The object type is defined from here on, so that the full hand is the one thing left to stop
    // the command.
    Local().NumberOfThingsInHand = 4;          // a full hand takes nothing
    DefineObjectType(3);
    EXPECT_EQ(Execute(105, local, 100), 1);
    EXPECT_EQ(Local().Money, 300);
}

TEST_F(CommandHandlers, PrisonAndCasinoObjectsToggleTheirRoomForTheOwnerOnly)
{
    OpenGrid(8, 8);
    DefineRoomType(11, kRoomFloor);
    DefineObjectType(116);
    DefineObjectType(109);
    CRoom* prison = AddRoom(11, local, Square(2, 2, 4, 4));
    // The lever and the door are the prison's own furniture.
    CObject* door = nullptr;
    CObject* gate = nullptr;
    ASSERT_TRUE(world->Things.CreateObject(116, local, CFixedVector{Centre(3), Centre(3), 0}, &door));
    ASSERT_TRUE(world->Things.CreateObject(109, local, CFixedVector{Centre(3), Centre(3), 0}, &gate));
    // Furniture has to be entered in the prison's own list; standing on a prison tile would not be
    // enough to tie it to the room.
    prison->AddAutoPlacedObject(door);
    prison->AddAutoPlacedObject(gate);
    // This one stands inside the prison but belongs to the enemy, while the next one belongs to
    // the player but stands outside. Each fails one of the two conditions.
    CObject* foreign = AddObject(116, enemy, 4, 4);
    CObject* outside = AddObject(116, local, 6, 6);
    ASSERT_TRUE(prison && door && foreign && outside);
    EXPECT_EQ(Execute(124, local, door->TagId), 1);
    EXPECT_EQ(prison->GetActivated(), 1);
    EXPECT_EQ(Execute(124, local, foreign->TagId), 1);
    EXPECT_EQ(Execute(124, local, outside->TagId), 1);
    EXPECT_EQ(Execute(124, local, prison->TagId), 1) << "a room tag is no object";
    // Command 124 is a toggle, so a single wrong tag getting through would have switched the
    // prison back to 0.
    EXPECT_EQ(prison->GetActivated(), 1);
    // Releasing prisoners opens the door and the switch only when closed.
    EXPECT_EQ(Execute(136, local, prison->TagId), 1);
    EXPECT_EQ(prison->GetActivated(), 1);
    EXPECT_EQ(prison->GetPrisonDoorOpen(), 1);
    // Command 136 is no toggle: with door and switch already open, a second call leaves them open.
    EXPECT_EQ(Execute(136, local, prison->TagId), 1);
    EXPECT_EQ(prison->GetPrisonDoorOpen(), 1);
    // Only a prison releases.
    DefineRoomType(2, kRoomFloor);
    // The room belongs to the same player and differs in its type, 2 instead of 11, so the refusal
    // comes from the type.
    CRoom* other = AddRoom(2, local, {{6, 1}});
    EXPECT_EQ(Execute(136, local, other->TagId), 1);
    EXPECT_EQ(other->GetPrisonDoorOpen(), 0);
    // An object's tag names no room; the command takes it without effect and answers 1.
    EXPECT_EQ(Execute(136, local, door->TagId), 1);
}

TEST_F(CommandHandlers, TheLevelDialTurnsToolsOnItsTerrainToItsLevel)
{
    OpenGrid(8, 8);
    // Tiles of terrain 35 are the ones this dial acts on; the dial itself stands elsewhere, at (5,
    // 5).
    DefineTerrain(35, kTerrainOwnable, 0, 0);
    FillRect(1, 1, 3, 3, 35, neutral);
    DefineCreatureType(1).MaxHealth = 100;   // the dead do not rise
    DefineObjectType(50);
    CObject* dial = AddObject(50, neutral, 5, 5);
    ASSERT_NE(dial, nullptr);
    struct Case {
        uint8_t dial;
        uint8_t start;
        uint8_t expected;
    };
    // The level is ((dial + 1) mod 10) + 1, reached upwards, or from 10 by
    // way of level 1.
    const Case cases[] = {{0, 1, 2}, {3, 2, 5}, {8, 7, 10}, {9, 5, 1}, {2, 9, 4}, {4, 6, 6}};
    // Dial 3 gives (4 mod 10) + 1 = 5 and dial 9 gives (10 mod 10) + 1 = 1. From level 9 with dial
    // 2 the target is 4, so the tool goes to 10, on to 1 and up to 4. With dial 4 a tool at level
    // 6 is already there.
    for (const Case& c : cases) {
        CCreature* tool = AddCreature(1, neutral, Centre(2), Centre(2));
        CCreature* idle = AddCreature(1, neutral, Centre(2), Centre(2));
        CCreature* away = AddCreature(1, neutral, Centre(6), Centre(6));
        ASSERT_TRUE(tool && idle && away);
        // Three creatures part the two conditions: one is a tool on the terrain, one is on the
        // terrain but no tool, one is a tool elsewhere. Only the first may change.
        tool->SetIsTool(1);
        away->SetIsTool(1);
        tool->Level = idle->Level = away->Level = c.start;
        dial->DialValue = c.dial;
        EXPECT_EQ(Execute(130, local, dial->TagId), 1);
        // The dial moves to state 54 in every row, even where the tool already has the right
        // level.
        EXPECT_EQ(dial->State, 54);
        EXPECT_EQ(tool->Level, c.expected) << int(c.dial) << " from " << int(c.start);
        EXPECT_EQ(idle->Level, c.start) << "not a tool";
        EXPECT_EQ(away->Level, c.start) << "not on the dial's terrain";
        // Removed so that each row starts with its own three creatures and no tools from the row
        // before.
        world->Things.DestroyThing(tool);
        world->Things.DestroyThing(idle);
        world->Things.DestroyThing(away);
    }
}

TEST_F(CommandHandlers, FinishingTheLevelFreesTheCamera)
{
    engine.camera.Flags = 0x1F;
    EXPECT_EQ(Execute(134, local), 1);
    // Only bit 0x10 is cleared; the other four bits stay as they were.
    EXPECT_EQ(engine.camera.Flags, 0x0Fu);
}

TEST_F(CommandHandlers, FrighteningNeedsCreaturesAndShowsTheEffectOnce)
{
    OpenGrid(6, 6);
    // This height comes back below as the z of the effect shown over the creature.
    DefineCreatureType(1).EffectHeight = 3000;
    DefineObjectType(3);
    CCreature* creature = AddCreature(1, local, Centre(2), Centre(2));
    CCreature* monster = AddCreature(1, enemy, Centre(3), Centre(2));
    CObject* object = AddObject(3, enemy, 3, 3);
    ASSERT_TRUE(creature && monster && object);
    EXPECT_EQ(Execute(137, local, creature->TagId, object->TagId, 5), 1);
    EXPECT_EQ(creature->FearedTimer, 0) << "an object frightens nobody";
    // The severity is the low 16 bits of the last argument: 0x10007 gives 7, and the upper half is
    // dropped.
    EXPECT_EQ(Execute(137, local, creature->TagId, monster->TagId, 0x10007), 1);
    EXPECT_EQ(creature->FearedTimer, 20);
    EXPECT_EQ(creature->FearedSeverity, 7);
    EXPECT_EQ(creature->FearedByCreatureId, monster->TagId);
    // Exactly one effect also proves that the refused call before it showed none.
    ASSERT_EQ(engine.effects.size(), 1u);
    EXPECT_EQ(engine.effects[0].id, 239);
    EXPECT_EQ(engine.effects[0].player, neutral);
    EXPECT_EQ(engine.effects[0].position.z, 3000);
    // A timer that is still running is filled up to 20 again but brings no new effect. Tag 0 is
    // accepted in place of a frightening creature, unlike the tag of an object.
    creature->FearedTimer = 3;
    EXPECT_EQ(Execute(137, local, creature->TagId, 0, 2), 1);
    EXPECT_EQ(creature->FearedTimer, 20);
    EXPECT_EQ(engine.effects.size(), 1u) << "no second effect while still afraid";
}

TEST_F(CommandHandlers, FiringATrapNeedsATrapTag)
{
    OpenGrid(6, 6);
    DefineCreatureType(1);
    CCreature* creature = AddCreature(1, local, Centre(2), Centre(2));
    // A creature's tag and a tag that nothing holds are both taken quietly; the answer is all that
    // is checked.
    EXPECT_EQ(Execute(64, local, creature->TagId, 5000), 1);
    EXPECT_EQ(Execute(64, local, 4093, 5000), 1);
}

// ---- Alliances ---------------------------------------------------------------------

TEST_F(CommandHandlers, AnOfferIsMadeAndWithdrawnWithAMessageOnlyForTheOffer)
{
    // The command takes the player's tag, but the alliance arrays are indexed by player number:
    // the enemy is 4 and the local player 3.
    EXPECT_EQ(Execute(118, local, enemy, 1), 1);
    EXPECT_EQ(Local().OfferedAllyTo[4], 1);
    // The offer is told to the player who receives it, with 1 as the kind of message and the
    // offering player in the last word.
    EXPECT_EQ(MessagesOf(82), (std::vector<Message>{{enemy, 1, local}}));
    EXPECT_EQ(Execute(118, local, enemy, 0), 1);
    EXPECT_EQ(Local().OfferedAllyTo[4], 0);
    EXPECT_EQ(MessagesOf(82).size(), 1u);
}

TEST_F(CommandHandlers, AcceptingAnOfferMakesBothAlliesAndTellsTheOthers)
{
    uint16_t fifth = 0;
    ASSERT_TRUE(world->Players.CreatePlayer(5, &fifth));
    // The offer has to come from the other side first; accepting then names the player who made
    // it.
    ASSERT_EQ(Execute(118, enemy, local, 1), 1);
    ASSERT_EQ(Execute(123, local, enemy), 1);
    EXPECT_EQ(Local().Ally[4], 1);
    EXPECT_EQ(Enemy().Ally[3], 1);
    // Accepting uses up the offer, so the same one cannot be accepted again after the alliance is
    // broken.
    EXPECT_EQ(Local().OfferedAllyTo[4], 0);
    EXPECT_EQ(Enemy().OfferedAllyTo[3], 0);
    EXPECT_TRUE(Local().IsAlliedWith(enemy));
    // The first entry is the offer itself. Accepting adds kind 2 for the player who accepted and
    // kind 3 for the one who had offered.
    EXPECT_EQ(MessagesOf(82), (std::vector<Message>{{local, 1, enemy}, {local, 2, enemy}, {enemy, 3, local}}));
    // Everyone else but the hero side and the neutral player hears of it.
    EXPECT_EQ(MessagesOf(83), (std::vector<Message>{{fifth, local, enemy}}));
    // Breaking it ends it on both sides.
    ASSERT_EQ(Execute(122, enemy, local), 1);
    EXPECT_EQ(Local().Ally[4], 0);
    EXPECT_EQ(Enemy().Ally[3], 0);
    // The three messages from before are still queued, so only the last two belong to the break: 5
    // goes to the player who broke it and 4 to the other.
    const std::vector<Message> all = MessagesOf(82);
    EXPECT_EQ(std::vector<Message>(all.end() - 2, all.end()),
              (std::vector<Message>{{enemy, 5, local}, {local, 4, enemy}}));
}

TEST_F(CommandHandlers, AnAllianceNobodyOfferedCannotBeAccepted)
{
    EXPECT_EQ(Execute(123, local, enemy), 1);
    EXPECT_EQ(Local().Ally[4], 0);
    EXPECT_EQ(Enemy().Ally[3], 0);
    EXPECT_TRUE(MessagesOf(82).empty());
    // An offer to a third player is no offer to this one.
    uint16_t fifth = 0;
    ASSERT_TRUE(world->Players.CreatePlayer(5, &fifth));
    // The enemy now has an offer open, but for player 5, so the check must look at who the offer
    // is meant for.
    ASSERT_EQ(Execute(118, enemy, fifth, 1), 1);
    EXPECT_EQ(Execute(123, local, enemy), 1);
    EXPECT_EQ(Local().Ally[4], 0);
}

TEST_F(CommandHandlers, AllianceCommandsNeedAPlayerTag)
{
    OpenGrid(4, 4);
    DefineCreatureType(1);
    CCreature* creature = AddCreature(1, enemy, Centre(1), Centre(1));
    // The creature belongs to the enemy, which shows that a tag is not followed to its owner:
    // offering to it offers nothing to player 4.
    for (int32_t type : {118, 122, 123}) {
        EXPECT_EQ(Execute(type, local, creature->TagId, 1), 1);
        EXPECT_EQ(Execute(type, local, 4093, 1), 1);
    }
    EXPECT_EQ(Local().OfferedAllyTo[4], 0);
    EXPECT_TRUE(MessagesOf(82).empty());
}

// ---- Money and mana -------------------------------------------------------------

TEST_F(CommandHandlers, GiftsMoveAtMostWhatTheGiverHolds)
{
    struct Case {
        int32_t type;
        int32_t held;
        int32_t amount;
        int32_t given;
    };
    // The amount given is the smaller of the request and what is held, and never below 0: 900 out
    // of 500 gives 500, and a mana of -5 gives nothing.
    const Case cases[] = {
        {119, 500, 200, 200}, {119, 500, 900, 500}, {119, 0, 10, 0},
        {120, 500, 200, 200}, {120, 500, 900, 500}, {120, -5, 10, 0},
    };
    // The money lies in the players' treasuries; the receiver's gift goes
    // into its own (its heart tile is (1, 1)).
    OpenGrid(8, 8);
    CRoom* giverRoom = OneTileTreasury(local, 2, 2);
    CRoom* receiverRoom = OneTileTreasury(enemy, 1, 1);
    // Without a higher limit the receiver might not have room for its gift, which brings it up to
    // 1500.
    Local().MaxMana = Enemy().MaxMana = 100000;
    for (const Case& c : cases) {
        // References let money and mana share the checks below. They are bound anew for each row,
        // since the row's type picks the field.
        int32_t& giverValue = c.type == 119 ? Local().Money : Local().CurrentMana;
        int32_t& receiverValue = c.type == 119 ? Enemy().Money : Enemy().CurrentMana;
        if (c.type == 119) {
            // Money has to be set through the treasuries, as the gift takes and stores real gold;
            // mana is a plain number.
            SetGold(giverRoom, c.held);
            SetGold(receiverRoom, 1000);
        } else {
            giverValue = c.held;
            receiverValue = 1000;
        }
        ASSERT_EQ(giverValue, c.held);
        EXPECT_EQ(Execute(c.type, local, enemy, c.amount), 1);
        EXPECT_EQ(giverValue, c.held - c.given) << c.type << " " << c.amount;
        EXPECT_EQ(receiverValue, 1000 + c.given) << c.type << " " << c.amount;
        const std::vector<Message> told = MessagesOf(82);
        // The queue grows from row to row, so only the last pair is compared: kind 6 for the giver
        // and kind 7 for the receiver.
        ASSERT_GE(told.size(), 2u);
        EXPECT_EQ(std::vector<Message>(told.end() - 2, told.end()),
                  (std::vector<Message>{{local, 6, enemy}, {enemy, 7, local}}));
    }
}

TEST_F(CommandHandlers, ANegativeGiftDoesNothing)
{
    Local().Money = 500;
    Enemy().Money = 500;
    Local().CurrentMana = 500;
    Enemy().CurrentMana = 500;
    // Moving -300 by plain arithmetic would draw 300 out of the other player. INT32_MIN is tried
    // too because its positive counterpart does not fit in 32 bits.
    EXPECT_EQ(Execute(119, local, enemy, -300), 1);
    EXPECT_EQ(Execute(120, local, enemy, -300), 1);
    EXPECT_EQ(Execute(119, local, enemy, INT32_MIN), 1);
    EXPECT_EQ(Local().Money, 500);
    EXPECT_EQ(Enemy().Money, 500);
    EXPECT_EQ(Local().CurrentMana, 500);
    EXPECT_EQ(Enemy().CurrentMana, 500);
    // Neither side is told of a gift that was not made.
    EXPECT_TRUE(MessagesOf(82).empty());
}

TEST_F(CommandHandlers, GiftsNeedAReceivingPlayer)
{
    Local().Money = 500;
    // The gold must not leave the giver when there is nobody to receive it, whether the tag is
    // unused or 0.
    EXPECT_EQ(Execute(119, local, 4093, 100), 1);
    EXPECT_EQ(Execute(119, local, 0, 100), 1);
    EXPECT_EQ(Local().Money, 500);
}

// ---- This machine's reveal -------------------------------------------------------

TEST_F(CommandHandlers, RevealingTilesActsOnlyWhereTheShownPlayerIsLocal)
{
    OpenGrid(6, 6);
    FillRect(0, 0, 5, 5, kFloor, neutral);
    FillRect(1, 1, 2, 2, kClaimed, enemy);
    // The command's player owns the tiles to reveal, and the argument names the player who gets to
    // see them. Only a viewer who is local changes anything on this machine.
    EXPECT_EQ(Execute(121, enemy, enemy), 1);
    EXPECT_FALSE(At(1, 1)->IsRevealed()) << "the local player is not the one shown";
    EXPECT_EQ(Execute(121, enemy, local), 1);
    // All 36 tiles are checked, so that the floor around the enemy's four tiles is proved to stay
    // hidden.
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(At(x, y)->IsRevealed(), x >= 1 && x <= 2 && y >= 1 && y <= 2) << x << "," << y;
}

} // namespace

TEST_F(CommandHandlers, TakenGoldReachesTheHandWhenItsPickUpEnds)
{
    OpenGrid(6, 6);
    CRoom* treasury = OneTileTreasury(local, 4, 4);
    SetGold(treasury, 300);
    // The hand's gold is an object of type 1, so that type has to exist beside the type 3 defined
    // with the treasury.
    DefineObjectType(1, objectflag::kGoldFlag).Health = 100;
    Local().MaxNumberOfThingsInHand = 4;
    EXPECT_EQ(Execute(105, local, 200), 1);
    // The command only starts the pick-up, instance type 2; the money is taken by now, but the
    // hand is still empty.
    EXPECT_EQ(Local().Instance.Type, 2);
    EXPECT_EQ(Local().NumberOfThingsInHand, 0);
    // No world turn runs here, so the turn counter is moved on by hand before the player's
    // instance is processed and ends the pick-up.
    ++manager.GameTurn;
    Local().ProcessInstance();
    ASSERT_EQ(Local().NumberOfThingsInHand, 1);
    CObject* gold = dynamic_cast<CObject*>(GetTaggedObject(Local().ThingInHand[0]));
    ASSERT_NE(gold, nullptr);
    EXPECT_EQ(gold->TypeId, 1) << "a pile in the hand is one gold object";
    EXPECT_EQ(gold->GoldHeld, 200);
    // 200 of the 300 went into the hand, and the rest stays in the treasury.
    EXPECT_EQ(Local().Money, 100);
}

TEST_F(CommandHandlers, PickingUpAnObjectNeedsAnObjectThePlayerMayPickUp)
{
    OpenGrid(6, 6);
    FillRect(1, 1, 4, 4, kClaimed, local);
    DefineObjectType(20).Health = 100;
    DefineObjectType(21, objectflag::kPickable).Health = 100;
    CObject* fixed = AddObject(20, local, 2, 2);
    CObject* loose = AddObject(21, local, 3, 3);
    // Pickable and standing on the local player's ground, so only its owner can be the reason for
    // the refusal.
    CObject* theirs = AddObject(21, enemy, 3, 2);
    ASSERT_TRUE(fixed && loose && theirs);
    // An object without health counts as dead and would be refused for that alone, which would
    // hide the reasons under test.
    for (CObject* object : {fixed, loose, theirs})
        object->Health = 100;
    for (CObject* refused : {fixed, theirs}) {
        EXPECT_EQ(Execute(59, local, refused->TagId), 1);
        // A refusal is answered with 1 like a success, so the test looks at whether a pick-up has
        // begun.
        EXPECT_EQ(Local().Instance.Type, 0);
    }
    EXPECT_EQ(Execute(59, local, loose->TagId), 1);
    EXPECT_EQ(Local().Instance.Type, 2);
    // The object itself changes too: it waits in state 22 while the player's pick-up runs.
    EXPECT_EQ(loose->GetState(), 22);
}
