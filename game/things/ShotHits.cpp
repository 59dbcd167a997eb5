// What a flying shot hits and what it damages: the hit table and the hit
// test with its half-step look-ahead, the area damage kinds and the direct
// damage of a hit.
//
// Area searches collect the tags of their victims first and damage them
// afterwards, so that a death or any other change a hit causes cannot cut
// the tile lists being walked. Squares of distances are taken in 64 bits.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "game/bridge/BridgeThingFollow.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/players/Player.h"
#include "game/things/Object.h"
#include "game/things/Shot.h"
#include "game/things/ShotMath.h"
#include "game/things/ShotTypeData.h"
#include "game/things/ThingManager.h"
#include "game/things/ThingMapAccess.h"
#include "game/world/Map.h"
#include "game/world/World.h"
#include "library/IntMath.h"
#include "sound/SoundSystem.h"

namespace {

using shotmath::DistanceSquared;

constexpr uint32_t kTerrainNoBurning = 0x80;   // terrain flag: creatures on it do not catch fire
constexpr int32_t kBurnBelowPercent = 21;
constexpr int32_t kSampleCreatureHit = 219;
// Radii of area kind 2 beyond this many tiles reach past any map (at most
// 256 tiles a side) and are bounded to it.
constexpr int64_t kAreaRadiusLimit = 65536;

// The shot hit table: row id and the search filter of its handler; row 0
// has none, row 3 searches enemies first and then friends.
struct HitRow {
    uint8_t Id;
    MapThingFilter First;
    MapThingFilter Second;
};

constexpr HitRow kHitTable[kShotHitKindLimit + 1] = {
    {0, nullptr, nullptr},
    {1, &IsFriendlyTarget, nullptr},
    {2, &IsEnemyTarget, nullptr},
    {3, &IsEnemyTarget, &IsFriendlyTarget},
    {4, &IsDeadBodyOnMap, nullptr},
};

CMap* OpenShotMap()
{
    return thingmap::OpenMap();
}

// A square of tiles, both bounds inclusive, already clamped to the map;
// empty when x0 > x1 or y0 > y1.
struct TileSquare {
    int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};

// The half-open square tx - R .. tx + R - 1 (and likewise in y) on the map.
TileSquare HalfOpenSquare(const CMap& map, const CFixedVector& at, int64_t r)
{
    TileSquare s;
    if (r <= 0)
        return s;
    const int64_t tx = at.x >> 12;
    const int64_t ty = at.y >> 12;
    s.x0 = int32_t(std::max<int64_t>(tx - r, 0));
    s.y0 = int32_t(std::max<int64_t>(ty - r, 0));
    s.x1 = int32_t(std::min<int64_t>(tx + r - 1, int64_t(map.Width) - 1));
    s.y1 = int32_t(std::min<int64_t>(ty + r - 1, int64_t(map.Height) - 1));
    return s;
}

// The closed square tx - R .. tx + R on the map.
TileSquare ClosedSquare(const CMap& map, const CFixedVector& at, int64_t r)
{
    TileSquare s;
    if (r <= 0)
        return s;
    const int64_t tx = at.x >> 12;
    const int64_t ty = at.y >> 12;
    s.x0 = int32_t(std::max<int64_t>(tx - r, 0));
    s.y0 = int32_t(std::max<int64_t>(ty - r, 0));
    s.x1 = int32_t(std::min<int64_t>(tx + r, int64_t(map.Width) - 1));
    s.y1 = int32_t(std::min<int64_t>(ty + r, int64_t(map.Height) - 1));
    return s;
}

// The tags of every thing on the square's tiles, rows by y, then x, each
// tile's list in order.
void CollectTags(CMap& map, const TileSquare& s, std::vector<uint16_t>& out)
{
    out.clear();
    for (int32_t y = s.y0; y <= s.y1; ++y) {
        for (int32_t x = s.x0; x <= s.x1; ++x) {
            uint16_t tag = map.GetMapElement(uint32_t(x), uint32_t(y))->MapWhoHead;
            for (int32_t guard = 0; tag != 0 && guard < kTagTableSize; ++guard) {
                CThing* thing = CShot::LiveThing(tag);
                if (!thing)
                    break;
                out.push_back(tag);
                tag = thing->MapWhoNode.Next;
            }
        }
    }
}

// Reused by every area search of the turn (the game runs on one thread).
std::vector<uint16_t>& ScratchTags()
{
    static std::vector<uint16_t> tags;
    return tags;
}

CPhysicalThing* Physical(CThing* thing)
{
    return thing && thing->IsPhysical() ? static_cast<CPhysicalThing*>(thing) : nullptr;
}

bool IsObjectOfType(const CThing* thing, uint8_t type)
{
    return thing->Type == kThingObject && static_cast<const CObject*>(thing)->TypeId == type;
}

} // namespace

// --- The hit test ---

CThing* CShot::SearchHitRow(int32_t row)
{
    const HitRow& entry = kHitTable[row];
    CMap* map = OpenShotMap();
    if (!entry.First || !map)
        return nullptr;
    CThing* found = nullptr;
    if (map->FindThingInArea(this, entry.First, 0, &found) && found)
        return found;
    if (entry.Second && map->FindThingInArea(this, entry.Second, 0, &found) && found)
        return found;
    return nullptr;
}

void CShot::TestHit()
{
    if (!TypeData)
        return;
    const ShotTypeData& type = *TypeData;
    const int32_t row = type.GetHitKind();
    CMap* map = OpenShotMap();
    CWorld* world = GetCurrentWorld();
    CThing* hit = nullptr;

    if (ForceCollision) {
        CThing* target = LiveThing(TargetThing);
        if (target && target->MapWhoType != kMapWhoOffMap)
            hit = target;
        ForceCollision = 0;
    } else if (kHitTable[row].First && map) {
        if (CastByPosessed) {
            CThing* trainingTarget = nullptr;
            if (map->FindThingInArea(this, &IsObjectType29OnMap, 0, &trainingTarget) && trainingTarget)
                CreateEffectHere(1);
        }
        hit = SearchHitRow(row);
        if (hit) {
            TargetThing = hit->TagId;
            SetTargetPosition(hit->Position);
        }
    }

    if (hit) {
        const uint16_t hitTag = hit->TagId;
        CEffect* hitEffect = CreateEffectHere(type.HitEffect);
        // The hit's effect follows a creature it struck (presentation).
        if (hit->Type == kThingCreature)
            BridgeFollow::AttachEffect(hitEffect, hitTag, 0);
        if (type.HitShot != 0)
            CreateSubShot(type.HitShot, 0);
        RunProcess(kShotOnHit);
        // The process or the sub-shot may have ended the thing hit.
        hit = LiveThing(hitTag);
        if (hit && type.GetAreaKind() == 7)
            DamageThing(hit, PlayerId);
        hit = LiveThing(hitTag);
        CSoundSystemInterface* sound = GetSoundSystem();
        if (hit && hit->Type == kThingDeadBody && sound) {
            const int32_t at[3] = {hit->Position.x, hit->Position.y, hit->Position.z};
            SoundHandle = sound->PlaySoundAt(SoundHandle, type.SoundBank, kShotSampleDeadBodyHit, at);
        }
        if (hit && hit->Type == kThingCreature && (type.Flags & kShotTurnsCreatureHit)) {
            CCreature* creature = static_cast<CCreature*>(hit);
            creature->Angle = uint16_t(std::abs(int32_t(Angle) - 1024));
            if (sound && creature->TypeData) {
                const int32_t at[3] = {creature->Position.x, creature->Position.y, creature->Position.z};
                SoundHandle = sound->PlaySoundAt(SoundHandle, creature->TypeData->SoundBank, kSampleCreatureHit, at);
            }
            creature->PlayHitSound(type.SoundBank);
        }
        if (type.Flags & kShotKilledOnHit)
            Kill();
        return;
    }

    if (!kHitTable[row].First || !map || !world)
        return;
    // The look-ahead: the search runs at the start point and at half of
    // this turn's displacement, with the shot's Position set to the probe
    // point for the search only. The shot is not moved: no tile list, floor
    // height, bounce or velocity changes unless a thing is found, and then
    // only ForceVelocity shortens so that the coming step stops there.
    const int64_t step[3] = {int64_t(ForceVelocity.x) * 4096 / 8192, int64_t(ForceVelocity.y) * 4096 / 8192,
                             int64_t(ForceVelocity.z) * 4096 / 8192};
    const CFixedVector start = Position;
    int64_t acc[3] = {0, 0, 0};
    CFixedVector probe = start;
    for (int32_t i = 0; i < 2; ++i) {
        Position = probe;
        CThing* found = SearchHitRow(row);
        Position = start;
        if (found) {
            ForceVelocity = CFixedVector{SaturateToInt32(acc[0]), SaturateToInt32(acc[1]),
                                         SaturateToInt32(acc[2])};
            break;
        }
        for (int32_t axis = 0; axis < 3; ++axis)
            acc[axis] += step[axis];
        CFixedVector next;
        next.x = SaturateToInt32(int64_t(start.x) + acc[0] / 16);
        next.y = SaturateToInt32(int64_t(start.y) + acc[1] / 16);
        next.z = SaturateToInt32(int64_t(start.z) + acc[2] / 16);
        if (world->IsPointOnMap(next))
            probe = next;
    }
}

// --- Direct damage ---

void CShot::DamageThing(CThing* thing, uint16_t player)
{
    if (!TypeData || !thing)
        return;
    int64_t damage = Data1;
    if (SniperMode)
        damage *= 2;
    CPhysicalThing* target = Physical(thing);
    if (damage < 1 || !target)
        return;
    if (thing->Type == kThingCreature) {
        CCreature* creature = static_cast<CCreature*>(thing);
        if (creature->InvulnerableTimer != 0)
            return;
        const int32_t maximum = creature->GetMaxHealth();
        if (TypeData->DamageKind == 4 && !(thingmap::TerrainFlagsAt(creature->Position) & kTerrainNoBurning) &&
            maximum > 0 && int64_t(creature->Health) * 100 / maximum < kBurnBelowPercent)
            creature->SetOnFire(10, PlayerId);
    } else if (IsObjectOfType(thing, kObjectTypeBoulder)) {
        damage = TypeData->DamageKind == 4 || TypeData->DamageKind == 6 ? damage / 4 : 0;
    } else if (thing->Type == kThingObject) {
        if (thing->PlayerId == player)
            return;
    } else if (thing->Type == kThingDoor && thing->PlayerId == player) {
        return;
    }
    if (damage > 0)
        target->ChangeHealth(-SaturateToInt32(damage), player, 0);
}

// --- Area damage ---

void CShot::DamageAroundSquare()
{
    CMap* map = OpenShotMap();
    if (!map || !TypeData)
        return;
    std::vector<uint16_t>& tags = ScratchTags();
    CollectTags(*map, HalfOpenSquare(*map, Position, Data2), tags);
    const std::vector<uint16_t> victims(tags);
    for (uint16_t tag : victims) {
        CThing* thing = LiveThing(tag);
        if (!thing)
            continue;
        if (thing->Type == kThingCreature) {
            CCreature* creature = static_cast<CCreature*>(thing);
            if (creature->PlayerId != PlayerId && creature->InvulnerableTimer == 0)
                creature->ChangeHealth(SaturateToInt32(-int64_t(Data1)), PlayerId, 0);
        } else if (IsObjectOfType(thing, kObjectTypeBoulder)) {
            static_cast<CPhysicalThing*>(thing)->ChangeHealth(-(Data1 / 2), PlayerId, 0);
        }
    }
}

void CShot::ApplyAreaDamage()
{
    CMap* map = OpenShotMap();
    if (!map || !TypeData)
        return;
    const ShotTypeData& type = *TypeData;
    const int32_t kind = type.GetAreaKind();
    std::vector<uint16_t>& tags = ScratchTags();
    switch (kind) {
    case 1:
        DamageAroundSquare();
        return;
    case 2: {
        // A radius beyond any map is bounded, which keeps r x r and the
        // damage product inside 64 bits.
        const int64_t radius = std::min<int64_t>(Data2, kAreaRadiusLimit);
        const int64_t r = radius * 4096;
        CollectTags(*map, ClosedSquare(*map, Position, radius), tags);
        const std::vector<uint16_t> victims(tags);
        for (uint16_t tag : victims) {
            CThing* thing = LiveThing(tag);
            CPhysicalThing* target = Physical(thing);
            if (!target || thing->PlayerId == PlayerId)
                continue;
            int64_t base = 0;
            if (thing->Type == kThingCreature) {
                base = static_cast<CCreature*>(thing)->InvulnerableTimer == 0 ? Data1 : 0;
            } else if (thing->Type == kThingObject) {
                base = IsObjectOfType(thing, kObjectTypeBoulder) ? Data1 / 4 : Data1;
            } else if (thing->Type == kThingTrap || thing->Type == kThingDoor) {
                base = type.DamageKind == 7 ? 0 : Data1;
            }
            const int64_t d2 = DistanceSquared(int64_t(thing->Position.x) - Position.x,
                                               int64_t(thing->Position.y) - Position.y);
            if (base == 0 || d2 >= r * r / 4096)
                continue;
            const int64_t d = int64_t(shotmath::IntSqrt64(uint64_t(d2) * 4096));
            target->ChangeHealth(-SaturateToInt32(base * (r - d) / r), PlayerId, 0);
        }
        return;
    }
    case 3:
    case 4: {
        if (type.Life == 0)
            return;   // no life to measure the strength or the growth by
        const int64_t life = type.Life;
        int64_t r;
        int64_t damage;
        if (kind == 3) {
            r = type.DefaultData2 >> 12;
            damage = int64_t(Data1) * Health / life;
        } else {
            r = (life - Health) * (Data2 >> 12) / life;
            damage = Data1;
        }
        CollectTags(*map, HalfOpenSquare(*map, Position, r), tags);
        const std::vector<uint16_t> victims(tags);
        for (uint16_t tag : victims) {
            CThing* thing = LiveThing(tag);
            if (!thing || thing->PlayerId == PlayerId)
                continue;
            if (thing->Type == kThingCreature) {
                if (static_cast<CCreature*>(thing)->InvulnerableTimer == 0)
                    static_cast<CCreature*>(thing)->ChangeHealth(-SaturateToInt32(damage), PlayerId, 0);
            } else if (thing->Type == kThingDoor || thing->Type == kThingObject) {
                static_cast<CPhysicalThing*>(thing)->ChangeHealth(-SaturateToInt32(damage), PlayerId, 0);
            }
        }
        return;
    }
    case 8: {
        const TileSquare s = HalfOpenSquare(*map, Position, Data2 >> 12);
        for (int32_t y = s.y0; y <= s.y1; ++y) {
            for (int32_t x = s.x0; x <= s.x1; ++x) {
                MapElement* tile = map->GetMapElement(uint32_t(x), uint32_t(y));
                if (!tile->IsDestructibleSolid())
                    continue;
                const int32_t amount = SaturateToInt32(-int64_t(Data1));
                tile->ChangeHealth(&amount, tile->GetOwnerTag());
            }
        }
        return;
    }
    default:
        return;
    }
}

// --- The floor bounce ---

void BounceShotOnFloor(CShot* shot)
{
    // s: the speed the last bounce gave; the first bounce reverses the
    // falling speed, each later one takes two thirds of the one before.
    const int64_t s = shot->LastBounceSpeed;
    const int64_t v = s != 0 ? 2 * s / 3 : -2 * int64_t(shot->ForceVelocity.z) / 3;
    shot->ForceVelocity.z = SaturateToInt32(v);
    shot->LastBounceSpeed = v != 0 ? shot->ForceVelocity.z : -1;
    shot->PlaySample(kShotSampleBounce);
}
