#pragma once
// GlobalVariables: the level's global values, the record of tuning values
// that the level and definition data fill through the numbered level
// variables and that every game subsystem reads at the moment of use.
//
// Most values are kept by variable id (0..262) at the width of their field,
// already cut to that width by the setter; the creature level percentage
// tables and the modifier percentages are tables of their own. A few values
// that the world reads often (the battle-music thresholds, the
// generated-specials limit and interval, the tremor damage, the hand
// capacity and four values of the things' movement and health) are also
// named fields, which SetValue keeps equal to the value of their id.
//
// Ids 243 to 262 are values that the code reads but that no id of the
// level format sets: they are set by variable records like any other. A
// level that does not set one plays with its default, which Reset gives
// (0 unless listed below).
//
// The world clears the record when it is attached (the percentage tables
// become 100) and publishes its address through GetGlobalVariables.
#include <cstdint>

inline constexpr int32_t kLevelVariableCount = 263;        // ids 0..262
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
    // Values the player interface reads that no level record sets: the
    // largest drag rectangle, per axis (tiles), and the possession options
    // (bit 0: a right click in first person leaves possession).
    uint8_t MaxDragSize = 9;
    uint8_t PossessionOptions = 1;

    // Every value 0 but the defaults of ids 243-262 below, every
    // percentage 100.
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

// Values without an id of the level format. Widths as stored; "s" marks a
// time in seconds of game time, which the reader turns into game turns.
inline constexpr int32_t kVariableGravity = 243;               // 8: x 256, fall speed gained per turn
inline constexpr int32_t kVariableWallHitDamage = 244;         // 8: health a wall loses to a thrown thing
inline constexpr int32_t kVariableKnockedOutHealth = 245;      // 32, s: health of a knocked-out creature
inline constexpr int32_t kVariableCombatPitDamageFactor = 246; // 16: 128ths
inline constexpr int32_t kVariableLockPickTime = 247;          // 32, s (default 10)
inline constexpr int32_t kVariableDeadBodyLifetime = 248;      // 32, s (default 120)
inline constexpr int32_t kVariableSkeletonArmyLifetime = 249;  // 8, s
inline constexpr int32_t kVariableLeavingHealth = 250;         // signed 8: health change a second while leaving
inline constexpr int32_t kVariableInjuryPercent = 251;         // 8: below it, of the maximum, a creature is injured
inline constexpr int32_t kVariableSlapForce = 252;             // signed 16
inline constexpr int32_t kVariableCasinoGamblingDuration = 253;// 16
inline constexpr int32_t kVariableLateArrivalPayLimit = 254;   // 32: turns
inline constexpr int32_t kVariablePossessionLossMana = 255;    // 16
inline constexpr int32_t kVariablePossessedAttackPercent = 256;// signed 16
inline constexpr int32_t kVariablePossessedWorkPercent = 257;  // signed 16
inline constexpr int32_t kVariablePossessedWorkSecond = 258;   // 8: percent (default 100)
inline constexpr int32_t kVariableCombatPitPercent = 259;      // 8
inline constexpr int32_t kVariablePrayerHeal = 260;            // 16: health a second while praying
inline constexpr int32_t kVariableTypeEffectAnger = 261;       // signed 16
inline constexpr int32_t kVariableReaperLevel = 262;           // 8 (default 10)

// The record of the attached world (null while no world is attached).
GlobalVariables* GetGlobalVariables();
// The signed 32-bit value of an id in seconds of game time as game turns
// (x turns per second, saturated to 32 bits); without an attached world
// the given default seconds.
int32_t GlobalSecondsAsTurns(int32_t id, int32_t defaultSeconds, int32_t turnsPerSecond);
void SetGlobalVariables(GlobalVariables* values);

// A value of level 1 scaled for a higher level by a row of the attached
// world's level percentages: value x percentage / 100 in 64 bits. Levels 1
// and below are not scaled, levels above 10 take level 10's percentage, and
// without an attached world the percentage is 100.
int64_t ScaleByLevelPercentage(int64_t value, int32_t level, int32_t row);
