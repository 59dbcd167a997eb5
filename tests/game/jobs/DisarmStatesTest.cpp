// Trap disarming: the walk to the trap, facing the tile and drawing the
// working time, working while the time lasts, and the decision: the trap
// destroyed, or set off at the creature, which runs away and waits before
// trying another. A trap gone, or a saved tag that names none, ends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"
#include "game/things/Shot.h"
#include "game/things/TrapTestSupport.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/WorldCommandSupport.h"
#include "library/Random.h"

using namespace traptest;

namespace {

constexpr uint8_t kDsBolt = 6;
constexpr uint8_t kDsTrap = 7;

class DisarmStates : public TrapWorld {
protected:
    void SetUp() override
    {
        TrapWorld::SetUp();
        AddShotType(kDsBolt);
        fixtures::TrapDefinitionSpec spec;
        spec.TypeId = kDsTrap;
        spec.TriggerKind = kTriggerLineOfSight;
        spec.MaxHealth = 200;
        spec.Range = 3;
        spec.RechargeTime = 4096;
        spec.ShotTypeId = kDsBolt;
        world->AddTrapType(spec);
        Own(local, 0, 0, 15, 15);
        world->GameSeed = 777;
        SetTurn(100);
    }
    static int32_t Run(CCreature* c) { return (c->State.*StateTable[c->State.CurrentState].Handler)(); }
    // An enemy creature working at a trap of local's, in the given state.
    std::pair<CCreature*, CTrap*> AtWork(int32_t state)
    {
        CTrap* trap = Trap(kDsTrap, local, 5, 5);
        CCreature* c = Creature(enemy, Centre(5), Centre(5));
        EXPECT_EQ(c->State.SetState(state), 1);
        c->TrapTagId = trap->TagId;
        trap->BeingDisarmed = c->TagId;
        return {c, trap};
    }
    static uint32_t After(uint32_t seed, uint32_t range)
    {
        Random(range, &seed, "test", 0);
        return seed;
    }
    static uint32_t Draw(uint32_t seed, uint32_t range) { return Random(range, &seed, "test", 0); }
};

} // namespace

TEST_F(DisarmStates, TheWalkGoesToTheTrapsTileOrGivesUpAndFreesTheTrap)
{
    struct Case {
        const char* name;
        int32_t trap;   // 0 a live trap, 1 none, 2 a tag of a creature, 3 a dead trap
        bool walledIn;
        int32_t expect;
    };
    const Case cases[] = {
        {"a live trap", 0, false, 1},
        {"no trap", 1, false, 0},
        {"a saved tag of another kind", 2, false, 0},
        {"a trap killed meanwhile", 3, false, 0},
        {"a trap it cannot walk to", 0, true, 0},
    };
    for (const Case& k : cases) {
        CTrap* trap = Trap(kDsTrap, local, 10, 10);
        CCreature* c = Creature(enemy, Centre(3), Centre(3));
        ASSERT_EQ(c->State.SetState(204), 1) << k.name;
        c->TrapTagId = k.trap == 1 ? 0 : k.trap == 2 ? c->TagId : trap->TagId;
        trap->BeingDisarmed = c->TagId;
        if (k.trap == 3)
            trap->Kill();
        if (k.walledIn)
            SetNavigationTileShape(10, 10, kShapeSolid);
        EXPECT_EQ(Run(c), k.expect) << k.name;
        if (k.expect) {
            EXPECT_EQ(c->State.CurrentState, 6) << k.name;
            EXPECT_EQ(c->State.UtilityNewState, 205) << k.name;
            EXPECT_EQ(c->State.GetUtilityTargetX(), 10 * 4096 + 2047) << k.name;
            EXPECT_EQ(c->State.GetUtilityTargetY(), 10 * 4096 + 682) << k.name;
            EXPECT_EQ(c->TrapTagId, trap->TagId) << k.name;
        } else {
            EXPECT_EQ(c->TrapTagId, 0) << k.name;
            if (k.walledIn) {
                EXPECT_EQ(trap->BeingDisarmed, 0) << k.name;
            }
        }
        SetNavigationTileShape(10, 10, kShapeFloor);
        c->Kill();
        trap->Kill();
        Turns(1);
    }
}

TEST_F(DisarmStates, FacingTheTileCentreComesFirstThenTheWorkLasts51To250Turns)
{
    // Standing off the centre, facing four ways in turn; it turns at 100 a
    // turn, so at least one way takes several turns.
    int32_t most = 0;
    for (uint16_t angle : {0, 512, 1024, 1536}) {
        auto [c, trap] = AtWork(205);
        c->MoveToWithoutFloorCheck(CFixedVector{Centre(5), Centre(5) - 1000, 0});
        c->Angle = angle;
        int32_t turns = 0;
        uint32_t seed = 0;
        while (c->State.CurrentState == 205 && turns < 40) {
            seed = world->GameSeed;
            EXPECT_EQ(Run(c), 1) << angle;
            ++turns;
            if (c->State.CurrentState == 205) {
                EXPECT_EQ(world->GameSeed, seed) << "no draw while turning";
            }
        }
        most = std::max(most, turns);
        ASSERT_EQ(c->State.CurrentState, 206) << angle;
        const int32_t end = c->State.Data.I32(20);
        EXPECT_GE(end, 100 + 50) << angle;
        EXPECT_LE(end, 100 + 249) << angle;
        // One Random(200) draw, once facing the centre.
        EXPECT_EQ(end, 100 + 50 + int32_t(Draw(seed, 200))) << angle;
        EXPECT_EQ(world->GameSeed, After(seed, 200)) << angle;
        c->Kill();
        trap->Kill();
        Turns(1);
        SetTurn(100);
    }
    EXPECT_GT(most, 2);
}

TEST_F(DisarmStates, WhileTheTimeLastsTheDisarmInstanceIsRestartedAtTheTileCentre)
{
    auto [c, trap] = AtWork(206);
    c->State.Data.SetI32(20, 103);
    for (uint32_t turn : {100u, 101u, 103u}) {
        SetTurn(turn);
        const uint32_t seed = world->GameSeed;
        EXPECT_EQ(Run(c), 1) << turn;
        EXPECT_EQ(c->Instance.Type, 13) << turn;
        EXPECT_EQ(c->Instance.Target.x, Centre(5)) << turn;
        EXPECT_EQ(c->Instance.Target.y, Centre(5)) << turn;
        EXPECT_EQ(c->Instance.Target.z, 0) << turn;
        EXPECT_EQ(world->GameSeed, seed) << "no decision before the time is past";
        // While it runs, nothing else happens.
        EXPECT_EQ(Run(c), 1) << turn;
        c->CancelInstance();
        c->ClearInstance();
    }
    EXPECT_EQ(c->TrapTagId, trap->TagId);
    EXPECT_EQ(trap->BeingDisarmed, c->TagId);
}

TEST_F(DisarmStates, TheDecisionDisarmsOrSetsTheTrapOffByTheLevelScaledChance)
{
    struct Case {
        const char* name;
        uint8_t chance;      // the type's byte
        uint8_t level;
        int32_t percent;     // the level table's entry for that level
        bool setsOff;
    };
    // The draw at seed 777 is what the cases below straddle.
    const int32_t draw = int32_t(Draw(777, 100));
    const Case cases[] = {
        {"chance 0 always disarms", 0, 1, 100, false},
        {"a negative scaled chance is 0", 90, 2, -50, false},
        {"the draw itself is not below it", uint8_t(draw), 1, 100, false},
        {"one above the draw sets it off", uint8_t(draw + 1), 1, 100, true},
        {"a scaled chance above 253 is 254: always set off", 200, 3, 1000, true},
        {"255 at level 1", 255, 1, 100, true},
    };
    for (const Case& k : cases) {
        SetTurn(200);
        world->GetCreatureType(kSoldier)->Property107 = k.chance;
        GetGlobalVariables()->LevelPercentages[kLevelTableProperty107][k.level >= 2 ? k.level - 2 : 0] = k.percent;
        auto [c, trap] = AtWork(206);
        c->Level = k.level;
        c->State.Data.SetI32(20, 199);
        world->GameSeed = 777;
        const int32_t shotsBefore = things().GetCount(kThingShot);
        EXPECT_EQ(Run(c), 1) << k.name;
        EXPECT_EQ(world->GameSeed, After(777, 100)) << k.name;
        EXPECT_EQ(c->TrapTagId, 0) << k.name;
        EXPECT_EQ(trap->BeingDisarmed, 0) << k.name;
        if (k.setsOff) {
            EXPECT_EQ(trap->IsDead(), 0) << k.name;
            EXPECT_EQ(things().GetCount(kThingShot), shotsBefore + 1) << k.name << ": fired at the creature";
            EXPECT_EQ(c->DurationUntilAttemptingAnotherTrapDisarm, 250) << k.name;
            EXPECT_EQ(c->State.CurrentState, 220) << k.name;
        } else {
            EXPECT_EQ(trap->IsDead(), 1) << k.name;
            EXPECT_EQ(things().GetCount(kThingShot), shotsBefore) << k.name;
            // No cheering animation in this world: straight to idle.
            EXPECT_EQ(c->State.CurrentState, 1) << k.name;
        }
        c->Kill();
        trap->Kill();
        Turns(1);
    }
}

TEST_F(DisarmStates, ATrapGoneWhileTheCreatureWorksEndsTheWork)
{
    struct Case {
        const char* name;
        int32_t trap;   // 1 killed, 2 a saved tag of a creature, 3 a tag of nothing
    };
    const Case cases[] = {{"killed by something else", 1}, {"a tag of another kind", 2}, {"a tag of nothing", 3}};
    for (const Case& k : cases) {
        auto [c, trap] = AtWork(206);
        c->State.Data.SetI32(20, 500);
        if (k.trap == 1)
            trap->Kill();
        else if (k.trap == 2)
            c->TrapTagId = c->TagId;
        else
            c->TrapTagId = 0x0FFE;
        const uint32_t seed = world->GameSeed;
        EXPECT_EQ(Run(c), 0) << k.name;
        EXPECT_EQ(c->TrapTagId, 0) << k.name;
        EXPECT_EQ(world->GameSeed, seed) << k.name;
        c->Kill();
        trap->Kill();
        Turns(1);
    }
}

TEST_F(DisarmStates, TurnByTurnADisarmerWalksUpWorksAndDestroysTheTrap)
{
    // A disarmable trap and a creature type that disarms (type flag bit 6)
    // with a chance of 0: once it starts, the trap is always destroyed.
    fixtures::TrapDefinitionSpec spec;
    spec.TypeId = kDsTrap + 1;
    spec.TriggerKind = kTriggerLineOfSight;
    spec.MaxHealth = 200;
    spec.Range = 3;
    spec.RechargeTime = 4096;
    spec.ShotTypeId = kDsBolt;
    spec.Flags = kTrapFlagDisarmable;
    world->AddTrapType(spec);
    CreatureTypeData* type = world->GetCreatureType(kSoldier);
    type->TypeFlags |= 1u << 6;
    type->Property107 = 0;
    type->MovementSpeeds[0] = 400;
    CTrap* trap = Trap(kDsTrap + 1, local, 8, 8);
    CCreature* c = Creature(enemy, Centre(4), Centre(8));
    const uint16_t trapTag = trap->TagId;
    ASSERT_NE(trap->TypeData->Flags & kTrapFlagDisarmable, 0u);
    // A new creature waits a turn before its first try.
    SetTurn(Turn() + 1);
    // The start draws once and needs a draw above the chance.
    uint32_t start = 0;
    for (uint32_t seed = 1; start == 0; ++seed)
        if (Draw(seed, 100) > 0)
            start = seed;
    world->GameSeed = start;
    ASSERT_EQ(trap->TryStartDisarm(c->TagId), 1);
    EXPECT_EQ(c->State.CurrentState, 204);
    const uint32_t begun = Turn();
    std::vector<int32_t> states;
    int32_t decidedAfter = 0;
    for (int32_t turn = 0; turn < 400 && decidedAfter == 0; ++turn) {
        Turns(1);
        if (states.empty() || states.back() != c->State.CurrentState)
            states.push_back(c->State.CurrentState);
        if (!worldcommand::LiveTrap(trapTag) || worldcommand::LiveTrap(trapTag)->IsDead())
            decidedAfter = int32_t(Turn() - begun);
    }
    ASSERT_GT(decidedAfter, 0) << "the trap was destroyed; states " << ::testing::PrintToString(states);
    EXPECT_GT(decidedAfter, 50);
    // Walked (6), faced the tile (205), worked (206).
    for (int32_t s : {6, 205, 206})
        EXPECT_NE(std::find(states.begin(), states.end(), s), states.end()) << s;
    EXPECT_EQ(c->TrapTagId, 0);
    EXPECT_NE(c->State.GetGroup(), 24) << "out of the disarm group";
}
