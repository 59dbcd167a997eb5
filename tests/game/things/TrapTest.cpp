// Traps: the type record built from its definition, the record and its
// golden bytes, the trigger-trap links, charging, the target search and its
// cache, the firing rules that do not need a shot, the trigger wave and the
// status order.
#include <gtest/gtest.h>

#include "game/creatures/Creature.h"
#include "game/creatures/Pilot.h"
#include "game/creatures/Steering.h"
#include "game/things/ActionPoint.h"
#include "game/things/DeadBody.h"
#include "game/things/Object.h"
#include "game/things/Shot.h"
#include "game/things/TrapTestSupport.h"
#include "game/world/GlobalVariables.h"

using namespace traptest;
using fixtures::MemoryFile;

namespace {

// Drives traps through their type record, saved bytes, charging, firing and death in a small world
// where one player owns the whole map. Traps registers four types built by Spec, none with a shot,
// so charging and searching can be watched without firing; FiringTraps adds types that shoot, and
// CrateLanding builds a world of its own with crates and blueprints. Tests either call one trap
// method directly or run whole turns, in which a trap finds a target, counts up its charge, fires
// and then recharges. The turn number is shared state: it decides recharging, health regain and
// whether a target search is repeated.
constexpr uint8_t kSightTrap = 1;
constexpr uint8_t kPressureTrap = 2;
constexpr uint8_t kTriggerTrap = 3;
constexpr uint8_t kSilentTrap = 4;   // line of sight, no shot type

// Times are in 4096ths of a second and become whole turns when the type is added: 2048 at four
// turns a second gives 2. No shot type is set here, so a test that wants the trap to fire has to
// add one.
fixtures::TrapDefinitionSpec Spec(uint8_t id, uint8_t kind)
{
    fixtures::TrapDefinitionSpec s;
    s.TypeId = id;
    s.TriggerKind = kind;
    s.MaxHealth = 200;
    s.Range = 3;
    s.ChargeTime = 2 * 4096 / 4;   // two turns at four turns a second
    s.RechargeTime = 4096;         // one second
    s.ManaUpkeep = 5;
    return s;
}

class Traps : public TrapWorld {
protected:
    void SetUp() override
    {
        TrapWorld::SetUp();
        world->AddTrapType(Spec(kSightTrap, kTriggerLineOfSight));
        world->AddTrapType(Spec(kPressureTrap, kTriggerPressure));
        world->AddTrapType(Spec(kTriggerTrap, kTriggerContact));
        world->AddTrapType(Spec(kSilentTrap, kTriggerLineOfSight));
        // Covers the whole 16 x 16 map, since a trap standing on a tile claimed by another player
        // dies in the next turn.
        Own(local, 0, 0, 15, 15);
    }
};

} // namespace

TEST_F(Traps, TheTypeRecordTakesEachPresentFieldAndTurnsTimesIntoTurns)
{
    fixtures::TrapDefinitionSpec s = Spec(9, kTriggerPressure);
    s.GoldCost = 150;
    s.ManaCost = -7;
    s.IdleEffectHeight = 0x12345;
    s.ThreatTime = 3 * 4096 + 2048;    // 3.5 s
    s.IdleEffectInterval = 4095;       // below one turn
    s.ShotOffset = {1, -2, 3};
    s.Flags = 0x901;
    s.Kind = 26;
    s.ShotTypeId = 8;
    // Absent holds byte offsets of presence words. The spec still carries 150 for the gold cost,
    // yet the built type must read 0.
    s.Absent = {72};                   // GoldCost left out
    const TrapTypeData& type = world->AddTrapType(s);
    EXPECT_EQ(type.TypeId, 9);
    EXPECT_EQ(type.TriggerKind, kTriggerPressure);
    EXPECT_EQ(type.GoldCost, 0) << "a field without its presence word is not copied";
    EXPECT_EQ(type.ManaCost, -7);
    EXPECT_EQ(type.IdleEffectHeight, 0x2345) << "the low 16 bits of a 32-bit value";
    EXPECT_EQ(type.ChargeTime, 2);
    EXPECT_EQ(type.RechargeTime, 4);
    EXPECT_EQ(type.ThreatTime, 14);
    // 4095 * 4 / 4096 is just under 4 and is cut, not rounded, to 3; in the same way 14336 gives
    // exactly 14 for the threat time.
    EXPECT_EQ(type.IdleEffectInterval, 3);
    EXPECT_EQ(type.ShotOffset[0], 1);
    EXPECT_EQ(type.ShotOffset[1], -2);
    EXPECT_EQ(type.ShotOffset[2], 3);
    EXPECT_EQ(type.Flags, 0x901u);
    EXPECT_EQ(type.Kind, 26);
    EXPECT_EQ(type.ShotTypeId, 8);
    EXPECT_EQ(type.MaxHealth, 200);
    const std::vector<uint8_t> record = fixtures::WriteTrapDefinition(s);
    uint32_t sum = 0;
    for (uint8_t b : record)
        sum += b;
    // The checksum is the plain sum of the definition's bytes taken as unsigned values, so a
    // change to one byte of the definition changes it.
    EXPECT_EQ(type.DefinitionChecksum, sum);
}

TEST_F(Traps, TheOffsetIsCopiedWithoutAPresenceWord)
{
    fixtures::TrapDefinitionSpec s = Spec(9, kTriggerPressure);
    s.ShotOffset = {10, 20, 30};
    // Marks all 42 words, offsets 0 to 164, as absent. The shot offset is still copied, while the
    // health of 200 from Spec is dropped to 0.
    for (int32_t word = 0; word < 42; ++word)
        s.Absent.push_back(4 * word);
    const TrapTypeData& type = world->AddTrapType(s);
    EXPECT_EQ(type.ShotOffset[2], 30);
    EXPECT_EQ(type.MaxHealth, 0);
}

TEST_F(Traps, SellValueIsCostTimesThePercentage)
{
    fixtures::TrapDefinitionSpec s = Spec(9, kTriggerPressure);
    s.GoldCost = 150;
    const TrapTypeData& type = world->AddTrapType(s);
    // Variable 104 is the percentage: 150 * 50 / 100 = 75.
    GetGlobalVariables()->SetValue(104, 50);
    EXPECT_EQ(type.GetSellValue(), 75);
}

TEST_F(Traps, ARecordIs103BytesInTheTablesOrder)
{
    CTrap* trap = Trap(kTriggerTrap, local, 3, 4);
    // The fields get values that differ from one another, so two fields written in the wrong order
    // would change the bytes.
    trap->Health = 150;
    trap->RechargeAtTime = 11;
    trap->LastIdleTime = -2;
    trap->NextHealthGainTick = 13;
    trap->ChargeTimeBeforeShot = 14;
    trap->SetTriggerTrapsInRange(5);
    trap->SetInvisible(1);
    trap->TriggeringTime = 4;
    trap->ThreatDuration = 9;
    trap->Threat = 0x01020304;
    trap->NearestRoom = 0x1111;
    trap->BeingDisarmed = 0x2222;
    trap->TriggeringCreature = 0x3333;
    trap->TickLastCalledFindLineOfSightTarget = 0x44444444;
    trap->TagIdOfLastCallToFindLineOfSightTarget = 0x5555;
    MemoryFile file;
    ASSERT_EQ(trap->Save(&file), 1);

    PhysicalHead h;
    h.tag = trap->TagId;
    h.player = local;
    h.position = {Centre(3), Centre(4), 0, 0};
    h.health = 150;
    // The test does not set the render bytes itself; it takes them from the trap so that the
    // comparison stays on the layout.
    h.render.flagBits = trap->RenderInfo.FlagBits;
    h.render.stateByte = trap->RenderInfo.StateByte;
    ByteWriter out;
    out.U8(kTriggerTrap);
    WritePhysicalHead(out, h);
    // The trap's own part starts here and is 32 bytes long; the kind byte and the physical head
    // take up the other 71 of the 103.
    out.I32(11);
    out.I32(-2);
    out.I32(13);
    out.U8(14);
    // The low four bits hold the count of trigger traps, 0x10 means invisible and 0x20 a
    // blueprint, so 5 + 0x10 gives 0x15.
    out.U8(0x15);   // 5 trigger traps, invisible, not a blueprint
    out.U8(4);
    out.U8(9);
    out.I32(0x01020304);
    out.U16(0x1111);
    out.U16(0x2222);
    out.U16(0x3333);
    out.I32(0x44444444);
    out.U16(0x5555);
    ASSERT_EQ(file.Bytes().size(), size_t(kTrapSavedRecordSize));
    EXPECT_EQ(file.Bytes().size(), 103u);
    EXPECT_EQ(file.Bytes(), out.Take());
}

TEST_F(Traps, ABlueprintHasBit5AndArmingClearsIt)
{
    // The last argument, false, leaves the trap as a blueprint instead of arming it.
    CTrap* trap = Trap(kSightTrap, local, 3, 4, false);
    EXPECT_EQ(trap->GetStatus(), kTrapBlueprint);
    MemoryFile file;
    ASSERT_EQ(trap->Save(&file), 1);
    // Offset 13 in the trap's own part is the flag byte: three 32-bit ticks and the charge count
    // come before it.
    EXPECT_EQ(file.Bytes()[5 + kPositionBlockSize + kPhysicalPartSize + 13], 0x20);
    CTrap::Arm(trap);
    EXPECT_EQ(trap->Blueprint, 0);
    EXPECT_EQ(trap->GetStatus(), kTrapReady);
}

TEST_F(Traps, TriggerTrapLinksCountNeighboursAndNeverGoBelowZero)
{
    CTrap* a = Trap(kSightTrap, local, 5, 6);
    CTrap* b = Trap(kPressureTrap, local, 6, 5);
    CTrap* diagonal = Trap(kSightTrap, local, 5, 5);
    CTrap* far = Trap(kSightTrap, local, 9, 9);
    // Arming the trigger trap raises the counters of neighbours up to 4096 units away. (5, 6) and
    // (6, 5) are exactly that far from (6, 6); (5, 5) is about 5793 units away.
    CTrap* trigger = Trap(kTriggerTrap, local, 6, 6);
    EXPECT_EQ(a->TriggerTrapsInRange(), 1);
    EXPECT_EQ(b->TriggerTrapsInRange(), 1);
    EXPECT_EQ(diagonal->TriggerTrapsInRange(), 0) << "a diagonal neighbour lies farther than one tile";
    EXPECT_EQ(far->TriggerTrapsInRange(), 0);
    CTrap* late = Trap(kSightTrap, local, 7, 6);
    EXPECT_EQ(late->TriggerTrapsInRange(), 1) << "a trap armed later counts the trigger trap";
    // A second trap on a tile is not counted.
    CTrap* second = Trap(kTriggerTrap, local, 7, 6);
    EXPECT_EQ(late->TriggerTrapsInRange(), 1);
    (void)second;
    // Kill by itself is followed by a turn before the counters are read, because the neighbours
    // are checked once the dead trap has been dealt with.
    trigger->Kill();
    Turns(1);
    EXPECT_EQ(a->TriggerTrapsInRange(), 0);
    EXPECT_EQ(b->TriggerTrapsInRange(), 0);
    a->SetTriggerTrapsInRange(0);
    b->RemoveFromNeighbourCounters();
    EXPECT_EQ(a->TriggerTrapsInRange(), 0) << "never below 0";
}

TEST_F(Traps, TheCounterWrapsAtSixteen)
{
    CTrap* trap = Trap(kSightTrap, local, 5, 5);
    trap->SetTriggerTrapsInRange(15);
    // The flag bits above the counter are cleared first, so a carry from 15 + 1 into the invisible
    // bit would show up in the 0xF0 check.
    trap->SetInvisible(0);
    CTrap* trigger = Trap(kTriggerTrap, local, 5, 6);
    EXPECT_EQ(trap->TriggerTrapsInRange(), 0);
    EXPECT_EQ(trap->FlagByte & 0xF0, 0) << "the other flag bits are kept";
    (void)trigger;
}

TEST_F(Traps, ATrapWithATriggerTrapBesideItIsNotSetOffByItself)
{
    CTrap* trap = Trap(kSightTrap, local, 5, 5);
    Trap(kTriggerTrap, local, 6, 5);
    // Two tiles away is inside the range of 3, and the same distance makes a lone trap charge in
    // the next test. The trigger trap alongside is what keeps the count at 0.
    Creature(enemy, Centre(5), Centre(7));
    Turns(3);
    EXPECT_EQ(trap->ChargeTimeBeforeShot, 0);
}

TEST_F(Traps, ChargeTimeTwoNeedsTwoTurnsInARow)
{
    // The type without a shot is used because its count is not reset by firing, so the counting
    // itself can be read off.
    CTrap* trap = Trap(kSilentTrap, local, 5, 5);
    CCreature* intruder = Creature(enemy, Centre(5), Centre(7));
    Turns(1);
    EXPECT_EQ(trap->ChargeTimeBeforeShot, 1);
    // Out of range for a turn: the count starts again.
    intruder->MoveTo(CFixedVector{Centre(14), Centre(14), 0});
    Turns(1);
    EXPECT_EQ(trap->ChargeTimeBeforeShot, 0);
    intruder->MoveTo(CFixedVector{Centre(5), Centre(7), 0});
    Turns(2);
    // A type without a shot never fires: it keeps counting, never starts a
    // recharge and never sets a threat.
    EXPECT_EQ(trap->ChargeTimeBeforeShot, 2);
    EXPECT_EQ(trap->RechargeAtTime, 0);
    EXPECT_EQ(trap->Threat, 0);
}

TEST_F(Traps, TheChargeCountSaturatesAt255)
{
    CTrap* trap = Trap(kSilentTrap, local, 5, 5);
    Creature(enemy, Centre(5), Centre(6));
    // Three turns from 254 would wrap a byte round to 1, and the trap would seem freshly charged;
    // the count has to stop at 255 instead.
    trap->ChargeTimeBeforeShot = 254;
    Turns(3);
    EXPECT_EQ(trap->ChargeTimeBeforeShot, 255);
}

TEST_F(Traps, TheTargetSearchIsCachedForTheTurnAndKeepsTheLastTarget)
{
    CTrap* trap = Trap(kSilentTrap, local, 5, 5);
    CCreature* first = Creature(enemy, Centre(5), Centre(7));
    const uint16_t found = trap->FindLineOfSightTarget(0);
    EXPECT_EQ(found, first->TagId);
    CCreature* nearer = Creature(enemy, Centre(5), Centre(6));
    EXPECT_EQ(trap->FindLineOfSightTarget(0), found) << "a second call in the same turn does not search";
    // The search remembers the turn it last ran in, so the turn must move on before a new creature
    // can be noticed. Each later step of this test does the same.
    SetTurn(Turn() + 1);
    EXPECT_EQ(trap->FindLineOfSightTarget(0), nearer->TagId) << "a strictly nearer creature wins";
    // At (4, 5) this creature is one tile from the trap, exactly as far as the one at (5, 6).
    // Keeping the earlier target stops the trap from switching between equals.
    CCreature* tie = Creature(enemy, Centre(4), Centre(5));
    SetTurn(Turn() + 1);
    EXPECT_EQ(trap->FindLineOfSightTarget(0), nearer->TagId) << "an equal distance keeps the last target";
    (void)tie;
    // Own creatures and creatures out of range are never targets.
    SetTurn(Turn() + 1);
    nearer->MoveTo(CFixedVector{Centre(15), Centre(15), 0});
    first->MoveTo(CFixedVector{Centre(15), Centre(14), 0});
    tie->MoveTo(CFixedVector{Centre(14), Centre(15), 0});
    // The owner's creature stands one tile away and in range, yet the search must still come back
    // empty.
    Creature(local, Centre(5), Centre(6));
    EXPECT_EQ(trap->FindLineOfSightTarget(0), 0);
    // The extended search reaches two tiles further.
    SetTurn(Turn() + 1);
    // Four tiles away: beyond the plain range of 3 but within the extended 3 + 2 = 5.
    first->MoveTo(CFixedVector{Centre(5), Centre(9), 0});
    EXPECT_EQ(trap->FindLineOfSightTarget(0), 0);
    SetTurn(Turn() + 1);
    EXPECT_EQ(trap->FindLineOfSightTarget(1), first->TagId);
}

TEST_F(Traps, PressureTrapsFireForForeignWalkersOnTheirTile)
{
    CTrap* trap = Trap(kPressureTrap, local, 5, 5);
    uint16_t target = 0;
    EXPECT_EQ(trap->TriggerByPressure(&target), 0);
    CCreature* own = Creature(local, Centre(5), Centre(5));
    EXPECT_EQ(trap->TriggerByPressure(&target), 0) << "the owner's creature";
    CCreature* flyer = Creature(enemy, Centre(5), Centre(5), thingtest::kFlyer);
    EXPECT_EQ(trap->TriggerByPressure(&target), 0) << "a flyer";
    // The owner's creature and the flyer are still on the tile, so the trap has to pass over both
    // and report the walker.
    CCreature* walker = Creature(enemy, Centre(5), Centre(5));
    EXPECT_EQ(trap->TriggerByPressure(&target), 1);
    EXPECT_EQ(target, walker->TagId);
    (void)own;
    (void)flyer;
}

TEST_F(Traps, StatusIsTestedInItsOrder)
{
    CTrap* trap = Trap(kSightTrap, local, 5, 5, false);
    // Several conditions hold at once from here on, and each step removes the one that wins:
    // blueprint first, then recharging, then missing mana, then being disarmed, and ready when
    // none is left.
    trap->RechargeAtTime = 1000;
    trap->BeingDisarmed = 1;
    EXPECT_EQ(trap->GetStatus(), kTrapBlueprint);
    CTrap::Arm(trap);
    EXPECT_EQ(trap->GetStatus(), kTrapRecharging);
    trap->RechargeAtTime = 0;
    EXPECT_EQ(trap->GetStatus(), kTrapBeingDisarmed);
    trap->TypeData->Flags |= kTrapFlagPaysPerShot;
    trap->TypeData->ManaCost = 10;
    player(local)->CurrentMana = 5;
    EXPECT_EQ(trap->GetStatus(), kTrapNoMana);
    // Mana equal to the cost is enough; with 5 against 10 the trap reported missing mana even
    // though it was also being disarmed.
    player(local)->CurrentMana = 10;
    EXPECT_EQ(trap->GetStatus(), kTrapBeingDisarmed);
    trap->BeingDisarmed = 0;
    EXPECT_EQ(trap->GetStatus(), kTrapReady);
}

TEST_F(Traps, ATrapOnAClaimedTileDiesAndABlueprintLeavesItsList)
{
    CTrap* armed = Trap(kSightTrap, local, 5, 5);
    CTrap* blueprint = Trap(kSightTrap, local, 6, 5, false);
    // The tags are copied now because the traps are gone after the turn and their pointers must
    // not be read any more.
    const uint16_t armedTag = armed->TagId;
    const uint16_t blueprintTag = blueprint->TagId;
    Own(enemy, 5, 5, 6, 5);
    Turns(1);
    EXPECT_FALSE(IsTagAlive(armedTag));
    EXPECT_FALSE(IsTagAlive(blueprintTag));
    EXPECT_EQ(things().GetCount(kThingTrap), 0);
}

TEST_F(Traps, HealthRegainStartsAtTickZeroAndAddsASecond)
{
    world->trapTypes[kSightTrap].HealthGain = 3;
    CTrap* trap = Trap(kSightTrap, local, 5, 5);
    trap->Health = 100;
    SetTurn(8);
    Turns(1);
    EXPECT_EQ(trap->Health, 103);
    // The next tick advances by one second from its old value, 0 + 4, not from the current turn.
    // That is why the trap gains again in the very next turn.
    EXPECT_EQ(trap->NextHealthGainTick, 4);
    Turns(1);
    EXPECT_EQ(trap->Health, 106) << "a late trap regains every turn until the tick catches up";
    trap->Health = 199;
    Turns(1);
    // 199 + 3 would be 202, which is held at the type's maximum of 200.
    EXPECT_EQ(trap->Health, 200) << "never above the maximum";
}

TEST_F(Traps, ShowRangeShowsOnceInFiveTurns)
{
    CTrap* trap = Trap(kSightTrap, local, 5, 5);
    SetTurn(10);
    trap->ShowRange();
    EXPECT_EQ(trap->LastRangeShownTick, 10);
    for (int32_t turn = 11; turn <= 15; ++turn) {
        SetTurn(uint32_t(turn));
        trap->ShowRange();
    }
    EXPECT_EQ(trap->LastRangeShownTick, 15);
}

TEST_F(Traps, TheWaveGrowsFrom1024To4096Units)
{
    // Without a creature every trap the wave reaches is slapped away from
    // the trigger trap (the trigger trap itself too): the owner's slap
    // count tells how many were reached. The neighbour one tile east is
    // 4096 units away, the diagonal one farther.
    struct Case {
        uint8_t time;        // TriggeringTime before the turn
        int32_t reached;
    };
    // The radius grows as the remaining time falls, and just the last step, with time 1, reaches
    // 4096 units and so the eastern neighbour. The count of 1 in the other cases is the trigger
    // trap itself; the diagonal trap, at about 5793 units, is not reached at all.
    const Case cases[] = {{4, 1}, {3, 1}, {2, 1}, {1, 2}};
    CTrap* trigger = Trap(kTriggerTrap, local, 7, 7);
    Trap(kSilentTrap, local, 8, 7);
    Trap(kSilentTrap, local, 8, 8);
    for (const Case& c : cases) {
        player(local)->NumberOfSlaps = 0;
        // RunTriggerWave uses up one turn of the time, so it is set anew for each case. A creature
        // tag of 0 selects the slap instead of a shot.
        trigger->TriggeringTime = c.time;
        trigger->TriggeringCreature = 0;
        trigger->RunTriggerWave();
        EXPECT_EQ(trigger->TriggeringTime, c.time - 1);
        EXPECT_EQ(player(local)->NumberOfSlaps, c.reached) << int(c.time);
    }
}

TEST_F(Traps, ASavedWaveLongerThanFiveTurnsFailsTheLoad)
{
    CTrap* trap = Trap(kTriggerTrap, local, 5, 5);
    trap->TriggeringTime = 5;
    MemoryFile good;
    ASSERT_EQ(trap->Save(&good), 1);
    std::vector<uint8_t> bytes = good.Bytes();
    // Offset 14 in the trap's own part is the triggering time; 6 is one more than the longest wave
    // allowed.
    bytes[5 + kPositionBlockSize + kPhysicalPartSize + 14] = 6;
    // Load is given the record without its first five bytes, so the body has to start behind them.
    std::vector<uint8_t> body(bytes.begin() + 5, bytes.end());
    MemoryFile bad(body);
    EXPECT_EQ(trap->Load(&bad), 0);
    // The time still reads 5 and not 6: the value is checked before it is stored in the trap.
    EXPECT_EQ(trap->TriggeringTime, 5) << "nothing changed";
}

TEST_F(Traps, TheDisarmGroupExitFreesTheTrap)
{
    CTrap* trap = Trap(kSightTrap, local, 5, 5);
    CCreature* creature = Creature(enemy, Centre(5), Centre(6));
    // The disarming link is held on both sides, by tag: the trap names the creature and the
    // creature names the trap. Leaving the state has to clear both, or the trap would stay
    // occupied.
    trap->BeingDisarmed = creature->TagId;
    creature->TrapTagId = trap->TagId;
    creature->State.ExitTrapDisarm();
    EXPECT_EQ(trap->BeingDisarmed, 0);
    EXPECT_EQ(creature->TrapTagId, 0);
}

namespace {

constexpr uint8_t kBolt = 6;
constexpr uint8_t kShootingTrap = 7;
constexpr uint8_t kShootingPressure = 8;

// Adds two types that can shoot. The sight trap charges for two turns, costs 30 mana a shot,
// starts invisible and raises a threat of 500; the pressure trap has no charge time and therefore
// fires in its first turn.
class FiringTraps : public Traps {
protected:
    void SetUp() override
    {
        Traps::SetUp();
        AddShotType(kBolt);
        fixtures::TrapDefinitionSpec sight = Spec(kShootingTrap, kTriggerLineOfSight);
        sight.ShotTypeId = kBolt;
        sight.ShotData1 = 11;
        sight.ShotData2 = 22;
        sight.ManaCost = 30;
        sight.Flags = kTrapFlagPaysPerShot | kTrapFlagRevealOnFire | kTrapFlagStartsInvisible;
        sight.ThreatTime = 2 * 4096;
        sight.ThreatAmount = 500;
        world->AddTrapType(sight);
        fixtures::TrapDefinitionSpec pressure = Spec(kShootingPressure, kTriggerPressure);
        pressure.ShotTypeId = kBolt;
        pressure.ChargeTime = 0;
        world->AddTrapType(pressure);
    }
    // Returns the head of the shot list, or null when there is none. It doesn't check that the
    // shot is the only one, so tests assert the count first.
    CShot* OnlyShot()
    {
        const uint16_t head = things().GetListHead(kThingShot);
        return head ? static_cast<CShot*>(ThingTagTable[head]) : nullptr;
    }
};

} // namespace

TEST_F(FiringTraps, ATriggeredTrapFiresPaysRevealsAndRecharges)
{
    CTrap* trap = Trap(kShootingTrap, local, 5, 5);
    EXPECT_EQ(trap->IsInvisible(), 1);
    player(local)->CurrentMana = 100;
    CCreature* intruder = Creature(enemy, Centre(5), Centre(7));
    Turns(1);
    EXPECT_EQ(things().GetCount(kThingShot), 0) << "the first turn only charges";
    // The second turn brings the count to the charge time of 2, and the shot follows in that same
    // turn.
    Turns(1);
    ASSERT_EQ(things().GetCount(kThingShot), 1);
    CShot* shot = OnlyShot();
    EXPECT_EQ(shot->TargetThing, intruder->TagId);
    EXPECT_EQ(shot->Data1, 11);
    EXPECT_EQ(shot->Data2, 22);
    EXPECT_EQ(shot->ForceCollision, 0);
    // The shot is paid for as it is fired: 100 - 30 = 70.
    EXPECT_EQ(player(local)->CurrentMana, 70);
    EXPECT_EQ(trap->IsInvisible(), 0);
    EXPECT_EQ(trap->ChargeTimeBeforeShot, 0);
    EXPECT_EQ(trap->RechargeAtTime, int32_t(Turn()) - 1 + 4) << "the turn it fired in, plus a second";
    EXPECT_EQ(trap->Threat, 500);
    // A threat time of 2 * 4096 is two seconds, or 8 turns, and the firing turn does not yet use
    // one of them up.
    EXPECT_EQ(trap->ThreatDuration, 8);
    EXPECT_EQ(trap->GetStatus(), kTrapRecharging);
}

TEST_F(FiringTraps, TheThreatEndsWithItsDuration)
{
    CTrap* trap = Trap(kShootingTrap, local, 5, 5);
    trap->Threat = 500;
    trap->ThreatDuration = 2;
    // With no creature near, nothing renews the threat. The duration falls from 2 to 1 and the
    // amount stays whole; it drops to 0 together with the duration rather than fading.
    Turns(1);
    EXPECT_EQ(trap->Threat, 500);
    Turns(1);
    EXPECT_EQ(trap->ThreatDuration, 0);
    EXPECT_EQ(trap->Threat, 0);
}

TEST_F(FiringTraps, WithoutManaTheTrapWarnsAndKeepsItsCharge)
{
    CTrap* trap = Trap(kShootingTrap, local, 5, 5);
    player(local)->CurrentMana = 10;
    Creature(enemy, Centre(5), Centre(7));
    Turns(3);
    EXPECT_EQ(things().GetCount(kThingShot), 0);
    // The count runs on past the charge time of 2, since a shot that can't be paid for (10 mana
    // against 30) neither resets it nor takes mana.
    EXPECT_EQ(trap->ChargeTimeBeforeShot, 3);
    EXPECT_EQ(player(local)->CurrentMana, 10);
}

TEST_F(FiringTraps, APressureTrapsShotAlwaysHitsItsCreature)
{
    Trap(kShootingPressure, local, 5, 5);
    Creature(enemy, Centre(5), Centre(5));
    Turns(1);
    ASSERT_EQ(things().GetCount(kThingShot), 1);
    // A trap that fires by line of sight leaves this at 0; a pressure trap's target is standing on
    // it, so the hit is forced.
    EXPECT_EQ(OnlyShot()->ForceCollision, 1);
}

TEST_F(FiringTraps, ARefusedShotChangesNothing)
{
    world->trapTypes[kShootingPressure].ShotTypeId = 99;   // no such shot type
    CTrap* trap = Trap(kShootingPressure, local, 5, 5);
    // The shot is created before the trap changes its own state, so a failed creation returns null
    // with neither a recharge nor a threat begun.
    EXPECT_EQ(trap->FireShot(CFixedVector{Centre(5), Centre(4), 0}, 0), nullptr);
    EXPECT_EQ(trap->RechargeAtTime, 0);
    EXPECT_EQ(trap->Threat, 0);
}

TEST_F(FiringTraps, ASlapFiresAReadyTrapAndCountsTheSlap)
{
    CTrap* trap = Trap(kShootingPressure, local, 5, 5);
    player(local)->NumberOfSlaps = 0;
    // 2048 is a full circle, so adding it to 512 must give the same direction, which is straight
    // along positive x.
    ASSERT_EQ(CTrap::FireManually(trap, 512 + 2048), 1);
    ASSERT_EQ(things().GetCount(kThingShot), 1);
    EXPECT_EQ(OnlyShot()->TargetPosition.x, Centre(5) + 4096) << "one tile ahead of angle 512";
    EXPECT_EQ(player(local)->NumberOfSlaps, 1);
    CTrap::FireManually(trap, 0);
    EXPECT_EQ(things().GetCount(kThingShot), 1) << "a recharging trap is not fired";
    // The slap is counted even when the trap is still recharging and doesn't fire, so the counter
    // follows the slaps and not the shots.
    EXPECT_EQ(player(local)->NumberOfSlaps, 2);
}

TEST_F(FiringTraps, ATriggerTrapsShotStartsAWaveThatFiresItsNeighbours)
{
    fixtures::TrapDefinitionSpec trigger = Spec(kTriggerTrap, kTriggerContact);
    trigger.ShotTypeId = kBolt;
    trigger.ChargeTime = 0;
    // Replaces the trigger type from Traps under the same id with one that has a shot and no
    // charge time. This comes before the trap is made, so that the trap is built from the new
    // type.
    world->AddTrapType(trigger);
    GetGlobalVariables()->SetValue(185, 4096);   // a wave of four turns
    CTrap* t = Trap(kTriggerTrap, local, 5, 5);
    // With a trigger trap next to it this trap is not set off by itself, and the intruder stands
    // on the other tile, so it depends on the wave to fire.
    CTrap* neighbour = Trap(kShootingPressure, local, 6, 5);
    CCreature* intruder = Creature(enemy, Centre(5), Centre(5));
    Turns(1);
    EXPECT_EQ(t->TriggeringCreature, intruder->TagId);
    EXPECT_EQ(t->TriggeringTime, 3) << "four turns, the first run in the same turn";
    // The neighbour is one tile away, a distance the wave covers in its last turn, so all the
    // remaining turns have to run.
    Turns(3);
    EXPECT_EQ(t->TriggeringTime, 0);
    EXPECT_GT(neighbour->RechargeAtTime, 0) << "the neighbour fired at the creature";
}

TEST_F(FiringTraps, ADivisorOfZeroGivesAWaveOfFiveTurns)
{
    fixtures::TrapDefinitionSpec trigger = Spec(kTriggerTrap, kTriggerContact);
    trigger.ShotTypeId = kBolt;
    world->AddTrapType(trigger);
    GetGlobalVariables()->SetValue(185, 0);
    CTrap* t = Trap(kTriggerTrap, local, 5, 5);
    // FireShot is called directly, which passes over target search and charging; what counts here
    // is the wave length it sets.
    ASSERT_NE(t->FireShot(CFixedVector{Centre(5), Centre(4), 0}, 0), nullptr);
    EXPECT_EQ(t->TriggeringTime, 5);
    // A divisor of 1 asks for a far longer wave. The limit of five matters for saved games too,
    // since loading refuses a longer triggering time.
    GetGlobalVariables()->SetValue(185, 1);
    t->RechargeAtTime = 0;
    ASSERT_NE(t->FireShot(CFixedVector{Centre(5), Centre(4), 0}, 0), nullptr);
    EXPECT_EQ(t->TriggeringTime, 5) << "a small divisor is held at five";
}

TEST_F(FiringTraps, ABlockWithEveryKindSavesLoadsAndSavesAgainToTheSameBytes)
{
    fixtures::DoorDefinitionSpec doorSpec;
    doorSpec.TypeId = 1;
    doorSpec.MaxHealth = 300;
    world->AddDoorType(doorSpec);
    // Walls north and south of (9, 11) give the door of direction 0 its frame.
    world->BlockTile(9, 10);
    world->BlockTile(9, 12);
    Creature(enemy, Centre(2), Centre(2));
    Creature(local, Centre(3), Centre(2));
    CTrap* trap = Trap(kShootingTrap, local, 5, 5);
    trap->Threat = 7;
    trap->ThreatDuration = 3;
    Trap(kTriggerTrap, local, 6, 5);
    // An unarmed trap is included so that the blueprint bit has to survive the round trip as well;
    // it is one of the three traps counted at the end.
    Trap(kShootingPressure, local, 7, 5, false);
    CDoor* door = Door(1, local, 9, 11, 0);
    CDoor::SetLocked(door, 2);
    CDeadBody* body = nullptr;
    ASSERT_EQ(things().CreateDeadBody(kSoldier, CFixedVector{Centre(12), Centre(12), 0}, 5, neutral, 4, &body), 1);
    CActionPoint* point = nullptr;
    ASSERT_EQ(things().CreateActionPoint(3, 1, 1, 4, 4, &point), 1);
    player(local)->CurrentMana = 1000;
    // A few turns let the things leave their freshly made state, so the saved block holds counters
    // and states that have moved on.
    Turns(3);

    MemoryFile first;
    ASSERT_EQ(things().Save(&first), 1);
    const uint32_t checksum = things().GetChecksum();
    // Has to be read while the door still stands, because RemoveAll takes the door away before the
    // block is loaded again.
    const uint8_t doorShape = GetNavigationTileShape(9, 11);
    ASSERT_EQ(things().RemoveAll(), 1);
    ResetTagHint();
    MemoryFile in(first.Bytes());
    // The status bit marks the world as reading a saved game and is set just for the Load. Links
    // are restored afterwards, when the whole block has been read and things can find each other
    // by tag.
    world->Status |= kWorldReadingSavedGame;
    ASSERT_EQ(things().Load(&in), 1);
    world->Status &= uint8_t(~kWorldReadingSavedGame);
    ASSERT_EQ(things().RestoreLinks(), 1);
    ClearForcedTagId();
    MemoryFile second;
    ASSERT_EQ(things().Save(&second), 1);
    // Comparing a second save byte for byte covers the whole block, including fields that no other
    // check here looks at. Pointers taken before RemoveAll, such as trap and door, are no longer
    // valid at this point.
    EXPECT_EQ(second.Bytes(), first.Bytes());
    EXPECT_EQ(things().GetChecksum(), checksum);
    EXPECT_EQ(things().GetCount(kThingTrap), 3);
    EXPECT_EQ(things().GetCount(kThingDoor), 1);
    EXPECT_EQ(things().GetCount(kThingDeadBody), 1);
    EXPECT_EQ(GetNavigationTileShape(9, 11), doorShape) << "the door's byte comes back with its links";
}

TEST_F(Traps, ADisarmerThatIsNoLiveCreatureFreesTheTrap)
{
    CTrap* trap = Trap(kSilentTrap, local, 5, 5);
    // The tag is alive but belongs to the trap itself, so a test for a live tag alone would let it
    // pass; the turn must also check that it is a creature.
    trap->BeingDisarmed = trap->TagId;   // a tag of another kind
    Creature(enemy, Centre(5), Centre(7));
    Turns(1);
    EXPECT_EQ(trap->BeingDisarmed, 0);
    // The trap is freed early enough in the turn to search and charge in that same turn.
    EXPECT_EQ(trap->ChargeTimeBeforeShot, 1);
}

// The steering's obstacle query in avoid mode reports an armed trap of an
// obstacle type on the tiles around the pilot (solid with flag 0x20000),
// never a blueprint, and nothing beyond one tile.
TEST_F(Traps, TheObstacleQueryInAvoidModeSeesArmedObstacleTraps)
{
    world->trapTypes[kSightTrap].Flags |= 0x10000 | 0x20000;
    Trap(kSightTrap, local, 6, 5);                  // ahead, armed
    Trap(kSightTrap, local, 4, 5, false);           // behind, a blueprint
    Trap(kSightTrap, local, 9, 5);                  // out of reach
    RegisterSteeringQueries(world);
    Pilot pilot;
    // Pilot positions are 16 times finer than map positions, so one tile is 65536 units here and
    // the radius of 65536 * 2 spans two tiles.
    pilot.pos = {Centre(5) * 16, Centre(5) * 16};
    std::vector<SteeringObstacle> seen;
    // The lambda captures nothing and reaches the result list through the context pointer, so the
    // same list has to be passed with each query.
    auto collect = [](const Pilot&, const SteeringObstacle& obstacle, void* context) {
        static_cast<std::vector<SteeringObstacle>*>(context)->push_back(obstacle);
    };
    SetSteeringAvoidMode(true);
    ForEachObstacleNear(pilot, 65536 * 2, collect, &seen);
    // Avoid mode is set outside the fixture and would carry over into later tests. It is switched
    // off before the assertion, which leaves the test at once if it fails.
    SetSteeringAvoidMode(false);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].position.x, Centre(6) * 16);
    EXPECT_EQ(seen[0].flags, kObstacleTrap | kObstacleSolid);
    seen.clear();
    ForEachObstacleNear(pilot, 65536 * 2, collect, &seen);
    EXPECT_TRUE(seen.empty()) << "outside avoid mode traps are no obstacles";
}

// ---- A crate landing on its owner's blueprint ----
// A crate carries its own object type as its type id, and a trap or door
// type names the object type of its crate: the two are compared, not the
// crate's type id with the trap's or door's own type id.

namespace cratelanding {

constexpr uint8_t kSpikeTrap = 2;
constexpr uint8_t kOakDoor = 3;
constexpr uint8_t kSpikeCrate = 52;   // object types: ids apart from the trap and door ids
constexpr uint8_t kOakCrate = 55;
constexpr uint32_t kCrateFlag = 0x10;

// Registers one trap type and one door type, each naming a crate object type whose id differs from
// its own, so that comparing the wrong pair of ids can't match by accident.
class CrateLanding : public TrapWorld {
protected:
    void SetUp() override
    {
        TrapWorld::SetUp();
        fixtures::TrapDefinitionSpec trap;
        trap.TypeId = kSpikeTrap;
        trap.MaxHealth = 200;
        trap.CrateObjectType = kSpikeCrate;
        world->AddTrapType(trap);
        fixtures::DoorDefinitionSpec door;
        door.TypeId = kOakDoor;
        door.MaxHealth = 300;
        door.CrateObjectType = kOakCrate;
        world->AddDoorType(door);
        for (uint8_t id : {kSpikeCrate, kOakCrate}) {
            world->AddObjectType(id);
            world->objectTypes[id].Flags = kCrateFlag | 0x100;
        }
        Own(local, 0, 0, 15, 15);
        // Walls west and east of (5, 5): a door of direction 1.
        world->BlockTile(4, 5);
        world->BlockTile(6, 5);
    }
    // A crate of the owner dropped on a tile: kind 1 trap, 0 door.
    CObject* Crate(uint8_t objectType, uint32_t kind, uint8_t typeId, int32_t tileX, int32_t tileY)
    {
        CObject* crate = nullptr;
        EXPECT_EQ(things().CreateObject(objectType, local, CFixedVector{Centre(tileX), Centre(tileY), 0}, &crate), 1);
        if (crate) {
            // The kind data tells what the crate holds, apart from the object type it is created
            // with. The cases vary this data and keep the object itself the same.
            crate->SetKindU32(objectdata::kCrateType, kind);
            crate->SetKindU8(objectdata::kCrateTypeId, typeId);
        }
        return crate;
    }
    // Puts the crate into state 1 and processes that state once by hand. No turn runs, so nothing
    // else in the world changes between dropping the crate and checking the blueprint.
    static void Land(CObject* crate)
    {
        crate->SetState(1);
        crate->ProcessState();
    }
};

} // namespace cratelanding

using namespace cratelanding;

TEST_F(CrateLanding, ACrateOfTheTrapTypesCrateObjectTypeArmsItsBlueprint)
{
    struct Case {
        const char* what;
        uint8_t typeId;   // the crate's kind data
        uint32_t kind;
        bool arms;
    } cases[] = {
        {"the crate object type", kSpikeCrate, 1, true},
        {"the trap's own type id", kSpikeTrap, 1, false},
        {"a door crate", kSpikeCrate, 0, false},
    };
    // In the second case the crate carries 2, the trap's own type id, and must still be refused;
    // in the third the id fits but the kind says door. Kind and crate object type both have to
    // match.
    for (const Case& c : cases) {
        CTrap* trap = Trap(kSpikeTrap, local, 7, 7, false);
        ASSERT_NE(trap, nullptr);
        CObject* crate = Crate(kSpikeCrate, c.kind, c.typeId, 7, 7);
        ASSERT_NE(crate, nullptr);
        Land(crate);
        EXPECT_EQ(trap->Blueprint, c.arms ? 0 : 1) << c.what;
        // A crate that was used is marked dead but not yet removed, so its pointer can still be
        // read here; a refused crate stays alive.
        EXPECT_EQ(crate->IsDead(), c.arms ? 1 : 0) << c.what;
        // Both are removed before the next case, so that a leftover blueprint or crate on the tile
        // can't take part in it.
        trap->Destroy();
        crate->Destroy();
    }
}

TEST_F(CrateLanding, ACrateOfTheDoorTypesCrateObjectTypeBuildsItsBlueprint)
{
    struct Case {
        const char* what;
        uint8_t typeId;
        uint32_t kind;
        uint16_t owner;   // the blueprint's owner
        bool builds;
    } cases[] = {
        {"the crate object type", kOakCrate, 0, 0, true},
        {"the door's own type id", kOakDoor, 0, 0, false},
        {"a trap crate", kOakCrate, 1, 0, false},
        {"another player's blueprint", kOakCrate, 0, 1, false},
    };
    for (const Case& c : cases) {
        // A nonzero owner in the table gives the blueprint to the enemy while the crate remains
        // the local player's. Direction 1 fits the walls set up west and east of (5, 5).
        CDoor* door = Door(kOakDoor, c.owner ? enemy : local, 5, 5, 1, false);
        ASSERT_NE(door, nullptr);
        CObject* crate = Crate(kOakCrate, c.kind, c.typeId, 5, 5);
        ASSERT_NE(crate, nullptr);
        Land(crate);
        EXPECT_EQ(door->Blueprint, c.builds ? 0 : 1) << c.what;
        EXPECT_EQ(crate->IsDead(), c.builds ? 1 : 0) << c.what;
        door->Destroy();
        crate->Destroy();
    }
}
