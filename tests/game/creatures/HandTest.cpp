// The hand (pick up, select, slap), possession switches, carrying and
// dragging.
#include <gtest/gtest.h>

#include "game/things/Object.h"
#include "game/things/ThingTestSupport.h"
#include "game/world/World.h"
#include "library/SineTable.h"

using namespace thingtest;

namespace {

// Calls the hand's operations on creatures directly and checks both their answers and the fields
// they leave behind. The fixture equips the soldier type with permissions, slap damage and a walk
// speed, so a test changes mainly the creature state it is about. Carrying and dragging are kept
// as stored tags, which are cleared when they turn out to name nothing. A slap depends on the
// current state, the turn of the last slap and a running speed timer, so tests put the state back
// between slaps where it matters.
constexpr uint32_t kMayBePickedUp = 1u << 1;
constexpr uint32_t kMayBeSelected = 1u << 2;

class Hand : public ThingWorld {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the lines below write into the world's
        // creature types.
        ThingWorld::SetUp();
        // Both permissions are granted by type, so the refusals in these tests come from the state
        // of the creature itself.
        world->creatureTypes[kSoldier].TypeFlags = kMayBePickedUp | kMayBeSelected;
        world->creatureTypes[kSoldier].SlapDamage = 7;
        // The slap's lower speed limit is a quarter of this, 400 / 4 = 100.
        world->creatureTypes[kSoldier].MovementSpeeds[0] = 400;
    }
    uint32_t Turn() { return world->GetGameTurn(); }
};

} // namespace

TEST_F(Hand, WhoMayPickACreatureUp)
{
    struct Case {
        const char* name;
        // A plain function pointer takes lambdas without captures only, so the owner tags are
        // handed in as arguments.
        void (*set)(CCreature&, uint16_t local, uint16_t enemy);
        // Also the expected answer for selection by the owner, which agrees with picking up in all
        // of these cases.
        bool byOwner;
        bool byEnemy;
        bool byHero;
    };
    // Being imprisoned or sneaking as the enemy adds the enemy to those who may pick the creature
    // up and does not shut out the owner. A tool is open to everyone asked, even the hero, who is
    // refused in the other cases.
    const Case cases[] = {
        {"an idle creature", [](CCreature&, uint16_t, uint16_t) {}, true, false, false},
        {"in a hand already", [](CCreature& c, uint16_t, uint16_t) { c.Flags |= kCreatureInHand; }, false, false, false},
        {"counting down", [](CCreature& c, uint16_t, uint16_t) { c.CountDownStartTick = 3; }, false, false, false},
        {"dying", [](CCreature& c, uint16_t, uint16_t) { c.CreatureDying = 1; }, false, false, false},
        {"state 193", [](CCreature& c, uint16_t, uint16_t) { c.State.CurrentState = 193; }, false, false, false},
        {"state 51 for its owner", [](CCreature& c, uint16_t, uint16_t) { c.State.CurrentState = 51; }, false,
         false, false},
        {"under a turncoat spell", [](CCreature& c, uint16_t, uint16_t) { c.TurncoatTimer = 5; }, false, false, false},
        {"imprisoned by the enemy",
         [](CCreature& c, uint16_t, uint16_t enemy) { c.PrisonOwner = enemy; }, true, true, false},
        {"sneaking as the enemy", [](CCreature& c, uint16_t, uint16_t enemy) { c.SneakingAs = enemy; }, true, true, false},
        {"a tool", [](CCreature& c, uint16_t, uint16_t) { c.Flags2 |= kCreatureIsTool; }, true, true, true},
        {"a dead room tag counts as no room", [](CCreature& c, uint16_t, uint16_t) { c.RoomId = 4000; }, true,
         false, false},
    };
    for (const Case& c : cases) {
        CCreature* creature = Creature(local, Centre(3), Centre(3));
        c.set(*creature, local, enemy);
        EXPECT_EQ(creature->CanBePickedUpBy(local), c.byOwner ? 1 : 0) << c.name;
        EXPECT_EQ(creature->CanBePickedUpBy(enemy), c.byEnemy ? 1 : 0) << c.name;
        EXPECT_EQ(creature->CanBePickedUpBy(hero), c.byHero ? 1 : 0) << c.name;
        EXPECT_EQ(creature->CanBeSelectedBy(local), c.byOwner ? 1 : 0) << c.name;
        creature->CreatureDying = 0;
        things().DestroyCreature(creature->TagId);
    }
}

TEST_F(Hand, ACarryingWorkerIsNotPickedUp)
{
    // The bit is added to the type's flags, not assigned, so the pick-up permission from the
    // fixture stays in force.
    world->creatureTypes[kSoldier].TypeFlags |= kCreatureTypeWorker;
    CCreature* worker = Creature(local, Centre(3), Centre(3));
    // For a worker type, a flags byte of 0 refuses even the owner; either of the two flags tried
    // below, on its own, allows it again.
    worker->FlagsByte = 0;
    EXPECT_EQ(worker->CanBePickedUpBy(local), 0);
    worker->FlagsByte = kCreatureWorkerFlag;
    EXPECT_EQ(worker->CanBePickedUpBy(local), 1);
    worker->FlagsByte = kCreatureFighter;
    EXPECT_EQ(worker->CanBePickedUpBy(local), 1);
}

TEST_F(Hand, SelectionAndSmallQueries)
{
    CCreature* creature = Creature(local, Centre(3), Centre(3));
    EXPECT_EQ(creature->IsSelectableFor(local), 1);
    // The prison's owner takes over the right to select: the creature's own player loses it and
    // the enemy gains it. Clearing the field is enough to make the creature free again.
    creature->PrisonOwner = enemy;
    EXPECT_EQ(creature->IsSelectableFor(local), 0);
    EXPECT_EQ(creature->IsSelectableFor(enemy), 1);
    EXPECT_EQ(creature->IsFree(), 0);
    creature->PrisonOwner = 0;
    EXPECT_EQ(creature->IsFree(), 1);
    EXPECT_EQ(creature->IsNotHeldByEnemy(), 1);

    EXPECT_EQ(creature->GetCountDownStep(), 0);
    driver->Run(10);
    // The steps match elapsed turns divided by 4 and rounded up: 5 turns give 2, 9 give 3 and 20
    // give 5.
    creature->CountDownStartTick = int32_t(Turn()) - 5;
    EXPECT_EQ(creature->GetCountDownStep(), 2) << "5 turns at 4 a second";
    creature->CountDownStartTick = int32_t(Turn()) - 9;
    EXPECT_EQ(creature->GetCountDownStep(), 3);
    creature->CountDownStartTick = int32_t(Turn()) - 20;
    EXPECT_EQ(creature->GetCountDownStep(), 5);
}

TEST_F(Hand, PossessionSwitches)
{
    CCreature* creature = Creature(local, Centre(3), Centre(3));
    // A leftover count, to show that taking possession starts again with no followers.
    creature->PossessedNumberOfFollowers = 3;
    creature->SetPossessed(1);
    EXPECT_NE(creature->Flags & kCreaturePossessed, 0u);
    EXPECT_EQ(creature->PossessedNumberOfFollowers, 0);
    // State 2 is set so that the return to state 1 on release can be seen.
    creature->State.CurrentState = 2;
    creature->SetPossessed(0);
    EXPECT_EQ(creature->Flags & kCreaturePossessed, 0u);
    EXPECT_EQ(creature->State.CurrentState, 1);

    // The modes are set directly and together, so one call has to clear the four flags as well as
    // the disguise.
    creature->Flags |= kCreatureVampireIsBat | kCreatureCreeping | kCreaturePraying | kCreatureSniperMode;
    creature->SneakingAs = enemy;
    creature->ClearPossessionModes();
    EXPECT_EQ(creature->Flags & (kCreatureVampireIsBat | kCreatureCreeping | kCreaturePraying | kCreatureSniperMode),
              0u);
    EXPECT_EQ(creature->SneakingAs, 0);

    creature->Flags |= kCreatureHeldByPossessed;
    creature->DamageFromWallHit = 9;
    // 0x7FFF is 32767, and its low 11 bits are 2047, the largest angle. The throw also replaces
    // the held flag with the thrown one and wipes the wall damage of 9 left from before.
    creature->BeginThrownByPossessed(0x7FFF);
    EXPECT_EQ(creature->ThrownDirection, 2047) << "a command's direction is masked to an angle";
    EXPECT_EQ(creature->Flags & kCreatureHeldByPossessed, 0u);
    EXPECT_NE(creature->Flags & kCreatureThrownByPossessed, 0u);
    EXPECT_EQ(creature->DamageFromWallHit, 0);

    creature->ToggleBatForm();
    EXPECT_NE(creature->Flags & kCreatureVampireIsBat, 0u);
    creature->ToggleBatForm();
    EXPECT_EQ(creature->Flags & kCreatureVampireIsBat, 0u);
}

TEST_F(Hand, CarryingAndPuttingDownObjectType28)
{
    // The carrier stands off the centre of its tile and above the ground, so an object put down at
    // the carrier's exact position would fail the checks below.
    CCreature* carrier = Creature(local, Centre(5) + 700, Centre(6) - 300, 1000);
    CObject object;
    object.Type = kThingObject;
    object.TypeId = 28;
    object.MoveTo(CFixedVector{Centre(2), Centre(2), 0});
    // The object lies on tile (2, 2) and the carrier stands on (5, 6), so this call itself sets no
    // limit on distance; a caller that needs one must check it.
    EXPECT_EQ(carrier->PickUpThing(object.TagId), 1);
    EXPECT_EQ(carrier->CarryingId, object.TagId);
    EXPECT_EQ(object.GetMapWhoList(), 0) << "off the map while carried";
    EXPECT_EQ(carrier->IsCarryingObjectType28(), 1);
    EXPECT_EQ(carrier->PickUpThing(object.TagId), 0) << "one thing at a time";

    EXPECT_EQ(carrier->PutDownThing(), 1);
    EXPECT_EQ(carrier->CarryingId, 0);
    EXPECT_EQ(object.Position.x, Centre(5));
    EXPECT_EQ(object.Position.y, Centre(6));
    EXPECT_EQ(object.Position.z, 0) << "type 28 lies at the centre of the carrier's tile";
    // The last position is the carrier's exact spot, not the tile centre where the object now
    // lies.
    EXPECT_EQ(object.LastPosition.x, carrier->Position.x);
    EXPECT_EQ(carrier->PutDownThing(), 0);

    // Tags from outside: a dead tag, the carrier itself, a player.
    EXPECT_EQ(carrier->PickUpThing(uint16_t(0)), 0);
    EXPECT_EQ(carrier->PickUpThing(carrier->TagId), 0);
    EXPECT_EQ(carrier->PickUpThing(local), 0);
    // The answer is 0, as with empty hands, but the stale tag must still go, or the carrier would
    // go on counting as loaded.
    carrier->CarryingId = 4000;
    EXPECT_EQ(carrier->PutDownThing(), 0);
    EXPECT_EQ(carrier->CarryingId, 0) << "a dead carried tag is cleared";
}

TEST_F(Hand, DraggingABody)
{
    CCreature* dragger = Creature(local, Centre(5), Centre(5));
    CCreature* body = Creature(enemy, Centre(6), Centre(5));
    dragger->Angle = 100;
    EXPECT_EQ(dragger->StartDragging(body->TagId), 1);
    EXPECT_EQ(body->IsBeingDragged(), 1);
    EXPECT_EQ(dragger->StartDragging(body->TagId), 0);
    // The dragger moves first, and the body does not follow until UpdateDragged is called.
    dragger->MoveTo(CFixedVector{Centre(4), Centre(5), 0});
    // The result is 0 here, where the body is moved, and also for the dead tag below, so it cannot
    // be used to tell the two apart.
    EXPECT_EQ(dragger->UpdateDragged(), 0);
    EXPECT_EQ(body->Position.x, Centre(4));
    // The body faces half a turn away from the dragger: 100 - 1024 = -924, which the mask wraps to
    // 1124.
    EXPECT_EQ(body->Angle, (100 - 1024) & 2047);
    EXPECT_EQ(body->LastPosition.x, Centre(6)) << "its own position before the move";
    EXPECT_EQ(dragger->StopDragging(), 1);
    EXPECT_EQ(body->IsBeingDragged(), 0);
    EXPECT_EQ(dragger->DraggingId, 0);

    dragger->DraggingId = 4000;
    EXPECT_EQ(dragger->UpdateDragged(), 0);
    EXPECT_EQ(dragger->DraggingId, 0);
}

TEST_F(Hand, TwoSlapsInASecondPushOnceAndHurtTwice)
{
    GetGlobalVariables()->SetValue(kVariableSlapForce, 100);
    driver->Run(8);
    CCreature* creature = Creature(local, Centre(5), Centre(5));
    // A last slap long before the current turn keeps the first slap clear of the one-second limit
    // on pushes.
    creature->LastSlapTick = -100;
    creature->Slap(512, local);
    EXPECT_EQ(creature->Health, 93);
    EXPECT_EQ(creature->State.CurrentState, 77);
    // The 1600 is 16 times the slap force of 100 set above. Angle 512 is a quarter turn, so the
    // push falls wholly on x and y stays 0.
    const int32_t push = int32_t(int64_t(1600) * SineOf(512) / 65536);
    EXPECT_EQ(creature->ForceVelocity.x, push);
    EXPECT_EQ(creature->ForceVelocity.y, 0);
    // The creature ends up facing against the slap: 512 - 1024 = -512, wrapped to 1536.
    EXPECT_EQ(creature->Angle, (512 - 1024) & 2047);
    EXPECT_EQ(creature->WorkFasterTimer, 100);
    EXPECT_EQ(player(local)->NumberOfSlaps, 1);

    // The first push is cleared so that anything found afterwards could come from the second slap
    // alone.
    creature->ForceVelocity = CFixedVector{};
    creature->State.CurrentState = 1;
    // No turn has run since the first slap. At angle 0 a push would fall on y, which is why y is
    // the axis checked; the damage has no such limit, and 93 - 7 = 86.
    creature->Slap(0, local);
    EXPECT_EQ(creature->Health, 86) << "hurt again";
    EXPECT_EQ(creature->ForceVelocity.y, 0) << "no second push within a second";
}

TEST_F(Hand, ASlapDuringASpeedChangeKeepsTheFirstSpeed)
{
    CCreature* creature = Creature(local, Centre(5), Centre(5));
    // The raise is taken from the current speed, not the type's walk speed: 200 x 150 / 100 = 300.
    creature->SetSpeed(200);
    creature->Slap(0, local);
    EXPECT_EQ(creature->GetSpeed(), 300) << "150%";
    EXPECT_EQ(creature->SpeedChangeTimer, 400) << "100 seconds";
    creature->State.CurrentState = 1;
    // Were the raise applied again, 250 would become 375. While the timer runs, a slap leaves both
    // the speed and the timer alone.
    creature->SetSpeed(250);
    creature->Slap(0, local);
    EXPECT_EQ(creature->GetSpeed(), 250);
    EXPECT_EQ(creature->SpeedChangeTimer, 400);

    // At least a quarter of the walk speed.
    CCreature* slow = Creature(local, Centre(7), Centre(5));
    // A fresh creature is needed, since the first one's timer is still running. Here 150% of 10 is
    // just 15, so the lower limit of 100 applies.
    slow->SetSpeed(10);
    slow->Slap(0, local);
    EXPECT_EQ(slow->GetSpeed(), 100);
}

TEST_F(Hand, SlapsThatDoNothingOrLittle)
{
    CCreature* creature = Creature(local, Centre(5), Centre(5));
    // In state 101 the slap is ignored altogether: no damage, and it is missing from the player's
    // count, which stands at 1 after the next slap.
    creature->State.CurrentState = 101;
    creature->Slap(0, local);
    EXPECT_EQ(creature->Health, 100);

    creature->State.CurrentState = 209;
    creature->Slap(0, local);
    EXPECT_EQ(creature->Health, 100 - 7 * 2) << "knocked down: twice the damage, no state change";
    EXPECT_EQ(creature->State.CurrentState, 209);
    EXPECT_EQ(player(local)->NumberOfSlaps, 1);

    // The bit goes on the shared soldier type, so it now covers the first creature as well, which
    // is not slapped again.
    world->creatureTypes[kSoldier].TypeFlags |= kCreatureTypeOneShotReaper;
    CCreature* reaper = Creature(local, Centre(7), Centre(5));
    reaper->FlagsByte = 0x09;
    // For this type the slap does no damage: it clears the flags byte and sends the creature to
    // state 242 instead of 77.
    reaper->Slap(0, local);
    EXPECT_EQ(reaper->State.CurrentState, 242);
    EXPECT_EQ(reaper->FlagsByte, 0);
    EXPECT_EQ(reaper->Health, 100);
}
