#pragma once
// GlobalVariables: the level's global values, the record of tuning values
// that the level and definition data fill through the numbered level
// variables and that every game subsystem reads at the moment of use.
//
// Most values are kept by variable id (0..242) at the width of their field,
// already cut to that width by the setter; the creature level percentage
// tables and the modifier percentages are tables of their own. A few values
// that the world reads have no variable id fixed yet (the battle-music
// thresholds, the generated-specials limit and interval, the tremor damage
// and the hand capacity): they are named fields, which the level-variable
// setters fill once their ids are fixed.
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

    // Values without a variable id yet.
    uint32_t BattleMusicLow = 0;           // enemy strength that raises the music to level 257
    uint32_t BattleMusicMiddle = 0;        // ... to 258
    uint32_t BattleMusicHigh = 0;          // ... to 259
    uint8_t GeneratedSpecialsLimit = 0;    // specials the world places at most
    uint32_t GeneratedSpecialsInterval = 0;// seconds of game time between two
    uint16_t TremorDamage = 0;             // a shaken wall loses half of it plus a random part
    uint8_t HandCapacity = 0;              // things a hand holds at most

    // Every value 0, every percentage 100.
    void Reset();

    uint32_t GetU32(int32_t id) const { return IsValidId(id) ? Values[id] : 0; }
    int32_t GetI32(int32_t id) const { return int32_t(GetU32(id)); }
    uint16_t GetU16(int32_t id) const { return uint16_t(GetU32(id)); }
    int16_t GetI16(int32_t id) const { return int16_t(GetU32(id)); }
    uint8_t GetU8(int32_t id) const { return uint8_t(GetU32(id)); }
    void SetValue(int32_t id, uint32_t value)
    {
        if (IsValidId(id))
            Values[id] = value;
    }

    // Game turns per second of game time (variable 19).
    int32_t GameTicksPerSecond() const { return GetI32(kVariableGameTicksPerSecond); }

    static bool IsValidId(int32_t id) { return id >= 0 && id < kLevelVariableCount; }
};

// The record of the attached world (null while no world is attached).
GlobalVariables* GetGlobalVariables();
void SetGlobalVariables(GlobalVariables* values);
