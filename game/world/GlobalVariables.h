#pragma once
// GlobalVariables: the level's global values, the record of tuning values
// that the level and definition data fill through the numbered level
// variables and that every game subsystem reads at the moment of use.
//
// Most values are kept by variable id (0..242) at the width of their field,
// already cut to that width by the setter; the creature level percentage
// tables and the modifier percentages are tables of their own. A few values
// that the world reads often (the battle-music thresholds, the
// generated-specials limit and interval, the tremor damage and the hand
// capacity) are also named fields, which SetValue keeps equal to the value
// of their id.
//
// The world clears the record when it is attached (the percentage tables
// become 100) and publishes its address through GetGlobalVariables.
#include <cstdint>

inline constexpr int32_t kLevelVariableCount = 243;        // ids 0..242
inline constexpr int32_t kLevelPercentageRows = 32;
inline constexpr int32_t kLevelPercentageColumns = 9;      // levels 2..10
inline constexpr int32_t kModifierPercentageCount = 32;

// Level-variable ids that the world core reads.
inline constexpr int32_t kVariableGameTicksPerSecond = 19;
// Health change per second of a hungry prisoner (16-bit signed; the prison
// applies four times it every four seconds).
inline constexpr int32_t kVariablePrisonerHealthChange = 55;

struct GlobalVariables {
    // Values by level-variable id, each cut to its field's width by the
    // setter (8, 16 or 32 bits); read them with the accessor of the width.
    uint32_t Values[kLevelVariableCount] = {};
    // Creature level percentage tables: row r scales one creature value by
    // experience level; column c holds the percentage for level c + 2
    // (level 1 is never scaled). 100 by default.
    int16_t LevelPercentages[kLevelPercentageRows][kLevelPercentageColumns] = {};
    // The 32 modifier percentages, 100 by default.
    uint16_t ModifierPercentages[kModifierPercentageCount] = {};

    // The values the world core reads by name: each is the value of its
    // variable id (kVariable* below), kept equal to it by SetValue.
    uint32_t BattleMusicLow = 0;           // enemy strength that raises the music to level 257
    uint32_t BattleMusicMiddle = 0;        // ... to 258
    uint32_t BattleMusicHigh = 0;          // ... to 259
    uint8_t GeneratedSpecialsLimit = 0;    // specials the world places at most
    uint32_t GeneratedSpecialsInterval = 0;// seconds of game time between two
    uint16_t TremorDamage = 0;             // a shaken wall loses half of it plus a random part
    uint8_t HandCapacity = 0;              // things a hand holds at most
    uint8_t Gravity = 0;                   // x 256: fall speed gained per turn, 1/16 world unit
    uint8_t WallHitDamage = 0;             // health a wall loses when a thing is thrown against it
    int32_t KnockedOutHealth = 0;          // x turns per second: the health of a knocked-out creature
    uint16_t CombatPitDamageFactor = 0;    // 128ths: the damage factor of combat-pit fighters

    // Fields the level information record sets, which have no variable
    // id: bits 0-10 of a flag word (bits 2-12 of the level's flags) and
    // three bytes.
    uint16_t LevelFlagWord = 0;
    uint8_t LevelInfoBytes[3] = {};

    // Every value 0, every percentage 100.
    void Reset();

    uint32_t GetU32(int32_t id) const { return IsValidId(id) ? Values[id] : 0; }
    int32_t GetI32(int32_t id) const { return int32_t(GetU32(id)); }
    uint16_t GetU16(int32_t id) const { return uint16_t(GetU32(id)); }
    int16_t GetI16(int32_t id) const { return int16_t(GetU32(id)); }
    uint8_t GetU8(int32_t id) const { return uint8_t(GetU32(id)); }
    // Stores the value of an id (already cut to its width) and the named
    // field that mirrors it, if any.
    void SetValue(int32_t id, uint32_t value);

    // Game turns per second of game time (variable 19).
    int32_t GameTicksPerSecond() const { return GetI32(kVariableGameTicksPerSecond); }

    static bool IsValidId(int32_t id) { return id >= 0 && id < kLevelVariableCount; }
};

// Variable ids of the values the world core reads by name.
inline constexpr int32_t kVariableDiggingOthersWalls = 10;   // per turn; 0 with impenetrable walls
inline constexpr int32_t kVariableGeneratedSpecialsLimit = 128;
inline constexpr int32_t kVariableHandCapacity = 167;
inline constexpr int32_t kVariableHeartHealth = 174;
inline constexpr int32_t kVariableBattleMusicLow = 215;
inline constexpr int32_t kVariableBattleMusicMiddle = 216;
inline constexpr int32_t kVariableBattleMusicHigh = 217;
inline constexpr int32_t kVariableGeneratedSpecialsInterval = 222;
inline constexpr int32_t kVariableTremorDamage = 235;

// The record of the attached world (null while no world is attached).
GlobalVariables* GetGlobalVariables();
void SetGlobalVariables(GlobalVariables* values);

// A value of level 1 scaled for a higher level by a row of the attached
// world's level percentages: value x percentage / 100 in 64 bits. Levels 1
// and below are not scaled, levels above 10 take level 10's percentage, and
// without an attached world the percentage is 100.
int64_t ScaleByLevelPercentage(int64_t value, int32_t level, int32_t row);
