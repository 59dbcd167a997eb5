// The manufacture job's states around a workshop's machine: the starter,
// the choice of a machine and where to stand, the work, the cheer and the
// workshop that changed.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <utility>

#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"
#include "game/rooms/RoomRulesTestSupport.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/RenderInfo.h"

namespace manufacturestatestest {

class ManufactureStates : public roomrules::RoomRulesFixture {
protected:
    static constexpr uint8_t kAnvil = 15;
    static constexpr int32_t kWay = 18;      // the job data: 1 at the machine, 2 beside it
    static constexpr int32_t kSpotX = 20;
    static constexpr int32_t kSpotY = 24;

    void SetUp() override
    {
        RoomRulesFixture::SetUp();
        DefineObjectType(kAnvil).Width = 1000;
        world->GetCreatureType(kSoldier)->Width = 400;
        world->GetCreatureType(kSoldier)->TurnRate = 1024;
        world->GameSeed = 4242;
    }
    // A 3 x 3 workshop with an anvil on its centre tile.
    CRoom* Shop(int32_t x0, int32_t y0, uint16_t owner = 0)
    {
        CRoom* room = Rect(kWorkshop, x0, y0, x0 + 2, y0 + 2, owner);
        room->TotalCapacity = 20;
        anvil = nullptr;
        EXPECT_TRUE(world->Things.CreateObject(kAnvil, owner ? owner : local,
                                               CFixedVector{Centre(x0 + 1), Centre(y0 + 1), 0}, &anvil));
        room->AddAutoPlacedObject(anvil);
        return room;
    }
    void Orders(uint8_t count) { P(local).Manufacture.NumberOfUsedItems = count; }
    CCreature* Smith(int32_t x, int32_t y, CRoom* room = nullptr)
    {
        CCreature* c = Creature(kSoldier, local, x, y);
        if (c && room) {
            EXPECT_EQ(room->AssignCreature(c), 1);
        }
        return c;
    }
    static int32_t Run(CCreature* c, int32_t state)
    {
        c->State.CurrentState = state;
        return (c->State.*StateTable[state].Handler)();
    }
    // Runs the creature's current state once more.
    static int32_t Again(CCreature* c)
    {
        ++c->State.Age;
        return (c->State.*StateTable[c->State.CurrentState].Handler)();
    }
    CObject* anvil = nullptr;
};

TEST_F(ManufactureStates, TheStarterNeedsAnOrderAndAWorkshop)
{
    const struct {
        const char* name;
        uint8_t orders;
        bool shop;   // built before this case (and kept)
        int32_t result;
    } cases[] = {
        {"no workshop", 1, false, 0},
        {"nothing on order", 0, true, 0},
        {"an order and a workshop", 1, false, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Orders(k.orders);
        if (k.shop)
            Shop(2, 2);
        CCreature* c = Smith(10, 8);
        EXPECT_EQ(c->State.TryJobManufacture(), k.result);
        if (k.result) {
            EXPECT_EQ(c->State.UtilityNewState, 63);
        }
        world->Things.DestroyThing(c);
    }
}

// Away from the walls the place at a machine is fixed by the machine's tile
// (private seeds): the same every time, whatever the world's seed, from
// which it draws nothing; the distance is half the machine's and half the
// creature's size.
TEST_F(ManufactureStates, TheStandingPlaceOfAMachineIsFixedByItsTileAndDrawsNothing)
{
    Orders(1);
    CRoom* room = Shop(2, 2);
    CFixedVector first{};
    for (uint32_t seed : {1u, 4242u, 3000000000u}) {
        SCOPED_TRACE(seed);
        world->GameSeed = seed;
        CCreature* c = Smith(2, 2, room);
        c->State.Age = 1;
        DrawCounter draws(&world->GameSeed);
        EXPECT_EQ(Run(c, 63), 1);
        EXPECT_EQ(draws.Count("ManufactureStates"), 0) << "no draw of the world's";
        ASSERT_EQ(c->State.CurrentState, 6) << "walking";
        EXPECT_EQ(c->State.UtilityNewState, 64);
        EXPECT_EQ(c->State.Data.U8(kWay), 1);
        EXPECT_EQ(c->State.Data.I32(kSpotX), anvil->Position.x);
        EXPECT_EQ(c->State.Data.I32(kSpotY), anvil->Position.y);
        const CFixedVector target{c->State.GetUtilityTargetX(), c->State.GetUtilityTargetY(), 0};
        const double dx = target.x - anvil->Position.x;
        const double dy = target.y - anvil->Position.y;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 500.0 + 200.0, 2.0);
        if (seed == 1)
            first = target;
        EXPECT_EQ(target.x, first.x);
        EXPECT_EQ(target.y, first.y);
        room->RemoveCreature(c);
        world->Things.DestroyThing(c);
    }
}

// A machine worked at and beside by others leaves no place: the choice
// gives the job up instead of searching again and again.
TEST_F(ManufactureStates, TheChoiceGivesUpWhenEveryMachineIsHeldAndWaitsOffItsOwnWorkshop)
{
    Orders(1);
    CRoom* room = Shop(2, 2);
    CCreature* at = Smith(2, 2, room);
    CCreature* beside = Smith(4, 4, room);
    CCreature* third = Smith(4, 2, room);
    for (auto [c, way] : {std::pair{at, 1}, std::pair{beside, 2}}) {
        c->State.Data.SetU8(kWay, uint8_t(way));
        c->State.Data.SetI32(kSpotX, anvil->Position.x);
        c->State.Data.SetI32(kSpotY, anvil->Position.y);
    }
    third->State.Age = 1;
    EXPECT_EQ(Run(third, 63), 0);

    // Off a workshop of its own player: it waits.
    CRoom* theirs = Rect(kWorkshop, 8, 2, 10, 4, enemy);
    (void)theirs;
    for (auto [x, y] : {std::pair{12, 8}, std::pair{9, 3}}) {
        CCreature* c = Smith(x, y);
        c->State.Age = 2;
        EXPECT_EQ(Run(c, 63), 1) << x;
        EXPECT_EQ(c->State.CurrentState, 63) << x;
    }
}

TEST_F(ManufactureStates, WithNothingOnOrderTheChoiceIdlesOnceAndEnds)
{
    Orders(0);
    CRoom* room = Shop(2, 2);
    CCreature* c = Smith(2, 2, room);
    c->State.Age = 1;
    const int32_t first = Run(c, 63);
    EXPECT_EQ(first, c->IsInstanceActive() ? 1 : 0);
    if (c->IsInstanceActive()) {
        EXPECT_EQ(c->Instance.Type, 43);
        c->CancelInstance();
    }
    c->State.Age = 2;
    EXPECT_EQ(Run(c, 63), 0) << "the idle action is over";
}

// At the machine: the creature turns to it, then works it 6 to 12 times; a
// machine gone sends it back to choosing.
TEST_F(ManufactureStates, WorkLastsSixToTwelvePlaysAndAMissingMachineSendsBackToTheChoice)
{
    Orders(1);
    CRoom* room = Shop(2, 2);
    int32_t lowest = 100;
    int32_t highest = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        world->GameSeed = seed * 7919u;
        CCreature* c = Smith(2, 3, room);
        c->State.Data.SetI32(kSpotX, anvil->Position.x);
        c->State.Data.SetI32(kSpotY, anvil->Position.y);
        c->State.Age = 1;
        EXPECT_EQ(Run(c, 64), 1);
        for (int32_t turn = 0; turn < 8 && c->State.CurrentState == 64; ++turn)
            EXPECT_EQ(Again(c), 1);
        ASSERT_EQ(c->State.CurrentState, 65) << seed;
        ASSERT_TRUE(c->IsInstanceActive());
        EXPECT_EQ(c->Instance.Type, 32);
        const int32_t plays = c->Instance.PlayCounter - 1;
        lowest = std::min(lowest, plays);
        highest = std::max(highest, plays);
        room->RemoveCreature(c);
        world->Things.DestroyThing(c);
    }
    EXPECT_EQ(lowest, 6);
    EXPECT_EQ(highest, 12);

    CCreature* late = Smith(6, 6);
    late->State.Data.SetI32(kSpotX, Centre(7));
    late->State.Data.SetI32(kSpotY, Centre(7));
    EXPECT_EQ(Run(late, 64), 1);
    EXPECT_EQ(late->State.CurrentState, 63) << "no machine on the spot's tile";
}

// After the work, the cheer and a change of the workshop: back to the
// choice, or the end of the job.
TEST_F(ManufactureStates, AfterTheCheerAndAChangedWorkshopTheJobGoesOnOrEnds)
{
    CRoom* room = Shop(2, 2);
    const struct {
        const char* name;
        bool playing;
        uint8_t orders;
        int32_t result;
        int32_t state;
    } afterCheer[] = {
        {"the cheer still plays", true, 0, 1, 69},
        {"nothing on order", false, 0, 0, 69},
        {"more on order", false, 2, 1, 63},
    };
    for (const auto& k : afterCheer) {
        Orders(k.orders);
        CCreature* c = Smith(3, 2, room);
        if (k.playing) {
            ASSERT_EQ(c->StartInstanceWithPlayCount(35, 1), 1) << k.name;
        }
        EXPECT_EQ(Run(c, 69), k.result) << k.name;
        EXPECT_EQ(c->State.CurrentState, k.state) << k.name;
        room->RemoveCreature(c);
        world->Things.DestroyThing(c);
    }

    Orders(1);
    CRoom* theirs = Rect(kWorkshop, 8, 2, 10, 4, enemy);
    (void)theirs;
    const struct {
        const char* name;
        int32_t x, y, age;
        int32_t result;
        int32_t state;
    } changed[] = {
        {"the first turn waits", 12, 8, 1, 1, 70},
        {"on its own workshop", 3, 3, 2, 1, 63},
        {"on another player's", 9, 3, 2, 0, 70},
        {"off every workshop", 12, 8, 2, 0, 70},
    };
    for (const auto& k : changed) {
        CCreature* c = Smith(k.x, k.y);
        c->State.Age = k.age;
        EXPECT_EQ(Run(c, 70), k.result) << k.name;
        EXPECT_EQ(c->State.CurrentState, k.state) << k.name;
        world->Things.DestroyThing(c);
    }
}

// The cheer: a type without the cheering animation gives the job up; one
// with it cheers once or twice, then waits in the state after the cheer.
TEST_F(ManufactureStates, TheCheerNeedsTheCheeringAnimation)
{
    Orders(1);
    CRoom* room = Shop(2, 2);
    CCreature* plain = Smith(3, 2, room);
    plain->State.Age = 1;
    EXPECT_EQ(Run(plain, 68), 0);

    world->GetCreatureType(kSoldier)->Animations[8].Flags |= kAnimationPresent;
    CCreature* cheering = Smith(2, 3, room);
    cheering->State.Age = 1;
    EXPECT_EQ(Run(cheering, 68), 1);
    EXPECT_EQ(cheering->State.CurrentState, 69);
    ASSERT_TRUE(cheering->IsInstanceActive());
    EXPECT_EQ(cheering->Instance.Type, 35);
    const int32_t plays = cheering->Instance.PlayCounter - 1;
    EXPECT_TRUE(plays == 1 || plays == 2) << plays;
}

} // namespace manufacturestatestest
