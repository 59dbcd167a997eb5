// Sulking: the job's refusals, the length of a sulk, its moping rhythm and
// the walk round the lair.
#include <gtest/gtest.h>

#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"
#include "game/rooms/RoomRulesTestSupport.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"

namespace {

// Puts one soldier on the map whose type has both a lair kind and a sleep time. The tests give it
// a lair object, enter state 85 by hand and call that state's handler once per turn, reading the
// sulk timer out of the state's job data.
class SulkStates : public roomrules::RoomRulesFixture {
protected:
    static constexpr uint8_t kLairObject = 40;
    void SetUp() override
    {
        RoomRulesFixture::SetUp();
        DefineObjectType(kLairObject, objectflag::kLair).StorageSize = 1;
        world->GetObjectType(kLairObject)->Health = 100;
        CreatureTypeData& soldier = *world->GetCreatureType(kSoldier);
        soldier.LairKind = kLairObject;
        soldier.SleepTurns = 100;
        manager.GameTurn = 50;
        sulker = Creature(kSoldier, local, 4, 4);
    }
    CObject* GiveLair(CRoom* room)
    {
        CObject* lair = nullptr;
        EXPECT_TRUE(world->Things.CreateObject(kLairObject, local, CFixedVector{Centre(4), Centre(4), 0}, &lair));
        sulker->LairId = lair->TagId;
        if (room) {
            EXPECT_EQ(room->AddObject(lair), 1);
        }
        return lair;
    }
    uint8_t Timer() const { return sulker->State.Data.U8(StateData::kJobFieldsStart); }

    CCreature* sulker = nullptr;
};

} // namespace

TEST_F(SulkStates, TheJobNeedsASleepingTypeAndALairInARoom)
{
    EXPECT_EQ(sulker->State.TryJobSulk(), 0) << "no lair";
    GiveLair(nullptr);
    EXPECT_EQ(sulker->State.TryJobSulk(), 0) << "a lair in no room";
    // GiveLair overwrites LairId, so the roomless lair has to be destroyed while its tag is still
    // known.
    world->Things.DestroyObject(sulker->LairId);
    CRoom* lair = Rect(kLair, 2, 2, 6, 6);
    GiveLair(lair);
    world->GetCreatureType(kSoldier)->SleepTurns = 0;
    EXPECT_EQ(sulker->State.TryJobSulk(), 0) << "a type that never sleeps";
    world->GetCreatureType(kSoldier)->SleepTurns = 100;
    EXPECT_EQ(sulker->State.TryJobSulk(), 1);
}

TEST_F(SulkStates, AtFourTurnsASecondASulkLastsTwentyToThirtyTwoTurnsAndMopesEverySixteen)
{
    GiveLair(Rect(kLair, 2, 2, 6, 6));
    sulker->State.SetState(85);
    sulker->State.Age = 1;
    EXPECT_EQ(sulker->State.spJobState<85>(), 1);
    // The first turn already counts the timer down once, so 1 is added back: 19 left means a sulk
    // of 20 turns.
    const int32_t first = Timer() + 1;
    EXPECT_TRUE(first == 20 || first == 24 || first == 28 || first == 32) << first;
    EXPECT_TRUE(sulker->IsInstanceActive()) << "the first turn mopes";
    EXPECT_EQ(sulker->Instance.Type, 25);
    int32_t turns = 1;
    for (int32_t age = 2; age < 100 && Timer() != 0; ++age) {
        // Cancelling the last instance first means that one active after the call was started by
        // this very turn.
        sulker->CancelInstance();
        // Moping depends on the timer before the turn's countdown. A sulk of 20 enters the loop at
        // 19 and is expected to mope once more, at 16.
        const int32_t timer = Timer();
        sulker->State.Age = age;
        EXPECT_EQ(sulker->State.spJobState<85>(), 1);
        EXPECT_EQ(sulker->IsInstanceActive() != 0, timer % 16 == 0) << "timer " << timer;
        ++turns;
    }
    EXPECT_EQ(turns, first);
    // The walk round the lair: about 0.4 of a tile from it.
    sulker->State.Age = 100;
    EXPECT_EQ(sulker->State.spJobState<85>(), 1);
}

TEST_F(SulkStates, ASulkerWhoseLairWentStaysWithItsTimerAtZero)
{
    GiveLair(Rect(kLair, 2, 2, 6, 6));
    sulker->State.SetState(85);
    sulker->State.Age = 2;
    // Starting at age 2 with a zero timer skips the first-turn set-up, which would otherwise draw
    // a new length.
    sulker->State.Data.SetU8(StateData::kJobFieldsStart, 0);
    world->Things.DestroyObject(sulker->LairId);
    for (int32_t age = 2; age < 6; ++age) {
        sulker->State.Age = age;
        EXPECT_EQ(sulker->State.spJobState<85>(), 1);
        EXPECT_EQ(Timer(), 0);
    }
}
