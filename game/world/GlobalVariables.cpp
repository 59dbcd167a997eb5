/*
 * Holds the pointer to the level's current global values and keeps those values consistent, with
 * helpers that turn them into turns and percentages. SetGlobalVariables must run before the values
 * have effect; until then the helpers fall back to the default seconds or to 100 percent.
 */
#include "game/world/GlobalVariables.h"

#include <algorithm>
#include <cstdint>

namespace {
// Only borrowed: nothing here frees the object, so its owner must set another pointer or null
// before destroying it.
GlobalVariables* g_globalVariables = nullptr;
} // namespace

// The assignment comes first because it would wipe the later defaults.
void GlobalVariables::Reset()
{
    *this = GlobalVariables{};
    for (auto& row : LevelPercentages)
        for (int16_t& entry : row)
            entry = 100;
    for (uint16_t& entry : ModifierPercentages)
        entry = 100;
    // The values without an id of the level format that are not 0 when a
    // level leaves them unset.
    SetValue(kVariableLockPickTime, 10);
    SetValue(kVariableDeadBodyLifetime, 120);
    SetValue(kVariablePossessedWorkSecond, 100);
    SetValue(kVariableReaperLevel, 10);
}

void GlobalVariables::SetValue(int32_t id, uint32_t value)
{
    if (!IsValidId(id))
        return;
    Values[id] = value;
    // Some ids also have a field of their own, often narrower, so writing Values directly would
    // leave it stale. A hand capacity of 300 stays 300 in Values but becomes 44 in its 8-bit
    // field.
    switch (id) {
    case kVariableBattleMusicLow: BattleMusicLow = value; break;
    case kVariableBattleMusicMiddle: BattleMusicMiddle = value; break;
    case kVariableBattleMusicHigh: BattleMusicHigh = value; break;
    case kVariableGeneratedSpecialsLimit: GeneratedSpecialsLimit = uint8_t(value); break;
    case kVariableGeneratedSpecialsInterval: GeneratedSpecialsInterval = value; break;
    case kVariableTremorDamage: TremorDamage = uint16_t(value); break;
    case kVariableHandCapacity: HandCapacity = uint8_t(value); break;
    case kVariableGravity: Gravity = uint8_t(value); break;
    case kVariableWallHitDamage: WallHitDamage = uint8_t(value); break;
    case kVariableKnockedOutHealth: KnockedOutHealth = int32_t(value); break;
    case kVariableCombatPitDamageFactor: CombatPitDamageFactor = uint16_t(value); break;
    default: break;
    }
}

GlobalVariables* GetGlobalVariables()
{
    return g_globalVariables;
}

void SetGlobalVariables(GlobalVariables* values)
{
    g_globalVariables = values;
}

int32_t GlobalSecondsAsTurns(int32_t id, int32_t defaultSeconds, int32_t turnsPerSecond)
{
    const GlobalVariables* globals = GetGlobalVariables();
    const int64_t seconds = globals ? globals->GetI32(id) : defaultSeconds;
    // The product is formed in 64 bits and clamped, so a huge time stops at the 32-bit limit
    // instead of wrapping.
    return int32_t(std::clamp<int64_t>(seconds * turnsPerSecond, INT32_MIN, INT32_MAX));
}

int64_t ScaleByLevelPercentage(int64_t value, int32_t level, int32_t row)
{
    if (level <= 1 || row < 0 || row >= kLevelPercentageRows)
        return value;
    const GlobalVariables* globals = GetGlobalVariables();
    // Level 2 uses column 0, as level 1 is unscaled, and levels past the table share its last
    // column.
    const int32_t column = std::min(level, kLevelPercentageColumns + 1) - 2;
    const int64_t percentage = globals ? globals->LevelPercentages[row][column] : 100;
    // Division truncates: 150 at 125 percent gives 187.
    return value * percentage / 100;
}
