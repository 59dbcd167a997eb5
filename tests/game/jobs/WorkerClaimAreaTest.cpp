// A worker's claim that another player's worker finished first: the floor
// is no longer neutral when the worker's claim state looks again, and only
// a tile its owner now holds widens its owner's domain. A saved game does
// not hold the domain's rectangle (its load builds it from the owned
// tiles), so a rectangle widened by a tile another player holds made the
// game read back from a save differ from the game played on.
#include <gtest/gtest.h>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/world/MapTestSupport.h"

namespace {

using namespace maptest;

constexpr uint8_t kClaimingImp = 1;

class WorkerClaimArea : public MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        OpenGrid(16, 16);
        FillRect(0, 0, 15, 15, kRock, neutral);
        FillRect(2, 2, 9, 9, kClaimed, local);
        CreatureTypeData& type = DefineCreatureType(kClaimingImp);
        type.TypeFlags = kCreatureTypeWorker;
        type.MaxHealth = 100;
        type.Width = 400;
        type.Height = 600;
        type.TurnRate = 2048;
        type.MovementSpeeds[0] = 300;
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        manager.GameTurn = 100;
    }
    static int32_t Run(CCreature* c) { return (c->State.*StateTable[c->State.CurrentState].Handler)(); }
};

} // namespace

TEST_F(WorkerClaimArea, OnlyATileTheOwnerNowHoldsWidensItsDomain)
{
    struct Case {
        const char* name;
        bool enemyClaimedIt;
        int32_t maxColumn;   // the rectangle's last column afterwards
    };
    const Case cases[] = {
        {"claimed by the worker's owner", false, 11},
        {"claimed first by another player's worker", true, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPlayer& owner = *world->GetPlayer(local);
        TaskStack& tasks = owner.Tasks;
        uint16_t id = 0;
        ASSERT_EQ(tasks.AddTask(3, 10, 5, &id), 1);
        CCreature* imp = AddCreature(kClaimingImp, local, Centre(10), Centre(5));
        ASSERT_NE(imp, nullptr);
        imp->State.ImpTaskID = id;
        imp->State.ImpTaskPositionX = 10;
        imp->State.ImpTaskPositionY = 5;
        imp->State.CurrentState = 16;
        SetTile(10, 5, kClaimed, c.enemyClaimedIt ? enemy : local);
        owner.OwnedArea[0] = owner.OwnedArea[1] = 1;
        owner.OwnedArea[2] = owner.OwnedArea[3] = 9;
        EXPECT_EQ(Run(imp), 1);
        EXPECT_EQ(imp->State.CurrentState, 10);
        EXPECT_EQ(owner.OwnedArea[2], c.maxColumn);
        EXPECT_EQ(owner.OwnedArea[3], 9);
        EXPECT_EQ(tasks.IsTaskOfType(id, 3), 0) << "the task is done either way";
        imp->Kill();
    }
}
