// Walks of digging heroes: the creature's turn steers no type with the
// digging flag, so a hero whose type digs (a tunneller) drives its own
// pilot in its walk, as the worker type does. Otherwise it stood where its
// walk began, its path progress at 0, for good.
#include <gtest/gtest.h>

#include "game/creatures/CreatureTurnTestSupport.h"

using namespace creatureturntest;

namespace {

constexpr uint8_t kDiggingHero = 9;   // has the digging flag, is not the worker type
constexpr int32_t kWalk = 6;

class DiggerWalk : public CreatureTurnWorld {
protected:
    void SetUp() override
    {
        CreatureTurnWorld::SetUp();
        CreatureTypeData& digger = world->AddCreatureType(kDiggingHero, 10);
        digger.TypeFlags = kCreatureTypeWorker;
        digger.Width = 400;
        digger.Height = 600;
        digger.UnhappyThreshold = 16000;
        for (uint8_t id : {kSoldier, kWorker, kDiggingHero}) {
            Type(id).MovementSpeeds[0] = 1000;
            Type(id).TurnRate = 1024;
        }
    }
};

} // namespace

TEST_F(DiggerWalk, EveryWalkerArrivesThroughItsTurnsADiggingHeroByItsOwnPilot)
{
    const struct {
        uint8_t type;
        bool ownPilot;   // placed at its pilot's position by the walk itself
    } cases[] = {
        {kSoldier, false},       // steered by its turn
        {kWorker, true},         // the worker type
        {kDiggingHero, true},    // a hero's digging type
    };
    for (const auto& k : cases) {
        CCreature* c = Creature(hero, Centre(2), Centre(8), 0, k.type);
        ASSERT_NE(c, nullptr) << int(k.type);
        ASSERT_EQ(c->State.SetState(kCreatureStateIdle), 1) << int(k.type);
        ASSERT_EQ(c->State.InitMovementToPosition(Centre(9), Centre(8), kCreatureStateIdle, 0), 1) << int(k.type);
        ASSERT_EQ(c->State.CurrentState, kWalk) << int(k.type);
        const int32_t startX = c->Position.x;
        c->Process();
        EXPECT_GT(c->Position.x, startX) << int(k.type) << ": the first turn of the walk moves it";
        if (k.ownPilot) {
            int32_t x = 0, y = 0;
            c->Pilot.GetPosition(x, y);
            EXPECT_EQ(c->Position.x, x) << int(k.type);
            EXPECT_EQ(c->Position.y, y) << int(k.type);
        }
        int32_t turns = 1;
        while (c->State.CurrentState == kWalk && turns < 200) {
            c->Process();
            ++turns;
        }
        EXPECT_NE(c->State.CurrentState, kWalk) << int(k.type) << ": still walking after " << turns << " turns";
        EXPECT_EQ(c->Position.x >> 12, 9) << int(k.type);
        EXPECT_EQ(c->Position.y >> 12, 8) << int(k.type);
        things().DestroyThing(c);
    }
}
