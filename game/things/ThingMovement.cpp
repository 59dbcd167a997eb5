// The movement step of moving things (CMovingThing::Move).
//
// Velocities are in 1/16 world unit per game turn. A step walks the
// turn's velocity in at most 16 sub-steps of at most a quarter tile each,
// testing the map under every sub-step point; the products v x i and the
// friction product are taken in 64 bits, wrapping sums in 32-bit unsigned.
#include <algorithm>
#include <cstdlib>

#include "game/creatures/Creature.h"
#include "game/things/Shot.h"
#include "game/things/ThingManager.h"
#include "game/world/Map.h"
#include "game/things/ThingMapAccess.h"
#include "game/world/World.h"
#include "library/IntMath.h"

namespace {

constexpr int32_t kMaxSubSteps = 16;
constexpr int32_t kSubStepShift = 14;        // 16,384 velocity units a sub-step
constexpr int32_t kStopBelow = 128;          // horizontal force that counts as at rest
constexpr uint8_t kShapeCreatureBarrier = 4; // a tile shape creatures do not walk onto

int32_t Wrap(int64_t value)
{
    return int32_t(uint32_t(uint64_t(value)));
}

uint8_t ShapeUnder(const CFixedVector& p)
{
    return thingmap::TileShape(p.x >> 12, p.y >> 12);
}

// Every door on the tile under p takes the shot's direct damage; the tags
// are collected first, as a hit may end a door.
void HitDoorsOnTile(CShot* shot, const CFixedVector& p)
{
    CMap* map = thingmap::OpenMap();
    if (!map || !thingmap::IsOnMap(p))
        return;
    uint16_t doors[kTagTableSize];
    int32_t count = 0;
    uint16_t tag = map->GetMapElement(uint32_t(p.x >> 12), uint32_t(p.y >> 12))->MapWhoHead;
    for (int32_t guard = 0; tag != 0 && guard < kTagTableSize; ++guard) {
        CThing* thing = CShot::LiveThing(tag);
        if (!thing)
            break;
        if (thing->Type == kThingDoor)
            doors[count++] = tag;
        tag = thing->MapWhoNode.Next;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (CThing* door = CShot::LiveThing(doors[i]))
            shot->DamageThing(door, shot->PlayerId);
    }
}

} // namespace

int32_t CMovingThing::WillReachFloor()
{
    CWorld* world = GetCurrentWorld();
    const int64_t floor = world ? world->GetFloorHeightAtPoint(Position) : 0;
    const int64_t vz = (int64_t(ForceVelocity.z) + TransitiveVelocity.z) / 16;
    return floor >= int64_t(Position.z) + vz ? 1 : 0;
}

int32_t CMovingThing::Move()
{
    Moving = 0;
    if (!IsFlying() && Position.z > FloorHeight) {
        const GlobalVariables* globals = GetGlobalVariables();
        const int32_t gravity = globals ? globals->Gravity : 0;
        ForceVelocity.z = Wrap(int64_t(ForceVelocity.z) - int64_t(gravity) * 256);
    }
    CheckLanded();

    CFixedVector v;
    v.x = Wrap(int64_t(ForceVelocity.x) + TransitiveVelocity.x);
    v.y = Wrap(int64_t(ForceVelocity.y) + TransitiveVelocity.y);
    v.z = Wrap(int64_t(ForceVelocity.z) + TransitiveVelocity.z);
    TransitiveVelocity = CFixedVector{};
    if (v.x == 0 && v.y == 0 && v.z == 0)
        return 0;
    Moving = 1;

    int32_t n = int32_t(IntVectorLength(v.x, v.y, v.z) >> kSubStepShift) + 1;
    n = std::min(n, kMaxSubSteps);
    const int32_t targetZ = SaturateToInt32(int64_t(Position.z) + v.z);
    const bool isCreature = Type == kThingCreature;
    CFixedVector start = Position;
    CFixedVector last = start;
    bool inDoor = (isCreature || Type == kThingShot) && thingmap::IsInBlockingDoorFrame(start);

    for (int32_t i = 1; i <= n;) {
        CFixedVector p;
        p.x = SaturateToInt32(int64_t(start.x) + int64_t(v.x) * i / n / 16);
        p.y = SaturateToInt32(int64_t(start.y) + int64_t(v.y) * i / n / 16);
        p.z = SaturateToInt32(int64_t(start.z) + int64_t(v.z) * i / n / 16);

        bool offMap = !thingmap::IsOnMap(p);
        if (!offMap && isCreature && ShapeUnder(Position) != kShapeCreatureBarrier &&
            ShapeUnder(p) == kShapeCreatureBarrier)
            offMap = true;
        bool blocked = offMap;
        if (!blocked && (thingmap::TerrainFlagsAt(p) & thingmap::kTerrainFlagSolid))
            blocked = true;
        if (!blocked) {
            const bool inFrame = thingmap::IsInBlockingDoorFrame(p);
            if (inFrame && !inDoor)
                blocked = true;
            else if (!inFrame)
                inDoor = false;
        }
        if (!blocked) {
            last = p;
            ++i;
            continue;
        }

        if (IsDestroyedOnImpact()) {
            ForceVelocity = CFixedVector{};
            Kill();
            return 0;
        }
        if (!IgnoresWallHits()) {
            if (offMap)
                break;
            // A wall of the thing's own player, beside that player's floor,
            // takes the wall-hit damage; else a shot hits the doors on the
            // tile that stopped it.
            const uint32_t flags = thingmap::TerrainFlagsAt(last);
            if ((flags & thingmap::kTerrainFlagSolid) && !(flags & thingmap::kTerrainFlagIndestructible) &&
                thingmap::TileOwnerAt(last) == PlayerId && thingmap::TerrainSpecialValueAt(last) == 0 &&
                thingmap::IsBesideOwnedFloor(last, PlayerId)) {
                const GlobalVariables* globals = GetGlobalVariables();
                thingmap::ChangeTileHealth(last, -int32_t(globals ? globals->WallHitDamage : 0), PlayerId);
            } else if (Type == kThingShot) {
                HitDoorsOnTile(static_cast<CShot*>(this), p);
            }
            ForceVelocity.x = 0;
            ForceVelocity.y = 0;
            return 0;
        }
        // A bounce: whether x or y was blocked is told by the point that
        // keeps x and takes this sub-step's y offset.
        CFixedVector test = Position;
        test.y = SaturateToInt32(int64_t(Position.y) + (int64_t(p.y) - start.y));
        if (IsPositionUnblocked(test) && (inDoor || !thingmap::IsInBlockingDoorFrame(test))) {
            ForceVelocity.x = -(ForceVelocity.x / 2);
            v.x = -(v.x / 2);
        } else {
            ForceVelocity.y = -(ForceVelocity.y / 2);
            v.y = -(v.y / 2);
        }
        start = last;
        n -= i;
        i = 1;
    }

    const int64_t h = std::llabs(int64_t(ForceVelocity.x)) + std::llabs(int64_t(ForceVelocity.y));
    if (h > 0 && h < kStopBelow) {
        ForceVelocity.x = 0;
        ForceVelocity.y = 0;
        return 0;
    }
    if (isCreature) {
        const CCreature* creature = static_cast<const CCreature*>(this);
        if (creature->CanReachTile(Position.x >> 12, Position.y >> 12, 0) &&
            !creature->CanReachTile(last.x >> 12, last.y >> 12, 0)) {
            ForceVelocity.x = 0;
            ForceVelocity.y = 0;
            return 0;
        }
    }
    if (last.z == Position.z)
        last.z = targetZ;
    MoveTo(last);
    int64_t keep = 4096 - int64_t(AirFriction);
    if (keep < 0)
        keep = 2048;
    ForceVelocity.x = int32_t(keep * ForceVelocity.x / 4096);
    ForceVelocity.y = int32_t(keep * ForceVelocity.y / 4096);
    if (isCreature) {
        CCreature* creature = static_cast<CCreature*>(this);
        creature->Pilot.pos.x = Wrap(int64_t(Position.x) * 16);
        creature->Pilot.pos.y = Wrap(int64_t(Position.y) * 16);
    }
    return 1;
}
