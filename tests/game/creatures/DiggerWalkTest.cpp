// Walks of digging types: the creature's turn steers no type with the
// digging flag, so every creature whose type digs (the worker type, a
// hero's tunneller, a player's other digging type) drives its own pilot in
// its walk. Otherwise it stood where its walk began, its path progress at 0,
// for good.
#include <gtest/gtest.h>

#include "game/creatures/CreatureTurnTestSupport.h"

using namespace creatureturntest;

namespace {

constexpr uint8_t kDiggingHero = 9;   // has the digging flag, is not the worker type
constexpr uint8_t kDiggingOther = 26; // a player's second digging type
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
        CreatureTypeData& other = world->AddCreatureType(kDiggingOther, 10);
        other.TypeFlags = kCreatureTypeWorker;
        other.Width = 400;
        other.Height = 600;
        other.UnhappyThreshold = 16000;
        for (uint8_t id : {kSoldier, kWorker, kDiggingHero, kDiggingOther}) {
            Type(id).MovementSpeeds[0] = 1000;
            Type(id).TurnRate = 1024;
        }
    }
};

} // namespace

TEST_F(DiggerWalk, EveryWalkerArrivesThroughItsTurnsADiggingTypeByItsOwnPilot)
{
    const struct {
        uint8_t type;
        bool ofHero;     // the hero player's, else the local player's
        bool ownPilot;   // placed at its pilot's position by the walk itself
    } cases[] = {
        {kSoldier, true, false},       // steered by its turn
        {kSoldier, false, false},
        {kWorker, true, true},         // the worker type
        {kWorker, false, true},
        {kDiggingHero, true, true},    // a hero's digging type
        {kDiggingOther, false, true},  // a player's digging type other than the worker
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.ofHero ? "hero's" : "local player's") + " type " + std::to_string(int(k.type)));
        CCreature* c = Creature(k.ofHero ? hero : local, Centre(2), Centre(8), 0, k.type);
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
