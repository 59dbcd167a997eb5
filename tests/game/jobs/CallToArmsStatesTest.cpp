// The call to arms: going to the call (190), arriving (191) and gathering
// round it (192).
#include <gtest/gtest.h>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/world/MapTestSupport.h"

namespace {

using namespace maptest;

constexpr uint8_t kCaWarrior = 2;

// A 20 x 20 map of neutral rock with one claimed square, tiles 1 to 12 each way, for the local
// player. Tests place a call and creatures on it, then run a state's handler once by hand.
class CallToArmsStates : public MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        OpenGrid(20, 20);
        FillRect(0, 0, 19, 19, kRock, neutral);
        FillRect(1, 1, 12, 12, kClaimed, local);
        CreatureTypeData& type = DefineCreatureType(kCaWarrior);
        type.MaxHealth = 100;
        type.Width = 400;
        type.Height = 600;
        type.TurnRate = 2048;
        type.MovementSpeeds[0] = 300;
        type.MovementSpeeds[1] = 600;
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        manager.GameTurn = 100;
        world->MessageQueue.Shutdown();
        ASSERT_EQ(world->MessageQueue.Init(world.get()), 1);
    }
    CPlayer& Local() { return *world->GetPlayer(local); }
    // Sets the player's flag and the call's tile; a second use moves the call.
    void CallAt(int32_t column, int32_t row)
    {
        Local().PlayerFlags |= CPlayer::kFlagCallToArmsOn;
        Local().CallToArmsPosition[0] = uint16_t(column);
        Local().CallToArmsPosition[1] = uint16_t(row);
    }
    // Adds a warrior in the wanted state by way of state 1, so that SetState performs a real
    // change of state with its entry work. The creature's flag is set last, so a test that finds
    // it cleared knows the handler did it.
    CCreature* Called(int32_t tileX, int32_t tileY, int32_t state)
    {
        CCreature* c = AddCreature(kCaWarrior, local, Centre(tileX), Centre(tileY));
        if (!c)
            return nullptr;
        c->State.SetState(1);
        EXPECT_EQ(c->State.SetState(state), 1) << state;
        c->Flags |= kCreatureCallToArmsOn;
        return c;
    }
    // Looks up the handler of the state the creature is in now and calls it once; no game turn
    // passes, so nothing moves in between.
    static int32_t Run(CCreature* c) { return (c->State.*StateTable[c->State.CurrentState].Handler)(); }
    int32_t Messages(int32_t id)
    {
        int32_t count = 0;
        for (int32_t i = 0; i < world->MessageQueue.GetCount(); ++i) {
            const PlayerMessage* m = world->MessageQueue.GetMessage(i);
            count += m->MessageId == id && m->PlayerId == local;
        }
        return count;
    }
};

} // namespace

TEST_F(CallToArmsStates, GoingRunsToTheCallsTileCentre)
{
    CallAt(10, 10);
    CCreature* c = Called(3, 3, 190);
    EXPECT_EQ(c->MovementMode, 1) << "entering the group makes it run";
    EXPECT_EQ(Run(c), 1);
    EXPECT_TRUE(c->Flags & kCreatureCallToArmsOn);
    EXPECT_EQ(Messages(84), 0);
}

TEST_F(CallToArmsStates, WithoutARouteTheCreatureQueuesMessage84AndDropsOut)
{
    CallAt(16, 16);   // rock, beyond the domain
    // Makes the call's tile open ground in an island from 14 to 18. The rock left at column and
    // row 13 cuts it off from the domain, so it is the route that fails and not the tile.
    FillRect(14, 14, 18, 18, kClaimed, local);
    CCreature* c = Called(3, 3, 190);
    EXPECT_EQ(Run(c), 0);
    EXPECT_FALSE(c->Flags & kCreatureCallToArmsOn);
    EXPECT_EQ(Messages(84), 1);
}

TEST_F(CallToArmsStates, ArrivingOnTheCallsColumnOrRowGathersElseGoesAgain)
{
    CallAt(6, 6);
    struct Case {
        int32_t x, y;
        int32_t next;
    };
    // (6, 9) shares the call's column, (2, 6) its row and (6, 6) both. (7, 8) is close but shares
    // neither, so it returns to state 190.
    for (const Case k : {Case{6, 9, 192}, Case{2, 6, 192}, Case{6, 6, 192}, Case{7, 8, 190}}) {
        CCreature* c = Called(k.x, k.y, 191);
        EXPECT_EQ(Run(c), 1);
        EXPECT_EQ(c->State.CurrentState, k.next) << k.x << "," << k.y;
    }
}

TEST_F(CallToArmsStates, GatheringPicksAFreeNeighbourWithinTwoTilesOfTheCall)
{
    CallAt(6, 6);
    CCreature* c = Called(6, 6, 192);
    EXPECT_EQ(Run(c), 1);
    EXPECT_TRUE(c->Flags & kCreatureCallToArmsOn);
    // Boxed in: every neighbour blocked.
    CCreature* boxed = Called(9, 9, 192);
    // Only the four sides become rock. The diagonal tiles stay claimed, and the result 0 shows
    // that they do not count as neighbours.
    for (const auto& side : {std::pair{9, 8}, std::pair{10, 9}, std::pair{9, 10}, std::pair{8, 9}})
        SetTile(side.first, side.second, kRock, neutral);
    // The call moves onto the boxed creature, so distance cannot be why it fails.
    CallAt(9, 9);
    EXPECT_EQ(Run(boxed), 0);
    EXPECT_FALSE(boxed->Flags & kCreatureCallToArmsOn);
    // Too far: at (1, 1) every neighbour is more than two tiles from (9, 9).
    CCreature* far = Called(1, 1, 192);
    // The call is still at (9, 9); the neighbours (2, 1) and (1, 2) are 7 columns or rows away at
    // best.
    EXPECT_EQ(Run(far), 0);
}

TEST_F(CallToArmsStates, LiftingTheCallMakesEveryCalledCreatureDropOut)
{
    CallAt(6, 6);
    CCreature* going = Called(3, 3, 190);
    CCreature* arrived = Called(6, 5, 191);
    CCreature* gathering = Called(6, 7, 192);
    // Only the player's flag goes; the creatures keep theirs until their handlers run. With the
    // call still on, the arrived creature at (6, 5) would go on to state 192, as it shares column
    // 6.
    Local().PlayerFlags &= ~CPlayer::kFlagCallToArmsOn;
    for (CCreature* c : {going, arrived, gathering}) {
        EXPECT_EQ(Run(c), 0);
        EXPECT_FALSE(c->Flags & kCreatureCallToArmsOn);
    }
}
