// The player's instances (the hand's timed pick-ups, drops and slaps) and
// the player queries (statistic values, party membership).
#include <gtest/gtest.h>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/players/Player.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/world/MapTestSupport.h"
#include "library/ByteStream.h"

namespace {

using namespace maptest;

constexpr uint8_t kPiImp = 1;
constexpr uint8_t kPiWarrior = 2;
constexpr uint8_t kPiCrate = 20;

// The fixture lays a 16 by 16 map of neutral rock with the local player's claimed ground on tiles
// 2 to 12, so the creatures and crates here stand on ground of that player. Turn 100 is the start
// time of the first instance in each test.
class PlayerInstances : public MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        OpenGrid(16, 16);
        FillRect(0, 0, 15, 15, kRock, neutral);
        FillRect(2, 2, 12, 12, kClaimed, local);
        for (uint8_t id : {kPiImp, kPiWarrior}) {
            CreatureTypeData& type = DefineCreatureType(id);
            type.TypeFlags = (id == kPiImp ? kCreatureTypeWorker : 0) | (1u << 1) | (1u << 2);
            type.MaxHealth = 100;
            type.Width = 400;
            type.Height = 600;
            type.TurnRate = 2048;
            type.MovementSpeeds[0] = 300;
        }
        DefineObjectType(kPiCrate, objectflag::kCrate).Health = 100;
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        manager.GameTurn = 100;
        // The tests hold one thing at a time at most, so with a limit of 64 a refused start is
        // never due to a full hand.
        Local().MaxNumberOfThingsInHand = 64;
    }
    CPlayer& Local() { return *world->GetPlayer(local); }
    CCreature* Creature(uint8_t type, uint16_t owner, int32_t tileX, int32_t tileY)
    {
        CCreature* c = AddCreature(type, owner, Centre(tileX), Centre(tileY));
        // State 1 gives a known starting point, so that the 75 of a pick-up and the 76 of a drop
        // are seen as changes.
        if (c)
            c->State.SetState(1);
        return c;
    }
    CObject* Crate(uint16_t owner, int32_t tileX, int32_t tileY)
    {
        CObject* object = nullptr;
        EXPECT_TRUE(world->Things.CreateObject(kPiCrate, owner, CFixedVector{Centre(tileX), Centre(tileY), 0}, &object));
        // A crate left without health would count as dead and be refused as a target, so it gets
        // 100 here.
        if (object && object->Health <= 0)
            object->Health = 100;
        return object;
    }
    // The turn is raised before the instance is processed: one started in turn 100 is first seen
    // here at turn 101, with one turn elapsed. A direct call of ProcessInstance stays in the
    // starting turn instead.
    void NextTurn()
    {
        ++manager.GameTurn;
        Local().ProcessInstance();
    }
    // An ended instance must have all five fields at 0, not only its type, so stale data cannot
    // pass unnoticed.
    bool NoInstance()
    {
        const PlayerInstance& i = Local().Instance;
        return i.Type == 0 && i.StartTime == 0 && i.Data1 == 0 && i.Data2 == 0 && i.Data3 == 0;
    }
};

} // namespace

TEST_F(PlayerInstances, ACreaturePickedUpInTurnTIsInTheHandAfterTurnTPlusOne)
{
    CCreature* c = Creature(kPiWarrior, local, 4, 4);
    ASSERT_EQ(Local().StartInstance(1, c->TagId, 0, 0), 1);
    EXPECT_EQ(Local().Instance.Type, 1);
    EXPECT_EQ(Local().Instance.StartTime, 100);
    EXPECT_EQ(c->State.CurrentState, 75) << "taken up at once";
    // Start time and current turn are both 100, so no time has elapsed: the creature has left the
    // ground for state 75, but the hand is still empty.
    Local().ProcessInstance();   // the update of turn t
    EXPECT_EQ(Local().NumberOfThingsInHand, 0);
    NextTurn();
    EXPECT_EQ(Local().IsThingInHand(c->TagId), 1);
    EXPECT_TRUE(c->Flags & kCreatureInHand);
    EXPECT_TRUE(NoInstance());
}

TEST_F(PlayerInstances, APickUpDuringADropEndsTheDropAndStartsInTheSameTurn)
{
    CCreature* held = Creature(kPiWarrior, local, 4, 4);
    // This fills the hand directly, without an instance: the creature is first put into its held
    // condition, then its tag is entered in the hand.
    ASSERT_TRUE(Local().TakeCreatureInHand(held) && Local().AddThingToHand(1, held->TagId));
    CCreature* next = Creature(kPiWarrior, local, 6, 6);
    // The drop moves the creature at once and then keeps its instance running, which is what the
    // pick-up below interrupts.
    ASSERT_EQ(Local().StartInstance(4, Centre(8), Centre(8), 0), 1);
    EXPECT_EQ(Local().NumberOfThingsInHand, 0) << "the drop acts when it starts";
    EXPECT_EQ(held->State.CurrentState, 76);
    EXPECT_EQ(held->Position.x, Centre(8));
    // No turn passes between the two starts, so the running drop must be ended by StartInstance
    // itself. Its creature is already on the ground, and the new pick-up then needs its usual one
    // turn.
    ASSERT_EQ(Local().StartInstance(1, next->TagId, 0, 0), 1);
    EXPECT_EQ(Local().Instance.Type, 1);
    NextTurn();
    EXPECT_EQ(Local().IsThingInHand(next->TagId), 1);
}

TEST_F(PlayerInstances, ARefusedStartLeavesNoInstanceAfterEndingTheOldOne)
{
    CCreature* ours = Creature(kPiWarrior, local, 4, 4);
    CCreature* theirs = Creature(kPiWarrior, enemy, 5, 5);
    ASSERT_EQ(Local().StartInstance(1, ours->TagId, 0, 0), 1);
    // The order inside the start matters: the running instance is ended before the new target is
    // checked. So the refusal still completes the first pick-up, although the turn is still 100.
    EXPECT_EQ(Local().StartInstance(1, theirs->TagId, 0, 0), 0);
    EXPECT_TRUE(NoInstance());
    EXPECT_EQ(Local().IsThingInHand(ours->TagId), 1) << "the old pick-up was ended, so it took its creature";
    // Types outside the table and dead targets are refused alike.
    for (int32_t type : {-1, 7, 99})
        EXPECT_EQ(Local().StartInstance(type, ours->TagId, 0, 0), 0) << type;
    CObject* foreign = Crate(enemy, 6, 6);
    EXPECT_EQ(Local().StartInstance(6, foreign->TagId, 0, 0), 0) << "another's object is not slapped";
    EXPECT_EQ(Local().StartInstance(5, foreign->TagId, 0, 0), 0) << "an object is no creature";
    EXPECT_TRUE(NoInstance());
}

TEST_F(PlayerInstances, TheDropPointComesFromALiveThingOnlyAndAPointOffTheMapRefuses)
{
    CCreature* target = Creature(kPiWarrior, local, 9, 9);
    struct Case {
        const char* name;
        int32_t x, y;
        uint32_t under;
        int32_t started;
        int32_t expectX;
    };
    // The crate's final position shows which source gave the point. With the pointer at tile 3
    // over a live creature on tile 9 the crate lands on 9; with a dead tag it lands on the tile of
    // its own data. In the refused cases -4096 is one tile left of the map, and 200000 / 4096 is
    // tile 48 on a map of 16.
    const Case cases[] = {
        {"a live creature gives the point", Centre(3), Centre(3), target->TagId, 1, Centre(9)},
        {"a dead tag gives (Data1, Data2)", Centre(4), Centre(4), 4000, 1, Centre(4)},
        {"a player's tag is no thing", Centre(5), Centre(5), local, 1, Centre(5)},
        {"off the map", -4096, Centre(5), 0, 0, 0},
        {"a dead tag and off the map", Centre(5), 200000, 4000, 0, 0},
    };
    for (const Case& c : cases) {
        CObject* crate = Crate(local, 3, 3);
        ASSERT_TRUE(Local().AddThingToHand(1, crate->TagId)) << c.name;
        // Data3 carries two values: the angle 640 in the upper 16 bits and the tag of the thing
        // under the pointer in the lower 16.
        const int32_t data3 = int32_t((uint32_t(640) << 16) | c.under);
        EXPECT_EQ(Local().StartInstance(4, c.x, c.y, data3), c.started) << c.name;
        if (c.started) {
            EXPECT_EQ(Local().NumberOfThingsInHand, 0) << c.name;
            EXPECT_EQ(crate->Position.x, c.expectX) << c.name;
            EXPECT_EQ(crate->Angle, 640) << c.name;
            NextTurn();
            NextTurn();
            NextTurn();
            EXPECT_TRUE(NoInstance()) << "three turns: " << c.name;
        } else {
            // A refusal comes before anything is let go, so the crate is still held.
            EXPECT_EQ(Local().NumberOfThingsInHand, 1) << c.name;
            EXPECT_TRUE(NoInstance()) << c.name;
            // The next case puts one crate into the hand and counts it, so the one left by the
            // refusal has to go first.
            Local().DestroyThingsInHand();
        }
    }
}

TEST_F(PlayerInstances, SlapsLastThreeTurnsAndCountTheOwnersSlaps)
{
    CCreature* c = Creature(kPiWarrior, local, 4, 4);
    // Started in turn 100, the slap is still running at 102 and is cleared at 103.
    ASSERT_EQ(Local().StartInstance(5, c->TagId, 512, 0), 1);
    NextTurn();
    NextTurn();
    EXPECT_EQ(Local().Instance.Type, 5);
    NextTurn();
    EXPECT_TRUE(NoInstance());
    CObject* crate = Crate(local, 5, 5);
    // Read after the creature's slap, so the difference below is the crate's slap alone. It is
    // counted when the slap starts, before a turn passes.
    const int32_t slaps = Local().NumberOfSlaps;
    ASSERT_EQ(Local().StartInstance(6, crate->TagId, 0, 0), 1);
    EXPECT_EQ(Local().NumberOfSlaps, slaps + 1);
}

TEST_F(PlayerInstances, ASavedInstanceOutsideTheTableOrOfTheWrongKindTakesNothing)
{
    CCreature* c = Creature(kPiWarrior, local, 4, 4);
    struct Case {
        int32_t type;
        int32_t keptType;
    };
    // Types 9 and -3 lie outside the table and read back as 0. Type 2 is in the table and is kept,
    // although its target is a creature and not an object; that mismatch shows only when the
    // instance ends.
    for (const Case k : {Case{9, 0}, Case{-3, 0}, Case{2, 2}}) {
        Local().Instance = PlayerInstance{k.type, 100, c->TagId, 0, 0};
        ByteWriter out;
        Local().WriteRawBlock(out);
        CPlayer& other = *world->GetPlayer(enemy);
        ByteReader in(out.Data());
        other.ReadRawBlock(in);
        ASSERT_TRUE(in.Ok());
        EXPECT_EQ(other.Instance.Type, k.keptType) << k.type;
        // The hand's limit is set after the block is read, so that reading cannot overwrite it and
        // an empty hand is not due to a lack of room.
        other.MaxNumberOfThingsInHand = 64;
        // An object pick-up naming a creature takes nothing when it ends.
        ++manager.GameTurn;
        other.ProcessInstance();
        EXPECT_EQ(other.NumberOfThingsInHand, 0) << k.type;
        EXPECT_EQ(other.Instance.Type, 0) << k.type;
    }
}

TEST_F(PlayerInstances, StatisticValuesByKind)
{
    CPlayer& p = Local();
    // The values differ so that sums can be told apart: kind 1 is 3 + 4 = 7 and kind 3 is 100 +
    // 250 = 350.
    p.Stats.EnemyCreaturesKilled = 3;
    p.Stats.HeroesDestroyed = 4;
    p.Stats.OwnCreaturesKilled = 5;
    p.Stats.MoneySpent = 100;
    p.Money = 250;
    p.MaxMana = 9000;
    p.Stats.NumberOfThingsResearched = 6;
    // Without creatures: no average level, and content (100).
    EXPECT_EQ(p.GetStatisticValue(8, local), 0);
    EXPECT_EQ(p.GetStatisticValue(10, local), 100);
    CCreature* a = Creature(kPiWarrior, local, 4, 4);
    CCreature* b = Creature(kPiWarrior, local, 5, 4);
    CCreature* imp = Creature(kPiImp, local, 6, 4);
    a->Level = 2;
    b->Level = 5;
    struct Case {
        int32_t kind;
        int32_t value;
    };
    // Kinds 5 and 6 split the creatures into two warriors and one imp. The average level of kind 8
    // includes the imp: the warriors alone would give 7 / 2 = 3, not 2.
    for (const Case c : {Case{1, 7}, Case{2, 5}, Case{3, 350}, Case{4, 9000}, Case{5, 2}, Case{6, 1}, Case{7, 0},
                         Case{8, 2}, Case{9, 6}, Case{11, 0}, Case{0, 0}})
        EXPECT_EQ(p.GetStatisticValue(c.kind, local), c.value) << c.kind;
    // Anger: one creature at the largest value (65533 each), the others at
    // none: 100 - (65533 / 3) x 100 / 65534 = 67.
    for (int32_t i = 0; i < kAngerValueCount; ++i) {
        a->State.Anger.Values[i] = 65533;
        b->State.Anger.Values[i] = 0;
        imp->State.Anger.Values[i] = 0;
    }
    // In whole numbers 65533 / 3 is 21844, and 2184400 / 65534 is 33, which leaves 67.
    EXPECT_EQ(p.GetStatisticValue(10, local), 67);
    EXPECT_EQ(p.GetStatisticValue(1, 4000), 0) << "a tag naming no player";
}

// The only creature is the enemy's, in party 3. Each later question changes one thing from the
// first: the player, the party, or the party to 255.
TEST_F(PlayerInstances, APartyHasAMemberOfThePlayerWhenOneOfItsCreaturesCarriesThePartyId)
{
    CCreature* member = Creature(kPiWarrior, enemy, 4, 4);
    member->PartyId = 3;
    EXPECT_EQ(Party::HasMemberOfPlayer(3, enemy), 1);
    EXPECT_EQ(Party::HasMemberOfPlayer(3, local), 0);
    EXPECT_EQ(Party::HasMemberOfPlayer(4, enemy), 0);
    EXPECT_EQ(Party::HasMemberOfPlayer(255, enemy), 0) << "no party";
}
