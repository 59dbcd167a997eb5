// The condition types of the world scope and the player scope: a case that
// holds and one that fails for each, the comparison operators, and
// parameters out of range.
#include <gtest/gtest.h>

#include "fixtures/TempDir.h"
#include "game/world/TriggerTestSupport.h"
#include "library/RegistryKey.h"
#include "library/SettingsKeys.h"
#include "platform/Registry.h"
#include "platform/Window.h"

using namespace triggertest;
using namespace maptest;

namespace {

constexpr uint8_t kConditionWorker = 1;
constexpr uint8_t kConditionFighter = 2;

class TriggerConditions : public TriggerFixture {
protected:
    void SetUp() override
    {
        TriggerFixture::SetUp();
        OpenGrid(16, 16);
        DefineCreatureType(kConditionWorker).TypeFlags = 1;
        DefineCreatureType(kConditionFighter);
        manager.GameTurn = 100;
    }
    CCreature* Creature(uint8_t type, uint16_t owner, int32_t column = 5, int32_t row = 5)
    {
        return AddCreature(type, owner, Centre(column), Centre(row));
    }
    // The world's answer to one condition.
    bool World(uint8_t type, int32_t data1, int32_t data2 = 0) { return EvaluateWorld(type, data1, data2) != 0; }
    // Player 3's answer.
    bool Local(uint8_t type, int32_t data1, int32_t data2 = 0)
    {
        return EvaluatePlayer(local, type, data1, data2) != 0;
    }
};

TEST(CompareTriggerValues, EachOperatorAndTheOthers)
{
    struct Case {
        int32_t current, op, value, result;
    };
    const Case cases[] = {
        {1, 1, 2, 1}, {2, 1, 2, 0}, {2, 2, 2, 1}, {3, 2, 2, 0}, {2, 3, 2, 1}, {1, 3, 2, 0},
        {3, 4, 2, 1}, {2, 4, 2, 0}, {2, 5, 2, 1}, {1, 5, 2, 0}, {1, 6, 2, 1}, {2, 6, 2, 0},
        {-5, 1, 3, 1},  // signed
        {2, 0, 2, 0}, {2, 7, 2, 0}, {2, 255, 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareTriggerValues(c.current, c.op, c.value), c.result)
            << c.current << " op " << c.op << " " << c.value;
}

TEST_F(TriggerConditions, Type1FlagsAndTheScore)
{
    world->TriggerFlag[5] = 2;
    world->TriggerFlag[6] = 2;
    world->LevelScore = 10;
    EXPECT_TRUE(World(1, D(3, 5, 1), 2));      // flag 5 == 2
    EXPECT_FALSE(World(1, D(3, 5, 1), 3));
    EXPECT_TRUE(World(1, D(3, 5, 0, 6)));      // flag 5 == flag 6
    world->TriggerFlag[6] = 3;
    EXPECT_FALSE(World(1, D(3, 5, 0, 6)));
    EXPECT_TRUE(World(1, D(1, 5, 0, 6)));
    EXPECT_TRUE(World(1, D(4, 128), 9));       // the score > 9
    EXPECT_FALSE(World(1, D(4, 128), 10));
    EXPECT_FALSE(World(1, D(7, 5, 1), 2));     // no such operator
}

TEST_F(TriggerConditions, Type1FlagIndexesOutOfRangeAreFalseWithOneLogLine)
{
    world->TriggerFlag[5] = 0;
    EXPECT_FALSE(World(1, D(6, 129, 1), 1));
    world->EvaluateTriggerWhen(WhenNode(1));
    EXPECT_FALSE(World(1, D(3, 5, 0, 200)));
    EXPECT_EQ(LogLines("flag index out of range"), 2);   // one per node
}

TEST_F(TriggerConditions, Type2Timers)
{
    world->TriggerTimer[3] = 40;
    world->TriggerTimer[4] = 60;
    EXPECT_TRUE(World(2, D(5, 3, 1), 60));     // 100 >= 40 + 60
    EXPECT_FALSE(World(2, D(5, 3, 1), 61));
    EXPECT_TRUE(World(2, D(1, 4, 0, 3)));      // timer 3 started before timer 4
    EXPECT_FALSE(World(2, D(1, 3, 0, 4)));
    // Never started: false for every operator.
    for (uint8_t op = 1; op <= 6; ++op)
        EXPECT_FALSE(World(2, D(op, 7, 1), 0)) << int(op);
    // 16: the level time limit, started or not.
    world->LevelTimeLimit = 5;
    EXPECT_TRUE(World(2, D(4, 16), 0));
    world->LevelTimeLimit = 0;
    EXPECT_FALSE(World(2, D(4, 16), 0));
    EXPECT_FALSE(World(2, D(6, 17, 1), 0));
    EXPECT_FALSE(World(2, D(6, 3, 0, 16), 0));
    EXPECT_EQ(LogLines("timer index out of range"), 2);
}

TEST_F(TriggerConditions, Type2AFarStartPlusVDoesNotOverflow)
{
    world->TriggerTimer[0] = 0x7FFFFFF0;
    manager.GameTurn = 0x7FFFFFF8;
    // 0x7FFFFFF0 + 0x20 wraps as a 32-bit value: the turn is above it.
    EXPECT_TRUE(World(2, D(4, 0, 1), 0x20));
}

TEST_F(TriggerConditions, Type34TheGameTurn)
{
    EXPECT_TRUE(World(34, D(3), 100));
    EXPECT_FALSE(World(34, D(3), 101));
}

TEST_F(TriggerConditions, Type35CreaturesOnTheLevel)
{
    Creature(kConditionWorker, local);
    Creature(kConditionFighter, enemy);
    Creature(kConditionFighter, hero);
    EXPECT_TRUE(World(35, D(3, 0), 3));
    EXPECT_TRUE(World(35, D(3, kConditionFighter), 2));
    EXPECT_FALSE(World(35, D(3, kConditionFighter), 3));
}

TEST_F(TriggerConditions, Types43And46AlwaysAndNever)
{
    EXPECT_TRUE(World(43, 0));
    EXPECT_FALSE(World(46, D(3), 0));
    EXPECT_EQ(LogLines("Unhandled"), 0);
}

TEST_F(TriggerConditions, Types44_45_64MembersNotOnTheLevel)
{
    // Party 4 defines three members (slots 0, 2 and 7).
    for (int32_t slot : {0, 2, 7})
        world->InvasionParties[4].Members[slot][28] = kConditionFighter;
    CCreature* heroMember = Creature(kConditionFighter, hero);
    heroMember->PartyId = 4;
    CCreature* dyingHero = Creature(kConditionFighter, hero);
    dyingHero->PartyId = 4;
    dyingHero->CreatureDying = 1;
    CCreature* turned = Creature(kConditionFighter, enemy);   // a member taken by another side
    turned->PartyId = 4;
    Creature(kConditionFighter, hero)->PartyId = 5;
    // 44: 3 defined - 3 in the creature list.
    EXPECT_TRUE(World(44, D(3, 4), 0));
    EXPECT_FALSE(World(44, D(3, 4), 1));
    // 45: only the hero side's: 3 - 2.
    EXPECT_TRUE(World(45, D(3, 4), 1));
    EXPECT_FALSE(World(45, D(3, 4), 0));
    // 64: living ones of every side: 3 - 2.
    EXPECT_TRUE(World(64, D(3, 4), 1));
    EXPECT_FALSE(World(64, D(3, 4), 0));
    // A party that never arrived: all its members.
    world->InvasionParties[9].Members[1][28] = kConditionWorker;
    EXPECT_TRUE(World(64, D(3, 9), 1));
    // Party 24 is no party.
    EXPECT_FALSE(World(44, D(6, 24), 99));
    EXPECT_EQ(LogLines("party index out of range"), 1);
}

TEST_F(TriggerConditions, Type67AttemptsAtTheCurrentCampaignLevel)
{
    // The attempts live in the player's registry key: a private registry.
    fixtures::TempDir registry;
    platform::SetRegistryFolderOverride(registry.Path());
    QvRegistryKey product;
    ASSERT_EQ(product.OpenMakerKey(kProductKeyName, 1), 0);
    QvRegistryKey key;
    ASSERT_EQ(product.CreateSubKey("Configuration\\Player", key), 0);
    CPlayerSettings& player = GetSettings().Player;
    const uint8_t savedLevel = player.LevelNumber;
    player.LevelNumber = 7;
    player.IncrementLevelAttempts(7);
    player.IncrementLevelAttempts(7);
    player.IncrementLevelAttempts(8);
    EXPECT_TRUE(World(67, D(3), 2));
    EXPECT_FALSE(World(67, D(3), 1));
    player.LevelNumber = savedLevel;
    platform::SetRegistryFolderOverride("");
}

TEST_F(TriggerConditions, AnUnhandledTypeIsFalseAndLogsOncePerNode)
{
    EXPECT_FALSE(World(19, D(5), 0));   // a player type has no meaning in the world scope
    world->EvaluateTriggerWhen(WhenNode(1));
    EXPECT_EQ(LogLines("Unhandled Trigger When [ Type 19, Index 1 ]"), 1);
    for (uint8_t type : {3, 18, 36, 49, 62, 75, 200})
        EXPECT_FALSE(World(type, D(5), 0)) << int(type);
}

// ---- The player scope ---------------------------------------------------------

TEST_F(TriggerConditions, Type19CreaturesOfThePlayer)
{
    Creature(kConditionWorker, local);
    Creature(kConditionFighter, local);
    Creature(kConditionFighter, local);
    Creature(kConditionFighter, enemy);
    EXPECT_TRUE(Local(19, D(3, 0), 2));           // workers left out
    EXPECT_FALSE(Local(19, D(3, 0), 3));
    EXPECT_TRUE(Local(19, D(3, kConditionWorker), 1));     // by type: workers too
}

TEST_F(TriggerConditions, Types20And21ContentAndAngryCreatures)
{
    Creature(kConditionFighter, local)->State.Anger.State = 0;
    Creature(kConditionFighter, local)->State.Anger.State = 2;
    Creature(kConditionFighter, local)->State.Anger.State = 2;
    Creature(kConditionWorker, local)->State.Anger.State = 2;   // workers left out
    EXPECT_TRUE(Local(20, D(3, 0), 1));
    EXPECT_FALSE(Local(20, D(3, 0), 2));
    EXPECT_TRUE(Local(21, D(3, 0), 2));
    EXPECT_TRUE(Local(21, D(3, kConditionFighter), 2));
    EXPECT_FALSE(Local(21, D(3, kConditionWorker), 1));
}

TEST_F(TriggerConditions, Types22And23Kills)
{
    CPlayer& me = Player(local);
    me.Stats.OwnCreaturesKilled = 4;
    me.Stats.EnemyCreaturesKilled = 6;
    me.CreaturesKilled[3] = 5;                // this player's kills of player 4's creatures
    Player(enemy).CreaturesKilled[2] = 2;     // player 4's kills of this player's creatures
    EXPECT_TRUE(Local(22, D(3), 4));
    EXPECT_FALSE(Local(22, D(3), 5));
    EXPECT_TRUE(Local(22, D(3, 0, 0, 4), 2));
    EXPECT_TRUE(Local(23, D(3), 6));
    EXPECT_TRUE(Local(23, D(3, 0, 4), 5));
    EXPECT_FALSE(Local(23, D(3, 0, 4), 6));
    // Player 6 is not in the game; 9 is no player number.
    EXPECT_FALSE(Local(22, D(6, 0, 0, 6), 99));
    EXPECT_FALSE(Local(23, D(6, 0, 9), 99));
    EXPECT_EQ(LogLines("no player of that number"), 2);
}

TEST_F(TriggerConditions, Types24_25_26_68Rooms)
{
    DefineRoomType(5, kRoomFloor);
    DefineRoomType(6, kRoomFloor);
    CRoom* big = AddPlayerRoom(5, local, Square(2, 2, 3, 3));
    big->TotalCapacity = 10;
    CRoom* small = AddPlayerRoom(6, local, Square(6, 2, 7, 2));
    small->TotalCapacity = 3;
    AddPlayerRoom(5, enemy, Square(10, 10, 10, 10));
    EXPECT_TRUE(Local(24, D(3, 0), 6));           // area of all rooms
    EXPECT_FALSE(Local(24, D(3, 0), 7));
    EXPECT_TRUE(Local(25, D(3, 0), 2));           // number of rooms
    EXPECT_FALSE(Local(25, D(4, 0), 2));
    EXPECT_TRUE(Local(26, D(3, 0), 4));           // the largest
    EXPECT_TRUE(Local(26, D(3, 6), 2));
    EXPECT_TRUE(Local(26, D(3, 9), 0));           // none of that type
    EXPECT_TRUE(Local(68, D(3, 0), 13));          // capacity
    EXPECT_TRUE(Local(68, D(3, 6), 3));
    EXPECT_FALSE(Local(68, D(3, 5), 3));
}

TEST_F(TriggerConditions, Types25_27_28_29AvailabilityWithOperator0)
{
    DefineRoomType(5, kRoomFloor);
    DefineRoomType(6, kRoomFloor);
    DefineDoorType(2);
    DefineTrapType(3);
    CPlayer& me = Player(local);
    EXPECT_FALSE(Local(25, D(0, 0)));
    EXPECT_FALSE(Local(27, D(0, 0)));
    EXPECT_FALSE(Local(28, D(0, 0)));
    EXPECT_FALSE(Local(29, D(0, 0)));
    me.SetRoomAvailability(6, 3);
    me.SetDoorAvailability(2, 3);
    me.SetTrapAvailability(3, 3);
    me.SetUmbrexSpellAvailability(7, 3);
    EXPECT_TRUE(Local(25, D(0, 0)));              // any room type of the world
    EXPECT_TRUE(Local(25, D(0, 6)));
    EXPECT_FALSE(Local(25, D(0, 5)));
    EXPECT_TRUE(Local(27, D(0, 0)));
    EXPECT_FALSE(Local(27, D(0, 4)));
    EXPECT_TRUE(Local(28, D(0, 3)));
    EXPECT_TRUE(Local(29, D(0, 0)));
    EXPECT_TRUE(Local(29, D(0, 7)));
    EXPECT_FALSE(Local(29, D(0, 8)));
    // A room type the world does not define does not count for "any".
    me.SetRoomAvailability(6, 1);
    me.SetRoomAvailability(40, 3);
    EXPECT_FALSE(Local(25, D(0, 0)));
}

TEST_F(TriggerConditions, Types27And28DoorsAndTrapsAndBlueprints)
{
    DefineDoorType(2);
    DefineTrapType(3).Kind = 26;
    DefineObjectType(74);
    // Stand-ins for the doors, traps and boulders the player owns, on its
    // lists for the test's length.
    std::vector<CThing*> owned;
    auto own = [&](CThing* thing) {
        InsertTagListHead(Player(local).ThingsOwnedList[thing->Type], thing, &CThing::PlayerNode);
        owned.push_back(thing);
        return thing;
    };
    own(AddDoor(2, local, 2, 2));
    own(AddDoor(2, local, 3, 2));
    static_cast<CDoor*>(own(AddDoor(2, local, 4, 2)))->Blueprint = 1;
    static_cast<CTrap*>(own(AddTrap(3, local, 2, 4)))->Blueprint = 1;
    static_cast<CTrap*>(own(AddTrap(3, local, 3, 4)))->Blueprint = 0;
    own(AddObject(74, local, 5, 5));
    own(AddObject(74, local, 6, 5));
    EXPECT_TRUE(Local(27, D(3, 0), 3));
    EXPECT_TRUE(Local(27, D(3, 0, 8), 1));     // blueprints
    EXPECT_TRUE(Local(27, D(3, 0, 16), 2));    // built
    EXPECT_FALSE(Local(27, D(3, 0, 16), 3));
    EXPECT_TRUE(Local(28, D(3, 0), 2));
    EXPECT_TRUE(Local(28, D(3, 0, 8), 1));
    EXPECT_TRUE(Local(28, D(3, 0, 24), 1));    // bit 3 first
    // The counts by type walk the player's door and trap lists.
    EXPECT_EQ(Player(local).GetNumberOfDoorsOfType(2), 3);
    EXPECT_EQ(Player(local).GetNumberOfDoorsOfType(3), 0);
    EXPECT_EQ(Player(local).GetNumberOfTrapsOfType(3), 2);
    EXPECT_EQ(Player(local).GetNumberOfTrapsOfType(2), 0);
    EXPECT_EQ(Player(enemy).GetNumberOfTrapsOfType(3), 0);
    // By type: a boulder trap type also counts the player's boulders.
    EXPECT_TRUE(Local(28, D(3, 3), Player(local).GetNumberOfTrapsOfType(3) + 2));
    world->TrapTypes.Records[0].Kind = 0;
    EXPECT_TRUE(Local(28, D(3, 3), Player(local).GetNumberOfTrapsOfType(3)));
    for (CThing* thing : owned)
        RemoveFromTagList(Player(local).ThingsOwnedList[thing->Type], thing, &CThing::PlayerNode);
}

TEST_F(TriggerConditions, Types30To33MoneyGoldManaAndAlways)
{
    CPlayer& me = Player(local);
    me.Money = 500;
    me.Stats.GoldMined = 70;
    me.CurrentMana = 9000;
    EXPECT_TRUE(Local(30, D(5), 500));
    EXPECT_FALSE(Local(30, D(4), 500));
    EXPECT_TRUE(Local(31, D(3), 70));
    EXPECT_FALSE(Local(31, D(1), 70));
    EXPECT_TRUE(Local(32, D(4), 8999));
    EXPECT_FALSE(Local(32, D(4), 9000));
    EXPECT_TRUE(Local(33, 0));
}

TEST_F(TriggerConditions, Type47BeatenByAnybodyOrByOnePlayer)
{
    CPlayer& me = Player(local);
    EXPECT_FALSE(Local(47, D(0)));
    me.KilledByPlayerId = enemy;
    EXPECT_TRUE(Local(47, D(0)));
    EXPECT_TRUE(Local(47, D(4)));
    EXPECT_FALSE(Local(47, D(5)));
}

TEST_F(TriggerConditions, EventTypesNeverHoldWhenEvaluated)
{
    for (uint8_t type : {48, 53, 56, 57, 58, 59, 60, 61})
        EXPECT_FALSE(Local(type, D(0))) << int(type);
    EXPECT_EQ(LogLines("Unhandled"), 0);
}

TEST_F(TriggerConditions, Types52And74LevelsAndTheDying)
{
    Creature(kConditionFighter, local)->Level = 3;
    Creature(kConditionFighter, local)->Level = 5;
    Creature(kConditionWorker, local)->Level = 9;
    Creature(kConditionFighter, local)->CreatureDying = 1;
    Creature(kConditionWorker, local)->CreatureDying = 1;
    EXPECT_TRUE(Local(52, D(3, 0, 0, 3), 2));
    EXPECT_FALSE(Local(52, D(3, 0, 0, 5), 2));
    EXPECT_TRUE(Local(74, D(3, 0), 2));           // workers too
    EXPECT_TRUE(Local(74, D(3, kConditionFighter), 1));
    EXPECT_FALSE(Local(74, D(3, kConditionFighter), 2));
}

TEST_F(TriggerConditions, Type71Slaps)
{
    Player(local).NumberOfSlaps = 12;
    EXPECT_TRUE(Local(71, D(5), 12));
    EXPECT_FALSE(Local(71, D(4), 12));
}

TEST_F(TriggerConditions, Type72TheCameraAtRest)
{
    CCamera& camera = commandEngine.camera;
    EXPECT_TRUE(Local(72, 0));
    // Headless no frame moves the camera: it is always at rest, whatever
    // its fields say.
    if (platform::ActiveDisplayBackend() == platform::DisplayBackend::Headless) {
        camera.Mode = 18;
        camera.MovingToTarget = 1;
        EXPECT_TRUE(Local(72, 0));
        return;
    }
    camera.MovingToTarget = 1;
    EXPECT_FALSE(Local(72, 0));
    camera.MovingToTarget = 0;
    camera.Mode = 18;
    EXPECT_FALSE(Local(72, 0));
    camera.Mode = 3;
    static const float path[1][3] = {{0, 0, 0}};
    camera.PathPoints = path;
    EXPECT_FALSE(Local(72, 0));
    camera.PathPoints = nullptr;
    camera.TimedModeEndTime = 5000;
    EXPECT_FALSE(Local(72, 0));
    // In multiplayer games, and without a camera, it always holds.
    const int32_t mode = GetSettings().Game.GameMode;
    GetSettings().Game.GameMode = 3;
    EXPECT_TRUE(Local(72, 0));
    GetSettings().Game.GameMode = mode;
    manager.Engine = nullptr;
    EXPECT_TRUE(Local(72, 0));
}

TEST_F(TriggerConditions, Type73FollowersOfThePossessedCreature)
{
    EXPECT_FALSE(Local(73, D(5), 0));          // nothing possessed
    CCreature* possessed = Creature(kConditionFighter, local);
    possessed->Health = 100;
    possessed->PossessedNumberOfFollowers = 3;
    Player(local).CreaturePossessed = possessed->TagId;
    EXPECT_TRUE(Local(73, D(3), 3));
    EXPECT_FALSE(Local(73, D(3), 2));
    possessed->Health = 0;                     // no longer living: no followers
    EXPECT_TRUE(Local(73, D(3), 0));
    // Alive but out of play (released, its tag not yet swept): no
    // followers either.
    possessed->Health = 100;
    possessed->Type = kThingInNoList;
    EXPECT_TRUE(Local(73, D(3), 0));
    EXPECT_FALSE(Local(73, D(3), 3));
    possessed->Type = kThingCreature;
    EXPECT_TRUE(Local(73, D(3), 3));
}

TEST_F(TriggerConditions, OtherTypesGoToTheWorld)
{
    world->TriggerFlag[5] = 2;
    EXPECT_TRUE(Local(1, D(3, 5, 1), 2));
    EXPECT_TRUE(Local(34, D(3), 100));
    EXPECT_FALSE(Local(36, D(3), 100));        // a creature type: unhandled in the world
    EXPECT_EQ(LogLines("Unhandled Trigger When [ Type 36, Index 1 ]"), 1);
}

} // namespace
