// The strike and spell instances: the melee blow (17) and the three casts
// that create a shot (14 at a point, 15 by the possessed creature, 16 and
// 31 at a thing, led by its movement).
//
// The instance record comes from saved games: Data1 is a tag (the blow) or
// a spell slot (the casts) and Data2 a tag, so each is tested before use: a
// tag must name a live thing of a kind the action can strike, a slot must
// hold a spell of the creature's type. Anything else ends the action with
// no effect.
//
// Units: world units (4096 a tile) for points, angles 2048 a turn, game
// turns for times, hit points for damage. Effects and samples are
// presentation and change nothing of the game.
#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/FightSupport.h"
#include "game/creatures/InstanceCombatRules.h"
#include "game/creatures/State.h"
#include "game/players/Player.h"
#include "game/things/Door.h"
#include "game/things/DoorTypeData.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/Shot.h"
#include "game/nav/NavMath.h"
#include "game/things/ShotTypeData.h"
#include "game/things/ThingManager.h"
#include "game/things/ThingMapAccess.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"
#include "game/world/CreatureSpellType.h"
#include "game/world/World.h"
#include "library/IntMath.h"
#include "library/SineTable.h"
#include "sound/SoundSystem.h"

namespace {

// Creature states the blow moves creatures into.
constexpr int32_t kStateSleepingInLair = 83;
constexpr int32_t kStateWokenInLair = 84;
constexpr int32_t kStateIdle = 1;
constexpr int32_t kStateReaperKilled = 239;
constexpr int32_t kStateVanishing = 242;
// A lair object of this type wakes its sleeper where it lies.
constexpr uint8_t kLairObjectInPlace = 23;
// The type whose blows leave nothing to raise again.
constexpr uint8_t kTypeUnresurrectableBlows = 19;
// The type that takes the reaper's blow a second time.
constexpr uint8_t kTypeReaperDoubled = 28;
// Attacker type flag: the instance animation plays.
constexpr uint32_t kTypePlaysStrikeAnimation = 1u << 29;
constexpr int32_t kSampleStrike = 219;
// The shot type that flies straight into the creature named by Data2.
constexpr uint8_t kShotTypeNoMiss = 30;

// The live thing named by a saved 32-bit tag value, when it is of one of
// the kinds a strike or a spell may reach; null for values outside 1..65535.
CThing* StrikableThing(int32_t tag, bool deadBodies)
{
    if (tag <= 0 || tag > 0xFFFF)
        return nullptr;
    CThing* thing = fight::LiveThing(uint16_t(tag));
    if (!thing)
        return nullptr;
    switch (thing->Type) {
    case kThingCreature:
    case kThingObject:
    case kThingTrap:
    case kThingDoor:
        return thing;
    case kThingDeadBody:
        return deadBodies ? thing : nullptr;
    default:
        return nullptr;
    }
}

void PlayFromBank(uint32_t& handle, SoundBankHandle bank, int32_t sample, const CFixedVector& at)
{
    if (sample == 0)
        return;
    if (CSoundSystemInterface* sound = GetSoundSystem()) {
        const int32_t point[3] = {at.x, at.y, at.z};
        handle = sound->PlaySoundAt(handle, bank, sample, point);
    }
}

} // namespace

namespace combatrules {

int32_t MeleeAngleBonus(int32_t damage, int32_t attackerX, int32_t attackerY, int32_t victimX, int32_t victimY)
{
    // The direction from victim to attacker; a blow from behind (the far
    // half of the circle from angle 0) earns up to half as much again.
    int32_t a = IntArcTan2(attackerX - victimX, attackerY - victimY) & 2047;
    if (a > 1023)
        a = 2046 - a;
    return DamageWithAngleBonus(damage, a);
}

int32_t DamageWithAngleBonus(int32_t damage, int32_t angle)
{
    const int32_t u = angle / 20;
    if (u <= 15)
        return damage;
    return SaturateToInt32(int64_t(damage) + int64_t(damage) * u / 100);
}

int32_t ScaleByAttackModifiers(int32_t damage, int32_t first, int32_t second)
{
    int64_t d = damage;
    if (first > 0)
        d = d * (first + 10) * 10 / 100;
    if (second > 0)
        d = d * (int64_t(second) * 15 + 100) / 100;
    return SaturateToInt32(d);
}

CFixedVector RotateLaunchOffset(const int32_t offset[3], int32_t angle, bool possessed)
{
    if (possessed)
        return CFixedVector{0, 0, offset[2]};
    const int64_t s = SineOf(angle), c = CosineOf(angle);
    const int64_t ox = offset[0], oy = offset[1];
    // Divisions, not shifts: the offsets of a left-hand side round toward 0.
    return CFixedVector{int32_t((ox * c - oy * s) / 65536), int32_t((oy * c + ox * s) / 65536), offset[2]};
}

CFixedVector LeadAim(const CFixedVector& aim, const CFixedVector& from, const CFixedVector& last)
{
    // Magnitudes below 2^32, whose squares fit 64 unsigned bits.
    const int64_t sx = int64_t(aim.x) - from.x;
    const int64_t sy = int64_t(aim.y) - from.y;
    const uint64_t dx = uint64_t(sx < 0 ? -sx : sx);
    const uint64_t dy = uint64_t(sy < 0 ? -sy : sy);
    // The distance in whole tiles: (dx^2 >> 12) + (dy^2 >> 12) is 4096 per
    // tile squared (below 2^53), << 4 makes the root 256 per tile.
    const uint64_t shifted = (((dx * dx) >> 12) + ((dy * dy) >> 12)) << 4;
    const int64_t d = int64_t(IntSqrt64(shifted) >> 8);
    CFixedVector led = aim;
    led.x = SaturateToInt32(int64_t(aim.x) + (int64_t(aim.x) - last.x) * d * 3 / 2);
    led.y = SaturateToInt32(int64_t(aim.y) + (int64_t(aim.y) - last.y) * d * 3 / 2);
    return led;
}

} // namespace combatrules

// --- The melee blow (17) ---

int32_t CCreature::InstanceMeleeAttack()
{
    if (TypeData && (TypeData->TypeFlags & kTypePlaysStrikeAnimation))
        Flags2 |= kCreaturePlayInstanceAnimation;
    else
        Flags2 &= ~kCreaturePlayInstanceAnimation;
    if (!(Flags & kCreaturePossessed) && TypeData &&
        Instance.StillWaiting(fight::CurrentTurn(), int64_t(TypeData->MeleeRechargeTurns) - 1))
        return 1;

    CThing* thing = StrikableThing(Instance.Data1, true);
    if (!thing || thing->MapWhoType == kMapWhoOffMap || !thing->IsPhysical() || !TypeData)
        return 0;
    CPhysicalThing* victim = static_cast<CPhysicalThing*>(thing);
    int32_t damage = -TypeData->GetMeleeDamage(*this);
    // The blow lands at the attacker's mesh point 0, or at the victim's
    // position when the engine has none (the point places effects only).
    CFixedVector hitPoint = victim->Position;
    fight::MeshPointOf(*this, 0, hitPoint);
    const bool reaper = (TypeData->TypeFlags & kCreatureTypeOneShotReaper) != 0;

    CCreature* creatureVictim = nullptr;
    if (victim->Type == kThingCreature) {
        creatureVictim = static_cast<CCreature*>(victim);
        if (creatureVictim->State.CurrentState == kStateSleepingInLair && creatureVictim->LairId != 0) {
            CObject* lair = static_cast<CObject*>(fight::LiveThingOfKind(creatureVictim->LairId, kThingObject));
            if (lair && lair->TypeId == kLairObjectInPlace) {
                creatureVictim->SetState(kStateWokenInLair);
            } else if (lair) {
                lair->RenderInfo.StateByte |= kRenderVisible;
                creatureVictim->RenderInfo.StateByte |= kRenderVisible;
                creatureVictim->CancelInstance();
                const int32_t a = (int32_t(lair->Angle) * -410) & 2047;
                CFixedVector beside = lair->Position;
                beside.x += SineOf(a) >> 16;
                beside.y += CosineOf(a) >> 16;
                creatureVictim->MoveTo(beside);
                creatureVictim->SetState(kStateIdle);
            }
        }
        if (creatureVictim->InvulnerableTimer != 0)
            return 0;
        const uint8_t material = creatureVictim->TypeData ? creatureVictim->TypeData->HitEffectKind : 0;
        ShowHitEffect(TypeData->MeleeHitEffectId, material, hitPoint);
        if (reaper && creatureVictim->PlayerId == PlayerId) {
            StopAttackingSpecificCreature(creatureVictim->TagId);
            SetState(kStateVanishing);
            creatureVictim->Flags &= ~kCreatureDeadBodyOnDestroy;
            creatureVictim->Kill();
            return 0;
        }
        damage = combatrules::MeleeAngleBonus(damage, Position.x, Position.y, victim->Position.x,
                                              victim->Position.y);
    } else if (victim->Type == kThingDoor) {
        const CDoor* door = static_cast<const CDoor*>(victim);
        ShowHitEffect(TypeData->MeleeHitEffectId, door->TypeData ? door->TypeData->MaterialKind : 0, hitPoint);
    } else if (victim->Type == kThingTrap) {
        const CTrap* trap = static_cast<const CTrap*>(victim);
        ShowHitEffect(TypeData->MeleeHitEffectId, trap->TypeData ? trap->TypeData->Kind : 0, hitPoint);
    } else if (victim->Type == kThingObject) {
        const CObject* object = static_cast<const CObject*>(victim);
        ShowHitEffect(TypeData->MeleeHitEffectId, object->TypeData ? object->TypeData->Material : 0, hitPoint);
    }

    if (damage != 0) {
        const CWorld* world = GetCurrentWorld();
        CPlayer* owner = world ? const_cast<CWorld*>(world)->GetPlayer(PlayerId) : nullptr;
        if (owner)
            damage = combatrules::ScaleByAttackModifiers(damage, owner->GetAttackModifier(0),
                                                         owner->GetAttackModifier(1));
        const bool unresurrectable = TypeId == kTypeUnresurrectableBlows && creatureVictim;
        const bool wasMarked = creatureVictim && (creatureVictim->Flags2 & kCreatureCantBeResurrected);
        if (unresurrectable)
            creatureVictim->Flags2 |= kCreatureCantBeResurrected;
        victim->ChangeHealth(damage, PlayerId, 0);
        if (unresurrectable && !wasMarked)
            creatureVictim->Flags2 &= ~kCreatureCantBeResurrected;
        if (reaper && creatureVictim && creatureVictim->TypeId == kTypeReaperDoubled)
            creatureVictim->ApplyHealthChange(damage);
    }
    if (reaper && victim->IsDead())
        SetState(kStateReaperKilled);
    PlaySample(kSampleStrike);
    return 0;
}

// --- The casts (14, 15, 16 and 31) ---

namespace {

// The opening the casts share, up to the new shot: 1 to wait another turn,
// 0 when the action ends without a shot, 2 with the shot in *out.
int32_t OpenCast(CCreature& c, uint16_t owner, bool needTarget, CShot** out, CFixedVector* launch,
                 CThing** target)
{
    *out = nullptr;
    if (!c.TypeData)
        return 0;
    // GetSpellSlot answers an empty slot for indexes out of range.
    const CreatureSpellSlot& slot = c.TypeData->GetSpellSlot(c.Instance.Data1);
    if (slot.SpellId == 0)
        return 0;
    if (slot.Flags & 1)
        c.Flags2 |= kCreaturePlayInstanceAnimation;
    else
        c.Flags2 &= ~kCreaturePlayInstanceAnimation;
    const bool possessed = (c.Flags & kCreaturePossessed) != 0;
    if (!possessed && c.Instance.StillWaiting(fight::CurrentTurn(), int64_t(slot.RechargeTurns)))
        return 1;

    CWorld* world = GetCurrentWorld();
    ThingManager* manager = GetThingManager();
    const CreatureSpellType* spell = world ? world->GetCreatureSpellType(slot.SpellId) : nullptr;
    if (!spell || !manager)
        return 0;
    const uint8_t shotType = combatrules::SpellShotType(*spell);
    if (shotType == 0)
        return 0;
    if (needTarget) {
        // Tested before the shot is made, so that a stale tag leaves no
        // shot standing unlaunched.
        *target = StrikableThing(c.Instance.Data2, true);
        if (!*target)
            return 0;
    }
    const CFixedVector offset = combatrules::RotateLaunchOffset(slot.LaunchOffset, c.Angle, possessed);
    *launch = CFixedVector{SaturateToInt32(int64_t(c.Position.x) + offset.x), SaturateToInt32(int64_t(c.Position.y) + offset.y),
                           SaturateToInt32(int64_t(c.Position.z) + offset.z)};
    CShot* shot = nullptr;
    if (!manager->CreateShot(shotType, owner, *launch, c.Angle, &shot, 0) || !shot)
        return 0;
    if (shot->TypeData)
        PlayFromBank(shot->SoundHandle, shot->TypeData->SoundBank, combatrules::SpellSample(*spell), c.Position);
    shot->Data1 = combatrules::SpellShotValue(*spell, 0);
    shot->Data2 = combatrules::SpellShotValue(*spell, 1);
    shot->CastByThingId = c.TagId;
    *out = shot;
    return 2;
}

} // namespace

int32_t CCreature::InstanceCastSpell()
{
    CShot* shot = nullptr;
    CFixedVector launch;
    const int32_t opened = OpenCast(*this, PlayerId, false, &shot, &launch, nullptr);
    if (opened != 2)
        return opened;
    shot->SetTargetPosition(Instance.Target);
    shot->LaunchTowards(Instance.Target);
    shot->CastBy = TagId;
    return 0;
}

int32_t CCreature::InstanceCastSpellPossessed()
{
    CShot* shot = nullptr;
    CFixedVector launch;
    const int32_t opened = OpenCast(*this, PlayerId, false, &shot, &launch, nullptr);
    if (opened != 2)
        return opened;
    if (Flags & kCreaturePossessed) {
        shot->CastByPosessed = 1;
        if (Flags & kCreatureSniperMode)
            shot->SniperMode = 1;
    }
    if (shot->TypeId == kShotTypeNoMiss) {
        if (Instance.Data2 > 0 && Instance.Data2 <= 0xFFFF) {
            if (CCreature* target = fight::LiveCreature(uint16_t(Instance.Data2))) {
                shot->TargetThing = target->TagId;
                shot->SetTargetPosition(target->Position);
            }
        }
        return 0;
    }
    shot->MaxRange = Instance.Data3;
    shot->StartPosition = launch;
    shot->Angle = Angle;
    shot->SetTargetPosition(Instance.Target);
    shot->LaunchTowards(Instance.Target);
    return 0;
}

int32_t CCreature::InstanceRangedAttack()
{
    // A combat-pit fighter's shots count for the hero side.
    const uint16_t owner = (Flags & kCreatureCombatPitFighter) ? GoodPlayerId : PlayerId;
    CShot* shot = nullptr;
    CFixedVector launch;
    CThing* target = nullptr;
    const int32_t opened = OpenCast(*this, owner, true, &shot, &launch, &target);
    if (opened != 2)
        return opened;
    shot->TargetThing = target->TagId;
    CFixedVector aim = target->Position;
    aim.z = SaturateToInt32(int64_t(aim.z) + target->GetHeight() / 2);
    const CFixedVector* last = target->GetLastPosition();
    aim = combatrules::LeadAim(aim, Position, last ? *last : target->Position);
    shot->SetTargetPosition(aim);
    shot->LaunchTowards(aim);
    shot->CastBy = TagId;
    return 0;
}
