#pragma once
// TrapTypeData: the in-game record of one trap type, built from the trap
// definition record at level load and read-only during play. The world
// keeps the records sorted by TypeId.
//
// Units: times in game turns (the definition holds seconds x 4096, turned
// into turns as value x turns per second / 4096 when the record is built);
// Range in tiles; health in hit points; ShotOffset in world units in the
// trap's own frame (x across, y along its facing, z up).
#include <cstddef>
#include <cstdint>

#include "game/things/RenderInfo.h"
#include "sound/SoundSystem.h"

class CEngineInterface;
class QvStringTable;

// TrapTypeFlags: the bits of TrapTypeData::Flags the trap code reads.
inline constexpr uint32_t kTrapFlagRevealOnFire = 0x2;
inline constexpr uint32_t kTrapFlagDisarmable = 0x10;
inline constexpr uint32_t kTrapFlagStartsInvisible = 0x20;
inline constexpr uint32_t kTrapFlagFacesTarget = 0x80;
inline constexpr uint32_t kTrapFlagPaysPerShot = 0x100;
inline constexpr uint32_t kTrapFlagKeepStandingAnimation = 0x200;
inline constexpr uint32_t kTrapFlagAlarm = 0x800;

// TriggerKind values.
inline constexpr uint8_t kTriggerLineOfSight = 1;
inline constexpr uint8_t kTriggerPressure = 2;
inline constexpr uint8_t kTriggerContact = 3;   // a trigger trap: fires the traps around it

// The definition record's layout (offsets into the callback record: the
// 42 presence words, then the 579 stored bytes).
inline constexpr int32_t kTrapDefinitionSize = 747;

struct TrapTypeData {
    // Clears the four animation records and zeroes everything else.
    TrapTypeData();

    AnimationRecord Animations[4];    // 2 standing, 3 firing; 0 and 1 built but unused here
    uint32_t DefinitionChecksum = 0;  // unsigned byte sum of the 747-byte callback record
    int32_t Range = 0;                // tiles
    int32_t RechargeTime = 0;         // turns between shots
    int32_t ChargeTime = 0;           // turns in a row the trigger must hold
    int32_t ShotData1 = 0;
    int32_t ShotData2 = 0;
    int32_t IdleEffectInterval = 0;   // turns, 0 = none
    uint32_t Flags = 0;               // TrapTypeFlags; also 0x8000 not in the cheat list, 0x10000 and
                                      // 0x20000 obstacles for steering
    uint16_t ThreatAmount = 0;
    int32_t ThreatTime = 0;           // turns; its low 8 bits become a shot's ThreatDuration
    uint16_t GoldCost = 0;
    uint16_t ManufacturePoints = 0;   // manufacture points one trap of the type needs
    uint16_t ManaUpkeep = 0;          // mana per second of an armed trap
    uint16_t Value684 = 0;            // copied
    int32_t ManaCost = 0;             // mana per shot (flag 0x100)
    uint16_t IdleEffectHeight = 0;    // world units above the trap; also its height for an enemy's touch test
    uint16_t MaxHealth = 0;
    uint16_t Health = 0;              // the same value under the name the possession code reads
    uint16_t HealthGain = 0;          // hit points once a game second
    uint16_t Value686 = 0;            // copied
    uint16_t NameTextId = 0;
    uint16_t DescriptionTextId = 0;
    uint16_t Value678 = 0;            // copied
    uint16_t Value680 = 0;            // copied
    SoundBankHandle SoundBank = 0;
    uint8_t TypeId = 0;
    uint16_t IdleEffect = 0;
    uint16_t NoManaEffect = 0;
    uint16_t DeathEffect = 0;
    uint8_t ShotTypeId = 0;           // 0: the trap fires nothing
    uint8_t Kind = 0;                 // the copied byte after ShotTypeId; 26: its shots are rolling boulders
    uint8_t TriggerKind = 0;          // kTrigger*
    uint8_t CrateObjectType = 0;      // the object type of the type's crate, 0: none
    // the two copied bytes
    uint8_t Value727 = 0;
    uint8_t Value728 = 0;
    int32_t ShotOffset[3] = {};
    int32_t Value741 = 0;             // copied
    uint8_t OrderKey = 0;             // place in the interface's panel (the stored order key)

    // Fills the record from a 747-byte callback record: each field only when
    // its presence word is nonzero, ShotOffset always.
    void Build(const uint8_t* callbackRecord, CEngineInterface* engine);
    // GoldCost x the level's sell percentage (value 104) / 100.
    int32_t GetSellValue() const;

    // The description shown by the interface, in a buffer of
    // kDescriptionLength wide characters: the main table's row
    // DescriptionTextId with the mana per shot (variable 25) and the mana
    // per second (variable 24), or " " for a type without one. The row's
    // result (0, or -1 when it fails).
    static constexpr size_t kDescriptionLength = 512;
    int32_t FormatDescription(char16_t* buffer) const;
    int32_t FormatDescription(const QvStringTable* table, char16_t* buffer) const;
};
