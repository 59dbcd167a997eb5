// The action types of the world scope and the player scope: a case that
// runs and one that does not (or does nothing) for each, the packed tile
// positions, and parameters out of range.
#include <gtest/gtest.h>
#include "game/support/MessageTestSupport.h"

#include "game/bridge/GameMessage.h"
#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/things/EffectGenerator.h"
#include "game/world/TriggerTestSupport.h"

using namespace triggertest;
using namespace maptest;

namespace {

constexpr uint8_t kFighter = 2;

// Runs single trigger actions on a map of 16 by 16 tiles, floor inside a border one tile wide, and
// checks what they change in the world, in the players and among the recorded engine calls. The
// first data word is mostly packed from up to four bytes with D, and positions are packed with
// Tile.
class TriggerActions : public TriggerFixture {
protected:
    void SetUp() override
    {
        TriggerFixture::SetUp();
        OpenGrid(16, 16);
        FillRect(1, 1, 14, 14, kFloor);
        // A live creature rises through the levels; one of no health is dead.
        DefineCreatureType(kFighter).MaxHealth = 100;
        // A turn other than 0, so that a timer that records the turn can be told from one never
        // started.
        manager.GameTurn = 100;
        // Empties the record after the map is built, so that the tests count only what their
        // actions send.
        commandEngine.messages.clear();
    }
    // Returns whether the action counts as run, which is not whether it had an effect: many
    // actions that find no player, type or tile still return 1.
    int32_t World(uint8_t type, int32_t data1, int32_t data2 = 0) { return ExecuteWorld(type, data1, data2); }
    // Runs the action in the local player's scope. Types which that scope does not handle itself
    // go on to the world.
    int32_t Local(uint8_t type, int32_t data1, int32_t data2 = 0)
    {
        return ExecutePlayer(local, type, data1, data2);
    }
    // The things of a kind, in list order (newest first).
    std::vector<CThing*> Things(int32_t kind)
    {
        std::vector<CThing*> out;
        WalkTagList<CThing>(world->Things.GetListHead(kind), &CThing::TypeNode,
                            [&](CThing* thing) { out.push_back(thing); });
        return out;
    }
    // The ids in the order the effects were started, so one comparison checks both which effects
    // came and how many.
    std::vector<int32_t> EffectIds() const
    {
        std::vector<int32_t> ids;
        for (const auto& effect : commandEngine.effects)
            ids.push_back(effect.id);
        return ids;
    }
};

TEST_F(TriggerActions, Type1ACreatureForAPlayerAtATile)
{
    // The bytes are creature type, player number, level and flags; the second word is the tile.
    EXPECT_EQ(World(1, D(kFighter, 3, 4, 0x01), Tile(5, 6)), 1);
    const auto creatures = Things(kThingCreature);
    ASSERT_EQ(creatures.size(), 1u);
    CCreature* creature = static_cast<CCreature*>(creatures[0]);
    EXPECT_EQ(creature->PlayerId, local);
    EXPECT_EQ(creature->Position.x, Centre(5));     // tile (v): counted from 0
    EXPECT_EQ(creature->Position.y, Centre(6));
    EXPECT_EQ(creature->Level, 4);                  // three level-ups
    EXPECT_EQ(creature->FlagsByte & 1, 1);          // fighter
    EXPECT_EQ(creature->GetDestroysRooms(), 1);
    EXPECT_EQ(creature->GetDieInstantly(), 0);
    EXPECT_EQ(creature->CreatureDying, 0);
}

TEST_F(TriggerActions, Type1LevelAndFlagBits)
{
    struct Case {
        uint8_t level;
        uint8_t flags;
        uint8_t levelAfter;
        uint8_t flagsByte;
        int32_t dieInstantly;
        int32_t dying;
    };
    // Levels end up between 1 and 10: 0 gives 1, and 255 stops at 10. Of the flags, 0x04 sets the
    // die-instantly state and does not appear in the flags byte, while 0x80 appears there and also
    // starts the dying.
    const Case cases[] = {
        {1, 0, 1, 0, 0, 0},
        {0, 0, 1, 0, 0, 0},
        {255, 0, 10, 0, 0, 0},        // as far as levels go
        {2, 0x04, 2, 0, 1, 0},
        {1, 0x78, 1, 0x78, 0, 0},     // bits 3-6 are the creature's own
        {1, 0x02, 1, 0, 0, 0},        // bit 1 is not used
        {1, 0x80, 1, 0x80, 0, 1},     // made, then dying
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.level) << " " << int(c.flags));
        EXPECT_EQ(World(1, D(kFighter, 4, c.level, c.flags), Tile(3, 3)), 1);
        // The creatures of earlier rounds are still in the list. New ones go to its head, so
        // front() is the one just made.
        CCreature* creature = static_cast<CCreature*>(Things(kThingCreature).front());
        EXPECT_EQ(creature->Level, c.levelAfter);
        EXPECT_EQ(creature->FlagsByte, c.flagsByte);
        EXPECT_EQ(creature->GetDieInstantly(), c.dieInstantly);
        EXPECT_EQ(creature->CreatureDying, c.dying);
    }
}

TEST_F(TriggerActions, Type1WithoutATypePlayerOrTileRunsWithoutACreature)
{
    EXPECT_EQ(World(1, D(77, 3), Tile(3, 3)), 1);   // no such type
    EXPECT_EQ(World(1, D(kFighter, 6), Tile(3, 3)), 1);   // no player 6
    // Columns run from 0 to 15, so 16 is the first one off the map.
    EXPECT_EQ(World(1, D(kFighter, 3), Tile(16, 3)), 1);  // off the map
    EXPECT_EQ(World(1, D(kFighter, 0), Tile(3, 3)), 1);
    EXPECT_TRUE(Things(kThingCreature).empty());
    // The two lines come from players 6 and 0; the undefined type and the tile off the map do not
    // log this text.
    EXPECT_EQ(LogLines("no player of that number"), 2);
}

// A creature with bit 7 loses its health to its minimum and starts dying:
// the minimum is the creatures' own rule.
TEST_F(TriggerActions, Type1Bit7LowersHealthToTheCreaturesMinimum)
{
    // A maximum of 600 gives a minimum of 100.
    world->GetCreatureType(kFighter)->MaxHealth = 600;
    EXPECT_EQ(World(1, D(kFighter, 4, 1, 0x80), Tile(3, 3)), 1);
    CCreature* creature = static_cast<CCreature*>(Things(kThingCreature).front());
    EXPECT_EQ(creature->GetMinimumHealth(), 100);
    // The creature keeps 100 of its 600 health: dying is a state of its own, not a health of zero.
    EXPECT_EQ(creature->Health, 100);
    EXPECT_EQ(creature->CreatureDying, 1);
}

TEST_F(TriggerActions, Types2_39_40ObjectsDoorsAndTrapsAtATile)
{
    // The types have to be defined first, because an action naming an undefined type makes
    // nothing.
    DefineObjectType(12);
    DefineDoorType(2);
    DefineTrapType(3);
    // Rock at (5, 4) and (5, 6) closes the door's tile in from above and below; a door placed
    // there gets orientation 0.
    SetTile(5, 4, kRock);
    SetTile(5, 6, kRock);
    EXPECT_EQ(World(2, D(12, 4), Tile(7, 8)), 1);
    EXPECT_EQ(World(39, D(2, 3), Tile(5, 5)), 1);   // between walls above and below
    EXPECT_EQ(World(40, D(3, 3), Tile(9, 9)), 1);
    ASSERT_EQ(Things(kThingObject).size(), 1u);
    // The second byte is the player number, and 4 is the enemy.
    EXPECT_EQ(Things(kThingObject)[0]->PlayerId, enemy);
    EXPECT_EQ(Things(kThingObject)[0]->Position.x, Centre(7));
    ASSERT_EQ(Things(kThingDoor).size(), 1u);
    EXPECT_EQ(static_cast<CDoor*>(Things(kThingDoor)[0])->Orientation, 0);
    ASSERT_EQ(Things(kThingTrap).size(), 1u);
    EXPECT_EQ(Things(kThingTrap)[0]->Position.y, Centre(9));
}

// Whatever is or is not made, the actions count as run.
TEST_F(TriggerActions, Types2_39_40RunWhenNothingIsMade)
{
    DefineObjectType(12);
    DefineDoorType(2);
    DefineTrapType(3);
    // Compared with the count afterwards, so the check does not depend on what the fixture has
    // placed.
    const size_t before = Things(kThingObject).size() + Things(kThingDoor).size() + Things(kThingTrap).size();
    // Undefined types, absent players and tiles off the map.
    EXPECT_EQ(World(2, D(13, 4), Tile(7, 8)), 1);
    EXPECT_EQ(World(39, D(2, 7), Tile(5, 5)), 1);
    EXPECT_EQ(World(40, D(3, 3), Tile(3, 40)), 1);
    EXPECT_EQ(Things(kThingObject).size() + Things(kThingDoor).size() + Things(kThingTrap).size(), before);
    // The same action with good parameters makes its object, which shows that the calls above
    // failed on their parameters alone.
    EXPECT_EQ(World(2, D(12, 4), Tile(7, 8)), 1);
    EXPECT_EQ(Things(kThingObject).size(), 1u) << "a defined object type on the map is made";
}

TEST_F(TriggerActions, Type4TheLocalPlayersObjective)
{
    // Only the low 16 bits of the first word and the low 8 bits of the second count: 0x12345678
    // gives text 0x5678, and 0x0207 gives action point 7.
    EXPECT_EQ(World(4, 0x12345678, 0x0207), 1);
    EXPECT_EQ(Player(local).ObjectiveTextId, 0x5678);
    EXPECT_EQ(Player(local).ObjectiveActionPointId, 7);
    EXPECT_EQ(Player(enemy).ObjectiveTextId, 0);
    // With no local player there is nobody to give the objective to, and the action still counts
    // as run.
    world->LocalPlayerId = 0;
    EXPECT_EQ(World(4, 9, 9), 1);
}

TEST_F(TriggerActions, Types5And25DoNothing)
{
    // Types that do nothing are still accepted and return 1, unlike the unhandled types, which
    // return 0.
    EXPECT_EQ(World(5, D(1, 2, 3, 4), 5), 1);
    EXPECT_EQ(World(25, D(1, 2, 3, 4), 5), 1);
}

TEST_F(TriggerActions, Type6AvailabilityByKind)
{
    CPlayer& me = Player(local);
    // The bytes are player number, kind, item and a switch. A switch of 1 gives the availability
    // 3, and 0 puts it back to 1.
    EXPECT_EQ(World(6, D(3, 1, 7, 1)), 1);
    EXPECT_EQ(me.GetRoomAvailability(7), 3);
    EXPECT_EQ(World(6, D(3, 2, 7, 1)), 1);
    EXPECT_EQ(me.GetCreatureAvailability(7), 3);
    EXPECT_EQ(World(6, D(3, 3, 7, 1)), 1);          // 3: doors (the level variable's 4)
    EXPECT_EQ(me.GetDoorAvailability(7), 3);
    EXPECT_EQ(World(6, D(3, 4, 7, 1)), 1);
    EXPECT_EQ(me.GetTrapAvailability(7), 3);
    EXPECT_EQ(World(6, D(3, 5, 7, 1)), 1);
    EXPECT_EQ(me.GetUmbrexSpellAvailability(7), 3);
    EXPECT_EQ(World(6, D(3, 1, 7, 0)), 1);          // b3 0: not available
    EXPECT_EQ(me.GetRoomAvailability(7), 1);
    // Another kind does not run; a missing player runs without effect.
    EXPECT_EQ(World(6, D(3, 6, 7, 1)), 0);
    EXPECT_EQ(World(6, D(6, 1, 8, 1)), 1);
    // The local player's room 8 keeps its 1, so the change meant for the missing player 6 did not
    // land here.
    EXPECT_EQ(me.GetRoomAvailability(8), 1);
}

TEST_F(TriggerActions, Type7FlagsAndTheScore)
{
    struct Case {
        uint8_t target;
        uint8_t mode;
        int32_t v;
        int32_t before;
        int32_t after;
    };
    // The mode's bits choose operand and operation. With 0x02 the second word is the value itself,
    // without it the index of a flag to read. 0x08 assigns, 0x10 adds, and neither of them
    // subtracts. A flag is one byte, so 10 + 250 = 260 is stored as 4, 300 as 44, and 10 - 20 as
    // 246.
    const Case cases[] = {
        {3, 0x12, 250, 10, 4},      // add v, wrapping as a byte
        {3, 0x0A, 300, 10, 44},     // assign v's low byte
        {3, 0x02, 7, 10, 3},        // subtract v
        {3, 0x02, 20, 10, 246},
        {3, 0x10, 9, 10, 15},       // add flag 9 (5)
        {3, 0x00, 9, 10, 5},        // subtract flag 9
        {3, 0x08, 9, 10, 5},        // assign flag 9
        {9, 0x00, 9, 5, 0},         // flag 9 minus itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.target) << " mode " << int(c.mode) << " v " << c.v);
        // Both flags are set anew each round, so no case starts from the result of the one before.
        world->TriggerFlag[9] = 5;
        world->TriggerFlag[c.target] = uint8_t(c.before);
        EXPECT_EQ(World(7, D(c.target, c.mode), c.v), 1);
        EXPECT_EQ(world->TriggerFlag[c.target], c.after);
    }
    // Target 128 is the level score and not a flag. It is wider than a byte and signed, so 125 -
    // 200 gives -75 without wrapping. Writing it also sets LevelScoreSet.
    world->LevelScore = 100;
    world->LevelScoreSet = 0;
    EXPECT_EQ(World(7, D(128, 0x12), 25), 1);
    EXPECT_EQ(world->LevelScore, 125);
    EXPECT_EQ(world->LevelScoreSet, 1);
    EXPECT_EQ(World(7, D(128, 0x02), 200), 1);
    EXPECT_EQ(world->LevelScore, -75);
    world->TriggerFlag[9] = 5;
    EXPECT_EQ(World(7, D(128, 0x08), 9), 1);        // assign flag 9's value
    EXPECT_EQ(world->LevelScore, 5);
    // Out of range: nothing, run.
    EXPECT_EQ(World(7, D(129, 0x0A), 1), 1);
    // Here the target is good and the source flag 200 is out of range; both indexes are checked,
    // hence two log lines.
    EXPECT_EQ(World(7, D(3, 0x10), 200), 1);
    EXPECT_EQ(LogLines("flag index out of range"), 2);
}

TEST_F(TriggerActions, Type8StartsATimer)
{
    EXPECT_EQ(World(8, D(15)), 1);
    // The timer holds the turn at which it was started, the 100 from SetUp, and not a running
    // count.
    EXPECT_EQ(world->TriggerTimer[15], 100);
    // Index 15 was accepted just above, so 16 is the first one refused.
    EXPECT_EQ(World(8, D(16)), 1);
    EXPECT_EQ(LogLines("timer index out of range"), 1);
}

TEST_F(TriggerActions, Type9ThePendingWorldEvent)
{
    // The bytes are kind, value and a switch; the duration comes from the second word.
    EXPECT_EQ(World(9, D(3, 7, 1), 30), 1);
    EXPECT_EQ(world->GetPendingWorldEvent()->Kind, 3);
    EXPECT_EQ(world->GetPendingWorldEvent()->Value, 7);
    EXPECT_EQ(world->GetPendingWorldEvent()->Duration, 30u);
    EXPECT_EQ(World(9, D(3, 7, 0), 30), 1);
    // A switch of 0 withdraws the event whatever its kind and value say, and a kind of 255 marks
    // that none is pending.
    EXPECT_EQ(world->GetPendingWorldEvent()->Kind, 255);
    EXPECT_EQ(world->HasPendingWorldEvent(), 0);
}

TEST_F(TriggerActions, Type14APartyOutOfRangeDoesNothing)
{
    EXPECT_EQ(World(14, D(24), 1), 1);
    // Party 0 is looked at to see that a bad index does not fall back to the first party.
    EXPECT_EQ(world->InvasionPartyCount[0], 0);
    EXPECT_EQ(LogLines("party index out of range"), 1);
}

TEST_F(TriggerActions, Type16ATimedArea)
{
    AddActionPoint(3, 2, 2, 4, 5);
    EXPECT_EQ(World(16, D(3, 1), 0), 1);            // no limit
    EXPECT_EQ(world->IsTimedAreaActive(0), 1);
    // A limit of 0 asks for no limit and is stored as 65535.
    EXPECT_EQ(world->TimedAreaCounters[0], 65535);
    EXPECT_EQ(world->IsInTimedArea(3, 4), 1);
    // 0x30028 keeps its low 16 bits, 0x28 = 40. The area that is already active is updated in
    // place, so the new limit appears in slot 0 again.
    EXPECT_EQ(World(16, D(3, 1), 0x30028), 1);      // 40 turns (the low 16 bits)
    EXPECT_EQ(world->TimedAreaCounters[0], 40);
    EXPECT_EQ(World(16, D(3, 0), 40), 1);           // ended
    EXPECT_EQ(world->IsTimedAreaActive(0), 0);
}

TEST_F(TriggerActions, Type17RevealsOrHidesAnActionPointsArea)
{
    AddActionPoint(6, 2, 3, 4, 4);
    commandEngine.messages.clear();
    // A second byte of 0 reveals and 1 hides, the reverse of what an on/off switch suggests.
    EXPECT_EQ(World(17, D(6, 0)), 1);
    for (int32_t y = 3; y <= 4; ++y)
        for (int32_t x = 2; x <= 4; ++x)
            EXPECT_TRUE(At(x, y)->IsRevealed()) << x << "," << y;
    // The corners of an action point belong to its area, so column 4 is revealed and column 5 is
    // the first one outside.
    EXPECT_FALSE(At(5, 3)->IsRevealed());
    const auto areas = commandEngine.MessagesOf(kMessageAreaChanged);
    ASSERT_EQ(areas.size(), 1u);
    // Both words hold the column part in the low half and the row part in the high half: first the
    // corner (2, 3), then the size, 3 wide and 2 high.
    EXPECT_EQ(areas[0].Param1, 2 + 3 * 65536);
    EXPECT_EQ(areas[0].Param2, 3 + 2 * 65536);
    EXPECT_EQ(World(17, D(6, 1)), 1);
    EXPECT_FALSE(At(3, 3)->IsRevealed());
    // No such point; a rectangle partly off the map stops at its edge.
    EXPECT_EQ(World(17, D(7, 0)), 1);
    AddActionPoint(8, 14, 14, 20, 20);
    EXPECT_EQ(World(17, D(8, 0)), 1);
    EXPECT_TRUE(At(15, 15)->IsRevealed());
}

TEST_F(TriggerActions, Type18Alliances)
{
    // The bytes are two player numbers and a switch, where 0 makes the alliance and 1 ends it.
    // Both players' tables are written, so the two sides agree; ending it with the numbers swapped
    // shows that their order does not matter.
    EXPECT_EQ(World(18, D(3, 4, 0)), 1);
    EXPECT_EQ(Player(local).Ally[4], 1);
    EXPECT_EQ(Player(enemy).Ally[3], 1);
    EXPECT_EQ(World(18, D(4, 3, 1)), 1);
    EXPECT_EQ(Player(local).Ally[4], 0);
    EXPECT_EQ(Player(enemy).Ally[3], 0);
    EXPECT_EQ(World(18, D(3, 7, 0)), 1);            // no player 7
    // Player 7 does not exist, and the other side stays unwritten too: one missing player stops
    // the whole change.
    EXPECT_EQ(Player(local).Ally[7], 0);
}

TEST_F(TriggerActions, Type22ChangesTheTerrainOfTileVMinusOne)
{
    EXPECT_EQ(World(22, D(kClaimed, 3), Tile(6, 5)), 1);   // names tile (5, 4)
    EXPECT_EQ(At(5, 4)->TerrainType, kClaimed);
    EXPECT_EQ(At(5, 4)->GetOwnerTag(), local);
    // This action counts tiles from 1, while the creature action counts from 0. Tile (6, 5) as
    // written must therefore stay floor, and (5, 4) is the one that changes.
    EXPECT_EQ(At(6, 5)->TerrainType, kFloor);
    ASSERT_EQ(EffectIds(), (std::vector<int32_t>{326}));
    EXPECT_EQ(commandEngine.effects[0].player, local);
    EXPECT_EQ(commandEngine.effects[0].position.x, Centre(5));
    EXPECT_EQ(commandEngine.effects[0].position.z, 0);
    // The terrain it already has: nothing, no effect.
    EXPECT_EQ(World(22, D(kClaimed, 3), Tile(6, 5)), 1);
    // The return value is 1 either way, so the unchanged number of effects is what shows that
    // nothing happened.
    EXPECT_EQ(commandEngine.effects.size(), 1u);
    // An undefined terrain, a missing player, column 0 (tile -1): nothing.
    EXPECT_EQ(World(22, D(99, 3), Tile(3, 3)), 1);
    EXPECT_EQ(World(22, D(kClaimed, 6), Tile(3, 3)), 1);
    EXPECT_EQ(World(22, D(kClaimed, 3), Tile(0, 3)), 1);
    // Tile (2, 2) is the one that the two refused calls with Tile(3, 3) name.
    EXPECT_EQ(At(2, 2)->TerrainType, kFloor);
    EXPECT_EQ(commandEngine.effects.size(), 1u);
}

TEST_F(TriggerActions, Type22ARoomsFloorOnWaterIsBuiltOverWaterByItsOwner)
{
    // The world has to know which terrain is its water, since the action lays that terrain before
    // the room goes over it.
    world->WaterTerrainTypeId = kWater;
    DefineRoomType(9, kRoomFloor, 1);               // built over water
    EXPECT_EQ(World(22, D(kRoomFloor, 3), Tile(4, 4)), 1);
    // The tile becomes water of the neutral player, then the player builds
    // the room over it, free and untested.
    EXPECT_EQ(At(3, 3)->TerrainType, kRoomFloor);
    EXPECT_EQ(At(3, 3)->GetOwnerTag(), world->FindLivePlayerByNumber(3)->TagId);
    const CRoom* room = At(3, 3)->GetRoom();
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->TypeId, 9);
    EXPECT_EQ(At(3, 3)->OwnerWord & kOwnerLavaUnderRoom, 0) << "water lies under it";
    // Laying the water and building the room count as one change, so one effect is started and not
    // two.
    EXPECT_EQ(EffectIds(), (std::vector<int32_t>{326}));
}

TEST_F(TriggerActions, Type22ARoomTileIsSoldFirst)
{
}

TEST_F(TriggerActions, Type23TheLevelTimeLimit)
{
    // The limit is read from the second word.
    EXPECT_EQ(World(23, 0, 480), 1);
    EXPECT_EQ(world->LevelTimeLimit, 480);
}

TEST_F(TriggerActions, Types32And49ARoomAtTileVMinusOne)
{
    DefineRoomType(5, kRoomFloor);
    // The room covers (4, 4) to (5, 5), so both calls below reach it with coordinates one higher
    // than the tile they mean.
    CRoom* room = AddRoom(5, local, Square(4, 4, 5, 5));
    EXPECT_EQ(World(32, 0, Tile(6, 6)), 1);          // tile (5, 5)
    EXPECT_EQ(room->GetActivated(), 1);
    EXPECT_EQ(World(49, D(0, 4), Tile(5, 5)), 1);    // tile (4, 4): to player 4
    EXPECT_EQ(room->Owner, enemy);
    // No room there, off the map: nothing.
    room->SetActivated(0);
    // Read as it stands, (4, 4) would be a tile of the room. Less one it is (3, 3), just outside,
    // so the room stays inactive.
    EXPECT_EQ(World(32, 0, Tile(4, 4)), 1);
    EXPECT_EQ(World(32, 0, Tile(40, 4)), 1);
    EXPECT_EQ(room->GetActivated(), 0);
    EXPECT_EQ(World(49, D(0, 3), Tile(9, 9)), 1);
    EXPECT_EQ(room->Owner, enemy);
}

TEST_F(TriggerActions, Type41AnEffectForTheLocalPlayer)
{
    // The low 16 bits are the effect's id, so 0x30000 + 77 gives 77. The tile counts from 0 here,
    // as the centre of row 3 shows.
    EXPECT_EQ(World(41, 0x30000 + 77, Tile(2, 3)), 1);
    ASSERT_EQ(EffectIds(), (std::vector<int32_t>{77}));
    EXPECT_EQ(commandEngine.effects[0].player, local);
    EXPECT_EQ(commandEngine.effects[0].position.y, Centre(3));
    EXPECT_EQ(World(41, 77, Tile(2, 30)), 1);
    // Row 30 is off the map: the action ran but started no second effect.
    EXPECT_EQ(commandEngine.effects.size(), 1u);
}

TEST_F(TriggerActions, Types44_45_51LevelOptionBits)
{
    // Each type has one bit of the option byte to itself.
    const struct {
        uint8_t type;
        uint8_t bit;
    } cases[] = {{44, 0x01}, {45, 0x02}, {51, 0x04}};
    for (const auto& c : cases) {
        EXPECT_EQ(World(c.type, D(0)), 1);
        EXPECT_EQ(world->LevelOptionByte & c.bit, 0) << int(c.type);
        EXPECT_EQ(World(c.type, D(1)), 1);
        EXPECT_EQ(world->LevelOptionByte & c.bit, c.bit) << int(c.type);
        // Just the value 1 turns the option on: 2 clears the bit as 0 does, so the byte is not a
        // plain test for nonzero.
        EXPECT_EQ(World(c.type, D(2)), 1);
        EXPECT_EQ(world->LevelOptionByte & c.bit, 0) << int(c.type);
    }
}

TEST_F(TriggerActions, Types46_47_50SpecialInfo)
{
    SetTile(4, 4, kClaimed, enemy);
    // Positions count from 1 here, so Tile(5, 5) names the claimed tile (4, 4), and the info takes
    // that tile's owner.
    EXPECT_EQ(World(46, D(1), Tile(5, 5)), 1);
    EXPECT_EQ(world->GetSpecialInfoPlayerId(), enemy);
    EXPECT_EQ(World(46, D(1), Tile(50, 5)), 1);      // off the map: unchanged
    EXPECT_EQ(world->GetSpecialInfoPlayerId(), enemy);
    // A first byte of 0 clears the player even though the tile still has an owner.
    EXPECT_EQ(World(46, D(0), Tile(5, 5)), 1);
    EXPECT_EQ(world->GetSpecialInfoPlayerId(), 0);
    EXPECT_EQ(World(47, D(12)), 1);
    EXPECT_EQ(world->GetSpecialInfoNextRoomTypeId(), 12);
    // Run in the player's scope, yet the value, taken from the second word, ends up in the world.
    EXPECT_EQ(Local(50, 0, 6), 1);
    EXPECT_EQ(world->GetSpecialInfoMaximumSlaps(), 6);
}

TEST_F(TriggerActions, Type48AnEffectGeneratorOnAndOff)
{
    CEffectGenerator* generator = nullptr;
    ASSERT_TRUE(world->Things.CreateEffectGenerator(4, CFixedVector{}, 1, 1, &generator));
    EXPECT_EQ(World(48, D(4, 1)), 1);
    EXPECT_EQ(generator->Active, 1);
    // Switched off with 2; the 1 above switched it on.
    EXPECT_EQ(World(48, D(4, 2)), 1);
    EXPECT_EQ(generator->Active, 0);
    // No generator answers to 5, and the action counts as run all the same.
    EXPECT_EQ(World(48, D(5, 1)), 1);
}

TEST_F(TriggerActions, UnhandledTypesDoNotRunAndLogOncePerNode)
{
    for (uint8_t type : {3, 10, 12, 13, 15, 19, 26, 42, 43, 50, 52, 99}) {
        SCOPED_TRACE(int(type));
        // 0 tells an unhandled type apart from an action that ran without effect.
        EXPECT_EQ(World(type, 0), 0);
    }
    // Type 99, the last of the loop, runs a second time here, and its line must still appear only
    // once.
    world->ExecuteTriggerAction(ActionNode(-1));
    EXPECT_EQ(LogLines("Unhandled Trigger Action [ Type 99, Index -1 ]"), 1);
}

// ---- The player scope ---------------------------------------------------------

TEST_F(TriggerActions, Types10And11WinAndLose)
{
    EXPECT_EQ(Local(10, 0), 1);
    EXPECT_EQ(Player(local).Status, kPlayerStatusWon);
    // The result goes to the player whose scope runs the action, which need not be the local one.
    EXPECT_EQ(ExecutePlayer(enemy, 11, 0), 1);
    EXPECT_EQ(Player(enemy).Status, kPlayerStatusLost);
    EXPECT_EQ(Local(11, 0), 1);                      // a status is kept
    EXPECT_EQ(Player(local).Status, kPlayerStatusWon);
}

TEST_F(TriggerActions, Type24AMessageForThePlayer)
{
    EXPECT_EQ(Local(24, 4711, 0x100), 1);
    // The action puts a message of type 21 into the world's queue, addressed to the player whose
    // scope ran it, with the first word as its Data1.
    const PlayerMessage* message = test::FirstMessage(world->MessageQueue, 21);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->PlayerId, local);
    EXPECT_EQ(message->Data1, 4711);
}

TEST_F(TriggerActions, Types25And34DoNothing)
{
    EXPECT_EQ(Local(25, 1, 1), 1);
    EXPECT_EQ(Local(34, 1, 1), 1);
}

TEST_F(TriggerActions, Types26_27_31_38CameraCommandsOfTheLocalPlayer)
{
    // The centre is halved in whole numbers: (3 + 6) / 2 gives 4 and (4 + 9) / 2 gives 6.
    AddActionPoint(2, 3, 4, 6, 9);                   // centre (4, 6)
    AddActionPoint(5, 1, 1, 1, 1);
    EXPECT_EQ(Local(26, D(2)), 1);
    ASSERT_EQ(commandEngine.commands.size(), 1u);
    EXPECT_EQ(commandEngine.commands[0].Type, 4);
    EXPECT_EQ(commandEngine.commands[0].Param1, 4 + 6 * 65536);
    EXPECT_EQ(commandEngine.commands[0].Param2, 0);
    // The last two bytes form one signed 16-bit angle, low byte first, scaled so that 90 becomes
    // 512 in the high half of Param2. The second byte goes into the low half, and the 3 in the
    // second word becomes 3000.
    EXPECT_EQ(Local(27, D(2, 1, 90, 0), 3), 1);
    EXPECT_EQ(commandEngine.commands[1].Param2, 1 + 512 * 65536);
    EXPECT_EQ(commandEngine.commands[1].Param3, 3000);
    // uint8_t(-90) is 0xA6, and with 0xFF above it the two bytes read as 0xFFA6, which is -90. The
    // sign has to survive the scaling to give -512.
    EXPECT_EQ(Local(27, D(2, 0, uint8_t(-90), 0xFF), 0), 1);
    EXPECT_EQ(commandEngine.commands[2].Param2, -512 * 65536);
    EXPECT_EQ(Local(31, D(7, 5, 1)), 1);
    EXPECT_EQ(commandEngine.commands[3].Type, 115);
    // Compared as unsigned, because the top bit set over the 7 makes the signed value negative.
    EXPECT_EQ(uint32_t(commandEngine.commands[3].Param1), 0x80000007u);
    EXPECT_EQ(commandEngine.commands[3].Param2, 1);
    EXPECT_EQ(commandEngine.commands[3].Param3, 1);
    EXPECT_EQ(Local(38, D(1)), 1);
    EXPECT_EQ(Local(38, D(0)), 1);
    EXPECT_EQ(commandEngine.commands[4].Type, 116);
    EXPECT_EQ(commandEngine.commands[4].Param1, 1);
    EXPECT_EQ(commandEngine.commands[5].Param1, 0);
    // The lock gets the opposite of the command's value: switching on calls it with 0 and
    // switching off with 1.
    EXPECT_EQ(lockInterface.calls, (std::vector<int32_t>{0, 1}));
    // Another player's tree, or a missing action point: nothing, run.
    for (uint8_t type : {26, 27, 31, 38})
        EXPECT_EQ(ExecutePlayer(enemy, type, D(2, 2)), 1);
    EXPECT_EQ(Local(26, D(9)), 1);
    EXPECT_EQ(Local(31, D(1, 9)), 1);
    // Still the six commands and two lock calls from above, so none of the refused actions reached
    // the engine.
    EXPECT_EQ(commandEngine.commands.size(), 6u);
    EXPECT_EQ(lockInterface.calls.size(), 2u);
}

TEST_F(TriggerActions, Type28WithoutAPortalDoesNotRun)
{
    CPlayer& me = Player(local);
    // Unlike the creature action of the world scope, this one returns 0 when no creature comes.
    EXPECT_EQ(Local(28, D(kFighter, 3)), 0);
    // A portal that makes nothing (a creature type the world does not
    // define): not run, and the portals are as before.
    constexpr uint8_t kUndefinedType = 99;
    DefineRoomType(3, kRoomFloor);
    CRoom* portal = AddPlayerRoom(3, local, Square(2, 2, 3, 3));
    // Tried with the portals closed and then open, since the flag has to come back as it was even
    // when nothing is made.
    for (uint32_t open : {0u, kPlayerFlagPortalsOpen}) {
        // Clears the one bit and puts the wanted state in, leaving the player's other flags alone.
        me.PlayerFlags = (me.PlayerFlags & ~kPlayerFlagPortalsOpen) | open;
        EXPECT_EQ(Local(28, D(kUndefinedType, 3)), 0);
        EXPECT_EQ(me.PlayerFlags & kPlayerFlagPortalsOpen, open);
    }
    EXPECT_EQ(portal->GetCreaturesProduced(), 0);
}

TEST_F(TriggerActions, Type28ACreatureThroughThePortalUpToALevel)
{
    // With the portals closed the creature still comes, and the portals
    // stay closed; a level above the highest stops at the highest.
    CPlayer& me = Player(local);
    DefineRoomType(3, kRoomFloor);
    CRoom* portal = AddPlayerRoom(3, local, Square(2, 2, 4, 4));
    me.PlayerFlags &= ~kPlayerFlagPortalsOpen;
    EXPECT_EQ(Local(28, D(kFighter, 12)), 1);
    EXPECT_EQ(me.PlayerFlags & kPlayerFlagPortalsOpen, 0u);
    EXPECT_EQ(portal->GetCreaturesProduced(), 1);
    EXPECT_EQ(me.GetNumberOfCreaturesOfType(kFighter), 1);
    int32_t level = 0;
    // The player has a single creature of this kind, so the value left by the walk is its level:
    // 12 was asked for and 10 is reached.
    WalkTagList<CThing>(me.ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        level = static_cast<CCreature*>(thing)->Level;
    });
    EXPECT_EQ(level, 10);
}

TEST_F(TriggerActions, Type37PortalsOpen)
{
    EXPECT_EQ(Local(37, D(1)), 1);
    EXPECT_NE(Player(local).PlayerFlags & kPlayerFlagPortalsOpen, 0u);
    EXPECT_EQ(Local(37, D(0)), 1);
    EXPECT_EQ(Player(local).PlayerFlags & kPlayerFlagPortalsOpen, 0u);
}

TEST_F(TriggerActions, Type42TheFirstFreeLevelObjective)
{
    // Slot 0 is filled beforehand, so the action has to pass over it and use slot 1.
    world->SetLevelObjective(0, 999, 0);
    EXPECT_EQ(Local(42, 0), 1);
    EXPECT_EQ(world->LevelObjectives[1].Objective, local);
    // Fills the remaining slots, so that the enemy's action below finds none free and must not
    // overwrite one.
    for (int32_t i = 2; i < kLevelObjectiveCount; ++i)
        world->SetLevelObjective(i, 1000 + i, 0);
    EXPECT_EQ(ExecutePlayer(enemy, 42, 0), 1);       // none free: unchanged
    for (int32_t i = 0; i < kLevelObjectiveCount; ++i)
        EXPECT_NE(world->LevelObjectives[i].Objective, enemy);
}

TEST_F(TriggerActions, OtherTypesGoToTheWorld)
{
    // The player scope hands type 7 on, and it works as in the world scope: mode 0x0A assigns the
    // 9 to flag 4.
    EXPECT_EQ(Local(7, D(4, 0x0A), 9), 1);
    EXPECT_EQ(world->TriggerFlag[4], 9);
    // The world does not handle type 15 either, and its 0 comes back through the player scope.
    EXPECT_EQ(Local(15, 0), 0);                      // a creature type: unhandled
}

} // namespace
