// The workers: the choice of a job from the task stack and the map, the
// places of a task and their take-over, the release of a place, and the tile
// jobs (digging, claiming, converting, reinforcing).
#include <gtest/gtest.h>

#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/world/MapTestSupport.h"
#include "library/ByteStream.h"

namespace {

using namespace maptest;

constexpr uint8_t kImp = 1;

class WorkerJobs : public MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        OpenGrid(16, 16);
        FillRect(0, 0, 15, 15, kRock, neutral);
        // The local player's floor: a room of open claimed floor.
        FillRect(2, 2, 9, 9, kClaimed, local);
        CreatureTypeData& type = DefineCreatureType(kImp);
        type.TypeFlags = kCreatureTypeWorker;
        type.MaxHealth = 100;
        type.Width = 400;
        type.Height = 600;
        type.MaxGold = 100;
        type.TurnRate = 2048;
        type.MovementSpeeds[0] = 300;
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        manager.GameTurn = 100;
    }
    CPlayer& Local() { return *world->GetPlayer(local); }
    TaskStack& Tasks() { return Local().Tasks; }
    CCreature* Imp(int32_t x, int32_t y)
    {
        CCreature* c = AddCreature(kImp, local, x, y);
        if (c)
            c->State.SetState(10);
        return c;
    }
    static int32_t Run(CCreature* c) { return (c->State.*StateTable[c->State.CurrentState].Handler)(); }
    // The state a walking worker will arrive in, or its state.
    static int32_t Heading(const CCreature* c)
    {
        const int32_t s = c->State.CurrentState;
        return s == 6 || s == 7 ? c->State.UtilityNewState : s;
    }
    uint16_t Tag(int32_t type, int32_t x, int32_t y)
    {
        uint16_t id = 0;
        Tasks().AddTask(type, x, y, &id);
        return id;
    }
};

} // namespace

TEST_F(WorkerJobs, AtMostFourFullDecisionsAPlayerATurn)
{
    std::vector<CCreature*> imps;
    for (int32_t i = 0; i < 5; ++i)
        imps.push_back(Imp(Centre(3 + i), Centre(5)));
    Local().ImpProcessedCounter = 0;
    const uint32_t seed = world->GameSeed;
    for (int32_t i = 0; i < 4; ++i) {
        Run(imps[i]);
        EXPECT_EQ(Local().ImpProcessedCounter, i + 1);
    }
    EXPECT_EQ(Run(imps[4]), 1);
    EXPECT_EQ(imps[4]->State.CurrentState, 12) << "the fifth waits without searching";
    EXPECT_EQ(Local().ImpProcessedCounter, 4);
    EXPECT_GE(imps[4]->State.DataTimerTick, int32_t(manager.GameTurn) + 20);
    EXPECT_LT(imps[4]->State.DataTimerTick, int32_t(manager.GameTurn) + 100);
    EXPECT_NE(world->GameSeed, seed);
    // A dropped worker neither waits for nor uses the budget.
    CCreature* dropped = Imp(Centre(8), Centre(8));
    dropped->State.JustDropped = 1;
    Run(dropped);
    EXPECT_EQ(Local().ImpProcessedCounter, 4);
    EXPECT_EQ(dropped->State.JustDropped, 0);
}

TEST_F(WorkerJobs, ATaggedRockTileTakesThreeWorkersOnItsOneOpenSide)
{
    // (10, 5) is rock with the player's floor on its left only.
    const uint16_t id = Tag(1, 10, 5);
    ASSERT_NE(id, 0);
    std::vector<CCreature*> imps;
    for (int32_t i = 0; i < 4; ++i)
        imps.push_back(Imp(Centre(6), Centre(4 + i)));
    for (int32_t i = 0; i < 3; ++i) {
        Local().ImpProcessedCounter = 0;
        ASSERT_EQ(Run(imps[i]), 1);
        EXPECT_EQ(Heading(imps[i]), 13) << i;
        EXPECT_EQ(imps[i]->State.ImpTaskID, id);
        EXPECT_EQ(imps[i]->State.ImpTaskSurface, 3) << "the left side";
        EXPECT_EQ(imps[i]->State.LastTaskType, 1);
        EXPECT_EQ(Tasks().GetTaskWorker(id, 3, imps[i]->State.ImpTaskSlot), imps[i]->TagId);
    }
    EXPECT_NE(imps[0]->State.ImpTaskSlot, imps[1]->State.ImpTaskSlot);
    EXPECT_NE(imps[1]->State.ImpTaskSlot, imps[2]->State.ImpTaskSlot);
    EXPECT_NE(imps[0]->State.ImpTaskSlot, imps[2]->State.ImpTaskSlot);
    // The fourth finds every place held by a worker as near as itself.
    Local().ImpProcessedCounter = 0;
    Run(imps[3]);
    EXPECT_NE(imps[3]->State.ImpTaskID, id);
}

TEST_F(WorkerJobs, ATileWalledInOnEverySideIsNeverTaken)
{
    const uint16_t id = Tag(1, 12, 12);
    CCreature* imp = Imp(Centre(6), Centre(6));
    Local().ImpProcessedCounter = 0;
    Run(imp);
    EXPECT_EQ(imp->State.CurrentState, 12);
    EXPECT_EQ(Tasks().GetTaskWorker(id, 3, 0), 0);
}

TEST_F(WorkerJobs, ANearerWorkerTakesOverAPlaceAndAStaleWordIsFree)
{
    const uint16_t id = Tag(1, 10, 5);
    CCreature* far = Imp(Centre(3), Centre(3));
    CCreature* near = Imp(Centre(9), Centre(5));
    // The far one holds every place of the side.
    for (int32_t place = 0; place < 3; ++place)
        Tasks().SetTaskWorker(id, 3, place, far->TagId);
    far->State.ImpTaskID = id;
    far->State.ImpTaskPositionX = 10;
    far->State.ImpTaskPositionY = 5;
    Local().ImpProcessedCounter = 0;
    ASSERT_EQ(Run(near), 1);
    EXPECT_EQ(near->State.ImpTaskID, id);
    EXPECT_EQ(Tasks().GetTaskWorker(id, 3, near->State.ImpTaskSlot), near->TagId);
    EXPECT_EQ(far->State.CurrentState, 10) << "the holder goes back to choosing";

    // A word naming a creature whose job record holds another task, or no
    // live creature at all, leaves the place free.
    const uint16_t other = Tag(1, 10, 6);
    CCreature* third = Imp(Centre(9), Centre(6));
    Tasks().SetTaskWorker(other, 3, 0, far->TagId);   // far holds no job now
    Tasks().SetTaskWorker(other, 3, 1, 4000);          // no creature
    Tasks().SetTaskWorker(other, 3, 2, near->TagId);   // near holds another task
    Local().ImpProcessedCounter = 0;
    Tasks().RemoveTaskById(id);
    ASSERT_EQ(Run(third), 1);
    EXPECT_EQ(third->State.ImpTaskID, other);
    EXPECT_EQ(far->State.CurrentState, 10) << "an unrelated creature is not sent anywhere";
}

TEST_F(WorkerJobs, LeavingADigForAFightFreesExactlyThePlaceHeld)
{
    const uint16_t id = Tag(1, 10, 5);
    CCreature* a = Imp(Centre(9), Centre(5));
    CCreature* b = Imp(Centre(9), Centre(4));
    for (CCreature* c : {a, b}) {
        Local().ImpProcessedCounter = 0;
        ASSERT_EQ(Run(c), 1);
    }
    const uint16_t slotA = a->State.ImpTaskSlot, slotB = b->State.ImpTaskSlot;
    ASSERT_NE(slotA, slotB);
    a->State.CurrentState = 14;
    ASSERT_EQ(a->State.SetState(1), 1);   // leaves the worker group
    EXPECT_EQ(Tasks().GetTaskWorker(id, 3, slotA), 0);
    EXPECT_EQ(Tasks().GetTaskWorker(id, 3, slotB), b->TagId);
}

TEST_F(WorkerJobs, AReleaseLeavesAReusedTaskIdAlone)
{
    const uint16_t id = Tag(1, 10, 5);
    CCreature* a = Imp(Centre(9), Centre(5));
    Local().ImpProcessedCounter = 0;
    ASSERT_EQ(Run(a), 1);
    const uint16_t slot = a->State.ImpTaskSlot;
    // The task is dug by another worker and its id handed to a new task of
    // the same type elsewhere, whose place happens to hold a's tag.
    Tasks().RemoveTaskById(id);
    ASSERT_EQ(Tag(1, 10, 7), id);
    Tasks().SetTaskWorker(id, 3, slot, a->TagId);
    a->State.CurrentState = 14;
    ASSERT_EQ(a->State.SetState(1), 1);
    EXPECT_EQ(Tasks().GetTaskWorker(id, 3, slot), a->TagId);
}

TEST_F(WorkerJobs, ADugTileBesideOwnFloorGetsAClaimRequestOneElsewhereNot)
{
    struct Case {
        int32_t x, y;
        bool request;
    };
    const Case cases[] = {{10, 5, true}, {12, 12, false}};
    for (const Case& c : cases) {
        const uint16_t id = Tag(1, c.x, c.y);
        CCreature* imp = Imp(Centre(c.x - 1), Centre(c.y));
        imp->State.ImpTaskID = id;
        imp->State.ImpTaskPositionX = c.x;
        imp->State.ImpTaskPositionY = c.y;
        imp->State.CurrentState = 14;
        SetTile(c.x, c.y, kFloor, neutral);
        EXPECT_EQ(Run(imp), 1);
        EXPECT_EQ(imp->State.CurrentState, 10);
        EXPECT_EQ(Tasks().IsTaskOfType(id, 1), 0) << "the finished task is removed";
        uint16_t request = 0;
        EXPECT_EQ(Tasks().FindTask(14, c.x, c.y, &request), c.request ? 1 : 0) << c.x;
    }
}

TEST_F(WorkerJobs, AClaimIsFoundByTheRingSearchButNotOnASettledTile)
{
    SetTile(10, 5, kFloor, neutral);
    // A neutral tile beside the player's floor is not settled (the map keeps
    // the flag as tiles change hands; the fixture sets tiles directly).
    At(10, 5)->FlagByte &= uint8_t(~kTileSettled);
    uint16_t request = 0;
    ASSERT_EQ(Tasks().AddTask(14, 10, 5, &request), 1);
    CCreature* imp = Imp(Centre(8), Centre(5));
    Local().ImpProcessedCounter = 0;
    ASSERT_EQ(Run(imp), 1);
    EXPECT_EQ(Heading(imp), 15);
    EXPECT_EQ(imp->State.LastTaskType, 3);
    EXPECT_EQ(Tasks().IsTaskOfType(imp->State.ImpTaskID, 3), 1);
    EXPECT_EQ(Tasks().GetTaskData(imp->State.ImpTaskID), 0);
    uint16_t left = 0;
    EXPECT_EQ(Tasks().FindTask(14, 10, 5, &left), 1) << "requests are taken only on the way";

    // A settled tile (deep in neutral ground) is passed over.
    CCreature* other = Imp(Centre(8), Centre(7));
    SetTile(10, 7, kFloor, neutral);
    At(10, 7)->FlagByte |= kTileSettled;
    Local().ImpProcessedCounter = 0;
    Tasks().RemoveTaskById(imp->State.ImpTaskID);
    imp->State.ImpTaskID = 0;
    ASSERT_EQ(Run(other), 1);
    EXPECT_EQ(other->State.ImpTaskPositionY, 5) << "the unsettled tile, not the nearer settled one";
}

TEST_F(WorkerJobs, ASavedJobRecordOutOfRangeIsRefused)
{
    CCreature* imp = Imp(Centre(5), Centre(5));
    struct Case {
        uint8_t last, dropped;
        uint16_t slot;
        bool ok;
    };
    const Case cases[] = {{16, 16, 2, true}, {17, 0, 0, false}, {0, 17, 0, false}, {0, 0, 3, false}};
    for (const Case& c : cases) {
        CState copy = imp->State;
        copy.LastTaskType = c.last;
        copy.DroppedTask = c.dropped;
        copy.ImpTaskSlot = c.slot;
        ByteWriter out;
        copy.WriteBlock(out);
        ByteReader in(out.Data().data(), out.Data().size());
        CState target = imp->State;
        EXPECT_EQ(target.ReadBlock(in), c.ok) << int(c.last) << " " << int(c.dropped) << " " << c.slot;
    }
}

TEST_F(WorkerJobs, AGoldDigStopsOnlyForAFullPileStrictlyInsideTheWorkersThirdOfItsTile)
{
    // The worker digs the seam at (10, 5) from (9, 5); a pile over the
    // gold-pile limit lying on (9, 5) makes it give up its place when the
    // pile lies strictly inside the worker's cell: thirds of 1365 units,
    // the worker's offset 0-1364 in the first, 1365-2729 in the second,
    // 2730 and above in the third. Offsets are within the tile, in world
    // units; y is 2048 (second third) for both unless stated.
    SetTile(10, 5, kGold, neutral);
    GetGlobalVariables()->SetValue(32, 100);
    struct Case {
        int32_t workerX, pileX, pileY;
        int32_t gold;
        bool stops;
    };
    const Case cases[] = {
        {2048, 2048, 2048, 101, true},    // the same cell, over the limit
        {2048, 2048, 2048, 100, false},   // at the limit
        {2048, 1366, 2048, 101, true},    // just inside the middle third
        {2048, 1365, 2048, 101, false},   // on its lower bound
        {2048, 2729, 2048, 101, true},
        {2048, 2730, 2048, 101, false},   // on its upper bound
        {2048, 2048, 1365, 101, false},   // on the bound in y
        {2048, 700, 2048, 101, false},    // another cell
        {1365, 1400, 2048, 101, true},    // 1365 is the middle third's first offset
        {1364, 1400, 2048, 101, false},   // 1364 the first third's last
        {1364, 1000, 2048, 101, true},
        {4095, 4094, 2048, 101, true},    // the last offset is in the third
        {2730, 2731, 2048, 101, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "worker at " << c.workerX << ", pile at " << c.pileX << ", " << c.pileY
                                          << " holding " << c.gold);
        const uint16_t id = Tag(2, 10, 5);
        ASSERT_NE(id, 0);
        CCreature* imp = Imp(9 * 4096 + c.workerX, 5 * 4096 + 2048);
        ASSERT_NE(imp, nullptr);
        CObject* pile = AddObjectAt(1, neutral, 9 * 4096 + c.pileX, 5 * 4096 + c.pileY);
        pile->GoldHeld = c.gold;
        imp->State.ImpTaskID = id;
        imp->State.ImpTaskPositionX = 10;
        imp->State.ImpTaskPositionY = 5;
        imp->State.ImpTaskSurface = 3;
        imp->State.ImpTaskSlot = 1;
        Tasks().SetTaskWorker(id, 3, 1, imp->TagId);
        imp->State.CurrentState = 26;
        EXPECT_EQ(Run(imp), 1);
        EXPECT_EQ(imp->State.CurrentState, c.stops ? 10 : 26);
        EXPECT_EQ(Tasks().GetTaskWorker(id, 3, 1), c.stops ? 0 : imp->TagId);
        EXPECT_EQ(Tasks().IsTaskOfType(id, 2), 1) << "the seam's task stays";
        // The next case starts from a clean tile.
        RemoveFromTagList(At(9, 5)->MapWhoHead, static_cast<CThing*>(pile), &CThing::MapWhoNode);
        imp->Destroy();
        Tasks().RemoveTaskById(id);
    }
}

TEST_F(WorkerJobs, AWorkerWalkingFarToItsJobClaimsARequestedTileItEnters)
{
    // The worker stands on (10, 5), neutral floor beside the player's floor.
    struct Case {
        const char* what;
        int32_t lastType;
        int32_t jobX, jobY;
        int32_t state;
        bool request;
        bool drags;
        bool claims;
    };
    const Case cases[] = {
        {"a dig four columns off", 1, 14, 5, 14, true, false, true},
        {"two columns and two rows off", 1, 12, 7, 14, true, false, false},
        {"three rows off", 2, 10, 2, 14, true, false, true},
        {"gold to carry, type 7", 7, 14, 5, 14, true, false, true},
        {"a wall to go on reinforcing, type 16", 16, 14, 5, 14, true, false, true},
        {"a thing to carry, type 8", 8, 14, 5, 14, true, false, false},
        {"no last job", 0, 14, 5, 14, true, false, false},
        {"no claim request here", 1, 14, 5, 14, false, false, false},
        {"dragging a body", 1, 14, 5, 14, true, true, false},
        {"not in a worker state", 1, 14, 5, 1, true, false, false},
    };
    ASSERT_EQ(CState::GetGroup(14), kStateGroupWorker);
    ASSERT_NE(CState::GetGroup(1), kStateGroupWorker);
    SetTile(10, 5, kFloor, neutral);
    At(10, 5)->FlagByte &= uint8_t(~kTileSettled);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint16_t request = 0;
        if (c.request) {
            ASSERT_EQ(Tasks().AddTask(14, 10, 5, &request), 1);
        }
        CCreature* imp = Imp(Centre(10), Centre(5));
        ASSERT_NE(imp, nullptr);
        imp->State.CurrentState = c.state;
        imp->State.LastTaskType = uint8_t(c.lastType);
        imp->State.ImpTaskPositionX = c.jobX;
        imp->State.ImpTaskPositionY = c.jobY;
        imp->DraggingId = c.drags ? imp->TagId : 0;
        EXPECT_EQ(imp->State.ImpCheckClaimOnTheWay(), c.claims ? 1 : 0);
        uint16_t left = 0;
        EXPECT_EQ(Tasks().FindTask(14, 10, 5, &left), c.request && !c.claims ? 1 : 0) << "a taken request is gone";
        if (c.claims) {
            EXPECT_EQ(Heading(imp), 15) << "to the claim of the tile it stands on";
            EXPECT_EQ(imp->State.StateBeforeUtilityState, 10) << "the job chooser comes after the claim";
            EXPECT_EQ(imp->State.LastTaskType, 3);
            EXPECT_EQ(imp->State.ImpTaskPositionX, 10);
            EXPECT_EQ(imp->State.ImpTaskPositionY, 5);
            Tasks().RemoveTaskById(imp->State.ImpTaskID);
        } else {
            EXPECT_EQ(imp->State.CurrentState, c.state);
            EXPECT_EQ(imp->State.ImpTaskPositionX, c.jobX);
        }
        imp->DraggingId = 0;
        if (c.request && !c.claims)
            Tasks().RemoveTaskById(request);
        imp->State.CurrentState = 1;
        imp->State.ImpTaskID = 0;
    }
}

// A worker's claim that another player's worker finished first: the floor
// is no longer neutral when the worker's claim state looks again, and only
// a tile its owner now holds widens its owner's domain. A saved game does
// not hold the domain's rectangle (its load builds it from the owned
// tiles), so a rectangle widened by a tile another player holds made the
// game read back from a save differ from the game played on.
TEST_F(WorkerJobs, OnlyATileTheOwnerNowHoldsWidensItsDomain)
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
        CCreature* imp = AddCreature(kImp, local, Centre(10), Centre(5));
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
