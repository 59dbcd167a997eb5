// The combat side of the instances: the hit effects and sounds of a blow,
// and the conditions under which a creature spell may be cast.
//
// Units: world units for points; health in hit points. Effects and samples
// are presentation: they change nothing of the game.
#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/InstanceCombatRules.h"
#include "game/creatures/State.h"
#include "game/creatures/WeaponSounds.h"
#include "game/world/CreatureSpellType.h"
#include "game/world/World.h"
#include "sound/SoundSystem.h"

namespace {

// Turns a landed blow into an effect and a sound, and answers whether a creature may use a spell
// now. ShowHitEffect finds the weapon's row and picks an effect and sample from it by the victim's
// material. IsCreatureSpellUsable reads the condition kind from the spell record and calls the
// matching predicate through SpellConditionTable, which tests the creature's timers, health or
// state group.
constexpr int32_t kEffectHit = 237;

} // namespace

// --- Hit effects ---

void CCreature::ShowHitEffect(int32_t weaponId, int32_t materialKind, const CFixedVector& point)
{
    const WeaponSoundEntry* row = FindWeaponSound(weaponId);
    if (!row)
        return;
    const WeaponHitPair pair = WeaponHitPairFor(*row, materialKind);
    if (CWorld* world = GetCurrentWorld()) {
        // The general hit effect is shown whatever the material; the pair's effect comes on top of
        // it, and a zero Effect or Sample means there is none.
        world->CreateEffectAt(kEffectHit, PlayerId, point, 0, nullptr);
        if (pair.Effect != 0)
            world->CreateEffectAt(pair.Effect, PlayerId, point, 0, nullptr);
    }
    if (pair.Sample != 0) {
        if (CSoundSystemInterface* sound = GetSoundSystem()) {
            const int32_t at[3] = {Position.x, Position.y, Position.z};
            SoundHandle = sound->PlaySoundAt(SoundHandle, row->Bank, pair.Sample, at);
        }
    }
}

// --- Creature spell conditions ---

int32_t CCreature::IsSpeedUnchanged()
{
    return SpeedChangeTimer == 0 ? 1 : 0;
}

int32_t CCreature::IsBelowHalfHealth()
{
    // The maximum is halved by a shift, rounding down, and the test is strict: with a maximum of
    // 75 the limit is 37, so 37 answers 0 and 36 answers 1.
    return Health < (GetMaxHealth() >> 1) ? 1 : 0;
}

int32_t CCreature::IsFightingWithoutArmour()
{
    return State.GetGroup() == kStateGroupFighting && ArmourTimer == 0 ? 1 : 0;
}

int32_t CCreature::IsFightingWithoutInvulnerability()
{
    return State.GetGroup() == kStateGroupFighting && InvulnerableTimer == 0 ? 1 : 0;
}

int32_t CCreature::IsFightingVisible()
{
    return State.GetGroup() == kStateGroupFighting && InvisibleTimer == 0 ? 1 : 0;
}

// Indexed directly by condition kind, so a row's place must match its number; row 0 has no
// routine, which makes kind 0 unusable.
const SpellConditionRow SpellConditionTable[kSpellConditionCount] = {
    {nullptr, 0},
    {&CCreature::IsSpeedUnchanged, 1},
    {&CCreature::IsBelowHalfHealth, 2},
    {&CCreature::IsFightingWithoutArmour, 3},
    {&CCreature::IsFightingWithoutInvulnerability, 4},
    {&CCreature::IsFightingVisible, 5},
};

int32_t IsCreatureSpellUsable(CCreature* creature, int32_t spellId)
{
    CWorld* world = GetCurrentWorld();
    // The range is tested before the id is narrowed to 8 bits; otherwise 257 would look up spell
    // 1.
    if (!creature || !world || spellId <= 0 || spellId > 255)
        return 0;
    const CreatureSpellType* spell = world->GetCreatureSpellType(uint8_t(spellId));
    if (!spell)
        return 0;
    const int32_t kind = combatrules::SpellConditionKind(*spell);
    if (kind <= 0 || kind >= kSpellConditionCount || !SpellConditionTable[kind].Routine)
        return 0;
    return (creature->*SpellConditionTable[kind].Routine)();
}
