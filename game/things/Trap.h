#pragma once
// CTrap: thing kind 3, a trap on a tile of its owner's domain. It is a
// blueprint until workers arm it; an armed trap watches for enemy
// creatures by its type's trigger kind, charges for a few turns, fires a
// shot of its type, pays mana for it and recharges. Trigger traps fire the
// other traps of their owner around them in a widening wave; alarm traps
// send the owner's creatures from the nearest room of type 9 to an intruder.
//
// Lifecycle and record: Trap.cpp; the turn, triggering and firing:
// TrapTrigger.cpp. Units: game turns, world units (4096 a tile), angles in
// 2048ths of a turn.
#include <cstdint>

#include "game/things/Thing.h"

struct TrapTypeData;
class CShot;

// The saved record: TypeId, the physical record (tag, owner, position
// block, physical part), then the trap's own 32 bytes.
inline constexpr int32_t kTrapOwnSize = 32;
inline constexpr int32_t kTrapSavedRecordSize = 1 + 4 + kPositionBlockSize + kPhysicalPartSize + kTrapOwnSize;  // 103

// GetStatus values.
inline constexpr int32_t kTrapRecharging = 0;
inline constexpr int32_t kTrapBlueprint = 1;
inline constexpr int32_t kTrapNoMana = 2;
inline constexpr int32_t kTrapBeingDisarmed = 3;
inline constexpr int32_t kTrapReady = 4;

// The flag byte of the record.
inline constexpr uint8_t kTrapTriggerTrapsMask = 0x0F;
inline constexpr uint8_t kTrapInvisible = 0x10;
inline constexpr uint8_t kTrapBlueprintBit = 0x20;

class CTrap : public CStaticThing {
public:
    static constexpr uint16_t kTagClass = kTagClassTrap;
    CTrap() { TagClass |= kTagClass; }

    // --- Slots ---
    int32_t Save(FileSystem::QvFile* file) override;
    int32_t Load(FileSystem::QvFile* file) override;
    int32_t Remove() override;
    int32_t RestoreLinks() override;
    int32_t Process() override;
    void SetOwner(uint16_t playerTag) override;
    uint16_t Destroy() override;
    int32_t GetWidth() override { return 0; }
    int32_t GetHeight() override { return 0; }
    void Dump() override;
    int32_t ShouldShowHealth() override;

    // The manager's init with TypeId already stored: a blueprint at the
    // position, given to the player.
    void Init(uint16_t player, const CFixedVector& position);
    // Ends the upkeep and the trigger links (unless the game is over or the
    // trap is a blueprint) and leaves the player, the tile and the kind list.
    uint16_t Release();

    // Turns a blueprint into a working trap.
    static void Arm(CTrap* trap);
    // 1 blueprint, 0 recharging, 2 no mana, 3 being disarmed, 4 ready, tested
    // in that order.
    int32_t GetStatus();
    void UpdateVisibility();
    void Reveal();
    int32_t IsRecharging();
    // The range effect, at most once in five turns.
    void ShowRange();
    // The trigger-trap links: the owner's traps within one tile.
    void CountTriggerTrapsInRange();
    void AddToNeighbourCounters();
    void RemoveFromNeighbourCounters();

    // --- Triggering and firing (TrapTrigger.cpp) ---
    // Fills the trigger-kind table; the thing manager calls it at Init.
    static void BuildTriggerTable();
    // The nearest visible enemy creature in range (Range + 2 tiles when
    // extended), searched at most once a turn; 0 for none.
    uint16_t FindLineOfSightTarget(int32_t extended);
    int32_t TriggerByLineOfSight(uint16_t* target);
    int32_t TriggerByPressure(uint16_t* target);
    int32_t TriggerByContact(uint16_t* target);
    // 1 when the creature started disarming the trap (state 204).
    int32_t TryStartDisarm(uint16_t creatureTag);
    // Creates and sets up the trap's shot aimed at a point; null when the
    // type fires nothing or the shot is refused (then nothing changes).
    CShot* FireShot(const CFixedVector& point, uint16_t target);
    // At a creature, or one tile ahead with tag 0.
    void FireAt(uint16_t target);
    // Sets the trap off from outside (a job, an object, a boulder).
    void TriggerBy(uint16_t target);
    // The owner's hand slaps the trap: fires it towards the angle when ready.
    void Slap(int32_t angle);
    // The world command's entry (command 64): Slap; 1 for a trap, 0 for none.
    static int32_t FireManually(CTrap* trap, int32_t angle);
    void WarnNoMana();
    // One turn of a trigger trap's wave.
    void RunTriggerWave();
    // The alarm of an alarm trap (a turn's step).
    void RunAlarm();

    uint8_t TriggerTrapsInRange() const { return uint8_t(FlagByte & kTrapTriggerTrapsMask); }
    void SetTriggerTrapsInRange(int32_t count)
    {
        FlagByte = uint8_t((FlagByte & ~kTrapTriggerTrapsMask) | (count & kTrapTriggerTrapsMask));
    }
    int32_t IsInvisible() const { return (FlagByte & kTrapInvisible) ? 1 : 0; }
    void SetInvisible(int32_t on) { FlagByte = uint8_t(on ? FlagByte | kTrapInvisible : FlagByte & ~kTrapInvisible); }

    // --- Fields, in order ---
    uint8_t TypeId = 0;
    TrapTypeData* TypeData = nullptr;
    int32_t RechargeAtTime = 0;          // game turn
    int32_t LastIdleTime = 0;            // game turn
    int32_t NextHealthGainTick = 0;      // game turn
    uint8_t ChargeTimeBeforeShot = 0;    // turns in a row, saturating at 255
    // Bits 0-3 TriggerTrapsInRange, 4 Invisible, 5 mirror of Blueprint,
    // 6-7 kept as read.
    uint8_t FlagByte = 0;
    uint8_t TriggeringTime = 0;          // turns left of the wave, 0..5
    uint8_t ThreatDuration = 0;          // turns
    int32_t Threat = 0;                  // fear spread each turn while nonzero
    uint16_t NearestRoom = 0;            // room tag (alarm traps)
    uint16_t BeingDisarmed = 0;          // creature tag
    uint16_t TriggeringCreature = 0;     // creature tag (trigger traps)
    int32_t TickLastCalledFindLineOfSightTarget = 0;
    uint16_t TagIdOfLastCallToFindLineOfSightTarget = 0;
    int32_t LastRangeShownTick = 0;      // not saved
    // 1 while a blueprint; kept beside the flag byte's bit 5, which the
    // record writes from it.
    int32_t Blueprint = 1;
};

// Presentation helpers of the trap, door and body code: a sample of a bank
// at a point, answering the new handle (the old one given back; 0 without a
// sound system or bank), and a playing sound moved to a point.
uint32_t PlayThingSample(uint32_t handle, uint32_t bank, int32_t sample, const CFixedVector& at);
uint32_t MoveThingSound(uint32_t handle, const CFixedVector& at);
