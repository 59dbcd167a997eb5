// Health changes, fear and turning of physical things.
#include <gtest/gtest.h>

#include <functional>

#include "game/rooms/Room.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ThingTestSupport.h"
#include "game/things/Trap.h"
#include "game/world/World.h"

using namespace thingtest;

namespace {

// Adds the turn count to the shared world fixture, because the moment until which a thing shows
// its health is stored as a turn number, and the tests compare it with the current turn plus 3.
class ThingHealth : public ThingWorld {
protected:
    uint32_t Turn() { return world->GetGameTurn(); }
};

} // namespace

TEST_F(ThingHealth, DamageIsScaledByTheCreaturesFactor)
{
    // The factor is expressed in 128ths and starts at 128. Frost adds 32, armour takes 64 off, and
    // the two combine: 128 + 32 - 64 = 96, so 10 points become 7.5. The product is truncated
    // towards zero, so 7 points go and 93 remain.
    struct Case {
        const char* name;
        std::function<void(CCreature&)> set;
        int32_t amount;
        int32_t health;
    };
    const Case cases[] = {
        {"plain: 128/128", [](CCreature&) {}, -10, 90},
        {"frozen: 160/128", [](CCreature& c) { c.FreezeTimer = 5; }, -10, 88},
        {"armoured: 64/128", [](CCreature& c) { c.ArmourTimer = 5; }, -10, 95},
        {"frozen and armoured: 96/128", [](CCreature& c) { c.FreezeTimer = c.ArmourTimer = 5; }, -10, 93},
        {"possessed: 64/128", [](CCreature& c) { c.Flags |= kCreaturePossessed; }, -10, 95},
        {"-1 at 64/128 truncates to 0", [](CCreature& c) { c.ArmourTimer = 5; }, -1, 100},
        {"combat pit at 192/128", [](CCreature& c) { c.Flags |= kCreatureCombatPitFighter; }, -10, 85},
        {"healing always at 128/128",
         [](CCreature& c) {
             c.Health = 50;
             c.FreezeTimer = 5;
         },
         10, 60},
    };
    // Must be set before the loop, since the combat pit case takes its factor from here: 10 x 192
    // / 128 = 15 points lost.
    GetGlobalVariables()->CombatPitDamageFactor = 192;
    for (const Case& c : cases) {
        // A fresh creature per case starts at 100 health with no timers or flags, so one case's
        // state can't leak into the next.
        CCreature* creature = Creature(local, Centre(3), Centre(3));
        c.set(*creature);
        EXPECT_EQ(creature->ChangeHealth(c.amount, enemy, 0), c.health) << c.name;
        EXPECT_EQ(creature->ModifyingPlayerId, enemy) << c.name;
        things().DestroyCreature(creature->TagId);
    }
    // Each point of the owner's count kept for creature type 19 takes 8/128.
    player(local)->DamageReductionCount = 2;
    // Two points take 16 off the factor, leaving 112. The damage of 8.75 is truncated to 8, hence
    // 92.
    CCreature* creature = Creature(local, Centre(3), Centre(3));
    EXPECT_EQ(creature->ChangeHealth(-10, enemy, 0), 92) << "112/128 of 10 is 8.75";
    // Twenty points would take 160 from 128 and give -32. Without the stop at 0, damage would turn
    // into healing; as it is, the health stays at the 92 left by the previous call.
    player(local)->DamageReductionCount = 20;
    EXPECT_EQ(creature->ChangeHealth(-10, enemy, 0), 92) << "the factor stops at 0";
}

TEST_F(ThingHealth, TheGuardsOfACreature)
{
    // One creature goes through the guards in turn, so each block undoes its state before the
    // next. A guard left switched on would hide whether the following one works.
    CCreature* creature = Creature(local, Centre(3), Centre(3));
    EXPECT_EQ(creature->ChangeHealth(0, enemy, 0), 100);
    EXPECT_EQ(creature->ModifyingPlayerId, enemy) << "0 only records the player";
    EXPECT_EQ(creature->ShowHealthUntil, 0);

    EXPECT_EQ(creature->ChangeHealth(5, local, 0), 100) << "healing at full health";
    EXPECT_EQ(creature->ShowHealthUntil, 0) << "returns before the health shows";
    // With 95 health, 30 points of healing would give 125; the cap brings it to 100. Because the
    // health did change this time, the display deadline is set as well.
    creature->Health = 95;
    EXPECT_EQ(creature->ChangeHealth(30, local, 0), 100) << "healing stops at the maximum";
    EXPECT_EQ(creature->ShowHealthUntil, int32_t(Turn()) + 3);

    creature->BeginDying();
    EXPECT_EQ(creature->ChangeHealth(-10, enemy, 0), 100) << "dying";
    // The third argument lifts the dying guard, so the same 10 points that were ignored one call
    // earlier now count.
    EXPECT_EQ(creature->ChangeHealth(-10, enemy, 1), 90) << "unless told to ignore it";
    creature->ClearDying();
    creature->StartBeingDragged();
    EXPECT_EQ(creature->ChangeHealth(-10, enemy, 0), 90) << "being dragged";
    creature->StopBeingDragged();
    // The flags sit in the type record the creature points to, not in the creature itself, which
    // is why they are put back to 0 at the end.
    creature->TypeData->TypeFlags = kCreatureTypeFixedHealth;
    EXPECT_EQ(creature->ChangeHealth(-10, enemy, 0), 90) << "a type whose health never changes";
    creature->TypeData->TypeFlags = kCreatureTypeNoDamage;
    EXPECT_EQ(creature->ChangeHealth(-10, enemy, 0), 90) << "a type that takes no damage";
    EXPECT_EQ(creature->ChangeHealth(5, enemy, 0), 95) << "but heals";
    creature->TypeData->TypeFlags = 0;
}

TEST_F(ThingHealth, ACreatureInAHandIgnoresDamageButShowsItsHealth)
{
    driver->Run(2);
    CCreature* creature = Creature(local, Centre(3), Centre(3));
    creature->Flags |= kCreatureInHand;
    // The damage is dropped but the call still runs far enough to set both deadlines, unlike
    // healing at full health, which returns before that.
    EXPECT_EQ(creature->ChangeHealth(-40, enemy, 0), 100);
    EXPECT_EQ(creature->ShowHealthUntil, int32_t(Turn()) + 3);
    EXPECT_EQ(creature->DamagedUntil, creature->ShowHealthUntil);
    // The qualified call picks the base class's rule, which looks at the deadline. The creature's
    // own rule gives a different answer for the same state.
    EXPECT_EQ(creature->CPhysicalThing::ShouldShowHealth(), 1);
    EXPECT_EQ(creature->ShouldShowHealth(), 0) << "a creature's own rule: none while in a hand";
    // Three more turns bring the turn count up to the deadline itself, and the health is already
    // hidden then: the deadline turn is not part of the display time.
    driver->Run(3);
    EXPECT_EQ(creature->CPhysicalThing::ShouldShowHealth(), 0);
}

TEST_F(ThingHealth, HealthSaturates)
{
    CCreature* creature = Creature(local, Centre(3), Centre(3));
    // Only 5 points remain above the lowest int32_t, so a plain addition of -100 would overflow,
    // which is undefined for signed integers. The sum has to be clamped instead.
    creature->Health = INT32_MIN + 5;
    EXPECT_EQ(creature->ChangeHealth(-100, enemy, 0), INT32_MIN);
    // A trap built on the stack, outside the manager, is enough for a health change; its Type is
    // set by hand. No maximum holds it back, so the upper clamp can be reached.
    CTrap trap;
    trap.Type = kThingTrap;
    trap.Health = INT32_MAX - 1;
    EXPECT_EQ(trap.ChangeHealth(10, local, 0), INT32_MAX);
}

TEST_F(ThingHealth, OtherKindsAddTheAmountAsItIs)
{
    CTrap trap;
    trap.Type = kThingTrap;
    trap.Health = 10;
    EXPECT_EQ(trap.ChangeHealth(-25, enemy, 0), -15) << "nothing below 0 is enforced";
    EXPECT_EQ(trap.ShowHealthUntil, int32_t(Turn()) + 3) << "traps and doors show their health";

    // The default type lacks bit 21, so damage is refused while healing passes: 10 stays 10, then
    // becomes 15. Once the type is swapped for one with the bit, 20 points of damage leave -5.
    ObjectTypeData sturdy;
    CObject object;
    object.Type = kThingObject;
    object.TypeData = &sturdy;
    object.Health = 10;
    EXPECT_EQ(object.ChangeHealth(-5, enemy, 0), 10) << "an object without flag bit 21 takes no damage";
    EXPECT_EQ(object.ChangeHealth(5, enemy, 0), 15) << "but heals";
    EXPECT_EQ(object.ShowHealthUntil, 0) << "objects show no health";
    ObjectTypeData breakable;
    breakable.Flags = 1u << 21;
    object.TypeData = &breakable;
    EXPECT_EQ(object.ChangeHealth(-20, enemy, 0), -5);
}

TEST_F(ThingHealth, AKnockedOutCreatureLiesDownAndLeavesItsParty)
{
    world->creatureTypes[kSoldier].TypeFlags = kCreatureTypeKnockOut;
    GetGlobalVariables()->KnockedOutHealth = 7;
    CCreature* creature = Creature(local, Centre(3), Centre(3));
    // The damage would leave the creature at or below 0. The knock-out replaces that result with 7
    // x 4 = 28 health and puts the creature into the dying state.
    EXPECT_EQ(creature->ChangeHealth(-150, enemy, 0), 28) << "knocked-out health x turns per second";
    EXPECT_TRUE(creature->IsDying());

    CCreature* possessed = Creature(local, Centre(4), Centre(3));
    possessed->Flags |= kCreaturePossessed;
    // Possession halves the damage, so 300 points arrive as 150 and still take the creature from
    // 100 to below 0. A smaller blow could leave it alive and prove nothing about the knock-out.
    EXPECT_LE(possessed->ChangeHealth(-300, enemy, 0), 0) << "a possessed creature is not knocked out";

    // Types that die at once and creatures in rooms of types 11 and 12 are
    // spared the knock-out.
    CreatureTypeData& fragile = world->AddCreatureType(21, 10);
    fragile.TypeFlags = kCreatureTypeKnockOut;
    CCreature* instant = Creature(local, Centre(5), Centre(3), 0, 21);
    EXPECT_LE(instant->ChangeHealth(-300, enemy, 0), 0);
    EXPECT_FALSE(instant->IsDying());
    // The creature refers to its room by tag, so storing this room's tag in RoomId is what puts it
    // in a type 12 room for the knock-out check.
    CRoom room;
    room.TypeId = 12;
    CCreature* inRoom = Creature(local, Centre(6), Centre(3));
    inRoom->RoomId = room.TagId;
    EXPECT_LE(inRoom->ChangeHealth(-300, enemy, 0), 0);
    EXPECT_FALSE(inRoom->IsDying());
}

TEST_F(ThingHealth, AKnockedOutHeroLeaderHandsOverItsParty)
{
    world->creatureTypes[kSoldier].TypeFlags = kCreatureTypeKnockOut;
    CCreature* follower1 = Creature(hero, Centre(1), Centre(1));
    CCreature* stranger = Creature(hero, Centre(2), Centre(1));
    CCreature* follower2 = Creature(hero, Centre(3), Centre(1));
    CCreature* leader = Creature(hero, Centre(4), Centre(1));
    // Party membership needs both the shared party id and the flag. The stranger has the flag but
    // another id, so it shows that the search for a successor compares ids.
    for (CCreature* c : {follower1, follower2, leader}) {
        c->PartyId = 3;
        c->FlagsByte = kCreaturePartyMember;
    }
    stranger->PartyId = 4;
    stranger->FlagsByte = kCreaturePartyMember;
    // Overwrites the member flag set in the loop, so the leader isn't found as a member of its own
    // party.
    leader->FlagsByte = kCreaturePartyLeader;
    leader->GoodJob = 6;
    leader->GoodAttackPlayerId = local;
    leader->GoodJobData = 77;
    leader->TriggerRoot = 12;
    // The knock-out triggers the handover inside this call: the first member found gets the leader
    // flag, the job fields and the trigger root, and the remaining member is renumbered and
    // pointed at it.
    leader->ChangeHealth(-500, local, 0);
    ASSERT_TRUE(leader->IsDying());
    // The hero's creature list runs newest first: follower2 is the first
    // member, follower1 the next.
    EXPECT_EQ(follower2->FlagsByte & (kCreaturePartyLeader | kCreaturePartyMember), kCreaturePartyLeader);
    EXPECT_EQ(follower2->GoodJob, 6);
    EXPECT_EQ(follower2->GoodAttackPlayerId, local);
    EXPECT_EQ(follower2->GoodJobData, 77);
    EXPECT_EQ(follower2->TriggerRoot, 12);
    EXPECT_EQ(follower1->PositionInParty, 1);
    EXPECT_EQ(follower1->MyLeadersId, follower2->TagId);
    EXPECT_EQ(follower2->PositionInParty, 1) << "the number of members counted";
    EXPECT_EQ(stranger->MyLeadersId, 0) << "another party";

    // A member that is knocked out leaves.
    follower1->ChangeHealth(-500, local, 0);
    EXPECT_EQ(follower1->PartyId, 0);
    EXPECT_EQ(follower1->MyLeadersId, 0);
    EXPECT_EQ(follower1->FlagsByte & kCreaturePartyMember, 0);
}

TEST_F(ThingHealth, FearIsSharedAmongEnemiesInTheFirstRangeAndGivenInTheSecond)
{
    CCreature* source = Creature(local, Centre(5), Centre(5));
    CCreature* near = Creature(enemy, Centre(5) + 2048, Centre(5));      // half a tile
    CCreature* middle = Creature(enemy, Centre(5) + 6000, Centre(5));    // within two tiles
    CCreature* far = Creature(enemy, Centre(5) + 9000, Centre(5));       // beyond
    CCreature* ally = Creature(local, Centre(5) + 1000, Centre(5));
    // Near and middle are both counted, so the share is 100 / 2 = 50. Middle lies outside the
    // second range and gets nothing, yet it still lowers the share of the one that does.
    source->ScareEnemiesInRange(local, 100, 8192);
    EXPECT_EQ(near->Fight.TempFear, 50) << "counted over two tiles, given within one";
    EXPECT_EQ(near->Fight.ThreatThing, source->TagId);
    EXPECT_EQ(middle->Fight.TempFear, 0);
    EXPECT_EQ(far->Fight.TempFear, 0);
    EXPECT_EQ(ally->Fight.TempFear, 0);

    source->ScareEnemiesInRange(local, 100, 4095);
    EXPECT_EQ(near->Fight.TempFear, 50) << "a radius below a tile counts nobody";

    // The reduction belongs to the scared creature's owner, not to the source. The 40 points come
    // on top of the earlier 50, since fear adds up from call to call.
    player(enemy)->FearReductionCount = 2;
    source->ScareEnemiesInRange(local, 100, 8192);
    EXPECT_EQ(near->Fight.TempFear, 50 + 40) << "(10 - 2) x 50 x 10 / 100";
    player(enemy)->FearReductionCount = 10;
    source->ScareEnemiesInRange(local, 100, 8192);
    EXPECT_EQ(near->Fight.TempFear, 90) << "a count of 10 takes all fear";
    // The threat must be cleared first, because the earlier calls already stored the source there
    // and a skipped update would go unnoticed.
    near->Fight.ThreatThing = 0;
    near->Fight.ThreatThingThreshold = 60;
    player(enemy)->FearReductionCount = 0;
    source->ScareEnemiesInRange(local, 100, 8192);
    EXPECT_EQ(near->Fight.ThreatThing, 0) << "50 is not above the threshold";
}

TEST_F(ThingHealth, TurningStepsByTheTurnRate)
{
    // Angles run from 0 to 2047 and wrap. A step is cut short when the target is nearer than the
    // turn rate, and the return value is the angle still left after the step.
    CCreature* creature = Creature(local, Centre(5), Centre(5));   // turns 100 a turn
    creature->Angle = 0;
    // Due east is 512.
    EXPECT_EQ(creature->TurnTowards(CFixedVector{Centre(9), Centre(5), 0}), 412);
    EXPECT_EQ(creature->Angle, 100);
    EXPECT_EQ(creature->TurnToAngle(150), 0);
    EXPECT_EQ(creature->Angle, 150);
    // From 150 to 2000 it is 1850 forwards but 198 backwards through 0. A step of 100 back gives
    // 50, with 98 left.
    EXPECT_EQ(creature->TurnToAngle(2000), 98) << "the short way round, backwards";
    EXPECT_EQ(creature->Angle, 50);
    EXPECT_EQ(creature->TurnToAngle(50), 0);

    CTrap trap;   // other things turn 256 a turn
    trap.Type = kThingTrap;
    // 1024 is exactly half a circle, equally far both ways; the turn then goes upwards, to 256.
    EXPECT_EQ(trap.TurnToAngle(1024), 768);
    EXPECT_EQ(trap.Angle, 256);
}

TEST_F(ThingHealth, APositionIsUnblockedOnTheMapOnAnOpenTile)
{
    // The map is 16 tiles wide, so -1 and 16 x kTile are the first positions off it on either
    // side. Both must be refused before any tile is looked up.
    world->BlockTile(2, 2);
    EXPECT_EQ(IsPositionUnblocked(CFixedVector{Centre(1), Centre(1), 0}), 1);
    EXPECT_EQ(IsPositionUnblocked(CFixedVector{Centre(2), Centre(2), 0}), 0);
    EXPECT_EQ(IsPositionUnblocked(CFixedVector{-1, Centre(1), 0}), 0);
    EXPECT_EQ(IsPositionUnblocked(CFixedVector{Centre(1), 16 * kTile, 0}), 0);
}

TEST_F(ThingHealth, FearDoesNotPassAWall)
{
    CCreature* source = Creature(local, Centre(5), Centre(5));
    CCreature* behind = Creature(enemy, Centre(7) - 1000, Centre(5));   // beyond the wall at (6, 5)
    CCreature* open = Creature(enemy, Centre(5), Centre(6) - 1000);
    // Makes the tile solid in the navigation map, which the line of sight is checked against. The
    // creature behind it is 7192 units away, well inside the radius of 12288, so distance can't be
    // what spares it.
    world->Map.Navigation->SetTileShape(6, 5, kShapeSolid);
    source->ScareEnemiesInRange(local, 100, 12288);
    EXPECT_EQ(behind->Fight.TempFear, 0) << "the line to it crosses a solid tile";
    // Had the creature behind the wall been counted, the share would be 50. A blocked enemy
    // therefore doesn't dilute the fear of the others.
    EXPECT_EQ(open->Fight.TempFear, 100) << "the only one counted takes it all";
}
