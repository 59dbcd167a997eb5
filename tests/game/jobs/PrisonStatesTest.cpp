// Prisoners: claimed with message 60, a kicked toy, the walk out of a
// door-less prison, the rescuer's two visits, the skeleton states without a
// door and a neutral prisoner given to the prison's owner.
#include <gtest/gtest.h>

#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"
#include "game/rooms/RoomRulesTestSupport.h"
#include "game/things/Object.h"
#include "library/SineTable.h"
#include "tests/game/support/MessageTestSupport.h"

namespace {

// Calls single prison state handlers directly on a small prison that Jail builds, with the
// prisoner placed on its middle tile. Each test writes the state number and whatever the handler
// reads, such as the age, the room tag or the game turn, and then calls spJobState for that
// number. Results are read from the creature, the room, the toy or the world's message queue.
// Since the handlers may change the state, a test that calls one again for a new situation sets
// the state again first.
class PrisonStates : public roomrules::RoomRulesFixture {
protected:
    void SetUp() override
    {
        RoomRulesFixture::SetUp();
        DefineObjectType(109);
        DefineObjectType(116);
        DefineObjectType(50);
        manager.GameTurn = 100;
    }
    // The outer ring of the square from 2 to 6 stays unmarked and the tiles 3 to 5 become
    // interior, so a creature at (4, 4) is well inside and (3, 2) lies on the edge, where the door
    // goes.
    CRoom* Jail(bool withDoor)
    {
        CRoom* room = Rect(kPrison, 2, 2, 6, 6);
        for (int32_t y = 3; y <= 5; ++y)
            for (int32_t x = 3; x <= 5; ++x)
                MarkInterior(x, y);
        // The largest 16-bit value, so capacity does not get in a test's way.
        room->TotalCapacity = 65535;
        room->Data[2] = 10;
        if (withDoor)
            room->FurnishPrisonDoor();
        return room;
    }
    int32_t Queued(int32_t id) { return int32_t(test::LiveMessages(world->MessageQueue, id).size()); }
};

} // namespace

TEST_F(PrisonStates, AnEnemyPrisonerIsClaimedAndToldAfterTheFourthTurn)
{
    CRoom* jail = Jail(false);
    CCreature* captive = Creature(kSoldier, enemy, 4, 4);
    captive->State.CurrentState = 114;
    manager.GameTurn = 4;
    ASSERT_EQ(captive->State.spJobState<114>(), 1);
    // The claim comes at once, on turn 4; only message 60 waits for turn 5.
    EXPECT_EQ(captive->PrisonOwner, jail->Owner);
    EXPECT_EQ(Queued(60), 0) << "not before the fifth turn";
    manager.GameTurn = 5;
    captive->State.CurrentState = 114;
    ASSERT_EQ(captive->State.spJobState<114>(), 1);
    EXPECT_EQ(Queued(60), 1);
    CCreature* outside = Creature(kSoldier, enemy, 9, 9);
    outside->State.CurrentState = 114;
    // Tile (9, 9) is outside the prison, so the state gives up with 0 instead of claiming the
    // creature.
    EXPECT_EQ(outside->State.spJobState<114>(), 0);
}

TEST_F(PrisonStates, AKickedToyMovesTheWayThePrisonerFaces)
{
    CRoom* jail = Jail(false);
    CCreature* captive = Creature(kSoldier, enemy, 4, 4);
    CObject* toy = nullptr;
    ASSERT_TRUE(world->Things.CreateObject(50, local, CFixedVector{Centre(4) + 100, Centre(4), 0}, &toy));
    jail->AddObject(toy);
    // The toy is linked both ways, in the room's objects and by its own room tag.
    toy->RoomId = jail->TagId;
    captive->RoomId = jail->TagId;
    captive->Angle = 512;   // facing +x, where the toy lies
    captive->State.CurrentState = 116;
    captive->State.Age = 1;
    const CFixedVector before = toy->ForceVelocity;
    ASSERT_EQ(captive->State.spJobState<116>(), 1);
    EXPECT_EQ(toy->GetState(), 28);
    // The kick is measured as a change in velocity. At angle 512 the whole 4096 goes to x and
    // nothing to y.
    EXPECT_EQ(toy->ForceVelocity.x - before.x, 4096);
    EXPECT_EQ(toy->ForceVelocity.y - before.y, 0);
    // The tag was written by hand without adding the captive to the room, so it is taken off again
    // before the world is torn down.
    captive->RoomId = 0;
}

TEST_F(PrisonStates, AReleasedPrisonerOfADoorlessPrisonWalksToAFreeTile)
{
    CRoom* jail = Jail(false);
    CCreature* captive = Creature(kSoldier, enemy, 4, 4);
    captive->RoomId = jail->TagId;
    captive->State.CurrentState = 121;
    captive->State.DroppedToDoJobId = 5;
    ASSERT_EQ(captive->State.spJobState<121>(), 1);
    // The walk leads back to the same state 121, so the release goes on when the captive arrives.
    EXPECT_EQ(captive->State.UtilityNewState, 121);
    EXPECT_EQ(captive->State.DroppedToDoJobId, 0);
    captive->RoomId = 0;
}

TEST_F(PrisonStates, SkeletonStatesWithoutADoorGiveUp)
{
    Jail(false);
    CCreature* skeleton = Creature(kBeast, local, 4, 4);
    skeleton->State.CurrentState = 123;
    EXPECT_EQ(skeleton->State.spJobState<123>(), 0);
    skeleton->State.CurrentState = 124;
    EXPECT_EQ(skeleton->State.spJobState<124>(), 0);
}

TEST_F(PrisonStates, ARescuerOpensTheDoorFirstAndReleasesOnALaterTurn)
{
    CRoom* jail = Jail(true);
    ASSERT_EQ(jail->HasPrisonDoor(), 1);
    CCreature* captive = Creature(kSoldier, enemy, 4, 4);
    CCreature* rescuer = Creature(kSoldier, enemy, 3, 2);   // on the door tile
    // The rescuer turns towards this centre, so it has to be worked out before the first visit.
    jail->UpdateCentre();
    rescuer->State.CurrentState = 122;
    // A quarter circle a turn: even facing the opposite way, 1024 steps off, takes two turns, far
    // below the loop's limit of 40.
    world->GetCreatureType(kSoldier)->TurnRate = 512;
    // It turns towards the prison's centre first.
    for (int32_t turn = 0; turn < 40 && jail->GetPrisonDoorOpen() == 0; ++turn)
        ASSERT_EQ(rescuer->State.spJobState<122>(), 1);
    EXPECT_EQ(jail->GetPrisonDoorOpen(), 1);
    EXPECT_EQ(jail->GetActivated(), 1);
    // Checked between the two visits, to show that opening the door does not itself release the
    // captive.
    EXPECT_NE(captive->State.UtilityNewState, 121);
    ASSERT_EQ(rescuer->State.spJobState<122>(), 1);
    EXPECT_EQ(captive->State.UtilityNewState, 121) << "released on the second visit";
}

TEST_F(PrisonStates, ANeutralPrisonerGoesToTheTilesOwnerWhenThePrisonChanges)
{
    Jail(false);
    CCreature* captive = Creature(kSoldier, neutral, 4, 4);
    captive->State.CurrentState = 126;
    captive->State.Age = 1;
    EXPECT_EQ(captive->State.spJobState<126>(), 1) << "the first turn waits";
    // The age is set by hand, since calling the handler directly does not run the creature's
    // turns.
    captive->State.Age = 2;
    captive->State.spJobState<126>();
    EXPECT_EQ(captive->PlayerId, local);
}

// A prisoner pacing its cell (walking from state 115 to 116) is still a
// prisoner: it may not fight and cannot be attacked, so it never walks out
// to a fight. A free creature's walk to the same state is no prison.
TEST_F(PrisonStates, APrisonerWalkingInItsCellIsStillImprisoned)
{
    CRoom* jail = Jail(false);
    CCreature* captive = Creature(kSoldier, enemy, 4, 4);
    captive->PrisonOwner = jail->Owner;
    // State 6 is only the walk, so the answer has to come from the state on arrival together with
    // PrisonOwner. The test then takes away each of the two in turn, and either one missing ends
    // the imprisonment.
    captive->State.CurrentState = 6;
    captive->State.UtilityNewState = 116;
    EXPECT_EQ(captive->IsImprisoned(), 1);
    EXPECT_EQ(captive->IsAvailableToFight(0), 0);
    captive->State.UtilityNewState = 199;
    EXPECT_EQ(captive->IsImprisoned(), 0) << "walking to a fight state";
    captive->State.UtilityNewState = 116;
    captive->PrisonOwner = 0;
    EXPECT_EQ(captive->IsImprisoned(), 0) << "nobody holds it";
}
