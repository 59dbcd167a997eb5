// The worker's hauling: loose gold picked up and stored, dead bodies and
// knocked-out creatures dragged away.
#include <gtest/gtest.h>

#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/DeadBody.h"
#include "game/things/Object.h"
#include "game/world/MapTestSupport.h"

namespace {

using namespace maptest;

constexpr uint8_t kWhImp = 1;
constexpr uint8_t kWhWarrior = 2;
constexpr uint8_t kWhGold = 1;
constexpr uint8_t kWhGoldPile = 3;

class WorkerHauling : public MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        OpenGrid(16, 16);
        FillRect(0, 0, 15, 15, kRock, neutral);
        FillRect(2, 2, 12, 12, kClaimed, local);
        for (uint8_t id : {kWhImp, kWhWarrior}) {
            CreatureTypeData& type = DefineCreatureType(id);
            type.TypeFlags = id == kWhImp ? kCreatureTypeWorker : 0;
            type.MaxHealth = 100;
            type.Width = 400;
            type.Height = 600;
            type.MaxGold = 100;
            type.TurnRate = 2048;
            type.MovementSpeeds[0] = 300;
            type.RoomValue = 1;
        }
        DefineObjectType(kWhGold, 0x40);
        DefineObjectType(kWhGoldPile, 0x40);
        DefineRoomType(1, kRoomFloor);
        DefineRoomType(2, kRoomFloor);
        DefineRoomType(5, kRoomFloor);
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        GetGlobalVariables()->SetValue(24, 100);   // gold per treasury tile
        manager.GameTurn = 100;
    }
    CPlayer& Local() { return *world->GetPlayer(local); }
    TaskStack& Tasks() { return Local().Tasks; }
    static int32_t Run(CCreature* c) { return (c->State.*StateTable[c->State.CurrentState].Handler)(); }
    CCreature* Imp(int32_t x, int32_t y, int32_t state)
    {
        CCreature* c = AddCreature(kWhImp, local, x, y);
        c->State.SetState(10);
        c->State.SetState(state);
        return c;
    }
    CObject* Pile(uint8_t type, int32_t gold, int32_t x, int32_t y)
    {
        CObject* pile = nullptr;
        EXPECT_TRUE(world->Things.CreateObject(type, neutral, CFixedVector{x, y, 0}, &pile));
        pile->AddGoldHeld(gold);
        pile->Health = 100;
        return pile;
    }
    CRoom* Square(uint8_t type, int32_t x0, int32_t y0, int32_t size)
    {
        std::vector<std::pair<int32_t, int32_t>> tiles;
        for (int32_t y = y0; y < y0 + size; ++y)
            for (int32_t x = x0; x < x0 + size; ++x)
                tiles.push_back({x, y});
        return AddRoom(type, local, tiles);
    }
};

} // namespace

TEST_F(WorkerHauling, AWorkerFillsUpMidPileAndAnEmptiedPileIsRemoved)
{
    struct Case {
        const char* name;
        int32_t held;
        int32_t pile;
        int32_t heldAfter;
        int32_t pileAfter;   // -1: removed
    };
    for (const Case c : {Case{"fills up mid-pile", 30, 250, 100, 180}, Case{"empties the pile", 0, 60, 60, -1}}) {
        uint16_t id = 0;
        ASSERT_TRUE(Tasks().AddTask(7, 5, 5, &id));
        CCreature* imp = Imp(Centre(5), Centre(5), 27);
        imp->GoldHeld = c.held;
        imp->State.ImpTaskID = id;
        CObject* pile = Pile(kWhGoldPile, c.pile, Centre(5) + 200, Centre(5));
        Run(imp);
        EXPECT_EQ(imp->GoldHeld, c.heldAfter) << c.name;
        if (c.pileAfter < 0)
            EXPECT_TRUE(pile->IsDead() || pile->Health <= 0) << c.name;
        else
            EXPECT_EQ(int32_t(pile->GoldHeld), c.pileAfter) << c.name;
        EXPECT_FALSE(Tasks().IsTaskOfType(id, 7)) << "the gold job is finished";
        EXPECT_EQ(imp->State.CurrentState, 10) << c.name << ": no treasury to go to";
        imp->Kill();
        pile->Kill();
        world->Things.ProcessTurn();
    }
}

TEST_F(WorkerHauling, GoldIsStoredUpToTheCapacityAHeartCountsSixteenTiles)
{
    struct Case {
        const char* name;
        uint8_t type;
        int32_t size;
        int32_t tally;
        int32_t held;
        int32_t heldAfter;
    };
    const Case cases[] = {
        {"room for all", 1, 2, 0, 150, 0},
        {"up to the capacity", 1, 2, 330, 150, 80},
        {"over-full after a sale", 1, 2, 500, 150, 150},
        {"a heart counts 16 tiles", 5, 2, 1550, 150, 100},
    };
    for (const Case& c : cases) {
        CRoom* room = Square(c.type, 6, 6, c.size);
        room->SetData32(kRoomDataGoldTally, c.tally);
        CCreature* imp = Imp(Centre(6), Centre(6), 29);
        imp->GoldHeld = c.held;
        Run(imp);
        EXPECT_EQ(imp->GoldHeld, c.heldAfter) << c.name;
        EXPECT_EQ(imp->State.CurrentState, 10) << c.name;
        imp->Kill();
        world->Rooms.ReleaseRoom(room->TagId);
        FillRect(6, 6, 8, 8, kClaimed, local);
        world->Things.ProcessTurn();
    }
}

TEST_F(WorkerHauling, StoringGoldNeedsTheOwnersTreasuryOrHeart)
{
    CRoom* lair = Square(2, 6, 6, 2);
    (void)lair;
    CCreature* imp = Imp(Centre(6), Centre(6), 29);
    imp->GoldHeld = 50;
    EXPECT_EQ(Run(imp), 0);
    EXPECT_EQ(imp->GoldHeld, 50);
}

TEST_F(WorkerHauling, AKnockedOutWorkerIsNotCarriedToALairButRevived)
{
    CCreature* hauler = Imp(Centre(5), Centre(5), 45);
    CCreature* knocked = AddCreature(kWhImp, local, Centre(5), Centre(5));
    knocked->CreatureDying = 1;
    ASSERT_EQ(hauler->StartDragging(knocked->TagId), 1);
    EXPECT_EQ(Run(hauler), 0);
    EXPECT_EQ(hauler->DraggingId, 0);
    EXPECT_FALSE(knocked->IsDying());
    EXPECT_EQ(knocked->State.CurrentState, 1);
}
