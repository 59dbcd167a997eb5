// The worker's choice of a hauling job: loose gold, dead bodies for a
// graveyard and knocked-out creatures for a prison or a lair.
#include <gtest/gtest.h>

#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/rooms/Room.h"
#include "game/things/DeadBody.h"
#include "game/things/Object.h"
#include "game/world/MapTestSupport.h"

namespace {

using namespace maptest;

// Creature, object and room types are numbered separately, so the warrior and the lair can both be
// 2: one goes to DefineCreatureType, the other to DefineRoomType.
constexpr uint8_t kHcImp = 1;
constexpr uint8_t kHcWarrior = 2;
constexpr uint8_t kHcGoldPile = 3;
constexpr uint8_t kHcBarrel = 4;
constexpr uint8_t kHcLair = 2;
constexpr uint8_t kHcPrison = 11;
constexpr uint8_t kHcGraveyard = 14;

// One world serves all the cases of a test, so a looping test has to undo each case itself: drop
// the task, kill the things, release the room and lay its floor again. Whatever is left behind is
// seen by the next case's search.
class WorkerHaulChoice : public MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        OpenGrid(16, 16);
        // The order matters: rock covers the whole grid first, then the local player's floor is
        // cut into it, leaving tiles 2 to 12 open and a rim of rock around them.
        FillRect(0, 0, 15, 15, kRock, neutral);
        FillRect(2, 2, 12, 12, kClaimed, local);
        for (uint8_t id : {kHcImp, kHcWarrior}) {
            CreatureTypeData& type = DefineCreatureType(id);
            type.TypeFlags = id == kHcImp ? kCreatureTypeWorker : 0;
            type.MaxHealth = 100;
            type.Width = 400;
            type.Height = 600;
            type.MaxGold = 100;
            type.TurnRate = 2048;
            type.MovementSpeeds[0] = 300;
            type.RoomValue = 1;
        }
        DefineObjectType(kHcGoldPile, objectflag::kGoldFlag);
        DefineObjectType(kHcBarrel, 0);
        for (uint8_t room : {kHcLair, kHcPrison, kHcGraveyard})
            DefineRoomType(room, kRoomFloor);
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        manager.GameTurn = 100;
        // The queue is started afresh so that a test can compare its total count with 0 and not
        // only look for one message.
        world->MessageQueue.Shutdown();
        ASSERT_EQ(world->MessageQueue.Init(world.get()), 1);
    }
    CPlayer& Local() { return *world->GetPlayer(local); }
    TaskStack& Tasks() { return Local().Tasks; }
    // The worker is put in state 10, the job chooser, but its handler is not run; the tests call
    // the evaluation or the search themselves.
    CCreature* Imp(int32_t tileX, int32_t tileY)
    {
        CCreature* c = AddCreature(kHcImp, local, Centre(tileX), Centre(tileY));
        c->State.SetState(10);
        return c;
    }
    // In states 6 and 7 the creature is still walking and the state it will arrive in waits in
    // UtilityNewState. Reading through that lets one expected number hold whether or not a walk
    // comes first.
    static int32_t Heading(const CCreature* c)
    {
        const int32_t s = c->State.CurrentState;
        return s == 6 || s == 7 ? c->State.UtilityNewState : s;
    }
    // Asks about one tile directly, without the search that would normally pick the tile, so a
    // refusal comes from the job's own conditions. It returns 1 when the worker took the job and 0
    // when it did not.
    int32_t Evaluate(CCreature* imp, int32_t type, int32_t x, int32_t y)
    {
        return imp->State.ImpEvaluateTaskAtTile(type, x, y, At(x, y));
    }
    // The barrel case comes through here as well and gets the same 50 gold and health, so only the
    // object type sets it apart from a gold pile.
    CObject* Gold(uint8_t type, int32_t tileX, int32_t tileY)
    {
        CObject* pile = nullptr;
        EXPECT_TRUE(world->Things.CreateObject(type, neutral, CFixedVector{Centre(tileX), Centre(tileY), 0}, &pile));
        pile->AddGoldHeld(50);
        pile->Health = 100;
        return pile;
    }
    CDeadBody* Body(int32_t tileX, int32_t tileY)
    {
        CDeadBody* body = nullptr;
        EXPECT_TRUE(world->Things.CreateDeadBody(kHcWarrior, CFixedVector{Centre(tileX), Centre(tileY), 0}, 0,
                                                 neutral, 1, &body));
        return body;
    }
    // The room covers two by two tiles, so one at (9, 9) reaches (10, 10), which is the rectangle
    // the tests lay again afterwards. The capacity is written after AddRoom so that the test's
    // figure stands; 0 makes a room that exists but is full.
    CRoom* Room(uint8_t type, uint16_t owner, int32_t x0, int32_t y0, int32_t capacity)
    {
        CRoom* room = AddRoom(type, owner, Square(x0, y0, x0 + 1, y0 + 1));
        room->TotalCapacity = uint16_t(capacity);
        room->NavigationPos[0] = uint8_t(x0);   // the point a route to the room aims at
        room->NavigationPos[1] = uint8_t(y0);
        if (type == kHcPrison) {
            // Switched on, with its safe capacity (bytes 2 and 3 of its data).
            room->Data[2] = uint8_t(capacity);
            // The byte before took only the low eight bits of the capacity, so a zero here fits
            // capacities up to 255; the tests use 0 and 4.
            room->Data[3] = 0;
            room->SetData32(kRoomDataPrisonActivation, 1);
        }
        return room;
    }
    // The knocked-out mark is set directly, without any damage, so the creature's health plays no
    // part in these cases.
    CCreature* KnockedOut(uint8_t type, uint16_t owner, int32_t tileX, int32_t tileY)
    {
        CCreature* k = AddCreature(type, owner, Centre(tileX), Centre(tileY));
        k->CreatureDying = 1;
        return k;
    }
    // Each match adds 1, so a message queued twice gives 2 and fails a test that expects exactly
    // one.
    int32_t Messages(int32_t id, int32_t roomType)
    {
        int32_t count = 0;
        for (int32_t i = 0; i < world->MessageQueue.GetCount(); ++i) {
            const PlayerMessage* m = world->MessageQueue.GetMessage(i);
            count += m->MessageId == id && m->PlayerId == local && m->Data1 == roomType;
        }
        return count;
    }
    // The job the worker took: its task type, or 0.
    int32_t TakenType(const CCreature* imp)
    {
        // The stack is asked about each type in turn, by the id the worker holds. A worker with id
        // 0, or with an id that names no task of types 1 to 16, gives 0.
        for (int32_t type = 1; type <= 16; ++type)
            if (imp->State.ImpTaskID != 0 && Tasks().IsTaskOfType(imp->State.ImpTaskID, type))
                return type;
        return 0;
    }
};

} // namespace

TEST_F(WorkerHaulChoice, LooseGoldOnTheOwnersLandIsFetchedByAWorkerWithRoomForIt)
{
    struct Case {
        const char* name;
        uint8_t object;
        bool ownTile;
        int32_t held;
        bool taken;
    };
    // The worker type carries at most 100 gold: with 40 held there is room for 60 and the job is
    // taken, with 100 held there is none.
    const Case cases[] = {
        {"gold on the owner's floor", kHcGoldPile, true, 0, true},
        {"a worker not yet full", kHcGoldPile, true, 40, true},
        {"a full worker", kHcGoldPile, true, 100, false},
        {"gold on neutral floor", kHcGoldPile, false, 0, false},
        {"no gold object", kHcBarrel, true, 0, false},
    };
    for (const Case& c : cases) {
        // Only the neutral case changes the tile; it is claimed again at the end of every pass, so
        // the next row starts on the owner's floor.
        if (!c.ownTile)
            SetTile(7, 7, kFloor, neutral);
        CObject* pile = Gold(c.object, 7, 7);
        CCreature* imp = Imp(4, 7);
        imp->GoldHeld = c.held;
        EXPECT_EQ(Evaluate(imp, 7, 7, 7), c.taken ? 1 : 0) << c.name;
        if (c.taken) {
            EXPECT_EQ(Heading(imp), 27) << c.name;
            EXPECT_EQ(imp->State.LastTaskType, 7) << c.name;
            EXPECT_EQ(TakenType(imp), 7) << c.name;
            // The task must name the worker just as the worker names the task; this job keeps its
            // worker at side 0, place 0.
            EXPECT_EQ(Tasks().GetTaskWorker(imp->State.ImpTaskID, 0, 0), imp->TagId) << c.name;
            // The task goes before the worker does, so the next case's worker finds no job already
            // held on the same tile.
            Tasks().RemoveTaskById(imp->State.ImpTaskID);
        }
        imp->Kill();
        pile->Kill();
        SetTile(7, 7, kClaimed, local);
        world->Things.ProcessTurn();
    }
}

TEST_F(WorkerHaulChoice, ANeutralBodyGoesToAGraveyardWithSpaceOnly)
{
    struct Case {
        const char* name;
        int32_t graveyardCapacity;   // -1: none
        bool taken;
    };
    for (const Case c : {Case{"a graveyard with space", 4, true}, Case{"a full graveyard", 0, false},
                         Case{"no graveyard", -1, false}}) {
        // A capacity of 0 builds a full graveyard and -1 builds none at all, two different reasons
        // for the same refusal.
        CRoom* graveyard = c.graveyardCapacity >= 0 ? Room(kHcGraveyard, local, 9, 9, c.graveyardCapacity) : nullptr;
        CDeadBody* body = Body(6, 4);
        CCreature* imp = Imp(3, 4);
        EXPECT_EQ(Evaluate(imp, 12, 6, 4), c.taken ? 1 : 0) << c.name;
        if (c.taken) {
            EXPECT_EQ(Heading(imp), 40) << c.name;
            EXPECT_EQ(TakenType(imp), 12) << c.name;
            EXPECT_EQ(imp->State.LastTaskType, 12) << c.name;
        }
        // The list search finds the same body from anywhere once the job
        // is free again.
        if (c.taken) {
            // Both ends are cleared, the task in the stack and the id in the worker's record, so
            // the second worker finds the body unclaimed.
            Tasks().RemoveTaskById(imp->State.ImpTaskID);
            imp->State.ImpTaskID = 0;
        }
        CCreature* other = Imp(11, 11);
        // The largest int32_t as the limit keeps distance from deciding the result: this worker
        // stands at (11, 11), five columns and seven rows from the body.
        EXPECT_EQ(other->State.ImpTryTaskType(12, 2147483647), c.taken ? 1 : 0) << c.name;
        imp->Kill();
        other->Kill();
        body->Kill();
        if (graveyard) {
            world->Rooms.ReleaseRoom(graveyard->TagId);
            FillRect(9, 9, 10, 10, kClaimed, local);
        }
        world->Things.ProcessTurn();
    }
}

TEST_F(WorkerHaulChoice, TheOwnersKnockedOutCreatureGoesToItsLairAnEnemyToAPrison)
{
    struct Case {
        const char* name;
        bool enemy;
        bool marked;           // the owner marked the enemy's body
        int32_t roomCapacity;  // the lair's or the prison's; -1: none
        int32_t buildable;     // the room's availability code without one
        bool taken;
        int32_t message;       // queued for the room type, 0 none
    };
    // With no room of the needed type, message 41 comes only when the availability code is 3; with
    // 0 the refusal is silent. A room that exists but is full gives 42 even though its code is 0.
    const Case cases[] = {
        {"own creature, a lair with space", false, false, 4, 0, true, 0},
        {"own creature, no lair, one buildable", false, false, -1, 3, false, 41},
        {"own creature, a full lair", false, false, 0, 0, false, 42},
        {"own creature, no lair at all", false, false, -1, 0, false, 0},
        {"marked enemy, a prison with space", true, true, 4, 0, true, 0},
        {"marked enemy, no prison, one buildable", true, true, -1, 3, false, 41},
        {"other enemy, a prison with space", true, false, 4, 0, true, 0},
        {"other enemy, a full prison", true, false, 0, 0, false, 42},
    };
    for (const Case& c : cases) {
        const uint8_t roomType = c.enemy ? kHcPrison : kHcLair;
        // The availability stays with the player from case to case, so every row sets it, also
        // those that have a room.
        Local().SetRoomAvailability(roomType, c.buildable);
        CRoom* room = c.roomCapacity >= 0 ? Room(roomType, local, 9, 9, c.roomCapacity) : nullptr;
        CCreature* k = KnockedOut(kHcWarrior, c.enemy ? enemy : local, 6, 4);
        // The marks are one bit for each player, the player's number less one: number 1 sets bit 0
        // (value 1), number 3 would set bit 2 (value 4).
        if (c.marked)
            k->HighPriorityBody = uint16_t(1u << (GetPlayerNumber(local) - 1));
        CCreature* imp = Imp(3, 4);
        EXPECT_EQ(Evaluate(imp, 13, 6, 4), c.taken ? 1 : 0) << c.name;
        if (c.taken) {
            EXPECT_EQ(Heading(imp), 42) << c.name;
            EXPECT_EQ(TakenType(imp), 13) << c.name;
        }
        if (c.message) {
            EXPECT_EQ(Messages(c.message, roomType), 1) << c.name;
        } else {
            // The whole queue must be empty here, so a message about another room type fails the
            // case too.
            EXPECT_EQ(world->MessageQueue.GetCount(), 0) << c.name;
        }
        // The list search over every player's creatures agrees.
        if (c.taken) {
            CCreature* other = Imp(11, 11);
            Tasks().RemoveTaskById(imp->State.ImpTaskID);
            imp->State.ImpTaskID = 0;
            EXPECT_EQ(other->State.ImpTryTaskType(13, 2147483647), 1) << c.name;
            other->Kill();
        }
        imp->Kill();
        k->Kill();
        if (room) {
            world->Rooms.ReleaseRoom(room->TagId);
            FillRect(9, 9, 10, 10, kClaimed, local);
        }
        // Without a fresh queue the messages of earlier rows would add to the counts of later
        // ones.
        world->MessageQueue.Shutdown();
        ASSERT_EQ(world->MessageQueue.Init(world.get()), 1);
        world->Things.ProcessTurn();
    }
}

// The lair room has space for four, so the refusal comes from the creature's stale lair id and not
// from a lack of room. The evaluation changes the creature even though it returns 0: the id is
// cleared.
TEST_F(WorkerHaulChoice, AKnockedOutCreatureWhoseLairIsGoneLosesItsLairAndIsLeft)
{
    CRoom* lair = Room(kHcLair, local, 9, 9, 4);
    (void)lair;
    CCreature* k = KnockedOut(kHcWarrior, local, 6, 4);
    k->LairId = 4000;   // names nothing alive
    CCreature* imp = Imp(3, 4);
    EXPECT_EQ(Evaluate(imp, 13, 6, 4), 0);
    EXPECT_EQ(k->LairId, 0);
}

TEST_F(WorkerHaulChoice, ADragHoldsNoTaskSoItsExitReleasesNothing)
{
    // The owner's knocked-out creature, its lair object on (9, 9).
    CObject* lairObject = AddObject(kHcBarrel, local, 9, 9);
    CCreature* k = KnockedOut(kHcWarrior, local, 6, 4);
    // The lair id is the tag of a thing, here the object on (9, 9), and not the tag of a room.
    k->LairId = lairObject->TagId;
    CCreature* imp = Imp(6, 4);
    ASSERT_EQ(Evaluate(imp, 13, 6, 4), 1);
    // The id is kept across SetState and written back, so that the handler of state 42 starts with
    // the rescue job whatever the change of state did to the record.
    const uint16_t rescue = imp->State.ImpTaskID;
    imp->State.SetState(42);
    imp->State.ImpTaskID = rescue;
    ASSERT_EQ((imp->State.*StateTable[42].Handler)(), 1);
    EXPECT_EQ(imp->DraggingId, k->TagId);
    EXPECT_EQ(imp->State.ImpTaskID, 0) << "the drag holds no task";
    EXPECT_EQ(Heading(imp), 45);
    // A new task that took the rescue task's id keeps its holder when the
    // dragging worker leaves its group.
    uint16_t reused = 0;
    ASSERT_TRUE(Tasks().AddTask(8, 3, 3, &reused));
    CCreature* holder = Imp(3, 3);
    Tasks().SetTaskWorker(reused, 0, 0, holder->TagId);
    holder->State.ImpTaskID = reused;
    // State 1 lies outside the worker group, so this runs the exit that frees a worker's place.
    // The dragging worker's id is 0 by now, so the holder's place must stay as it is, while the
    // drag itself ends.
    imp->State.SetState(1);
    EXPECT_EQ(Tasks().GetTaskWorker(reused, 0, 0), holder->TagId);
    EXPECT_EQ(imp->DraggingId, 0);
}

TEST_F(WorkerHaulChoice, AWorkerThatFellToTheFloorLandsAsADroppedOneDoes)
{
    struct Case {
        const char* name;
        uint8_t type;
        int32_t result;
        int32_t state;
    };
    for (const Case c : {Case{"a worker starts deciding again", kHcImp, 1, 11},
                         Case{"another creature gives up", kHcWarrior, 0, 1}}) {
        CCreature* fallen = AddCreature(c.type, local, Centre(6), Centre(6));
        fallen->State.SetState(1);
        // Both creatures may enter state 214; what tells the worker from the warrior is the
        // handler's result, 1 against 0.
        ASSERT_EQ(fallen->State.SetState(214), 1) << c.name;
        EXPECT_EQ((fallen->State.*StateTable[214].Handler)(), c.result) << c.name;
        if (c.result) {
            EXPECT_EQ(fallen->State.CurrentState, c.state) << c.name;
        }
        fallen->Kill();
        world->Things.ProcessTurn();
    }
}
