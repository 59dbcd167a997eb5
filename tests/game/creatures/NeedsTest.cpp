// Needs, moods and job choice: the weighted choice, the dispatcher's
// rules, the need checks and their throttles, the anger operations and
// their messages, and the claim of neutral creatures.
#include <gtest/gtest.h>
#include "game/support/MessageTestSupport.h"

#include <vector>

#include "game/creatures/CreatureTurnTestSupport.h"
#include "game/creatures/JobChoice.h"

using namespace creatureturntest;

namespace {

// Checks how a creature settles on its next job and how needs, anger and ownership bear on it. The
// plain test calls the weighted choice directly with a recording callback; the others build a
// small world, set the type data a rule depends on, place creatures and call their methods by
// hand. Results are read from return values, from the time stamps the state keeps and from the
// random seed, which tells a refusal before the draw from a draw that found nothing startable.
// Where a rule measures elapsed time, turns are run first so that the stamps can lie in the past.
class Needs : public CreatureTurnWorld {};

// Returns the jobs offered by the choice, in the order they were offered. The callback reports
// success only for the job named by succeeds, which ends the choice; passing 0 makes each try
// fail, so the whole sequence of both passes is recorded.
std::vector<int32_t> Tried(const std::vector<CreatureJobEntry>& list, uint32_t draw, int32_t succeeds)
{
    std::vector<int32_t> tried;
    ChooseWeightedJob(list.data(), int32_t(list.size()), draw, [&](int32_t job) {
        tried.push_back(job);
        return job == succeeds ? 1 : 0;
    });
    return tried;
}

CreatureJobEntry Entry(uint8_t weight, uint8_t job)
{
    CreatureJobEntry entry;
    entry.Weight = weight;
    entry.JobId = job;
    return entry;
}

} // namespace

TEST(JobChoice, RangesIncludeBothEndsAndASecondPassTriesEveryJob)
{
    // The running sums give the ranges [0, 30], [30, 60] and [60, 100]. A draw of 61 hits only job
    // 3, and when that fails the second pass goes through 1, 2, 3 from the start without regard to
    // the draw.
    const std::vector<CreatureJobEntry> list = {Entry(30, 1), Entry(30, 2), Entry(40, 3)};
    const struct {
        uint32_t draw;
        int32_t succeeds;
        std::vector<int32_t> tried;
    } cases[] = {
        {30, 0, {1, 2, 1, 2, 3}},   // [0, 30] and [30, 60] both hold 30
        {30, 2, {1, 2}},
        {0, 1, {1}},
        {31, 0, {2, 1, 2, 3}},
        {60, 3, {2, 3}},
        {99, 1, {3, 1}},            // the second pass
        {61, 0, {3, 1, 2, 3}},
    };
    for (const auto& k : cases)
        EXPECT_EQ(Tried(list, k.draw, k.succeeds), k.tried) << k.draw << " " << k.succeeds;
    // A weight of 0 shares its start with the next; a job of 0 is skipped.
    const std::vector<CreatureJobEntry> odd = {Entry(0, 5), Entry(50, 0), Entry(50, 7)};
    // The ranges are [0, 0], [0, 50] and [50, 100]. A draw of 0 offers job 5 and passes over the
    // job of 0, then the second pass offers 5 and 7. The skipped entry's weight still counts,
    // which is why job 7 begins at 50.
    EXPECT_EQ(Tried(odd, 0, 0), (std::vector<int32_t>{5, 5, 7}));
    EXPECT_EQ(Tried(odd, 50, 0), (std::vector<int32_t>{7, 5, 7}));
    EXPECT_TRUE(Tried({}, 10, 0).empty());
}

TEST_F(Needs, TheDispatcherRefusesWhileFightingOutsideTheJobTableAndDuringACallToArms)
{
    CCreature* c = Creature(local, Centre(3), Centre(3));
    for (const int32_t job : {0, 20, 21, 29, -1, 999})
        EXPECT_EQ(c->State.MayTryJob(job), 0) << job;
    // Job 4 is accepted here so that its refusal further down can only come from the fighting
    // state.
    EXPECT_EQ(c->State.MayTryJob(4), 1);
    player(local)->PlayerFlags |= CPlayer::kFlagCallToArmsOn;
    for (int32_t job = 1; job <= 28; ++job)
        EXPECT_EQ(c->State.MayTryJob(job), job == 10 || job == 16 ? 1 : 0) << job;
    // The flag has to be cleared again, or the call to arms would refuse job 4 and hide the rule
    // for fighting states.
    player(local)->PlayerFlags &= ~CPlayer::kFlagCallToArmsOn;
    Put(c, 199);   // a fighting state
    EXPECT_EQ(c->State.MayTryJob(4), 0);
    EXPECT_EQ(c->State.TryJob(4), 0);
    // A saved job id out of range is refused, not looked up.
    Put(c, 1);
    // State 1 is not a fighting state, so this refusal comes from the job number alone, and the
    // current job stays 0.
    EXPECT_EQ(c->State.TryJob(12345), 0);
    EXPECT_EQ(c->State.CurrentlyDoingJobId, 0);
}

TEST_F(Needs, HungerAndSleepAreTriedAtMostOnceEveryFourTurns)
{
    CreatureTypeData& type = Type(kSoldier);
    type.HungerValue = 2;
    type.Property82 = 1000;
    type.SleepTurns = 40;
    type.TimeValueA = 1000;
    driver->Run(100);
    CCreature* c = Creature(local, Centre(3), Centre(3));
    CState& s = c->State;
    const int32_t t = int32_t(Turn());
    s.LastAteTime = s.LastSleptTime = t;
    // PayCheckedTime holds the turn at which pay is next due. Set 100 turns ahead, it keeps the
    // pay check from acting and changing what CheckNeeds returns.
    s.PayCheckedTime = t + 100;
    s.HungerNeed = 2;
    s.SleepNeeded = 5;
    const struct {
        int32_t ago;
        bool tried;
    } cases[] = {{3, false}, {4, true}, {0, false}};
    for (const auto& k : cases) {
        // The return value is 0 whether or not an attempt was made, so the attempt is seen by its
        // stamp: 3 turns ago leaves the stamp alone, 4 turns ago moves it to the present turn.
        s.LastAttemptedHunger = s.LastAttemptedSleep = t - k.ago;
        EXPECT_EQ(s.CheckNeeds(), 0) << "no meal or bed can start yet";
        EXPECT_EQ(s.LastAttemptedHunger, k.tried ? t : t - k.ago) << k.ago;
        EXPECT_EQ(s.LastAttemptedSleep, k.tried ? t : t - k.ago) << k.ago;
    }
    // A meal time adds the hunger amount; a state with flag bit 3 does not
    // get hungrier, one with bit 4 does not renew its sleep need.
    s.HungerNeed = 0;
    // The last case left both attempt stamps at the present turn, so no meal may be tried, yet the
    // need still grows from 0 to HungerValue. The four-turn throttle holds back attempts, not the
    // growth of the need.
    s.LastAteTime = t - 1000;
    s.CheckNeeds();
    EXPECT_EQ(s.HungerNeed, 2u);
    EXPECT_EQ(s.LastAteTime, t);
}

TEST_F(Needs, ClassSevenStatesAreNeverInterruptedAndPayIsCheckedEveryFourTurns)
{
    driver->Run(20);
    CCreature* c = Creature(local, Centre(3), Centre(3));
    CState& s = c->State;
    const int32_t t = int32_t(Turn());
    // Find a class 7 state.
    int32_t classSeven = -1;
    // The state is looked up by its class instead of by a fixed number, so the test follows the
    // table if its rows change. The assertion after the loop keeps -1 from being put as a state.
    for (int32_t id = 0; id < kCreatureStateCount && classSeven < 0; ++id)
        if (StateTable[id].StateClass == kStateClassNeverInterrupted)
            classSeven = id;
    ASSERT_GE(classSeven, 0);
    Put(c, classSeven);
    // Pay is due this very turn, so an unchanged stamp proves that the class 7 state made
    // CheckNeeds leave before the pay check.
    s.PayCheckedTime = t;
    EXPECT_EQ(s.CheckNeeds(), 0);
    EXPECT_EQ(s.PayCheckedTime, t) << "nothing looked at";
    Put(c, 1);
    // If the pay group could not be entered from state 1, the next check would fail for a reason
    // unrelated to the throttle, so this is settled first.
    ASSERT_EQ(s.CanEnterGroup(20), 1) << "pay may be entered from idle";
    EXPECT_EQ(s.CheckNeeds(), 1) << "the pay check acts";
    EXPECT_EQ(s.PayCheckedTime, t + 4);
    EXPECT_EQ(s.CheckNeeds(), 0) << "not again for four turns";
}

TEST_F(Needs, ASuccessfulChoiceBlocksTheListForFiveSecondsAndAFailedOneAngers)
{
    CreatureTypeData& type = Type(kSoldier);
    type.JoblessAnger = 70;
    type.JobPreferences[0] = Entry(100, 3);
    type.JobPreferenceCount = 1;
    driver->Run(100);
    CCreature* c = Creature(local, Centre(3), Centre(3));
    CState& s = c->State;
    const int32_t t = int32_t(Turn());
    // Five seconds at 4 turns a second are 20 turns: 19 turns after a success the list is still
    // blocked, and at exactly 20 it opens.
    s.LastGameTickSuccessfullyChoseHappyJob = t - 19;   // under 5 seconds at 4 a second
    const uint32_t seed = Seed();
    EXPECT_EQ(s.ChooseHappyJob(), 0);
    EXPECT_EQ(Seed(), seed) << "no draw while blocked";
    EXPECT_EQ(s.Anger.Get(3), 0);
    s.LastGameTickSuccessfullyChoseHappyJob = t - 20;
    EXPECT_EQ(s.ChooseHappyJob(), 0) << "the research job cannot start";
    EXPECT_NE(Seed(), seed) << "one draw of 100";
    // The failed choice adds the type's JoblessAnger, 70, to entry 3. The blocked call above added
    // nothing, so being blocked does not count as failing.
    EXPECT_EQ(s.Anger.Get(3), 70);
    // The unhappy and angry lists add no anger when they fail.
    EXPECT_EQ(s.ChooseUnhappyJob(), 0);
    EXPECT_EQ(s.ChooseAngryJob(), 0);
    EXPECT_EQ(s.Anger.Get(3), 70);
    // Nothing while fighting; the angry list never from the hand.
    c->Flags |= kCreatureInHand;
    // The angry list already returned 0 above after a failed pick, so only an unchanged seed shows
    // that a creature in the hand is refused before the draw.
    const uint32_t before = Seed();
    EXPECT_EQ(s.ChooseAngryJob(), 0);
    EXPECT_EQ(Seed(), before);
}

TEST_F(Needs, AngerReportsAWorseMoodOnceAndNeverForANegativeAmount)
{
    Type(kSoldier).UnhappyThreshold = 1000;
    CCreature* c = Creature(local, Centre(3), Centre(3));
    CState& s = c->State;
    const struct {
        int32_t amount;
        int32_t state;
        int32_t unhappy;
        int32_t angry;
    } steps[] = {
        {500, 0, 0, 0},
        {600, 1, 1, 0},         // unhappy: message 17
        {100, 1, 1, 0},         // no change of mood: nothing
        {40000, 2, 1, 1},       // angry: message 18
        {-65533, 0, 1, 1},      // calmer: no message
        {-5, 0, 1, 1},
    };
    for (const auto& k : steps) {
        s.AddAnger(3, k.amount, 3);
        EXPECT_EQ(s.Anger.State, k.state) << k.amount;
        EXPECT_EQ(Messages(17), k.unhappy) << k.amount;
        EXPECT_EQ(Messages(18), k.angry) << k.amount;
    }
    const PlayerMessage* m = test::FirstMessage(world->MessageQueue, 17);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->PlayerId, local);
    EXPECT_EQ(m->Data1, 3) << "the reason";
    EXPECT_EQ(m->Data2, c->TagId);
    // A type that never grows angry.
    Type(kSoldier).TypeFlags |= 1u << 18;
    s.AddAnger(3, 40000, 3);
    s.MakeFurious();
    EXPECT_EQ(s.Anger.State, 0);
    Type(kSoldier).TypeFlags &= ~(1u << 18);
    s.MakeFurious();
    EXPECT_EQ(s.Anger.State, 2);
    EXPECT_EQ(Messages(18), 1) << "furious without a message";
}

TEST_F(Needs, HungerAndSleepNeedsGoDownToZeroAndNoFurther)
{
    CCreature* c = Creature(local, Centre(3), Centre(3));
    CState& s = c->State;
    s.HungerNeed = 5;
    EXPECT_EQ(s.ReduceHungerNeed(3), 2u);
    // Taking 7 from 2 must stop at 0, because an unsigned need would otherwise wrap round to a
    // huge value.
    EXPECT_EQ(s.ReduceHungerNeed(7), 0u);
    EXPECT_EQ(s.ReduceHungerNeed(-4), 0u) << "a negative meal changes nothing";
    s.AddHungerNeed(6);
    EXPECT_EQ(s.HungerNeed, 6u);
    s.SleepNeeded = 4;
    EXPECT_EQ(s.ReduceSleepNeeded(1), 3u);
    EXPECT_EQ(s.ReduceSleepNeeded(9), 0u);
}

TEST_F(Needs, TheRestThresholdIgnoresAMaximumOfZero)
{
    SetGlobal(88, 50);
    CCreature* c = Creature(local, Centre(3), Centre(3));
    c->Health = 49;
    // The comparison is strict: with global 88 at 50, a health of 49 is below the threshold and 50
    // is not.
    EXPECT_EQ(c->IsHealthBelowSleepThreshold(), 1);
    c->Health = 50;
    EXPECT_EQ(c->IsHealthBelowSleepThreshold(), 0);
    Type(kSoldier).MaxHealth = 0;
    c->Health = 0;
    EXPECT_EQ(c->IsHealthBelowSleepThreshold(), 0) << "no division by a maximum of 0";
}

TEST_F(Needs, ANeutralCreatureIsClaimedByTheFirstOtherPlayersCreatureInSight)
{
    Type(kSoldier).SightDistance = 3;
    CCreature* bat = Creature(neutral, Centre(5), Centre(5));
    CCreature* heroNear = Creature(hero, Centre(6), Centre(5));
    CCreature* rival = Creature(enemy, Centre(7), Centre(6));
    // The first four turns claim nothing.
    ASSERT_LT(Turn(), 4u);
    // CheckNeutralClaim returns 1 while the creature stays neutral and 0 once it has been claimed.
    EXPECT_EQ(bat->State.CheckNeutralClaim(), 1);
    EXPECT_EQ(bat->PlayerId, neutral);
    // The rival must be out of sight before the turns run, or the bat could be claimed on the way
    // to turn 4. It also leaves the hero as the only candidate for the next check.
    rival->MoveTo(CFixedVector{Centre(9), Centre(6), 0});   // dx 4: outside the sight square
    while (Turn() < 4)
        driver->RunTurn();
    EXPECT_EQ(bat->State.CheckNeutralClaim(), 1) << "the hero beside it does not claim";
    EXPECT_EQ(bat->PlayerId, neutral);
    rival->MoveTo(CFixedVector{Centre(7), Centre(6), 0});
    bat->PrisonOwner = local;
    EXPECT_EQ(bat->State.CheckNeutralClaim(), 1) << "nor is a prisoner claimed";
    bat->PrisonOwner = 0;
    // Not across a wall.
    for (const uint8_t shape : {kShapeSolid, kShapeFloor}) {
        // The straight line from tile (5, 5) to (7, 6) crosses column 6, so both tiles are shut.
        // The second round of the loop makes them floor again, and the map is retriangulated after
        // each change.
        world->Map.Navigation->SetTileShape(6, 5, shape);
        world->Map.Navigation->SetTileShape(6, 6, shape);
        world->Map.Navigation->RetriangulateWholeMap();
        if (shape == kShapeSolid) {
            EXPECT_EQ(bat->State.CheckNeutralClaim(), 1) << "the line is blocked";
        }
    }
    EXPECT_EQ(bat->State.CheckNeutralClaim(), 0);
    EXPECT_EQ(bat->PlayerId, enemy);
    EXPECT_EQ(bat->State.CurrentState, 1);
    EXPECT_EQ(player(enemy)->HasCreatureTypeArrived(bat->TypeId), 1);
    (void)heroNear;
    // The new owner's list keeps the manager's order (newest first).
    std::vector<uint16_t> owned;
    // The rival was made after the bat, so in newest-first order the bat must stand behind it,
    // although it joined this owner last. Putting a claimed creature at the head of the list would
    // fail here.
    WalkTagList<CThing>(player(enemy)->ThingsOwnedList[kThingCreature], &CThing::PlayerNode,
                        [&](CThing* thing) { owned.push_back(thing->TagId); });
    std::vector<uint16_t> managerOrder;
    WalkTagList<CThing>(things().ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
        if (thing->PlayerId == enemy)
            managerOrder.push_back(thing->TagId);
    });
    EXPECT_EQ(owned, managerOrder);
}
