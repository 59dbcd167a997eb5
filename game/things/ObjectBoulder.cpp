// The rolling boulder: object type 74 in state 17. It rolls along the tile
// grid, strikes creatures, doors, traps and fragile objects within its
// reach, turns where a wall stands ahead on a centre line, loses strength
// from every hit, every wall and the ground it crosses, and breaks apart
// when its strength (Health - Damage) is spent.
//
// Units: world units (4096 a tile); a centre line is x or y = 2048 mod
// 4096; the direction (VX, VY) has length 4096; speeds are world units a
// turn; angles 2048 to a turn. The products that can pass 32 bits (squared
// distances, the speed and the step) are taken in 64 bits.
//
// Rules beyond the plain ones:
// - Off-map tiles count as obstructed for the wall tests and as empty for
//   the strikes; a step that would leave the map ends at the map's edge
//   (only a boulder already breaking apart walks on past a wall).
// - The strength left is never taken below 0 (a creature may lose more than
//   the blow, a knocked-down one twice as much), and the share of the speed
//   that falls with the strength (level value 160) is clamped to 0..100.
// - With the creature damage divisor (level value 159) at 0 a boulder deals
//   a creature all the strength it has left.
// - The strikes collect their targets' tags before they strike: a strike
//   can kill, knock down or set off a trap whose shot changes the lists.
#include <algorithm>
#include <array>

#include "game/bridge/GameMessage.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/rooms/Room.h"
#include "game/things/Door.h"
#include "game/things/DoorTypeData.h"
#include "game/things/ObjectInternal.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/IntMath.h"
#include "library/SineTable.h"

using namespace objectrules;

namespace {

constexpr int32_t kSideNorth = 0;
constexpr int32_t kSideEast = 1;
constexpr int32_t kSideSouth = 2;
constexpr int32_t kSideWest = 3;

constexpr int32_t kStateKnockedDown = 256;   // the state a boulder knocks creatures into
constexpr int32_t kStateSkippedByBoulder = 76;

// Samples of the boulder type's bank.
constexpr int32_t kSampleBrokeApart = 244;
constexpr int32_t kSampleTurned = 329;
constexpr int32_t kSampleDoor = 330;
constexpr int32_t kSampleWater = 331;
constexpr int32_t kSampleLava = 332;
constexpr int32_t kSampleKnockedDown = 333;
constexpr int32_t kSampleDying = 334;
constexpr int32_t kSampleRolling = 335;
constexpr int32_t kSampleHardDoor = 346;

// Effects.
constexpr int32_t kEffectWaterSplash = 256;
constexpr int32_t kEffectLavaSplash = 270;
constexpr int32_t kEffectTrail = 272;

constexpr int32_t kMessageCameraShake = kMessageShake;
// The render info's second drawing-flag byte: set while on lava.
constexpr uint8_t kDrawOnLava = 0x20;

// Level values.
constexpr int32_t kVariableCreatureDivisor = 159;   // 8-bit, percent
constexpr int32_t kVariableSpeedShare = 160;        // 8-bit, percent
constexpr int32_t kVariableFear = 161;              // 16-bit
constexpr int32_t kVariableFearRadius = 162;        // 16-bit, tiles

// The most things a strike looks at in the nine tiles.
constexpr int32_t kMostStruck = 512;

uint32_t Global(int32_t id)
{
    const GlobalVariables* globals = GetGlobalVariables();
    return globals ? globals->GetU32(id) : 0;
}

int32_t Sign(int64_t value)
{
    return value > 0 ? 1 : (value < 0 ? -1 : 0);
}

// The tile's element when it is on the map, else null (obstructed, empty).
bool IsObstructedTile(int32_t column, int32_t row)
{
    const MapElement* element = ElementAt(column, row);
    return !element || element->IsObstructed();
}

// (|dx|² >> 12) + (|dy|² >> 12).
int64_t PlanarDistance(const CFixedVector& a, const CFixedVector& b)
{
    const int64_t dx = int64_t(a.x) - b.x;
    const int64_t dy = int64_t(a.y) - b.y;
    return ((dx * dx) >> 12) + ((dy * dy) >> 12);
}

int64_t ReachSquared(int64_t reach)
{
    return (reach * reach) >> 12;
}

// The first centre line strictly ahead of a coordinate in the direction of
// a step (a point on a line finds the next line, both ways).
int64_t CentreLineAhead(int64_t coordinate, int64_t step)
{
    if (step >= 0)
        return (((coordinate + 2048) >> 12) << 12) + 2048;
    return (((coordinate - 2049) >> 12) << 12) + 2048;
}

CThing* LiveThingOfTag(uint16_t tag)
{
    return IsTagAlive(tag) ? TagCast<CThing>(GetTaggedObject(tag)) : nullptr;
}

} // namespace

void CObject::AimBoulder(int32_t speed, const CFixedVector& from, const CFixedVector& towards)
{
    const int32_t angle = IntArcTan2((towards.x >> 12) - (from.x >> 12), (towards.y >> 12) - (from.y >> 12)) & 2047;
    const int32_t vx = int32_t((int64_t(4096) * SineOf(angle)) >> 16);
    const int32_t vy = -int32_t((int64_t(4096) * CosineOf(angle)) >> 16);
    SetBoulderDamage(0);
    SetBoulderSpeed(speed);
    SetBoulderDirection(vx, vy);
    SetBoulderPrefered(int8_t(Sign(vy)), int8_t(Sign(vx)));
}

int32_t CObject::ProcessBoulder()
{
    BoulderHitThings();
    BoulderRoll();
    BoulderGround();
    if (BoulderDamage() >= Health) {
        Kill();
        Sample(*this, kSampleBrokeApart);
    }
    return 1;
}

void CObject::BoulderHitThings()
{
    const int32_t reach = TypeData ? TypeData->Width / 2 : 0;
    const int32_t column = TileOf(Position.x);
    const int32_t row = TileOf(Position.y);
    static constexpr int32_t kOffsets[9][2] = {{0, -1}, {1, -1}, {1, 0},  {1, 1}, {0, 1},
                                               {-1, 1}, {-1, 0}, {-1, -1}, {0, 0}};
    std::array<uint16_t, kMostStruck> struck;
    int32_t count = 0;
    for (const auto& offset : kOffsets) {
        const MapElement* element = ElementAt(column + offset[0], row + offset[1]);
        if (!element)
            continue;
        uint16_t tag = element->MapWhoHead;
        for (int32_t guard = 0; tag != 0 && guard < kTagIdCount && count < kMostStruck; ++guard) {
            CThing* thing = LiveThingOfTag(tag);
            if (!thing)
                break;
            if (thing != this)
                struck[size_t(count++)] = tag;
            tag = thing->MapWhoNode.Next;
        }
    }

    // The strength left, never below 0.
    auto budget = [this]() { return std::max<int64_t>(0, int64_t(Health) - BoulderDamage()); };
    auto addDamage = [this](int64_t amount) { SetBoulderDamage(SaturateToInt32(int64_t(BoulderDamage()) + amount)); };
    // A hit of at most limit on a thing that is not a creature: a target
    // that would fall to 0 or below is killed and only its health counts.
    auto hit = [&](CPhysicalThing& target, int64_t limit) {
        int64_t t = std::min<int64_t>(std::max<int64_t>(limit, 0), budget());
        if (t >= target.Health) {
            t = std::max(target.Health, 0);
            target.Kill();
        } else {
            target.ChangeHealth(-int32_t(t), PlayerId, 0);
        }
        addDamage(t);
    };

    for (int32_t i = 0; i < count; ++i) {
        CThing* thing = LiveThingOfTag(struck[size_t(i)]);
        if (!thing)
            continue;
        const int64_t d = PlanarDistance(Position, thing->Position);
        switch (thing->Type) {
        case kThingCreature: {
            CCreature& creature = *static_cast<CCreature*>(thing);
            const int32_t state = creature.State.CurrentState;
            if (state == kStateSkippedByBoulder || state == kStateKnockedDown || creature.IsDying())
                break;
            const int32_t width = creature.TypeData ? creature.TypeData->Width : 0;
            if (d >= ReachSquared(int64_t(reach) + width / 2))
                break;
            const int64_t divisor = Global(kVariableCreatureDivisor) & 0xFFu;
            const int64_t whole = budget();
            const int64_t damage =
                divisor == 0 ? whole : std::min<int64_t>((int64_t(creature.GetMaxHealth() / 2) * 100) / divisor, whole);
            const int32_t before = creature.Health;
            creature.ChangeHealth(-int32_t(damage), PlayerId, 0);
            if (creature.IsDying()) {
                Sample(*this, kSampleDying);
            } else {
                const int32_t current = std::clamp(creature.State.CurrentState, 0, kCreatureStateCount - 1);
                if (StateTable[current].StateClass != 1 && !(creature.Flags & kCreaturePossessed))
                    creature.KnockDown(kStateKnockedDown);
                Sample(*this, kSampleKnockedDown);
            }
            addDamage(std::max<int64_t>(0, int64_t(before) - creature.Health));
            break;
        }
        case kThingObject: {
            CObject& object = *static_cast<CObject*>(thing);
            if (!object.TypeData || !(object.TypeData->Flags & objectflag::kBoulderDamages))
                break;
            if (d < ReachSquared(int64_t(reach) + object.TypeData->Width / 2))
                hit(object, object.TypeData->Health);
            break;
        }
        case kThingTrap: {
            CTrap& trap = *static_cast<CTrap*>(thing);
            if (trap.Blueprint)
                break;
            if (trap.PlayerId == PlayerId && trap.TypeData && trap.TypeData->TriggerKind == kTriggerContact)
                break;
            if (d >= ReachSquared(reach))
                break;
            trap.TriggerBy(TagId);
            // Setting the trap off may have released it (a boulder trap's
            // shot takes the trap it stands on).
            if (LiveThingOfTag(struck[size_t(i)]) == &trap && trap.Type == kThingTrap)
                hit(trap, trap.TypeData ? trap.TypeData->MaxHealth / 4 : 0);
            break;
        }
        case kThingDoor: {
            CDoor& door = *static_cast<CDoor*>(thing);
            if (door.Blueprint || d >= ReachSquared(reach))
                break;
            hit(door, door.TypeData ? door.TypeData->MaxHealth : 0);
            const uint8_t material = door.TypeData ? door.TypeData->MaterialKind : 0;
            Sample(*this, material == 4 || material == 5 ? kSampleHardDoor : kSampleDoor);
            break;
        }
        default:
            break;
        }
    }
}

void CObject::BoulderRoll()
{
    if (Health <= 0) {
        Kill();
        return;
    }
    Sample(*this, kSampleRolling);

    // The speed: the share p falls with the strength left, the rest is
    // kept five times over.
    const uint64_t p = std::min<uint32_t>(Global(kVariableSpeedShare) & 0xFFu, 100u);
    const uint64_t s = uint32_t(BoulderSpeed());
    const int64_t left = std::clamp<int64_t>(int64_t(Health) - BoulderDamage(), 0, Health);
    const int64_t falling = int64_t((s * p) / 100u) * left / Health;
    const int64_t kept = int64_t(((100u - p) * s * 5u) / 100u);
    const int64_t v = std::min<int64_t>(falling + kept, INT32_MAX);
    RenderInfo.FrameChange = SaturateToInt32((v * 4096) / 12868);

    // Walls ahead of a boulder that stands on a centre line.
    if ((Position.y & 4095) == 2048) {
        if (BoulderVY() < 0)
            BoulderTurnAtWall(kSideNorth);
        else if (BoulderVY() > 0)
            BoulderTurnAtWall(kSideSouth);
    }
    if ((Position.x & 4095) == 2048) {
        if (BoulderVX() < 0)
            BoulderTurnAtWall(kSideWest);
        else if (BoulderVX() > 0)
            BoulderTurnAtWall(kSideEast);
    }

    // The step, line by line. Each pass walks at least one unit or ends the
    // step, and a step never leaves the map, so the loop is bounded by the
    // map's width in tiles.
    int32_t sx = SaturateToInt32((v * BoulderVX()) >> 12);
    int32_t sy = SaturateToInt32((v * BoulderVY()) >> 12);
    while (sx != 0 || sy != 0) {
        int32_t side = 0;
        if (!BoulderStepToCentre(sx, sy, side))
            continue;
        if (BoulderTurnAtWall(side) && BoulderDamage() < Health) {
            Sample(*this, kSampleTurned);
            break;
        }
    }

    // Fear, in proportion to the strength the boulder was given.
    const int32_t full = TypeData ? TypeData->Health : 0;
    const int64_t fear = Global(kVariableFear) & 0xFFFFu;
    const int64_t amount = (Health != 0 && full != 0) ? fear * Health / full : fear;
    ScareEnemiesInRange(PlayerId, SaturateToInt32(amount), int32_t(Global(kVariableFearRadius) & 0xFFFFu) * 4096);

    Angle = LastAngle = uint16_t(IntArcTan2(BoulderVX(), BoulderVY()) & 2047);
}

int32_t CObject::BoulderStepToCentre(int32_t& stepX, int32_t& stepY, int32_t& side)
{
    const int64_t x = Position.x;
    const int64_t y = Position.y;
    const int64_t sx = stepX;
    const int64_t sy = stepY;
    int64_t tx = x + sx;
    int64_t ty = y + sy;
    int32_t stopped = 0;

    const int64_t cx = CentreLineAhead(x, sx);
    if (Sign(x - cx) != Sign(tx - cx)) {
        tx = cx;
        ty = y + ((cx - x) * sy) / sx;
        side = sx >= 0 ? kSideEast : kSideWest;
        stopped = 1;
    }
    const int64_t cy = CentreLineAhead(y, sy);
    if (Sign(y - cy) != Sign(ty - cy)) {
        ty = cy;
        tx = x + ((cy - y) * sx) / sy;
        side = sy >= 0 ? kSideSouth : kSideNorth;
        stopped = 1;
    }

    // A step past the map's edge ends at the edge, and the rest is dropped.
    CMap* map = Map();
    if (map) {
        const int64_t right = int64_t(map->Width) * 4096 - 1;
        const int64_t bottom = int64_t(map->Height) * 4096 - 1;
        if (tx < 0 || ty < 0 || tx > right || ty > bottom) {
            MoveTo(CFixedVector{int32_t(std::clamp<int64_t>(tx, 0, right)),
                                int32_t(std::clamp<int64_t>(ty, 0, bottom)), Position.z});
            stepX = stepY = 0;
            return 0;
        }
    }
    stepX = int32_t(sx - (tx - x));
    stepY = int32_t(sy - (ty - y));
    MoveTo(CFixedVector{int32_t(tx), int32_t(ty), Position.z});
    return stopped;
}

int32_t CObject::BoulderTurnAtWall(int32_t side)
{
    const int32_t x = TileOf(Position.x);
    const int32_t y = TileOf(Position.y);
    static constexpr int32_t kAhead[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    if (side < kSideNorth || side > kSideWest || !IsObstructedTile(x + kAhead[side][0], y + kAhead[side][1]))
        return 0;
    // The side tiles: A west and B east of a boulder travelling north or
    // south, A north and B south of one travelling east or west.
    const bool vertical = side == kSideNorth || side == kSideSouth;
    const bool a = vertical ? IsObstructedTile(x - 1, y) : IsObstructedTile(x, y - 1);
    const bool b = vertical ? IsObstructedTile(x + 1, y) : IsObstructedTile(x, y + 1);
    auto prefered = [](int8_t byte) {
        if (byte != 0)
            return int32_t(byte) * 4096;
        return OBJECT_RANDOM(2) == 0 ? -4096 : 4096;
    };
    int32_t vx = BoulderVX();
    int32_t vy = BoulderVY();
    if (a && !b) {
        // Away from the obstructed side.
        if (vertical) {
            vx = 4096;
            vy = 0;
        } else {
            vx = 0;
            vy = 4096;
        }
    } else if (b && !a) {
        if (vertical) {
            vx = -4096;
            vy = 0;
        } else {
            vx = 0;
            vy = -4096;
        }
    } else if (a && b) {
        // Back along the axis; the sideways part stays.
        switch (side) {
        case kSideNorth: vy = 4096; break;
        case kSideSouth: vy = -4096; break;
        case kSideWest: vx = 4096; break;
        default: vx = -4096; break;
        }
    } else if (vertical) {
        vx = prefered(BoulderPreferedHorizontal());
        vy = 0;
    } else {
        vy = prefered(BoulderPreferedVertical());
        vx = 0;
    }
    SetBoulderDirection(vx, vy);
    SetBoulderDamage(SaturateToInt32(int64_t(BoulderDamage()) + Health / 10));
    GameMessage message;
    message.Param1 = 20;
    message.Param2 = 50;
    message.Param3 = PlayerId;
    message.Id = kMessageCameraShake;
    if (CWorld* world = World())
        world->SendEngineMessage(message);
    return 1;
}

void CObject::BoulderGround()
{
    RenderInfo.DrawFlags[1] &= uint8_t(~kDrawOnLava);
    const MapElement* element = ElementUnder(Position);
    if (element) {
        const uint32_t full = uint32_t(Health);
        // Damage += wear, at most Health (a boulder already spent stays so).
        auto wear = [this](uint32_t amount) {
            if (BoulderDamage() < Health)
                SetBoulderDamage(int32_t(std::min<int64_t>(int64_t(BoulderDamage()) + amount, Health)));
        };
        const uint32_t flags = element->GetTerrain().Flags;
        const int32_t floor = element->GetFloorHeight(Position);
        const CRoom* room = element->GetRoom();
        if (flags & kTerrainLava) {
            wear(full / 6u);
            const CFixedVector at{SaturateToInt32(int64_t(Position.x) + BoulderVX() / 2),
                                  SaturateToInt32(int64_t(Position.y) + BoulderVY() / 2), std::max(floor, 3072)};
            Effect(kEffectLavaSplash, PlayerId, at, 0);
            Sample(*this, kSampleLava);
            RenderInfo.DrawFlags[1] |= kDrawOnLava;
        } else if (flags & kTerrainWater) {
            wear(full / 10u);
            Effect(kEffectWaterSplash, PlayerId, CFixedVector{Position.x, Position.y, floor}, 0);
            Sample(*this, kSampleWater);
        } else if (room && (room->TypeId == 3 || room->TypeId == 13 || room->TypeId == 16) && floor < 4096) {
            wear(full / 3u);
        }
    }
    Effect(kEffectTrail, PlayerId, Position, 0);
}
