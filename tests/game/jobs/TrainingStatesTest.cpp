// The training job: the fee a trainee's player pays while it trains, the
// experience cut at the level's threshold, the walk when the room has no
// training object, the starter, and the states that end the job.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"
#include "game/rooms/RoomRulesTestSupport.h"
#include "game/support/MessageTestSupport.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"

namespace trainingstatestest {

// Records the values shown at a creature (a payment's total).
class ValueEngine : public maptest::MapRecordingEngine {
public:
    void ShowLocalPlayerEffect(uint16_t, const CFixedVector&, int32_t value, int32_t) override
    {
        shown.push_back(value);
    }
    std::vector<int32_t> shown;
};

class TrainingStates : public roomrules::RoomRulesFixture {
protected:
    static constexpr uint8_t kGoldPile = 3;
    static constexpr int32_t kTopLevel = 126;
    static constexpr int32_t kFee = 149;

    void SetUp() override
    {
        RoomRulesFixture::SetUp();
        manager.Engine = &values;
        DefineObjectType(kGoldPile, objectflag::kGoldFlag).Health = 100;
        GetGlobalVariables()->SetValue(24, 100000);   // gold a pile holds
        SetFee(-5);
        GetGlobalVariables()->SetValue(kTopLevel, 4);
        world->GetCreatureType(kSoldier)->ExperiencePerLevel = 100;
        treasury = Rect(kTreasury, 12, 9, 12, 9);
        training = Rect(kTraining, 2, 2, 5, 5);
    }
    void TearDown() override
    {
        manager.Engine = &engine;
        RoomRulesFixture::TearDown();
    }
    static void SetFee(int32_t fee) { GetGlobalVariables()->SetValue(kFee, uint32_t(fee) & 0xFFFF); }
    // The player's money as gold in the treasury (the fee is paid from it).
    void SetMoney(int32_t money)
    {
        treasury->TakeGoldFromTile(12, 9, treasury->GetGoldTally());
        P(local).Money = 0;   // a debt set by an earlier case
        if (money > 0)
            treasury->StoreGoldOnTile(12, 9, money);
        ASSERT_EQ(P(local).Money, money);
    }
    static int32_t Run(CCreature* c, int32_t state)
    {
        c->State.CurrentState = state;
        return (c->State.*StateTable[state].Handler)();
    }
    int32_t Messages(int32_t id) { return int32_t(test::LiveMessages(world->MessageQueue, id).size()); }

    ValueEngine values;
    CRoom* treasury = nullptr;
    CRoom* training = nullptr;
};

// The fee falls due once a second, on the fourth turn at four turns a
// second, and every fourth payment shows what the four cost together.
TEST_F(TrainingStates, TheFeeIsPaidEveryFourTurnsAndEveryFourthPaymentShowsTheTotal)
{
    SetMoney(1000);
    CCreature* trainee = Creature(kSoldier, local, 3, 3);
    ASSERT_EQ(trainee->State.EnterTraining(), 1);
    std::vector<int32_t> paidOn;
    int32_t money = P(local).Money;
    for (int32_t turn = 1; turn <= 17; ++turn) {
        ASSERT_EQ(trainee->State.ProcessTraining(), 1) << turn;
        if (P(local).Money != money) {
            EXPECT_EQ(money - P(local).Money, 5) << turn;
            paidOn.push_back(turn);
        }
        money = P(local).Money;
        if (turn == 15) {
            EXPECT_TRUE(values.shown.empty()) << "three payments: nothing shown yet";
        }
    }
    EXPECT_EQ(paidOn, (std::vector<int32_t>{4, 8, 12, 16}));
    EXPECT_EQ(values.shown, std::vector<int32_t>{20});
}

// When the fee falls due the player must have it (a debt is no money):
// otherwise the trainee is turned out with the message that names training.
TEST_F(TrainingStates, APaymentWithoutTheMoneyTurnsTheTraineeOut)
{
    const struct {
        const char* name;
        int32_t fee;
        int32_t money;
        int32_t result;     // of the paying turn
        int32_t moneyAfter;
        int32_t message;    // message 55 queued
    } cases[] = {
        // Those without the message first: a message stays queued.
        {"exactly the fee", -5, 5, 1, 0, 0},
        {"no fee, no money", 0, 0, 1, 0, 0},
        {"a gold short", -5, 4, 0, 4, 1},
        {"a debt", -5, -50, 0, -50, 1},
    };
    for (const auto& k : cases) {
        SetFee(k.fee);
        SetMoney(k.money > 0 ? k.money : 0);
        CCreature* trainee = Creature(kSoldier, local, 3, 3);
        trainee->State.Data.SetU8(StateData::kTrainPayCountdown, 1);   // due this turn
        P(local).Money = k.money;
        EXPECT_EQ(trainee->State.ProcessTraining(), k.result) << k.name;
        EXPECT_EQ(P(local).Money, k.moneyAfter) << k.name;
        EXPECT_EQ(Messages(55) > 0, k.message != 0) << k.name;
        if (k.message) {
            const PlayerMessage* m = test::FirstMessage(world->MessageQueue, 55);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->Data1, 5) << k.name;
        }
        world->Things.DestroyThing(trainee);
    }
    // Entering with a debt is refused as well.
    SetFee(-5);
    CCreature* late = Creature(kSoldier, local, 3, 3);
    P(local).Money = -50;
    EXPECT_EQ(late->State.EnterTraining(), 0);
}

// A positive amount is cut so that it reaches the level's threshold
// exactly: the creature goes up a level with nothing carried over; a loss
// passes unchanged and stops at 0.
TEST_F(TrainingStates, ExperienceIsCutAtTheLevelsThreshold)
{
    CCreature* probe = Creature(kSoldier, local, 8, 8);
    const int32_t needed = probe->GetExperienceNeeded();
    ASSERT_GT(needed, 10);
    const struct {
        const char* name;
        int32_t start;
        int32_t amount;
        int32_t levels;      // gained
        int32_t after;
    } cases[] = {
        {"below the threshold", 0, 10, 0, 10},
        {"one short", needed - 11, 10, 0, needed - 1},
        {"exactly to it", needed - 10, 10, 1, 0},
        {"past it", needed - 10, 5000, 1, 0},
        {"a loss", 10, -4, 0, 6},
        {"a loss below 0", 3, -4, 0, 0},
    };
    for (const auto& k : cases) {
        CCreature* c = Creature(kSoldier, local, 8, 8);
        const int32_t level = c->Level;
        c->ExperiencePoints = k.start;
        c->AddExperienceCapped(k.amount);
        EXPECT_EQ(c->Level - level, k.levels) << k.name;
        EXPECT_EQ(c->ExperiencePoints, k.after) << k.name;
        world->Things.DestroyThing(c);
    }
    // Training at the top level gains nothing and costs nothing.
    SetMoney(100);
    CCreature* top = Creature(kSoldier, local, 3, 3);
    top->Level = 4;
    top->ExperiencePoints = 7;
    world->GetCreatureType(kSoldier)->ExperienceRates[1] = 50;
    top->State.Data.SetU8(StateData::kTrainPayCountdown, 1);
    EXPECT_EQ(top->State.ProcessTraining(), 1);
    EXPECT_EQ(top->ExperiencePoints, 7);
    EXPECT_EQ(P(local).Money, 100);
}

// Without a training object the trainee walks to a random tile of the
// room and a quarter of a tile on in a random direction, whatever the
// direction (the whole 16.16 cosine and sine, 65,536 included).
TEST_F(TrainingStates, WithoutAnObjectTheWalkEndsAQuarterTileFromATileCentre)
{
    SetFee(0);
    CRoom* single = Rect(kTraining, 9, 3, 9, 3);
    ASSERT_NE(single, nullptr);
    for (uint32_t seed : {1u, 7u, 12345u, 99991u, 2000000011u, 4000000007u}) {
        world->GameSeed = seed;
        CCreature* c = Creature(kSoldier, local, 9, 3);
        c->Level = 1;
        EXPECT_EQ(Run(c, 108), 1) << seed;
        ASSERT_EQ(c->State.CurrentState, 6) << seed << ": walking";
        EXPECT_EQ(c->State.UtilityNewState, 111) << seed;
        const double dx = c->State.GetUtilityTargetX() - Centre(9);
        const double dy = c->State.GetUtilityTargetY() - Centre(3);
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 1024.0, 2.0) << seed << ": " << dx << ", " << dy;
        world->Things.DestroyThing(c);
    }
}

// The starter: money, the top level and a room it can reach decide.
TEST_F(TrainingStates, TheStarterGoesOnlyBelowTheTopLevelWithTheFee)
{
    const struct {
        const char* name;
        int32_t money;
        uint8_t level;
        int32_t result;
    } cases[] = {
        {"can pay, below the top", 100, 1, 1},
        {"cannot pay", 4, 1, 0},
        {"in debt", -20, 1, 0},
        {"at the top", 100, 4, 0},
    };
    for (const auto& k : cases) {
        SetMoney(k.money > 0 ? k.money : 0);
        P(local).Money = k.money;
        CCreature* c = Creature(kSoldier, local, 10, 8);
        c->Level = k.level;
        EXPECT_EQ(c->State.TryJobTrain(), k.result) << k.name;
        if (k.result) {
            EXPECT_EQ(c->State.UtilityNewState, 108) << k.name;
        }
        world->Things.DestroyThing(c);
    }
}

// The states that end the job: at the top level the choice plays the
// too-experienced action and waits it out; the strike and striking states
// give up; the changed room waits a turn, then trains on only on a
// training room of the creature's own player.
TEST_F(TrainingStates, TheTopLevelAndALostRoomEndTheJob)
{
    SetMoney(100);
    CCreature* top = Creature(kSoldier, local, 3, 3);
    top->Level = 4;
    EXPECT_EQ(Run(top, 111), 0);
    EXPECT_EQ(Run(top, 112), 0);
    EXPECT_EQ(Run(top, 110), 0) << "no longer below the top level";

    CCreature* inRoom = Creature(kSoldier, local, 4, 4);
    inRoom->Level = 1;
    inRoom->State.Age = 1;
    EXPECT_EQ(Run(inRoom, 113), 1);
    inRoom->State.Age = 2;
    EXPECT_EQ(Run(inRoom, 113), 1);
    EXPECT_EQ(inRoom->State.CurrentState, 108);

    CCreature* outside = Creature(kSoldier, local, 10, 8);
    outside->Level = 1;
    outside->State.Age = 2;
    EXPECT_EQ(Run(outside, 113), 0);
    CCreature* enemyRoom = Creature(kSoldier, enemy, 4, 4);
    enemyRoom->Level = 1;
    enemyRoom->State.Age = 2;
    EXPECT_EQ(Run(enemyRoom, 113), 0) << "not its own player's room";
}

} // namespace trainingstatestest
