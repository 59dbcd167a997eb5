// The hand's creature states: lifted, held, dropped (the fall and the
// landing's choices) and slapped.
#include <gtest/gtest.h>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/Object.h"
#include "game/world/MapTestSupport.h"

namespace {

using namespace maptest;

// Puts creatures into the hand's states and runs one state handler at a time on a small claimed
// map, checking where the creature ends up, what force it keeps and which state it enters. Dropped
// prepares a creature in the falling state at a chosen height, and Run then calls the handler of
// whatever state it is in. A height of 0 makes that first run the landing, whose outcome depends
// on the creature's type and condition, and on the kind, owner and part of the room below.
constexpr uint8_t kHsImp = 1;
constexpr uint8_t kHsOtherWorker = 2;
constexpr uint8_t kHsWarrior = 3;
// Over fourteen tiles up, so a single turn of falling stays well clear of the floor.
constexpr int32_t kHsHigh = 60000;

class HandStates : public MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        OpenGrid(20, 20);
        // Rock goes down first and the floor over it, which leaves a rim of rock one tile wide.
        FillRect(0, 0, 19, 19, kRock, neutral);
        FillRect(1, 1, 18, 18, kClaimed, local);
        for (uint8_t id : {kHsImp, kHsOtherWorker, kHsWarrior}) {
            CreatureTypeData& type = DefineCreatureType(id);
            // Both worker types get the same values here, so tests that expect different choices
            // from them rely on the type number.
            type.TypeFlags = id == kHsWarrior ? 0 : kCreatureTypeWorker;
            type.MaxHealth = 100;
            type.Width = 400;
            type.Height = 600;
            type.MaxGold = 100;
            type.TurnRate = 2048;
            type.MovementSpeeds[0] = 300;
        }
        for (uint8_t room : {1, 3, 5, 12, 16})
            DefineRoomType(room, kRoomFloor);
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        manager.GameTurn = 100;
    }
    CPlayer& Local() { return *world->GetPlayer(local); }
    // The handler is looked up at the time of the call, so a second Run would use the state that
    // the first one left.
    static int32_t Run(CCreature* c) { return (c->State.*StateTable[c->State.CurrentState].Handler)(); }
    // A creature dropped at a point: in state 76 on its first turn.
    CCreature* Dropped(uint8_t type, uint16_t owner, int32_t x, int32_t y, int32_t z)
    {
        CCreature* c = AddCreature(type, owner, x, y);
        if (!c)
            return nullptr;
        c->State.SetState(1);
        EXPECT_EQ(c->State.SetState(76), 1);
        // Position, force and age are set after entering state 76, so they replace whatever
        // entering it left there. A test that wants a force must set it after this returns.
        c->MoveToWithoutFloorCheck(CFixedVector{x, y, z});
        c->ForceVelocity = CFixedVector{};
        c->State.Age = 1;
        return c;
    }
    // Takes a side length, not a far corner: 8, 8, 3 covers tiles 8 to 10, with its centre at (9,
    // 9).
    CRoom* Square(uint8_t type, uint16_t owner, int32_t x0, int32_t y0, int32_t size)
    {
        std::vector<std::pair<int32_t, int32_t>> tiles;
        for (int32_t y = y0; y < y0 + size; ++y)
            for (int32_t x = x0; x < x0 + size; ++x)
                tiles.push_back({x, y});
        return AddRoom(type, owner, tiles);
    }
};

} // namespace

TEST_F(HandStates, LiftedTwoTilesUpThenHeldWithItsInstance)
{
    CCreature* c = AddCreature(kHsWarrior, local, Centre(4), Centre(4));
    c->State.SetState(1);
    ASSERT_EQ(c->State.SetState(75), 1);
    // Any value but 0 would do; it lets the reset below show.
    c->SkipScaleSetting = 7;
    EXPECT_EQ(Run(c), 1);
    EXPECT_EQ(c->Position.z, 8192);
    EXPECT_EQ(c->SkipScaleSetting, 0);
}

TEST_F(HandStates, AFlyerSinks2048ATurnAndATortureRoomHoldsTheCreatureAtItsTileCentre)
{
    world->GetCreatureType(kHsWarrior)->TypeFlags = 1u << 13;   // flies
    CCreature* flyer = Dropped(kHsWarrior, local, Centre(4) + 100, Centre(4), kHsHigh);
    const int32_t z = flyer->Position.z;
    EXPECT_EQ(Run(flyer), 1);
    EXPECT_EQ(flyer->State.CurrentState, 76);
    EXPECT_LE(flyer->Position.z, z - 2048);
    // The flyer and the next creature share one type, so the flag must go before the second drop.
    world->GetCreatureType(kHsWarrior)->TypeFlags = 0;
    Square(12, local, 8, 8, 3);
    // Dropped off the centre by 300 and -200, so the pull to the middle of the tile shows. Only
    // the sideways force is cleared; the -60 downwards stays and the fall goes on.
    CCreature* held = Dropped(kHsWarrior, local, Centre(9) + 300, Centre(9) - 200, kHsHigh);
    held->ForceVelocity = CFixedVector{40, 50, -60};
    EXPECT_EQ(Run(held), 1);
    EXPECT_EQ(held->Position.x, Centre(9));
    EXPECT_EQ(held->Position.y, Centre(9));
    EXPECT_EQ(held->ForceVelocity.x, 0);
    EXPECT_EQ(held->ForceVelocity.z, -60);
}

TEST_F(HandStates, ADyingCreatureLandsIntoDyingAndKeepsItsRoomFlag)
{
    Square(1, local, 8, 8, 3);
    CCreature* c = Dropped(kHsWarrior, local, Centre(9), Centre(9), 0);
    // Landing on a room sets this flag, as the portal cases below check. Clearing it first shows
    // that a dying creature lands without that step, though it is over a treasury.
    c->Flags &= ~kCreatureWasLastDroppedOnARoom;
    c->CreatureDying = 1;
    EXPECT_EQ(Run(c), 1);
    EXPECT_EQ(c->State.CurrentState, 216);
    EXPECT_FALSE(c->Flags & kCreatureWasLastDroppedOnARoom);
}

// Capture needs both the centre piece and an owner who is another player but not the neutral one;
// each of the three other cases fails one of these.
TEST_F(HandStates, CapturedOnlyOnAnotherPlayersSpecialTile)
{
    struct Case {
        const char* name;
        uint16_t roomOwner;
        bool centre;
        bool captured;
    };
    for (const Case c : {Case{"enemy centre", enemy, true, true}, Case{"enemy edge", enemy, false, false},
                         Case{"own centre", local, true, false}, Case{"neutral centre", neutral, true, false}}) {
        CRoom* portal = Square(3, c.roomOwner, 8, 8, 3);
        // Set by hand after the room is made, and on (9, 9) alone, so the edge case at (8, 8) is
        // not a centre piece.
        At(9, 9)->NeighbourMask = 4;   // the portal's centre piece
        const int32_t tile = c.centre ? 9 : 8;
        CCreature* dropped = Dropped(kHsWarrior, local, Centre(tile), Centre(tile), 0);
        EXPECT_EQ(Run(dropped), 1) << c.name;
        if (c.captured) {
            EXPECT_EQ(dropped->State.CurrentState, 197) << c.name;
            EXPECT_EQ(dropped->PrisonOwner, c.roomOwner) << c.name;
        } else {
            EXPECT_EQ(dropped->PrisonOwner, 0) << c.name;
        }
        EXPECT_TRUE(dropped->Flags & kCreatureWasLastDroppedOnARoom) << c.name;
        dropped->Kill();
        // The next case builds on the same nine tiles, so the room is released and its floor
        // claimed again first.
        world->Rooms.ReleaseRoom(portal->TagId);
        FillRect(8, 8, 10, 10, kClaimed, local);
        world->Things.ProcessTurn();
    }
}

// The warrior has no worker flag and there is no room below, so neither a job nor the room flag
// comes of the landing.
TEST_F(HandStates, ANonWorkerOnOpenFloorIsKnockedDown)
{
    CCreature* c = Dropped(kHsWarrior, local, Centre(4), Centre(4), 0);
    EXPECT_EQ(Run(c), 1);
    EXPECT_EQ(c->State.CurrentState, 255);
    EXPECT_FALSE(c->Flags & kCreatureWasLastDroppedOnARoom);
}

TEST_F(HandStates, WorkerTypesAtTheTreasuryHeartTortureRoomAndPortal)
{
    struct Case {
        const char* name;
        uint8_t roomType;
        uint8_t part;
        uint8_t workerType;
        int32_t gold;
        int32_t heading;   // the state entered, or the one walked to
    };
    const Case cases[] = {
        {"plain worker without gold at the treasury", 1, 0, kHsImp, 0, 11},
        {"plain worker at the torture room", 12, 0, kHsImp, 0, 11},
        {"other worker at the torture room", 12, 0, kHsOtherWorker, 0, 130},
        {"other worker on the portal centre", 3, 4, kHsOtherWorker, 0, 197},
        {"plain worker on the portal centre", 3, 4, kHsImp, 0, 11},
        {"any worker on the heart centre", 5, 64, kHsImp, 0, 71},
    };
    for (const Case& c : cases) {
        CRoom* room = Square(c.roomType, local, 8, 8, 3);
        At(9, 9)->NeighbourMask = c.part;
        CCreature* w = Dropped(c.workerType, local, Centre(9), Centre(9), 0);
        w->GoldHeld = c.gold;
        Run(w);
        const int32_t s = w->State.CurrentState;
        // A landing may start a walk instead of entering the job at once. States 6 and 7 are
        // walks, and the state to follow is then in UtilityNewState, so 130 passes either as the
        // current state or as the one walked to.
        EXPECT_EQ(s == 6 || s == 7 ? w->State.UtilityNewState : s, c.heading) << c.name;
        w->Kill();
        world->Rooms.ReleaseRoom(room->TagId);
        FillRect(8, 8, 10, 10, kClaimed, local);
        world->Things.ProcessTurn();
    }
}

TEST_F(HandStates, AfterTheSlapTheCreatureStopsAndOneOutsideAnyRoomGivesUp)
{
    CCreature* c = AddCreature(kHsWarrior, local, Centre(6), Centre(4));
    c->State.SetState(1);
    ASSERT_EQ(c->State.SetState(77), 1);
    c->State.Age = 5;
    // With the instance cancelled and the age moved on, the handler finds the slap over. The force
    // set next is there to be seen cleared.
    c->CancelInstance();
    c->ForceVelocity = CFixedVector{100, 0, 0};
    EXPECT_EQ(Run(c), 0);
    EXPECT_EQ(c->ForceVelocity.x, 0);
}

TEST_F(HandStates, NoPrisonVisitWhileNoPrisonHasADoor)
{
    CCreature* visitor = AddCreature(kHsWarrior, local, Centre(4), Centre(4));
    visitor->State.SetState(1);
    // The fixture defines room types but places no room, so there is no prison to visit and the
    // start returns 0.
    EXPECT_EQ(visitor->State.StartVisitPrisonJob(), 0);
}
