#pragma once
// CreatureTypeData: the in-game record of one creature type, built once at
// level load from the world's creature definition record, then possibly
// changed by the level's overrides, and read-only during play. Every
// creature points at the record of its type.
//
// Units: turns are game turns; speeds in world units per turn; distances
// named "tiles" in whole tiles, others in world units (4096 a tile); times
// already converted to turns by the builder (value x turns per second /
// 4096, the definition holding seconds in 1/4096); scales in 4096ths.
//
// Level scaling: a value of a creature at experience level L is the base
// value at level 1, else base x the level table's signed percentage for L /
// 100 (64-bit product first, truncating towards zero); GetLevelScaled does
// it for a table index.
#include <cstddef>
#include <cstdint>

#include "game/things/RenderInfo.h"
#include "library/Vector.h"
#include "sound/SoundSystem.h"

class CWorld;
class CEngineInterface;
class CCreature;
class QvStringTable;

inline constexpr int32_t kCreatureAnimationCount = 53;   // ids 0..52, 0 never filled
inline constexpr int32_t kCreatureFootstepCount = 48;
inline constexpr int32_t kCreatureAnimationOffsetCount = 8;

// Level tables of the global values, by the quantity they scale.
enum CreatureLevelTable : int32_t {
    kLevelTableHeight = 0,
    kLevelTableMaxHealth = 1,
    kLevelTableFearThreshold = 2,
    kLevelTableThreatValue = 3,
    kLevelTableMeleeDamage = 4,
    kLevelTablePay = 5,
    kLevelTableMaxGold = 6,
    kLevelTablePossessionCost = 7,
    kLevelTableHungerValue = 9,
    kLevelTableProperty74 = 10,
    kLevelTableExperiencePerLevel = 13,
    kLevelTableExperienceRate0 = 15,
    kLevelTableProperty86 = 19,
    kLevelTableProperty107 = 20,
    kLevelTableProperty108 = 24,
    kLevelTableProperty125 = 26,
    kLevelTableProperty126 = 27,
    kLevelTableRegeneration = 28,
    kLevelTableScale = 29,
};

// A value at an experience level (1..10) with the level table of index
// table: the base at level 1 (and for a level or table out of range), else
// base x percentage / 100.
int32_t GetLevelScaled(int32_t base, int32_t table, int32_t level);
// The global modifier percentage of index 0..31; 100 above 31.
int32_t GetModifierPercentage(int32_t index);

struct CreatureAttractionRequirement {
    uint8_t Value = 0;       // low byte of the requirement value
    uint8_t ValueHigh = 0;   // bits 16..23 of it
    uint8_t Kind = 0;        // 1 rooms of a kind, 2 gold, 3 another player amount, 4 an action
};

struct CreatureSpellSlot {
    uint8_t SpellId = 0;
    uint8_t LevelNeeded = 0;
    uint32_t RechargeTurns = 0;
    int32_t LaunchOffset[3] = {};   // world units
    uint8_t Flags = 0;              // bit 0: play the instance animation
};

struct CreatureJobEntry {
    uint16_t First = 0;      // per turn (at least 1 when nonzero)
    uint16_t Second = 0;
    uint8_t Weight = 0;
    uint8_t JobId = 0;
};

struct CreatureTypeData {
    AnimationRecord Animations[kCreatureAnimationCount];
    uint8_t LightDescriptor[24] = {};   // offset (x, y, z), light value, flag word, last word
    uint32_t DefinitionChecksum = 0;
    uint8_t AlternateTypeId = 0;
    int32_t MovementSpeeds[3] = {};     // world units per turn, modes 0..2
    int32_t Property105 = 0;            // melee reach, world units
    uint16_t MeleeDamage = 0;           // at level 1
    int32_t PossessedWorkRate = 0;      // turns
    int32_t MeleeRechargeTurns = 0;
    int32_t Property82 = 0;             // hunger interval, turns
    int32_t TimeValueA = 0;             // sleep interval, turns
    int32_t SleepTurns = 0;             // 0: the type does not sleep
    CreatureAttractionRequirement AttractionRequirements[2];
    uint8_t Property107 = 0;            // trap-disarm percentage
    CreatureSpellSlot SpellSlots[3];
    uint16_t SlapDamage = 0;
    uint16_t Property58 = 0;            // steering separation class x 4096
    uint16_t Scale = 0;                 // display scale at level 1, 4096ths
    CreatureJobEntry JobPreferences[3];
    uint16_t Width = 0;                 // world units
    CreatureJobEntry SecondJobList[2];
    uint16_t Height = 0;                // world units, at level 1
    CreatureJobEntry ThirdJobList[3];
    uint16_t ViewHeight = 0;
    uint8_t HungerValue = 0;
    uint8_t IdList[4] = {};
    uint8_t RoomValue = 0;
    uint8_t AbilityKinds[2] = {};
    int32_t AbilityValues[2] = {};
    uint8_t DisplayCategory = 0;        // 1..3
    uint8_t FightCategory = 0;          // 1..4
    uint8_t ByteListA[3] = {};
    uint8_t ByteListB[2] = {};
    uint8_t Property129 = 0;
    uint8_t HitEffectKind = 0;
    uint32_t TypeFlags = 0;             // bit 0 workers, 13 flies, 14 one-shot reaper, 15 bodies, 27 substitute
    uint32_t Property147 = 0;
    uint16_t Property59 = 0;            // air friction of a new creature
    uint16_t MaxHealth = 0;             // at level 1
    uint16_t FoodHealth = 0;
    uint16_t FearThreshold = 0;
    uint16_t ThreatValue = 0;           // at level 1
    uint16_t Pay = 0;
    uint16_t MaxGold = 0;               // at level 1
    uint16_t PossessionCost = 0;        // mana a second while possessed, at level 1
    uint16_t TurnRate = 0;              // 2048ths of a turn per turn
    uint16_t Property74 = 0;
    uint16_t RegenerationRate = 0;      // health per turn
    uint16_t NameTextId = 0;
    uint16_t DescriptionTextId = 0;
    uint8_t Property135 = 0;
    uint16_t ExperiencePerLevel = 0;
    uint16_t ExperienceRates[4] = {};   // per turn
    uint16_t Property86 = 0;
    uint16_t AngerAmounts[3] = {};      // per turn
    uint16_t JoblessAnger = 0;          // per turn
    uint16_t SlapAnger = 0;
    uint16_t Property115 = 0;           // per turn
    uint16_t TenWords[10] = {};
    uint16_t Property116 = 0;
    SoundBankHandle SoundBank = 0;
    SoundBankHandle SecondSoundBank = 0;
    CFixedVector AnimationOffsets[kCreatureAnimationOffsetCount];
    int32_t Times120to123[4] = {};      // turns
    int32_t Property125 = 0;            // percentage
    uint16_t Property126 = 0;
    int32_t DirectionOffset = 0;        // eighths of a turn x 256
    uint16_t UnhappyThreshold = 0;      // fraction of 32767
    int32_t Property108 = 0;            // turns
    uint8_t TypeId = 0;                 // the base id; the sort key without bit 27
    uint8_t LairKind = 0;
    uint16_t SlapEffectId = 0;
    uint16_t RegenerationEffectId = 0;
    uint16_t ArrivalEffectId = 0;
    uint16_t DeathEffectId = 0;
    uint8_t MeleeHitEffectId = 0;
    int32_t SightDistance = 0;          // tiles
    int32_t SecondDistance = 0;         // tiles
    int32_t RevealRadius = 0;           // world units
    uint8_t Property98 = 0;
    uint8_t AttractionRequirementCount = 0;
    uint8_t SpellSlotCount = 0;
    uint8_t JobPreferenceCount = 0;
    uint8_t SecondJobCount = 0;
    uint8_t ThirdJobCount = 0;
    uint8_t IdListCount = 0;
    uint16_t Property132 = 0;
    uint32_t Property136 = 0;
    int16_t Property137 = 0;            // health change of a second of torture
    uint16_t Property138 = 0;           // anger of a second of torture
    uint16_t FootstepFrames[kCreatureFootstepCount][2] = {};
    uint32_t Property139 = 0;
    uint32_t Property140 = 0;
    uint32_t Property141 = 0;
    uint16_t Property142 = 0;
    AnimationRecord TortureAnimation;
    uint16_t Property144 = 0;

    // Values the world and player code read under their own names.
    uint8_t OrderKey = 0;               // place in the interface's panel
    uint8_t SightRadius = 0;            // tiles of the square revealed around a creature (2..7)
    uint8_t DropFlags = 0;              // bits 0 and 7: where the hand may drop it
    int32_t Strength = 0;               // summed by CPlayer::GetTotalCreatureValue
    int32_t Speed = 0;                  // the walking speed (the first movement speed)
    uint8_t GiftValue = 0;              // what a gift object gives the type (possession commands)
    uint16_t EffectHeight = 0;          // world units above the creature where its effects show
    // The room rules' anger limit (a tenth of it is the anger at which a
    // disturbed worker leaves its work) and the anger a disturbance adds.
    // The definition record carries neither, so they stay 0 unless set.
    uint16_t AngerLimit = 0;
    int16_t DisturbanceAnger = 0;

    CreatureTypeData();

    // The type's id: AlternateTypeId with type flag bit 27, else TypeId.
    uint8_t GetTypeId() const { return (TypeFlags & (1u << 27)) ? AlternateTypeId : TypeId; }

    // Fills the record from a creature definition's callback record
    // (kCreatureCallbackSize bytes). engine may be null: then no
    // animation is looked up.
    void Build(const uint8_t* callbackRecord, CWorld* world, CEngineInterface* engine);
    // The level's override of one field by kind (0..31; other kinds
    // change nothing that is read).
    void SetOverride(int32_t kind, int32_t value);
    // The world's level variable 77 names the override kind as a property.
    void SetProperty(int32_t property, int32_t value) { SetOverride(property, value); }

    // List entries below the count, else a shared all-zero entry.
    const CreatureAttractionRequirement& GetAttractionRequirement(int32_t index) const;
    const CreatureSpellSlot& GetSpellSlot(int32_t index) const;
    const CreatureJobEntry& GetJobEntry(int32_t index) const;
    const CreatureJobEntry& GetSecondJobEntry(int32_t index) const;
    const CreatureJobEntry& GetThirdJobEntry(int32_t index) const;
    // Offset 0..7, a shared zero vector above.
    const CFixedVector& GetAnimationOffset(int32_t index) const;
    int32_t HasListedId(int32_t id) const;
    int32_t GetAbilityKind(int32_t index) const;
    int32_t GetAbilityValue(int32_t index) const;
    int32_t TestOtherTypeFlag(const CreatureTypeData& other) const;
    // The animation id used for a requested id, and its record.
    int32_t GetAnimationIndex(int32_t id) const;
    const AnimationRecord& GetAnimation(int32_t id) const;
    int32_t HasAnimation(int32_t id) const;
    // Level- and state-scaled values of a creature of this type.
    int32_t GetMeleeDamage(const CCreature& creature) const;
    // The reach of a melee attack, world units.
    int32_t GetReach() const { return Property105; }
    // The threat of a creature of this type at an experience level.
    int32_t GetThreatAtLevel(int32_t level) const { return GetLevelScaled(ThreatValue, kLevelTableThreatValue, level); }
    int32_t GetPossessedWorkRate(const CCreature& creature) const;

    // --- Gold and levels (CreatureGold.cpp) ---
    // The maximum gold at an experience level (level-scaled MaxGold).
    int32_t GetMaxGold(int32_t level) const;
    // What a level-up adds to WorkModifier (4096 = 1.0). The definition
    // record carries no field for it, so it is 0 unless a level sets it.
    int32_t WorkBonusPerLevel = 0;
    int32_t GetWorkBonusPerLevel() const { return WorkBonusPerLevel; }
    // The possession view's zoom (4096 = 1.0). The definition record
    // carries no field for it, so it is 0 (no zoom) unless a level sets it.
    int32_t ZoomFactor = 0;
    // The hold of ability 0 or 1 in possession, ms: the ability's value.
    int32_t GetAbilityDelay(int32_t index) const { return GetAbilityValue(index); }

    // The description shown by the interface, in a buffer of
    // kDescriptionLength wide characters: the main table's row
    // DescriptionTextId with the names of the type's display category
    // (variable 26) and fight category (variable 27), each a row of the
    // same table. The row's result (0, or -1 when it fails).
    static constexpr size_t kDescriptionLength = 512;
    int32_t FormatDescription(char16_t* buffer) const;
    int32_t FormatDescription(const QvStringTable* table, char16_t* buffer) const;
};

// The localized personal names: 500 entries of at most 31 UTF-16
// characters, filled only when the language number is 17.
inline constexpr int32_t kLocalizedNameCount = 500;
inline constexpr int32_t kLocalizedNameLength = 32;   // characters with the terminator
extern char16_t LocalizedCreatureNames[kLocalizedNameCount][kLocalizedNameLength];
// Reads "Data\Text\HXL.dat" when the player settings' language is 17; a
// missing or short file leaves the rest of the table as it was.
void LoadLocalizedCreatureNames();
// The reading itself, from an open file's bytes (the fuzz target and the
// tests call it): fills entries from the start of the table; the number of
// entries filled.
int32_t ReadLocalizedCreatureNames(const uint8_t* bytes, size_t size);
