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

// The tests place a worker in a hauling state and run that state's handler once, so each checks a
// single step and not the walk or choice before it. WorkerCrates below builds on the same map and
// helpers.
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
        // The tests below use type 1 as the treasury, 2 as the lair and 5 as the heart.
        DefineRoomType(1, kRoomFloor);
        DefineRoomType(2, kRoomFloor);
        DefineRoomType(5, kRoomFloor);
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        // This figure sets every capacity in the storing test: a treasury of two by two tiles
        // holds 400, and a heart, counted as 16 tiles, holds 1600.
        GetGlobalVariables()->SetValue(24, 100);   // gold per treasury tile
        manager.GameTurn = 100;
    }
    CPlayer& Local() { return *world->GetPlayer(local); }
    TaskStack& Tasks() { return Local().Tasks; }
    // Calls the handler of the current state straight from the table, so the value returned is the
    // handler's own and nothing else of a turn takes place.
    static int32_t Run(CCreature* c) { return (c->State.*StateTable[c->State.CurrentState].Handler)(); }
    // The position is in world units, not tiles, so callers pass Centre(). The worker goes through
    // state 10 first and so enters the tested state from the job chooser.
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
    // Takes a corner and a side length and builds the room at once. The name hides the map
    // support's Square, which takes two corners, in this class and its tests.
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
    // The worker carries at most 100. Holding 30 it takes 70 of the 250 and leaves 180; holding
    // nothing it takes all 60, and the emptied pile must go.
    for (const Case c : {Case{"fills up mid-pile", 30, 250, 100, 180}, Case{"empties the pile", 0, 60, 60, -1}}) {
        uint16_t id = 0;
        ASSERT_TRUE(Tasks().AddTask(7, 5, 5, &id));
        CCreature* imp = Imp(Centre(5), Centre(5), 27);
        imp->GoldHeld = c.held;
        // The job is given after the state is entered, so the handler finds this id in the record
        // whatever entering the state did to it.
        imp->State.ImpTaskID = id;
        // The pile lies 200 units off the worker's position but on the same tile, so the pickup
        // cannot depend on the two being at the same point.
        CObject* pile = Pile(kWhGoldPile, c.pile, Centre(5) + 200, Centre(5));
        Run(imp);
        EXPECT_EQ(imp->GoldHeld, c.heldAfter) << c.name;
        // Either sign of removal will do, since a pile may be out of health before it counts as
        // dead.
        if (c.pileAfter < 0)
            EXPECT_TRUE(pile->IsDead() || pile->Health <= 0) << c.name;
        else
            EXPECT_EQ(int32_t(pile->GoldHeld), c.pileAfter) << c.name;
        // The job ends in both cases, also when 180 gold is left lying: it covers one pickup, not
        // the whole pile.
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
    // A treasury of four tiles holds 400. With 330 inside, 70 fits and 80 of the 150 stays in
    // hand; with 500 inside nothing fits, and the excess must not turn into a negative amount. The
    // heart also covers four tiles here but holds 1600, so at 1550 it takes 50 and leaves 100.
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
        // The worker goes back to choosing even with gold still in hand, so a full treasury does
        // not hold it in the storing state.
        EXPECT_EQ(imp->State.CurrentState, 10) << c.name;
        imp->Kill();
        world->Rooms.ReleaseRoom(room->TagId);
        // The released room's tiles are made claimed floor again for the next row. The rectangle
        // reaches one tile past the room, over floor that is claimed already.
        FillRect(6, 6, 8, 8, kClaimed, local);
        world->Things.ProcessTurn();
    }
}

// The worker stands on a room of its own player, so only the room's type can cause the refusal. A
// refused store returns 0 and must leave the gold untouched.
TEST_F(WorkerHauling, StoringGoldNeedsTheOwnersTreasuryOrHeart)
{
    CRoom* lair = Square(2, 6, 6, 2);
    (void)lair;
    CCreature* imp = Imp(Centre(6), Centre(6), 29);
    imp->GoldHeld = 50;
    EXPECT_EQ(Run(imp), 0);
    EXPECT_EQ(imp->GoldHeld, 50);
}

// The dragged creature is of the worker type, and that alone is the reason for this ending: the
// handler returns 0, but by then the drag is over and the creature is up again in state 1.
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

// ---- Crates: to the workshop (32), from it to a blueprint (34, 36) and at
// the blueprint (35, 37) ----

namespace {

constexpr uint8_t kWhWorkshop = 10;
constexpr uint8_t kWhTrapCrate = 60;
constexpr uint8_t kWhDoorCrate = 61;
constexpr uint8_t kWhBook = 62;

class WorkerCrates : public WorkerHauling {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it makes the map and the worker type that these
        // tests rely on.
        WorkerHauling::SetUp();
        DefineRoomType(kWhWorkshop, kRoomFloor);
        DefineObjectType(kWhTrapCrate, objectflag::kCrate);
        DefineObjectType(kWhDoorCrate, objectflag::kCrate);
        DefineObjectType(kWhBook, objectflag::kSpecial);
    }
    // A loose crate of a kind (1 trap, 0 door) naming its own object type.
    CObject* Crate(uint8_t type, uint32_t kind, int32_t x, int32_t y)
    {
        // Kind and type id are written separately, so a test can make a crate whose kind fits a
        // job while its type does not.
        CObject* crate = nullptr;
        EXPECT_TRUE(world->Things.CreateObject(type, neutral, CFixedVector{x, y, 0}, &crate));
        crate->Health = 100;
        crate->SetKindU32(objectdata::kCrateType, kind);
        crate->SetKindU8(objectdata::kCrateTypeId, type);
        return crate;
    }
    // A worker on a crate job for a crate type, its job tile (9, 9).
    CCreature* CrateImp(int32_t x, int32_t y, int32_t state, uint8_t crateType)
    {
        // On a crate job ImpTaskSurface holds the wanted crate's object type, whereas a dig keeps
        // the side of the tile there. The fields are filled after the state is entered, so the
        // handler sees these values.
        CCreature* imp = Imp(x, y, state);
        imp->State.ImpTaskSurface = crateType;
        imp->State.ImpTaskPositionX = 9;
        imp->State.ImpTaskPositionY = 9;
        return imp;
    }
};

} // namespace

TEST_F(WorkerCrates, AtTheWorkshopACrateIsStoredAndAnythingElseRefused)
{
    // The workshop covers tiles 5 to 7 each way, which puts the worker at (6, 6) on its middle
    // tile.
    CRoom* shop = Square(kWhWorkshop, 5, 5, 3);
    struct Case {
        const char* what;
        uint8_t dragged;   // object type, 0 nothing
        bool onShop;
        int32_t result;
        bool stored;
    } cases[] = {
        {"a crate on the workshop", kWhTrapCrate, true, 1, true},
        {"nothing dragged", 0, true, 0, false},
        {"a book is no crate", kWhBook, true, 0, false},
    };
    for (const Case& c : cases) {
        CCreature* imp = Imp(Centre(6), Centre(6), 32);
        CObject* object = nullptr;
        if (c.dragged != 0) {
            // The book is made as a plain object with no gold and no crate data, so it can be
            // dragged like a crate but is not one.
            object = c.dragged == kWhBook ? Pile(kWhBook, 0, Centre(6), Centre(6))
                                          : Crate(c.dragged, 1, Centre(6), Centre(6));
            ASSERT_EQ(imp->StartDragging(object->TagId), 1) << c.what;
        }
        // Any nonzero result counts as success, so it is reduced to 1 before it is compared.
        EXPECT_EQ(Run(imp) != 0 ? 1 : 0, c.result) << c.what;
        // Also a refused load is let go: in every row the worker's hands are empty afterwards.
        EXPECT_EQ(imp->DraggingId, 0) << c.what;
        if (object) {
            EXPECT_EQ(object->RoomId == shop->TagId, c.stored) << c.what;
        }
        if (c.stored) {
            EXPECT_EQ(imp->State.CurrentState, 10) << c.what;
        }
    }
}

TEST_F(WorkerCrates, AtTheWorkshopTheCrateOfTheJobsKindAndTypeIsTakenOrTheJobEnds)
{
    struct Case {
        const char* what;
        int32_t state;    // 34 trap crate, 36 door crate
        uint8_t lying;    // the crate on the worker's tile, 0 none
        uint32_t kind;
        bool taken;
    } cases[] = {
        {"a trap crate for a trap job", 34, kWhTrapCrate, 1, true},
        {"a door crate for a door job", 36, kWhDoorCrate, 0, true},
        {"a door crate for a trap job", 34, kWhDoorCrate, 0, false},
        {"a trap crate of another type", 34, kWhDoorCrate, 1, false},
        {"no crate", 36, 0, 0, false},
    };
    for (const Case& c : cases) {
        // The wanted type follows the state. In the row "a trap crate of another type" the crate
        // has kind 1, as the job wants, but type 61 instead of 60, so a check of the kind alone
        // would take it.
        const uint8_t wanted = c.state == 34 ? kWhTrapCrate : kWhDoorCrate;
        CCreature* imp = CrateImp(Centre(4), Centre(4), c.state, wanted);
        uint16_t id = 0;
        ASSERT_TRUE(Tasks().AddTask(c.state == 34 ? 9 : 10, 9, 9, &id));
        imp->State.ImpTaskID = id;
        CObject* crate = c.lying ? Crate(c.lying, c.kind, Centre(4), Centre(4)) : nullptr;
        const int32_t result = Run(imp);
        EXPECT_EQ(imp->DraggingId != 0, c.taken) << c.what;
        if (c.taken) {
            EXPECT_EQ(result, 1) << c.what;
            EXPECT_EQ(imp->DraggingId, crate->TagId) << c.what;
            EXPECT_NE(Tasks().FindTask(c.state == 34 ? 9 : 10, 9, 9, &id), 0) << c.what << ": the job goes on";
        } else {
            // The job is looked up by type and tile: 9 for a trap, 10 for a door. A worker that
            // finds no fitting crate must remove it, not just leave it for another.
            EXPECT_EQ(Tasks().FindTask(c.state == 34 ? 9 : 10, 9, 9, &id), 0) << c.what << ": the job ends";
        }
        // The drag is ended before the crate is killed, so the worker is not left holding a dead
        // thing.
        imp->StopDragging();
        if (crate)
            crate->Kill();
        Tasks().RemoveTaskById(imp->State.ImpTaskID);
    }
}

TEST_F(WorkerCrates, AtABlueprintThatIsGoneTheCrateIsPutDownAndTheJobEnds)
{
    // Tile (9, 9) is bare claimed floor, so the worker arrives where no blueprint stands. State 35
    // is paired with job type 9 and state 37 with type 10.
    for (int32_t state : {35, 37}) {
        CCreature* idle = CrateImp(Centre(9), Centre(9), state, kWhTrapCrate);
        EXPECT_EQ(Run(idle), 0) << state << ": a worker that drags nothing";

        CCreature* imp = CrateImp(Centre(9), Centre(9), state, kWhTrapCrate);
        uint16_t id = 0;
        ASSERT_TRUE(Tasks().AddTask(state == 35 ? 9 : 10, 9, 9, &id));
        imp->State.ImpTaskID = id;
        CObject* crate = Crate(state == 35 ? kWhTrapCrate : kWhDoorCrate, state == 35 ? 1 : 0, Centre(9), Centre(9));
        ASSERT_EQ(imp->StartDragging(crate->TagId), 1);
        Run(imp);
        EXPECT_EQ(imp->DraggingId, 0) << state;
        // Giving up the job must not use up the crate; it stays alive on the floor.
        EXPECT_EQ(crate->IsDead(), 0) << state << ": the crate stays where it was put down";
        EXPECT_EQ(imp->State.CurrentState, 10) << state;
        EXPECT_EQ(Tasks().FindTask(state == 35 ? 9 : 10, 9, 9, &id), 0) << state;
        crate->Kill();
    }
}

TEST_F(WorkerCrates, ALooseCrateIsFetchedForAWorkshopWithSpaceAndLeftWithoutOne)
{
    struct Case {
        const char* what;
        bool workshop;
        uint16_t crateOwner;   // 0: the neutral player
        bool taken;
    } cases[] = {
        {"no workshop", false, 0, false},
        {"a crate of the player's own", true, 1, false},
        {"a workshop with space", true, 0, true},
    };
    // The search passes over hidden tiles: the player's land is seen.
    for (int32_t y = 2; y <= 12; ++y)
        for (int32_t x = 2; x <= 12; ++x)
            At(x, y)->FlagByte &= uint8_t(~0x20u);
    // The workshop is built by the first row that needs one and then kept, so the row without a
    // workshop has to stay ahead of the others.
    CRoom* shop = nullptr;
    for (const Case& c : cases) {
        if (c.workshop && !shop) {
            shop = Square(kWhWorkshop, 8, 8, 3);
            shop->NavigationPos[0] = 9;   // the point a route to the room aims at
            shop->NavigationPos[1] = 9;
        }
        CCreature* imp = Imp(Centre(4), Centre(4), 10);
        CObject* crate = Crate(kWhTrapCrate, 1, Centre(6), Centre(4));
        // The number serves only as a switch: any value but 0 gives the crate to the local player,
        // and 0 leaves it neutral.
        if (c.crateOwner)
            crate->SetOwner(local);
        EXPECT_EQ(imp->State.ImpTryTaskType(8, 2147483647), c.taken ? 1 : 0) << c.what;
        uint16_t id = 0;
        // The job is recorded on the crate's tile, (6, 4), not on the workshop's. A refusal must
        // leave no task behind there.
        EXPECT_EQ(Tasks().FindTask(8, 6, 4, &id) != 0, c.taken) << c.what;
        if (c.taken) {
            EXPECT_EQ(imp->State.ImpTaskID, id) << c.what;
            EXPECT_EQ(imp->State.LastTaskType, 8) << c.what;
            Tasks().RemoveTaskById(id);
        }
        crate->Kill();
        imp->Kill();
    }
}
