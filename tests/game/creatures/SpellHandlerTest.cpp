// The spell instances (14, 15, 16): the recharge wait, the launch point,
// the shot they create and how it is aimed, and what a stale record does.
#include <gtest/gtest.h>

#include "fixtures/ShotDefinitionWriter.h"
#include "game/creatures/CreatureInstance.h"
#include "game/creatures/FightTestSupport.h"
#include "game/creatures/InstanceCombatRules.h"
#include "game/things/Shot.h"
#include "game/things/ShotTypeData.h"

namespace {

using namespace fighttest;

// Runs the handlers of three spell instances directly, each call at a chosen game turn, and
// examines the shot that results. SetUp registers one shot type and two spells and gives the
// caster's type a slot for each, so a cast leads from a slot number through a spell record to a
// shot type. Cast starts an instance, sets the turn and calls the handler through Run, which
// returns 1 while the cast waits and 0 once it has ended, with or without a shot. The launch
// offset and the lead are also checked as plain arithmetic, the lead without any world.
constexpr uint8_t kBoltType = 7;
constexpr uint8_t kBoltSpell = 1;
constexpr uint8_t kNoShotSpell = 2;
constexpr int32_t kInstanceCastAtPoint = 14;
constexpr int32_t kInstanceCastPossessed = 15;
constexpr int32_t kInstanceCastAtThing = 16;
constexpr uint32_t kRecharge = 6;   // turns

class SpellHandler : public FightWorld {
protected:
    void SetUp() override
    {
        FightWorld::SetUp();
        ASSERT_EQ(world->ShotTypes.Allocate(4), 1);
        fixtures::ShotDefinitionSpec bolt;
        bolt.name = "Bolt";
        bolt.typeId = kBoltType;
        bolt.life = 20;
        bolt.speed = 1024;
        bolt.size = 100;
        bolt.hitKind = 2;
        bolt.areaKind = 7;
        bolt.flags = 0x3;
        // The bolt is passed as record bytes through the definition callback instead of being
        // written into the table, so the tests use the type as the callback reads it.
        const std::vector<uint8_t> record = fixtures::ShotCallbackRecord(bolt);
        CWorld::OnShotDefinition(record.data(), world);
        ASSERT_NE(world->GetShotType(kBoltType), nullptr);
        // Spell 1 carries the bolt with shot values 11 and 22; spell 2 has
        // no shot type.
        world->CreatureSpellTypes.Allocate(2);
        CreatureSpellType& spell = world->CreatureSpellTypes.Records[0];
        spell.Id = kBoltSpell;
        spell.Values[0] = 1;
        spell.Values[1] = 11;
        spell.Values[2] = 22;
        spell.Bytes[0] = kBoltType;
        // Bytes[0] is left unset here, which makes this a valid spell that has nothing to fire.
        CreatureSpellType& empty = world->CreatureSpellTypes.Records[1];
        empty.Id = kNoShotSpell;
        empty.Values[0] = 1;
        // The records were filled in directly, so the count of used ones has to be set by hand.
        world->CreatureSpellTypes.Used = 2;

        CreatureTypeData& type = Type(kCategory1);
        type.SpellSlotCount = 2;
        // Slots count from 0 and these spell ids from 1: slot 0 holds spell 1. Casts pass the
        // slot, hence kBoltSpell - 1 further down.
        type.SpellSlots[0].SpellId = kBoltSpell;
        type.SpellSlots[0].RechargeTurns = kRecharge;
        // The three offsets differ so that a swapped axis or a lost sign would show in the launch
        // point.
        type.SpellSlots[0].LaunchOffset[0] = 100;
        type.SpellSlots[0].LaunchOffset[1] = 300;
        type.SpellSlots[0].LaunchOffset[2] = 500;
        type.SpellSlots[0].Flags = 1;
        type.SpellSlots[1].SpellId = kNoShotSpell;
    }

    int32_t Shots() { return world->Things.GetCount(kThingShot); }
    // The newest shot (the head of the shot list).
    CShot* NewestShot()
    {
        const uint16_t head = world->Things.ThingsList[kThingShot];
        // Tag 0 means an empty list; the downcast holds because this list contains only shots.
        return head ? static_cast<CShot*>(ThingTagTable[head]) : nullptr;
    }
    // Starts an instance now and runs its handler once at the given turn.
    int32_t Cast(CCreature* c, int32_t instance, int32_t data1, int32_t data2, int32_t data3,
                 const CFixedVector& target, uint32_t at)
    {
        // Several tests cast repeatedly with one creature, so the earlier instance is cleared
        // first. The start time is the turn current at this moment; only afterwards does the turn
        // move to the given one, and the wait is measured between the two.
        c->ClearInstance();
        EXPECT_EQ(c->StartInstanceAt(instance, target, data1, data2, data3), 1);
        SetTurn(at);
        return Run(c, instance);
    }
    static int32_t Run(CCreature* c, int32_t instance)
    {
        // The handler is called on its own, without a turn of the world, so neither creature moves
        // between setup and check.
        return (c->*InstanceTable[instance].Handler)();
    }
};

TEST_F(SpellHandler, ARangedAttackWaitsItsRechargeThenFiresAtTheCentreOfAStillTarget)
{
    CCreature* caster = At(local, 4, 4, kCategory1);
    CCreature* target = At(enemy, 8, 4);
    // Equal positions mean no last step, so the aim checked at the end contains no lead.
    ASSERT_EQ(target->LastPosition.x, target->Position.x);
    const int32_t before = Shots();
    ASSERT_EQ(caster->StartInstance(kInstanceCastAtThing, kBoltSpell - 1, target->TagId, 0), 1);
    const uint32_t start = uint32_t(caster->Instance.StartTime);
    // The end is included: with a recharge of 6 the handler still waits when exactly 6 turns have
    // passed, and fires at 7.
    for (uint32_t turn = start; turn <= start + kRecharge; ++turn) {
        SetTurn(turn);
        EXPECT_EQ(Run(caster, kInstanceCastAtThing), 1) << "waiting at turn " << turn - start;
    }
    EXPECT_EQ(Shots(), before);
    EXPECT_TRUE(caster->Flags2 & kCreaturePlayInstanceAnimation) << "the slot's flag bit 0";
    SetTurn(start + kRecharge + 1);
    EXPECT_EQ(Run(caster, kInstanceCastAtThing), 0);
    ASSERT_EQ(Shots(), before + 1);
    CShot* shot = NewestShot();
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->TypeId, kBoltType);
    EXPECT_EQ(shot->PlayerId, local);
    EXPECT_EQ(shot->TargetThing, target->TagId);
    EXPECT_EQ(shot->CastBy, caster->TagId);
    EXPECT_EQ(shot->CastByThingId, caster->TagId);
    EXPECT_EQ(shot->Data1, 11);
    EXPECT_EQ(shot->Data2, 22);
    // No lead: the aim is the target's position raised by half its height.
    EXPECT_EQ(shot->TargetPosition.x, target->Position.x);
    EXPECT_EQ(shot->TargetPosition.y, target->Position.y);
    EXPECT_EQ(shot->TargetPosition.z, target->Position.z + target->GetHeight() / 2);
}

TEST_F(SpellHandler, ARangedAttackLeadsAMovingTargetByItsLastStepTimesOneAndAHalfTilesAway)
{
    CCreature* caster = At(local, 2, 4, kCategory1);
    CCreature* target = At(enemy, 10, 4);
    // The last position is moved back instead of the target, which gives a step of +40 in y while
    // the distance stays 8 tiles along x.
    target->LastPosition.y = target->Position.y - 40;   // it moved 40 south
    caster->Flags |= kCreaturePossessed;                // no wait, no offsets
    ASSERT_EQ(Cast(caster, kInstanceCastAtThing, 0, target->TagId, 0, CFixedVector{}, 100), 0);
    CShot* shot = NewestShot();
    ASSERT_NE(shot, nullptr);
    // 8 tiles away: aim y += 40 x 8 x 3 / 2.
    EXPECT_EQ(shot->TargetPosition.x, target->Position.x);
    EXPECT_EQ(shot->TargetPosition.y, target->Position.y + 480);
}

TEST_F(SpellHandler, APossessedCastGoesAtOnceWithoutTheXAndYOffsets)
{
    CCreature* caster = At(local, 4, 4, kCategory1);
    caster->Flags |= kCreaturePossessed | kCreatureSniperMode;
    // Turned by 512, the slot's x and y offsets would shift the start by (-300, 100); a start
    // exactly at the caster shows they were left out, while the height of 500 still counts.
    caster->Angle = 512;
    const CFixedVector point{Centre(10), Centre(4), 0};
    ASSERT_EQ(Cast(caster, kInstanceCastPossessed, 0, 0, 9000, point, 100), 0);
    CShot* shot = NewestShot();
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->StartPosition.x, caster->Position.x);
    EXPECT_EQ(shot->StartPosition.y, caster->Position.y);
    EXPECT_EQ(shot->StartPosition.z, caster->Position.z + 500);
    EXPECT_EQ(shot->MaxRange, 9000);
    EXPECT_EQ(shot->CastByPosessed, 1);
    EXPECT_EQ(shot->SniperMode, 1);
    EXPECT_EQ(shot->Angle, 512);
}

TEST_F(SpellHandler, ACastAtAPointTurnsItsLaunchOffsetWithTheCaster)
{
    CCreature* caster = At(local, 4, 4, kCategory1);
    caster->Angle = 512;   // sin 1, cos 0: x' = -oy, y' = ox
    const CFixedVector point{Centre(10), Centre(4), 0};
    // Turn 107 lies one turn beyond the recharge even for a cast started at turn 100, so a single
    // call fires.
    ASSERT_EQ(Cast(caster, kInstanceCastAtPoint, 0, 0, 0, point, 100 + kRecharge + 1), 0);
    CShot* shot = NewestShot();
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->TargetPosition.x, point.x);
    EXPECT_EQ(shot->CastBy, caster->TagId);
    const int32_t offset[3] = {100, 300, 500};
    const CFixedVector turned = combatrules::RotateLaunchOffset(offset, 512, false);
    EXPECT_EQ(turned.x, -300);
    EXPECT_EQ(turned.y, 100);
    EXPECT_EQ(turned.z, 500);
    // Division toward zero: a small negative product gives 0, not -1.
    const int32_t small[3] = {-1, 0, 0};
    // At angle 100 the cosine is about 0.95, so the product is about -0.95; rounding down would
    // turn it into -1.
    EXPECT_EQ(combatrules::RotateLaunchOffset(small, 100, false).x, 0);
}

TEST_F(SpellHandler, AStaleOrOddRecordEndsTheCastWithoutAShot)
{
    CCreature* caster = At(local, 4, 4, kCategory1);
    CCreature* target = At(enemy, 8, 4);
    // A possessed caster does not wait, so a missing shot can only come from the record.
    caster->Flags |= kCreaturePossessed;
    CShot* other = nullptr;
    // This shot gives the last case a tag that is in use but belongs to the wrong kind of thing;
    // it exists before the shots are counted.
    ASSERT_EQ(world->Things.CreateShot(kBoltType, enemy, target->Position, 0, &other, 0), 1);
    struct Case {
        const char* what;
        int32_t data1;
        int32_t data2;
    };
    // Adding 0x10000 to the target's tag leaves its low 16 bits intact, so a handler that cut the
    // tag to 16 bits would find the real target and fire.
    const Case cases[] = {
        {"a slot beyond the type's", 7, target->TagId},
        {"a negative slot", -1, target->TagId},
        {"a spell without a shot type", 1, target->TagId},
        {"an empty slot", 2, target->TagId},
        {"a tag of no thing", 0, 4000},
        {"a tag above 16 bits", 0, 0x10000 + target->TagId},
        {"a shot as the target", 0, other->TagId},
    };
    for (const Case& k : cases) {
        const int32_t before = Shots();
        EXPECT_EQ(Cast(caster, kInstanceCastAtThing, k.data1, k.data2, 0, CFixedVector{}, 100), 0) << k.what;
        // The handler returns 0 after a successful cast too, so only the count tells that nothing
        // was fired.
        EXPECT_EQ(Shots(), before) << k.what;
    }
}

// LeadAim adds to the aim the last step (aim minus last) times the distance from the shooter in
// tiles times 3 / 2, a tile being 4096 units. In the last case the distance alone is 4294967295,
// which no 32-bit signed value holds, and the result is held at INT32_MAX.
TEST(SpellLead, TheLeadIsFormedInSixtyFourBits)
{
    struct Case {
        CFixedVector aim, from, last;
        int32_t x, y;
    };
    const Case cases[] = {
        // Still: no lead.
        {{50000, 60000, 0}, {0, 0, 0}, {50000, 60000, 0}, 50000, 60000},
        // 4 tiles along x, moving +100 in x: + 100 x 4 x 3 / 2.
        {{16384, 0, 0}, {0, 0, 0}, {16284, 0, 0}, 16984, 0},
        // Moving -7 in y 3 tiles away: -7 x 3 x 3 / 2 = -31 (toward zero).
        {{0, 12288, 0}, {0, 0, 0}, {0, 12295, 0}, 0, 12257},
        // Far apart with a long step: the 32-bit form overflows; this one
        // saturates.
        {{INT32_MAX, 0, 0}, {INT32_MIN, 0, 0}, {0, 0, 0}, INT32_MAX, 0},
    };
    for (const Case& k : cases) {
        const CFixedVector led = combatrules::LeadAim(k.aim, k.from, k.last);
        EXPECT_EQ(led.x, k.x);
        EXPECT_EQ(led.y, k.y);
    }
}

} // namespace
