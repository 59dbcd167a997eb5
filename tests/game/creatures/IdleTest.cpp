// The idle states: where state 1 sends each kind of creature, the idle
// action and its draw, the ruling players' idle with saved job ids, the
// heroes' idle and the spurring of a room mate.
#include <gtest/gtest.h>

#include "game/creatures/CreatureTurnTestSupport.h"

using namespace creatureturntest;

namespace {

class Idle : public CreatureTurnWorld {};

} // namespace

TEST_F(Idle, StateOneSendsEachCreatureToItsOwnIdle)
{
    CreatureTypeData& reaper = world->AddCreatureType(9, 10);
    reaper.TypeFlags = kCreatureTypeOneShotReaper;
    const struct {
        uint16_t* owner;
        uint8_t type;
        int32_t state;
    } cases[] = {
        {&hero, kSoldier, 90},
        {&neutral, kSoldier, 5},
        {&local, kWorker, 10},
        {&local, kSoldier, 89},
        {&enemy, kSoldier, 89},
    };
    for (const auto& k : cases) {
        CCreature* c = Creature(*k.owner, Centre(3), Centre(3), 0, k.type);
        EXPECT_EQ(c->State.spIdle(), 1);
        EXPECT_EQ(c->State.CurrentState, k.state) << int(*k.owner) << " " << int(k.type);
        if (k.state == 5) {
            EXPECT_EQ(c->State.DataTimerTick, int32_t(Turn()) + 12);
        }
        things().DestroyThing(c);
    }
    // A remembered fight position long past is forgotten.
    CCreature* c = Creature(local, Centre(3), Centre(3));
    c->Fight.OldFightPos[0] = 5;
    c->Fight.OldFightPos[1] = 6;
    c->Fight.OldFightTick = int32_t(Turn()) - 500;
    c->State.spIdle();
    EXPECT_EQ(c->Fight.OldFightPos[0], 0);
    EXPECT_EQ(c->Fight.OldFightTick, 0);
}

TEST_F(Idle, TheIdleActionDrawsOnlyWhenOneIsDueAndOtherwiseWanders)
{
    CCreature* c = Creature(local, Centre(3), Centre(3));
    const struct {
        int32_t actionTurn;
        bool draws;
    } cases[] = {{0, false}, {17, true}};
    for (const auto& k : cases) {
        c->State.CurrentState = 3;
        c->State.Data.SetIdleActionTurn(k.actionTurn);
        const uint32_t seed = Seed();
        EXPECT_EQ(c->State.DoIdleAction(), 1);
        EXPECT_EQ(Seed() != seed, k.draws) << k.actionTurn;
        // No idle animation yet: the creature wanders off (state 87) and
        // the next action is due 132 turns on.
        EXPECT_EQ(c->State.CurrentState, 87);
        EXPECT_EQ(c->State.Data.GetIdleActionTurn(), int32_t(Turn()) + 132);
    }
}

TEST_F(Idle, TheTimedIdleEndsWhenItsTimeIsUp)
{
    CCreature* c = Creature(local, Centre(3), Centre(3));
    c->State.CurrentState = 2;
    c->State.DataTimerTick = int32_t(Turn());
    EXPECT_EQ(c->State.spIdleTimed(), 0) << "time is up: back to state 1";
    c->State.DataTimerTick = int32_t(Turn()) + 1;
    EXPECT_EQ(c->State.spIdleTimed(), 1);
    EXPECT_EQ(c->State.CurrentState, 87);
}

TEST_F(Idle, ThePlayersIdleDropsASavedJobThatCannotStart)
{
    CCreature* c = Creature(local, Centre(3), Centre(3));
    for (const int32_t saved : {4, 999, -3}) {
        c->State.CurrentState = 89;
        c->State.DroppedToDoJobId = saved;
        c->State.ReturnToJobId = saved;
        EXPECT_EQ(c->State.spPlayerIdle(), 1);
        EXPECT_EQ(c->State.DroppedToDoJobId, 0) << saved;
        EXPECT_EQ(c->State.CurrentState, 3) << "the timed idle";
        EXPECT_EQ(c->State.DataTimerTick, int32_t(Turn()) + 12);
    }
    // A call to arms that cannot be walked to tells the player: its tile
    // ((1, 1) here) is blocked.
    world->BlockTile(1, 1);
    player(local)->PlayerFlags |= CPlayer::kFlagCallToArmsOn;
    player(local)->CallToArmsPosition[0] = 1;
    player(local)->CallToArmsPosition[1] = 1;
    c->State.CurrentState = 89;
    c->State.spPlayerIdle();
    EXPECT_EQ(Messages(84), 1);
    EXPECT_EQ(c->Flags & kCreatureCallToArmsOn, 0u);
}

TEST_F(Idle, AHeroPartyMemberJoinsItsPartyElseItsGoodJobElseItWaits)
{
    CCreature* c = Creature(hero, Centre(3), Centre(3));
    c->State.CurrentState = 90;
    c->GoodJob = 77;   // a saved job id outside the job table
    EXPECT_EQ(c->State.spHeroIdle(), 1);
    EXPECT_EQ(c->State.CurrentState, 4);
    EXPECT_EQ(c->State.spDoGoodJob(), 0);
    c->State.CurrentState = 90;
    c->FlagsByte |= kCreaturePartyMember;
    EXPECT_EQ(c->State.spHeroIdle(), 1);
    EXPECT_EQ(c->State.CurrentState, 222);
}

TEST_F(Idle, SpurringARoomMateNeedsALiveCreature)
{
    Type(kSoldier).JoblessAnger = 5;
    CCreature* c = Creature(local, Centre(3), Centre(3));
    CCreature* mate = Creature(local, Centre(4), Centre(3));
    c->State.Age = 1;
    EXPECT_EQ(c->State.SpurRoomMate(), 0) << "no room under it";
    EXPECT_EQ(c->State.Anger.Get(3), 5);
    c->State.Age = 2;
    c->State.Data.SetRoomMateTag(mate->TagId);
    EXPECT_EQ(c->State.SpurRoomMate(), 0) << "no instance runs yet";
    c->State.Data.SetRoomMateTag(4000);
    EXPECT_EQ(c->State.SpurRoomMate(), 0) << "a stored tag of nothing";
    things().DestroyThing(mate);
}
