#pragma once
// The arithmetic of the strike and spell instances, apart from the
// handlers so that each rule can be checked on its own, and the fields of
// a creature spell record that the casts read.
//
// Units: world units for points and offsets, angles 2048 a turn, hit points
// for damage (negative: a loss). Every product is formed in 64 bits and the
// result saturates to 32 bits.
#include <algorithm>
#include <cstdint>

#include "game/world/CreatureSpellType.h"
#include "game/world/GlobalVariables.h"
#include "library/Vector.h"

namespace combatrules {

// The blow's damage after the angle bonus, the angle being the map
// direction from victim to attacker folded to 0..1023: u = angle / 20, and
// above 15 the damage gains u percent (toward zero).
int32_t DamageWithAngleBonus(int32_t damage, int32_t angle);
// The same from the two positions.
int32_t MeleeAngleBonus(int32_t damage, int32_t attackerX, int32_t attackerY, int32_t victimX, int32_t victimY);
// The attacking player's two attack-modifier bytes: m1 > 0 scales by
// (m1 + 10) x 10 / 100, then m2 > 0 by (m2 x 15 + 100) / 100.
int32_t ScaleByAttackModifiers(int32_t damage, int32_t first, int32_t second);
// A spell slot's launch offset turned with the caster's angle (16.16 sine
// table, divided toward zero); a possessed caster drops x and y.
CFixedVector RotateLaunchOffset(const int32_t offset[3], int32_t angle, bool possessed);
// The ranged aim led by the target's last move: d whole tiles from the
// caster, aim += (aim - last) x d x 3 / 2 on x and y.
CFixedVector LeadAim(const CFixedVector& aim, const CFixedVector& from, const CFixedVector& last);

// The creature spell record's fields the casts and the spell conditions
// read: the shot type is the kind byte (stored 231; the possession
// commands compare it with 30), the condition kind the second byte (stored
// 238), the sample the first 16-bit value (stored 216) and the shot's two
// values the second and third 32-bit values (stored 204 and 212).
inline uint8_t SpellShotType(const CreatureSpellType& spell) { return spell.Bytes[0]; }
inline uint8_t SpellConditionKind(const CreatureSpellType& spell) { return spell.Bytes[1]; }
inline int32_t SpellSample(const CreatureSpellType& spell) { return spell.Value216; }
inline int32_t SpellShotValue(const CreatureSpellType& spell, int32_t which)
{
    return int32_t(spell.Values[1 + (which & 1)]);
}

// The global values of prayer and of the per-type anger: health a second
// while praying (16-bit) and the anger amount of the per-type effects
// (signed 16-bit); 0 without an attached level.
inline int32_t PrayerHealPerSecond()
{
    const GlobalVariables* globals = GetGlobalVariables();
    return globals ? globals->GetU16(kVariablePrayerHeal) : 0;
}
inline int32_t TypeEffectAnger()
{
    const GlobalVariables* globals = GetGlobalVariables();
    return globals ? globals->GetI16(kVariableTypeEffectAnger) : 0;
}

} // namespace combatrules
