// The worker's choice of a reinforcing job by the wall's owner and health:
// an unowned wall is started (type 6), a wall of the worker's own player
// below full health is gone on with (type 16) however low its health, and
// the job is then carried out until the wall stands at full health.
#include <gtest/gtest.h>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/creatures/WorkAmounts.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/world/MapTestSupport.h"

namespace {

using namespace maptest;

constexpr uint8_t kWcImp = 1;

class WorkerWallChoice : public MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        OpenGrid(16, 16);
        FillRect(0, 0, 15, 15, kRock, neutral);
        FillRect(2, 2, 8, 8, kClaimed, local);
        CreatureTypeData& type = DefineCreatureType(kWcImp);
        type.TypeFlags = kCreatureTypeWorker;
        type.MaxHealth = 100;
        type.Width = 400;
        type.Height = 600;
        type.TurnRate = 2048;
        type.MovementSpeeds[0] = 300;
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        manager.GameTurn = 100;
    }
    static int32_t Heading(const CCreature* c)
    {
        const int32_t s = c->State.CurrentState;
        return s == 6 || s == 7 ? c->State.UtilityNewState : s;
    }
};

TEST_F(WorkerWallChoice, AnOwnWallIsGoneOnWithHoweverLowItsHealth)
{
    struct Case {
        const char* name;
        uint16_t owner;      // 0: the neutral player
        uint16_t health;     // of 800
        int32_t taken;       // the job type taken, 0 for none
        int32_t arrival;
    };
    const Case cases[] = {
        {"own wall below half", 1, 300, 16, 23},   // was taken as type 6, handed back at once, for good
        {"own wall above half", 1, 600, 16, 23},
        {"own wall at full health", 1, 800, 0, 0},
        {"unowned wall below half", 0, 300, 6, 21},
        {"enemy wall below half", 2, 300, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint16_t owner = c.owner == 1 ? local : c.owner == 2 ? enemy : neutral;
        SetTile(9, 5, kWall, owner, c.health);
        CCreature* imp = AddCreature(kWcImp, local, Centre(5), Centre(5));
        ASSERT_NE(imp, nullptr);
        imp->State.SetState(10);
        EXPECT_EQ(imp->State.ImpEvaluateTaskAtTile(c.taken == 6 ? 6 : 16, 9, 5, At(9, 5)), c.taken != 0 ? 1 : 0);
        EXPECT_EQ(imp->State.LastTaskType, c.taken);
        if (c.taken != 0) {
            EXPECT_EQ(Heading(imp), c.arrival);
        }
        imp->Kill();
        world->GetPlayer(local)->Tasks.Reset();
    }
}

} // namespace
