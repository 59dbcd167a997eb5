/*
 * Runs a whole test world turn by turn and checks how fighting creatures are gathered into the
 * world's battle slots, released again, and turned into music levels and alerts. The fixture marks
 * one state as fighting, makes three players and offers helpers that place creatures and point
 * them at each other. A test sets up its fights, runs turns through the driver, then reads the
 * slots, the creatures and the recording doubles. Joining takes one turn and strength shows a turn
 * later, so the strength tests run two turns.
 */
#include "game/world/World.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/support/ScenarioDriver.h"
#include "game/support/TestWorld.h"
#include "game/support/WorldDoubles.h"

using gametest::RecordingPlayerInterface;
using gametest::RecordingSound;
using gametest::ScenarioDriver;
using gametest::SoundSystemGuard;
using gametest::TestWorld;

namespace {

constexpr int32_t kFightState = 50;
constexpr int32_t kIdleState = 1;
// Positions are in 4096ths of a tile, so tile 5 starts at 20480 and its centre is 20480 + 2048 =
// 22528.
constexpr int32_t kTile = 4096;

class Battles : public ::testing::Test {
protected:
    Battles()
    {
        ScenarioDriver::Options options;
        auto made = std::make_unique<TestWorld>();
        // The raw pointer is taken before ownership moves into the options; from then on the
        // driver owns the world, and the pointer is good only until TearDown resets the driver.
        world = made.get();
        options.World = std::move(made);
        driver = std::make_unique<ScenarioDriver>(std::move(options));
    }
    void SetUp() override
    {
        // StateTable outlives each test, so the entry is copied before its group is changed and
        // put back in TearDown.
        savedState = StateTable[kFightState];
        StateTable[kFightState].GroupId = kStateGroupFighting;
        driver->Manager().PlayerInterface = &ui;
        ASSERT_TRUE(driver->Attach());
        local = driver->CreatePlayer(3);
        driver->SetLocalPlayer(local);
        enemy = driver->CreatePlayer(4);
        third = driver->CreatePlayer(5);
        world->AddCreatureType(1, 100);
        // With four turns to a second, the four seconds a member must stay come to 16 turns.
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
    }
    void TearDown() override
    {
        // The driver and its world go first, while the table still calls this state a fighting
        // one.
        driver.reset();
        StateTable[kFightState] = savedState;
    }

    CCreature* Creature(uint16_t owner, int32_t tileX, int32_t tileY, uint8_t level = 1)
    {
        CCreature* creature = nullptr;
        CFixedVector at{tileX * kTile + 2048, tileY * kTile + 2048, 0};
        EXPECT_EQ(world->Things.NewCreature(1, owner, at, &creature), 1);
        creature->Level = level;
        return creature;
    }
    // a fights b (and b fights a).
    void Fight(CCreature* a, CCreature* b)
    {
        // State and target go together, and a later call for the same creature replaces its
        // earlier target.
        a->State.CurrentState = kFightState;
        a->AttackTarget = b->TagId;
        b->State.CurrentState = kFightState;
        b->AttackTarget = a->TagId;
    }
    int32_t BattlesInUse() const
    {
        int32_t n = 0;
        // A slot counts as in use exactly while it has members.
        for (const Battle& battle : world->Battles)
            n += battle.MemberCount != 0 ? 1 : 0;
        return n;
    }

    TestWorld* world = nullptr;
    RecordingSound sound;
    // Members are destroyed in reverse order, so the guard goes before the recorder it points to.
    SoundSystemGuard soundGuard{&sound};
    RecordingPlayerInterface ui;
    std::unique_ptr<ScenarioDriver> driver;
    StateDescriptor savedState;
    uint16_t local = 0;
    uint16_t enemy = 0;
    uint16_t third = 0;
};

} // namespace

TEST_F(Battles, FightingACreatureThatDiedJoinsNoBattle)
{
    CCreature* a = Creature(local, 5, 5);
    CCreature* b = Creature(enemy, 5, 6);
    Fight(a, b);
    // a keeps its fighting state and the tag of b, so the turn has to notice that the target is
    // gone.
    world->Things.DestroyThing(b);
    driver->RunTurn();
    EXPECT_EQ(BattlesInUse(), 0);
    EXPECT_EQ(a->IsInBattleFlag, 0);
}

TEST_F(Battles, FightsThreeTilesApartShareABattleTenApartDoNot)
{
    CCreature* a1 = Creature(local, 5, 5);
    CCreature* b1 = Creature(enemy, 5, 5);
    CCreature* a2 = Creature(local, 8, 5);
    CCreature* b2 = Creature(enemy, 8, 5);
    Fight(a1, b1);
    Fight(a2, b2);
    driver->RunTurn();
    EXPECT_EQ(BattlesInUse(), 1);
    EXPECT_EQ(world->Battles[0].MemberCount, 4u);

    // Tile 30 is 22 tiles from the nearest fighter at tile 8, so this pair opens the second slot.
    CCreature* a3 = Creature(local, 30, 5);
    CCreature* b3 = Creature(enemy, 30, 5);
    Fight(a3, b3);
    driver->RunTurn();
    EXPECT_EQ(BattlesInUse(), 2);
    EXPECT_EQ(world->Battles[1].MemberCount, 2u);
    EXPECT_EQ(world->Battles[1].Centre.x, 30 * kTile + 2048);
}

TEST_F(Battles, WithEightInUseANinthFightJoinsTheNearest)
{
    // One turn per fight fills the slots in order: slot i holds the battle at tile 10 * i.
    for (int i = 0; i < 8; ++i) {
        CCreature* a = Creature(enemy, 10 * i, 0);
        CCreature* b = Creature(third, 10 * i, 0);
        Fight(a, b);
        driver->RunTurn();
    }
    ASSERT_EQ(BattlesInUse(), 8);
    // Row 90 is far from all eight battles. Column 41 is 1 from slot 4 and 9 from slot 5, so slot
    // 4 grows from two members to four.
    CCreature* a = Creature(enemy, 41, 90);
    CCreature* b = Creature(third, 41, 90);
    Fight(a, b);
    driver->RunTurn();
    EXPECT_EQ(BattlesInUse(), 8);
    EXPECT_EQ(world->Battles[4].MemberCount, 4u) << "the battle at tile 40 is nearest";
}

TEST_F(Battles, AMemberStaysFourSecondsAfterJoiningAndTheLastLeaverClearsTheBattle)
{
    CCreature* a = Creature(local, 5, 5);
    CCreature* b = Creature(enemy, 5, 5);
    Fight(a, b);
    // Read before the turn runs, because the leaving time counts from the turn in which the pair
    // joins.
    const uint32_t joined = driver->Manager().GameTurn;
    driver->RunTurn();
    EXPECT_EQ(a->CanLeaveBattleAt, joined + 16);
    a->State.CurrentState = kIdleState;
    b->State.CurrentState = kIdleState;
    // Neither fights any more, yet both are held until the counter reaches joined + 16; the turn
    // run after that lets them go.
    while (driver->Manager().GameTurn < joined + 16) {
        driver->RunTurn();
        ASSERT_EQ(world->Battles[0].MemberCount, 2u) << driver->Manager().GameTurn;
    }
    driver->RunTurn();
    EXPECT_EQ(world->Battles[0].MemberCount, 0u);
    EXPECT_EQ(world->Battles[0].MemberList, 0);
    EXPECT_EQ(world->Battles[0].Age, 0u);
    EXPECT_EQ(world->Battles[0].World, world) << "the clear keeps the world pointer";
    EXPECT_EQ(a->IsInBattleFlag, 0);
    EXPECT_EQ(a->BattleNode.Next, 0);
}

TEST_F(Battles, OnlyEnemiesOfTheLocalPlayerRaiseTheMusic)
{
    GlobalVariables* globals = GetGlobalVariables();
    globals->BattleMusicLow = 150;
    globals->BattleMusicMiddle = 250;
    globals->BattleMusicHigh = 1000;
    CCreature* a = Creature(local, 5, 5);
    CCreature* b = Creature(enemy, 5, 5);
    Fight(a, b);
    driver->RunTurn();  // join
    sound.musicLevels.clear();
    driver->RunTurn();
    // The local player's own creature is left out, so the strength is 100 against a lowest
    // threshold of 150.
    EXPECT_TRUE(sound.musicLevels.empty()) << "one enemy of threat 100 is below every threshold";

    // A battle of two computer players: every creature counts.
    CCreature* c = Creature(enemy, 40, 40);
    CCreature* d = Creature(third, 40, 40);
    Fight(c, d);
    driver->RunTurn();
    sound.musicLevels.clear();
    driver->RunTurn();
    // 100 + 100 = 200 lies between 150 and 250, which gives 257; the first battle is still too
    // weak to add a level.
    EXPECT_EQ(sound.musicLevels, (std::vector<int32_t>{257}));

    // Level 3 creatures with a percentage of 300: 300 each.
    globals->LevelPercentages[3][1] = 300;
    // The column is the level minus 2, so level 3 reads column 1. The sum of 600 lies between 250
    // and 1000, giving 258.
    c->Level = 3;
    d->Level = 3;
    sound.musicLevels.clear();
    driver->RunTurn();
    EXPECT_EQ(sound.musicLevels, (std::vector<int32_t>{258}));
    EXPECT_EQ(world->Battles[1].EnemyStrength, 600u);
}

TEST_F(Battles, ALevelAboveTenReadsTheLastPercentageColumn)
{
    GlobalVariables* globals = GetGlobalVariables();
    // Level 15 would ask for column 13 but is held at column 8, so it counts 100 * 250 / 100 =
    // 250. Level 1 has no column and counts its plain 100.
    globals->LevelPercentages[3][8] = 250;
    globals->LevelPercentages[4][0] = 9999;  // the entry past row 3's end
    CCreature* a = Creature(enemy, 5, 5, 15);
    CCreature* b = Creature(third, 5, 5, 1);
    Fight(a, b);
    driver->RunTurn();
    driver->RunTurn();
    EXPECT_EQ(world->Battles[0].EnemyStrength, 250u + 100u);
}

TEST_F(Battles, BattleAlertWhenALocalCreatureStartsABattle)
{
    CCreature* a = Creature(enemy, 5, 5);
    CCreature* b = Creature(third, 5, 5);
    Fight(a, b);
    driver->RunTurn();
    EXPECT_EQ(ui.battleAlerts, 0);
    CCreature* l1 = Creature(local, 5, 6);
    CCreature* l2 = Creature(local, 5, 6);
    Fight(l1, a);
    Fight(l2, b);
    // Fight turned a and b towards the two local creatures; this points them back at each other
    // while l1 and l2 go on attacking them.
    a->AttackTarget = b->TagId;
    b->AttackTarget = a->TagId;
    driver->RunTurn();
    EXPECT_EQ(ui.battleAlerts, 1) << "only the first local member announces it";
}

TEST_F(Battles, NextBattleWithALocalMember)
{
    CCreature* creatures[6][2];
    for (int i = 0; i < 6; ++i) {
        // Only the last pair, in slot 5, has a creature of the local player.
        creatures[i][0] = Creature(i == 5 ? local : enemy, 10 * i, 0);
        creatures[i][1] = Creature(third, 10 * i, 0);
        Fight(creatures[i][0], creatures[i][1]);
        driver->RunTurn();
    }
    // The search starts after the given slot and wraps: -1 starts at slot 0, 5 comes round to
    // itself, and 7 goes on from slot 0.
    EXPECT_EQ(world->GetNextBattleWithLocalMember(-1), 5);
    EXPECT_EQ(world->GetNextBattleWithLocalMember(5), 5);
    EXPECT_EQ(world->GetNextBattleWithLocalMember(7), 5);
    driver->SetLocalPlayer(0);
    EXPECT_EQ(world->GetNextBattleWithLocalMember(-1), -1);
}

TEST_F(Battles, RemoveFromBattleFindsTheHoldingBattle)
{
    CCreature* a = Creature(enemy, 5, 5);
    CCreature* b = Creature(third, 5, 5);
    Fight(a, b);
    driver->RunTurn();
    // Removal by hand works at once, although the member's leaving time has not come; b stays
    // behind in the battle.
    world->RemoveFromBattle(a);
    EXPECT_EQ(world->Battles[0].MemberCount, 1u);
    EXPECT_EQ(a->IsInBattleFlag, 0);
    world->RemoveFromBattle(a);  // held by none: nothing
    EXPECT_EQ(world->Battles[0].MemberCount, 1u);
}
