// The states that carry a creature through the player's hand: being taken
// up (75), held (78), dropped and landing (76) and slapped (77), and the
// starter of job 27, the visit to an imprisoned fellow creature.
//
// Positions in world units (4096 a tile, height 4096 the normal floor);
// angles in 2048ths of a turn; velocities in 1/16 world unit per turn.
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/Door.h"
#include "game/things/Object.h"
#include "game/things/Thing.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "library/IntMath.h"
#include "library/Random.h"
#include "library/SineTable.h"

namespace {

constexpr int32_t kStateIdle = 1;
constexpr int32_t kStateFindWork = 10;
constexpr int32_t kStateWander = 11;
constexpr int32_t kStateWorkshopSlapped = 63;
constexpr int32_t kStateHeartDrop = 71;
constexpr int32_t kStatePrisonSlapped = 115;
constexpr int32_t kStateTortured = 130;
constexpr int32_t kStatePortalDrop = 197;
constexpr int32_t kStateReaperSlapped = 238;
constexpr int32_t kInstanceHeld = 18;
constexpr int32_t kInstanceSlapped = 19;
constexpr int32_t kSampleLanded = 246;
constexpr int32_t kHeldHeight = 8192;
constexpr int32_t kHeartPush = 32768;
constexpr int32_t kFlyerSink = 2048;
constexpr uint8_t kHeartObject = 13;
constexpr uint8_t kPortalCentrePart = 4;
constexpr uint8_t kHeartCentrePart = 64;
constexpr uint8_t kPlainWorker = 1;
constexpr uint32_t kTypeNeverPushed = 1u << 0 | 1u << 7;
enum : uint8_t {
    kRoomTreasury = 1,
    kRoomPortal = 3,
    kRoomHeart = 5,
    kRoomWorkshop = 10,
    kRoomPrison = 11,
    kRoomTorture = 12,
    kRoomTemple = 13,
    kRoomCombatPit = 16,
    kRoomHeroPortal = 25,
};

uint32_t TypeFlagsOf(const CCreature& creature)
{
    return creature.TypeData ? creature.TypeData->TypeFlags : 0;
}

// The room a tile belongs to, or null (a room tag naming no live room is
// none).
CRoom* RoomOf(const MapElement* tile)
{
    return tile && tile->GetRoomTag() != 0 ? tile->GetRoom() : nullptr;
}

CObject* FirstHeartObject(const CRoom& room)
{
    CObject* found = nullptr;
    WalkTagList<CObject>(room.ThingList, &CObject::AutoPlacedObjectNode, [&](CObject* object) {
        if (!found && object->TypeId == kHeartObject)
            found = object;
    });
    return found;
}

// The special tile of a room: the one where a creature's room-work test
// answers 0.
bool OnSpecialTile(CCreature& creature)
{
    return creature.TryStartRoomWork(1) == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Being taken into the hand: lifted two tiles up.

template <>
int32_t CState::spJobState<75>()
{
    if (!Creature)
        return 0;
    Creature->MoveTo(CFixedVector{Creature->Position.x, Creature->Position.y, kHeldHeight});
    Creature->SkipScaleSetting = 0;
    return 1;
}

// Held in the hand: the held animation runs as an instance.

template <>
int32_t CState::spJobState<78>()
{
    if (!Creature)
        return 0;
    if (!Creature->IsInstanceActive())
        Creature->StartInstance(kInstanceHeld, 0, 0, 0);
    return 1;
}

// ---------------------------------------------------------------------------
// Dropped: falling, then landing.

template <>
int32_t CState::spJobState<76>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    MapElement* tile = World->GetMapElementAtPoint(c.Position);
    CRoom* room = RoomOf(tile);
    const int32_t column = c.Position.x >> 12;
    const int32_t row = c.Position.y >> 12;
    const uint32_t typeFlags = TypeFlagsOf(c);

    // 1: a creature dropped on a heart's core is thrown off it, once.
    if (Age == 1 && (typeFlags & kTypeNeverPushed) != kTypeNeverPushed && room && room->TypeId == kRoomHeart &&
        room->IsOutsideInnerSquare(column, row) == 0) {
        if (const CObject* heart = FirstHeartObject(*room)) {
            const int32_t a = IntArcTan2(c.Position.x - heart->Position.x, c.Position.y - heart->Position.y) & 2047;
            c.AddForceVelocity(CFixedVector{int32_t(int64_t(kHeartPush) * SineOf(a) / 65536),
                                            int32_t(-(int64_t(kHeartPush) * CosineOf(a) / 65536)), 0});
        }
    }
    // 2: what the room under the fall does to it.
    const bool templeTile = room && room->TypeId == kRoomTemple && tile->IsRoomPlacementTile();
    if (templeTile) {
        const int32_t above = c.Position.z - tile->GetFloorHeight(c.Position);
        if (above >= 0 && above <= 4095)
            room->CreateSacrificeEffect(&c);
    } else if (room && room->TypeId == kRoomTorture) {
        c.StopNavigation();
        c.ForceVelocity.x = 0;
        c.ForceVelocity.y = 0;
        const CFixedVector centre{column * 4096 + 2048, row * 4096 + 2048, c.Position.z};
        if (c.Position.x != centre.x || c.Position.y != centre.y) {
            c.MoveTo(centre);
            c.LastPosition = centre;
        }
    } else if (room && room->TypeId == kRoomCombatPit && tile->IsRoomPlacementTile()) {
        const int32_t x = column * 4096 + int32_t(Random(4096, &World->GameSeed, "HandStates", __LINE__));
        const int32_t y = row * 4096 + int32_t(Random(4096, &World->GameSeed, "HandStates", __LINE__));
        const CFixedVector point{x, y, c.Position.z};
        c.MoveTo(point);
        c.LastPosition = point;
    }
    // 3, 4: the fall.
    if (c.IsFlying())
        c.MoveTo(CFixedVector{c.Position.x, c.Position.y, c.Position.z - kFlyerSink});
    if (!c.WillReachFloor())
        return 1;
    return DropLanding();
}

// The landing of a dropped creature; a worker that fell to the floor lands
// the same way.
int32_t CState::DropLanding()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    const uint32_t typeFlags = TypeFlagsOf(c);
    // 5: landed, on the tile under it now.
    MapElement* tile = World->GetMapElementAtPoint(c.Position);
    CRoom* room = RoomOf(tile);
    const bool onTempleTile = room && room->TypeId == kRoomTemple && tile->IsRoomPlacementTile();
    if (!onTempleTile)
        c.PlaySample(kSampleLanded);
    SetState(kStateIdle);
    if (c.IsInstanceActive())
        c.CancelInstance();
    // 6.
    if (c.IsDying()) {
        EnterDyingState();
        return 1;
    }
    // 7.
    if (room)
        c.Flags |= kCreatureWasLastDroppedOnARoom;
    else
        c.Flags &= ~kCreatureWasLastDroppedOnARoom;
    const uint16_t tileOwner = tile ? tile->GetOwnerTag() : 0;
    // 8: captured on the special tile of another player's room.
    if (room && tileOwner != c.PlayerId && tileOwner != NeutralPlayerId && OnSpecialTile(c)) {
        const int32_t enemyState = room->GetEnemyCreatureStateId();
        if (enemyState != 0) {
            SetState(kStateIdle);
            if (SetState(enemyState)) {
                c.PrisonOwner = room->Owner;
                return 1;
            }
        }
    }
    // 9: a creature that is not an Umbrex player's worker.
    const CPlayer* owner = c.GetOwner();
    if (!(typeFlags & kCreatureTypeWorker) || !owner || owner->Number < 3) {
        if (room && OnSpecialTile(c))
            c.TryStartRoomWork(0);
        else
            c.KnockDown(255);
        return 1;
    }
    // 10: a worker goes to the work of its owner's room.
    if (AttackNearbyDoor())
        return 1;
    if (room && tileOwner == c.PlayerId) {
        int32_t done = 0;
        switch (room->TypeId) {
        case kRoomTorture:
            if (c.TypeId != kPlainWorker) {
                c.TorturedDuration = 0;
                done = SetState(kStateTortured);
            }
            break;
        case kRoomPortal:
        case kRoomHeroPortal:
            if ((tile->IsPlayersRoomOfType(kRoomPortal, c.PlayerId, 0) ||
                 tile->IsPlayersRoomOfType(kRoomHeroPortal, c.PlayerId, 0)) &&
                tile->NeighbourMask == kPortalCentrePart && c.TypeId != kPlainWorker)
                done = SetState(kStatePortalDrop);
            break;
        case kRoomHeart:
            if (tile->NeighbourMask == kHeartCentrePart)
                done = SetState(kStateHeartDrop);
            else if (c.TypeId == kPlainWorker && ImpHasGold(0))
                done = ImpTakeGoldToTreasury();
            break;
        case kRoomTreasury:
            if (c.TypeId == kPlainWorker && ImpHasGold(0))
                done = ImpTakeGoldToTreasury();
            break;
        case kRoomTemple:
            if (tile->IsRoomPlacementTile()) {
                const int32_t dropState = room->GetCreatureDropStateId();
                if (dropState != 0) {
                    SetState(kStateIdle);
                    done = SetState(dropState);
                }
            }
            break;
        case kRoomWorkshop:
            if (c.TypeId == kPlainWorker)
                done = ImpDeliverCrateFromWorkshop(room);
            break;
        default:
            break;
        }
        if (done)
            return 1;
    }
    // 11.
    return SetState(kStateWander) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Slapped.

template <>
int32_t CState::spJobState<77>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (Age <= 1) {
        if (c.IsInstanceActive())
            c.CancelInstance();
        c.StartInstance(kInstanceSlapped, 0, 0, 0);
    }
    if (c.IsInstanceActive()) {
        // The push stops at a door that is not open to the creature.
        const MapElement* tile = World->GetMapElementAtPoint(c.Position);
        bool blocked = false;
        if (tile)
            WalkTagList<CThing>(tile->MapWhoHead, &CThing::MapWhoNode, [&](CThing* thing) {
                if (thing->Type == kThingDoor &&
                    (thing->PlayerId != c.PlayerId || static_cast<CDoor*>(thing)->DoorLock != 0))
                    blocked = true;
            });
        if (blocked)
            c.ForceVelocity = CFixedVector{};
        return 1;
    }
    c.ForceVelocity = CFixedVector{};
    if (TypeFlagsOf(c) & kCreatureTypeOneShotReaper) {
        SetState(kStateReaperSlapped);
        return 1;
    }
    if (c.RoomId != 0) {
        // A room tag that names no live room counts as none.
        if (const CRoom* room = c.GetRoom()) {
            switch (room->TypeId) {
            case kRoomWorkshop:
                return SetState(kStateWorkshopSlapped);
            case kRoomPrison:
                return SetState(kStatePrisonSlapped);
            case kRoomTorture:
                return SetState(kStateTortured);
            default:
                break;
            }
        }
    }
    if (TypeFlagsOf(c) & kCreatureTypeWorker)
        return SetState(kStateFindWork) ? 1 : 0;
    return 0;
}

// ---------------------------------------------------------------------------
// Job 27: to the door of a prison holding one of the owner's creatures.

int32_t CState::StartVisitPrisonJob()
{
    if (!Creature)
        return 0;
    CPlayer* owner = Creature->GetOwner();
    if (!owner || !World)
        return 0;
    // Collected first: the route tests may not change the list, but the
    // move at the end changes this creature's state.
    std::vector<uint16_t> tags;
    WalkTagList<CThing>(owner->ThingsOwnedList[kThingCreature], &CThing::PlayerNode,
                        [&](CThing* thing) { tags.push_back(thing->TagId); });
    for (uint16_t tag : tags) {
        if (!IsTagAlive(tag))
            continue;
        CThing* thing = TagCast<CThing>(ThingTagTable[tag]);
        if (!thing || thing->Type != kThingCreature)
            continue;
        CCreature* prisoner = static_cast<CCreature*>(thing);
        if (prisoner->PrisonOwner == 0)
            continue;
        CRoom* prison = RoomOf(World->GetMapElementAtPoint(prisoner->Position));
        if (!prison || prison->TypeId != kRoomPrison)
            continue;
        const CFixedVector door = prison->GetPrisonDoorPosition();
        if ((door.x >> 12) == 0 || !CanMoveToPosition(door, 64))
            continue;
        return InitMovementToPosition(door.x, door.y, kStateIdle, 65) ? 1 : 0;
    }
    return 0;
}
