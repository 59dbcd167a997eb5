// A worker taken up by the creature its player possesses: held in front of
// it (state 247), thrown (248), sliding to a stop (249), then back to idle.
//
// Positions and velocities in world units (4096 a tile; velocities per
// turn); angles in 2048ths of a turn; the sine tables give 65536 for 1.0.
// Health in hit points.
#include <algorithm>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/Map.h"
#include "game/world/World.h"
#include "library/IntMath.h"
#include "library/Random.h"
#include "library/SineTable.h"

namespace {

constexpr int32_t kStateHeld = 247;
constexpr int32_t kStateThrown = 248;
constexpr int32_t kStateSliding = 249;
constexpr int32_t kEffectLanding = 117;
constexpr int32_t kLandingDamage = 50;
// Half a tile in front of the possessed creature.
constexpr int64_t kHeldDistance = 2048;
// The upward part of a throw.
constexpr int32_t kThrowLift = 16384;

int32_t Sign(int32_t v)
{
    return (v > 0) - (v < 0);
}

// The thing code's two collision tests, leaving out the thrown creature
// itself (it touches itself).
int32_t IsOtherEnemyTarget(CThing* searcher, CThing* candidate, int32_t user)
{
    return candidate != searcher ? IsEnemyTarget(searcher, candidate, user) : 0;
}

int32_t IsOtherFriendlyTarget(CThing* searcher, CThing* candidate, int32_t user)
{
    return candidate != searcher ? IsFriendlyTarget(searcher, candidate, user) : 0;
}

} // namespace

int32_t CState::StartBeingHeld()
{
    if (!Creature || !Creature->TypeData || !(Creature->TypeData->TypeFlags & kCreatureTypeWorker))
        return 0;
    return SetState(kStateHeld);
}

int32_t CState::HeldByPossessedCreature()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    if (c.Flags & kCreatureThrownByPossessed) {
        c.RenderInfo.StateByte |= kRenderVisible;
        // A refused change leaves the creature held without the impulse; the
        // throw is tried again next turn while the flag stays.
        if (SetState(kStateThrown)) {
            const int32_t d = c.ThrownDirection & 2047;
            c.AddForceVelocity(CFixedVector{SaturateToInt32(2 * int64_t(SineOf(d))), SaturateToInt32(-2 * int64_t(CosineOf(d))),
                                            kThrowLift});
            // The throw itself is no wall hit: the thrown state compares
            // each turn's velocity with the last one it saw.
            c.OldForceVelocity = c.ForceVelocity;
        }
        return 1;
    }
    CPlayer* owner = c.GetOwner();
    CCreature* possessed = owner ? LiveCreatureOfTag(owner->CreaturePossessed) : nullptr;
    if (possessed && possessed != &c) {
        // The held worker rides half a tile in front of the possessed
        // creature, at the height of its view (the type record's height of
        // the possession view), unseen.
        const int32_t g = possessed->Angle & 2047;
        const int32_t height = possessed->TypeData ? possessed->TypeData->ViewHeight : 0;
        const CFixedVector at{SaturateToInt32(int64_t(possessed->Position.x) + ((SineOf(g) * kHeldDistance) >> 16)),
                              SaturateToInt32(int64_t(possessed->Position.y) - ((CosineOf(g) * kHeldDistance) >> 16)),
                              SaturateToInt32(int64_t(possessed->Position.z) + height)};
        c.MoveTo(at);
        c.RenderInfo.StateByte &= uint8_t(~kRenderVisible);
        return 1;
    }
    // Nobody is possessed any more: the worker drops.
    c.Flags &= ~kCreatureHeldByPossessed;
    if (owner && owner->CreatureHeldInPossession == c.TagId)
        owner->CreatureHeldInPossession = 0;
    c.RenderInfo.StateByte |= kRenderVisible;
    c.OldForceVelocity = c.ForceVelocity;
    SetState(kStateThrown);
    return 1;
}

template <>
int32_t CState::spJobState<248>()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    CWorld* world = GetCurrentWorld();
    const int32_t s = c.GetSpeed();
    // 1: the spin.
    c.Angle = uint16_t((int32_t(c.Angle) + c.WallHitFlipIt) & 2047);
    // 2: a wall turned it back.
    const CFixedVector velocity = c.ForceVelocity;
    if (Sign(velocity.x) != Sign(c.OldForceVelocity.x) || Sign(velocity.y) != Sign(c.OldForceVelocity.y)) {
        c.WallHitFlipIt = int32_t(Random(2000, &World->GameSeed, "PossessionStates", __LINE__)) - 1000;
        c.DamageFromWallHit = SaturateToInt32(int64_t(c.DamageFromWallHit) + c.Health);
    }
    // 3.
    c.OldForceVelocity = velocity;
    // 4: landed.
    if (world && c.Position.z == world->GetFloorHeightAtPoint(c.Position)) {
        world->CreateEffectAt(kEffectLanding, c.PlayerId, c.Position, int16_t(c.Angle), nullptr);
        c.ChangeHealth(SaturateToInt32(-int64_t(kLandingDamage) - c.DamageFromWallHit), c.PlayerId, 0);
        if (c.Health > 0)
            SetState(kStateSliding);
        return 1;
    }
    // 5: in the air, a thing it touches: an enemy first, else one of its
    // own side.
    CMap* map = world ? &world->Map : nullptr;
    CThing* hit = nullptr;
    if (map && !(map->FindThingInArea(&c, &IsOtherEnemyTarget, 0, &hit) && hit)) {
        hit = nullptr;
        if (!(map->FindThingInArea(&c, &IsOtherFriendlyTarget, 0, &hit) && hit))
            hit = nullptr;
    }
    CPlayer* owner = c.GetOwner();
    if (hit && !(owner && hit->TagId == owner->CreaturePossessed) && hit->IsPhysical()) {
        CPhysicalThing& other = *static_cast<CPhysicalThing*>(hit);
        other.ChangeHealth(-(s >> 6), c.PlayerId, 0);
        c.DamageFromWallHit = SaturateToInt32(int64_t(c.DamageFromWallHit) + c.Health);
        const int32_t a = IntArcTan2(c.Position.x - other.Position.x, c.Position.y - other.Position.y) & 2047;
        c.AddForceVelocity(CFixedVector{int32_t((int64_t(s) * SineOf(a)) >> 16),
                                        int32_t(-((int64_t(s) * CosineOf(a)) >> 16)), 0});
        c.WallHitFlipIt = int32_t(Random(2000, &World->GameSeed, "PossessionStates", __LINE__)) - 1000;
        // The thing is pushed on with the thrown creature's velocity as it
        // came in (x 4096 / 4096 in 32 bits would overflow above 2^19; the
        // exact value is the intent).
        if (hit->IsMoving())
            static_cast<CMovingThing&>(other).ForceVelocity = velocity;
    }
    return 1;
}

int32_t CState::ThrownSliding()
{
    if (!Creature)
        return 0;
    const CFixedVector& v = Creature->ForceVelocity;
    return v.x != 0 && v.y != 0 ? 1 : 0;
}
