// Placement tests and searches of the tile map: may a room, a door or a trap
// be placed here, may the hand drop a creature or an object here, which
// thing lies near a point, which tile far away can be seen, where a gold
// pile goes. All are reads except SetDoorFlag and AddToPileAt.
//
// Tiles, positions and type ids reach these tests from player commands:
// every test answers false off the map and for a type the world does not
// define.
#include <algorithm>
#include <cstdlib>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/nav/NavigationSystem.h"
#include "game/rooms/RoomDefinition.h"
#include "game/things/Door.h"
#include "game/things/DoorTypeData.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/Shot.h"
#include "game/things/ThingManager.h"
#include "game/world/Map.h"
#include "game/world/MapInternal.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "game/world/WorldInterface.h"

using namespace mapdetail;

namespace {

// Door type flag: a low door.
constexpr uint32_t kDoorLow = 0x40;
// A low door holds points below this height (world units).
constexpr int32_t kLowDoorHeight = 6145;
// Measured from the tile's centre at 2048, so the frame covers offsets 512 to 3584 of the 4096
// units across a tile.
constexpr int32_t kDoorFrameHalfWidth = 1536;

// Object type flags and ids.
constexpr uint32_t kObjectPickable = 0x100;
// Waives only the owner test of CanDropObjectOnTile; the blocked-tile and door tests still apply,
// and so do the room tests for types 9 and 10.
constexpr uint32_t kObjectDropAnywhere = 0x2000;
constexpr uint8_t kObjectDungeonHeart = 13;
constexpr uint8_t kObjectGoldPile = 1;
// World units on each axis, exclusive: a pile 63 units away still takes the gold, one 64 away does
// not.
constexpr int32_t kGoldPileReach = 64;

// Room type flags: built on water (bit 0), lava (bit 1), own floor (bit 2);
// the flag byte's bit 7: rooms of the kind IsTileOwnedRoomOfKind accepts.
constexpr uint32_t kRoomOnWater = 0x1;
constexpr uint32_t kRoomOnLava = 0x2;
constexpr uint32_t kRoomOnOwnFloor = 0x4;
constexpr uint8_t kRoomOfKind = 0x80;

// Creature drop flags.
constexpr uint8_t kDropOnFloor = 0x01;
// Read only together with kDropOnFloor, where it chooses which entrance, heart and type 11 room
// tiles are refused.
constexpr uint8_t kDropBit7 = 0x80;

// Creature states the cursor pick skips.
constexpr int32_t kPickSkippedStates[] = {76, 209, 214};

// The type is tested first because the cast to CCreature is valid only for a creature; any other
// thing reads as not dying.
bool IsDyingCreature(const CThing* thing)
{
    return thing->Type == kThingCreature && static_cast<const CCreature*>(thing)->CreatureDying;
}

} // namespace

namespace mapdetail {

uint32_t DoorTypeFlags(const CThing* thing)
{
    if (!thing || thing->Type != kThingDoor)
        return 0;
    const CDoor* door = static_cast<const CDoor*>(thing);
    return door->TypeData ? door->TypeData->Flags : 0;
}

} // namespace mapdetail

// ---------------------------------------------------------------------------
// Doors and traps.

int32_t CMap::FindDoorOnTile(int32_t column, int32_t row, CDoor** door) const
{
    // Cleared before any test, so a caller that ignores the result still finds null after a
    // failure.
    if (door)
        *door = nullptr;
    // The shape serves as a quick test before the list is walked. The map test has to come first,
    // since a negative column would turn into a huge index once cast to unsigned.
    if (!Opened || !IsTileOnMap(column, row) || GetTileShape(uint32_t(column), uint32_t(row)) <= kShapeDoorAbove)
        return 0;
    // Without an out pointer the shape alone decides and the list is not walked. With one, the
    // answer also needs a door thing in the tile's list.
    if (!door)
        return 1;
    CThing* found =
        FindThing(*GetMapElement(uint32_t(column), uint32_t(row)), [](CThing* t) { return t->Type == kThingDoor; });
    *door = static_cast<CDoor*>(found);
    return found ? 1 : 0;
}

// A tile is 4096 units wide, so the shift by 12 gives its column and row: x = 10000 falls in
// column 2.
int32_t CMap::FindDoorAtPoint(const CFixedVector& position, CDoor** door) const
{
    return FindDoorOnTile(position.x >> 12, position.y >> 12, door);
}

int32_t CMap::HasDoorFlag(int32_t column, int32_t row) const
{
    return Opened && IsTileOnMap(column, row) && GetMapElement(uint32_t(column), uint32_t(row))->HasDoorFlag() ? 1 : 0;
}

void CMap::SetDoorFlag(int32_t column, int32_t row, int32_t on)
{
    if (!Opened || !IsTileOnMap(column, row))
        return;
    MapElement* element = GetMapElement(uint32_t(column), uint32_t(row));
    if (on)
        element->FlagByte |= kTileDoorFlag;
    else
        element->FlagByte &= uint8_t(~kTileDoorFlag);
    // The flag is already written when the 3 by 3 block is refreshed, so RefreshTile sees the new
    // value for the tile itself and for its neighbours. Neighbours off the map are skipped.
    for (int32_t y = row - 1; y <= row + 1; ++y) {
        for (int32_t x = column - 1; x <= column + 1; ++x) {
            if (IsTileOnMap(x, y))
                RefreshTile(x, y);
        }
    }
}

// Matches on the door's owner alone: a door of any type counts, and so does a blueprint or an open
// one.
int32_t CMap::HasDoorOfTypeOnTile(int32_t column, int32_t row, uint16_t player) const
{
    if (!Opened || !IsTileOnMap(column, row))
        return 0;
    return FindThing(*GetMapElement(uint32_t(column), uint32_t(row)),
                     [player](CThing* t) { return t->Type == kThingDoor && t->PlayerId == player; })
               ? 1
               : 0;
}

int32_t CMap::IsDoorOnTileStill(int32_t column, int32_t row) const
{
    if (!Opened || !IsTileOnMap(column, row))
        return 0;
    return FindThing(*GetMapElement(uint32_t(column), uint32_t(row)), [](CThing* t) {
               if (t->Type != kThingDoor)
                   return false;
               const CDoor* door = static_cast<const CDoor*>(t);
               // Only a door that is built (no blueprint) and closed counts; its owner plays no
               // part.
               return door->Blueprint == 0 && door->DoorOpen == 0;
           })
               ? 1
               : 0;
}

// Like the door test above, this compares the owner and accepts a trap of any type.
int32_t CMap::HasTrapOfTypeOnTile(int32_t column, int32_t row, uint16_t player) const
{
    if (!Opened || !IsTileOnMap(column, row))
        return 0;
    return FindThing(*GetMapElement(uint32_t(column), uint32_t(row)),
                     [player](CThing* t) { return t->Type == kThingTrap && t->PlayerId == player; })
               ? 1
               : 0;
}

// Tells whether a closed, built door fills the point. *door is set to the door found even when the
// answer is 0 because it is open or a blueprint, so a caller must not read a non-null door as a
// hit.
int32_t CMap::IsPointInDoorFrame(const CFixedVector& position, CDoor** door) const
{
    if (door)
        *door = nullptr;
    const int32_t column = position.x >> 12;
    const int32_t row = position.y >> 12;
    if (!Opened || !IsTileOnMap(column, row))
        return 0;
    CDoor* found = static_cast<CDoor*>(
        FindThing(*GetMapElement(uint32_t(column), uint32_t(row)), [](CThing* t) { return t->Type == kThingDoor; }));
    if (door)
        *door = found;
    if (!found || found->Blueprint != 0 || found->DoorOpen != 0)
        return 0;
    // For a low door only the height matters, wherever on the tile the point lies: z = 6144 is
    // inside, 6145 passes over it.
    if (DoorTypeFlags(found) & kDoorLow)
        return position.z < kLowDoorHeight ? 1 : 0;
    // The low 12 bits are the offset within the tile. Offset 600 is 1448 from the centre and
    // inside the frame; offset 500 is 1548 away and outside.
    const bool acrossX = std::abs((position.x & 4095) - 2048) <= kDoorFrameHalfWidth;
    const bool acrossY = std::abs((position.y & 4095) - 2048) <= kDoorFrameHalfWidth;
    // Orientation 0 limits the point along x, 1 along y and 2 along both; with any other value the
    // door fills its whole tile.
    switch (found->Orientation) {
    case 0:
        return acrossX ? 1 : 0;
    case 1:
        return acrossY ? 1 : 0;
    case 2:
        return acrossX && acrossY ? 1 : 0;
    default:
        return 1;
    }
}

// ---------------------------------------------------------------------------
// Room tiles.

int32_t CMap::IsPlayersRoomTile(int32_t column, int32_t row, uint16_t player) const
{
    if (!Opened || !IsTileOnMap(column, row))
        return 0;
    const MapElement* element = GetMapElement(uint32_t(column), uint32_t(row));
    // The owner is read from the tile's own owner word, so no room object is looked up and a room
    // tag that no longer names a live room still counts.
    return element->GetRoomTag() != 0 && element->GetOwnerTag() == player ? 1 : 0;
}

int32_t CMap::IsOwnedRoomTileOfType(int32_t column, int32_t row, uint8_t roomType, uint16_t player) const
{
    if (!Opened || !IsTileOnMap(column, row))
        return 0;
    const MapElement* element = GetMapElement(uint32_t(column), uint32_t(row));
    return element->IsRoomOfType(roomType) && element->GetOwnerTag() == player ? 1 : 0;
}

// Diagonal tiles do not count. Sides beyond the map's edge need no check here, because
// IsOwnedRoomTileOfType answers 0 for them.
int32_t CMap::HasNeighbourRoomTile(int32_t column, int32_t row, uint8_t roomType, uint16_t player) const
{
    for (const auto& side : kSideOffsets) {
        if (IsOwnedRoomTileOfType(column + side[0], row + side[1], roomType, player))
            return 1;
    }
    return 0;
}

int32_t CMap::IsTileOwnedRoomOfKind(int32_t column, int32_t row, uint16_t player) const
{
    if (!Opened || !IsTileOnMap(column, row))
        return 0;
    const MapElement* element = GetMapElement(uint32_t(column), uint32_t(row));
    const CRoom* room = element->GetRoom();
    // The tile's owner tag is compared, and a room without a type record is refused before its
    // flag byte is read.
    if (!room || element->GetOwnerTag() != player || !room->TypeData || !(room->TypeData->FlagByte & kRoomOfKind))
        return 0;
    CPlayer* owner = LivePlayer(player);
    if (!owner)
        return 0;
    // Having such a room on the tile is not enough: the player's availability for its type must
    // also be something other than 1 or 4.
    const int32_t availability = owner->GetRoomAvailability(room->TypeId);
    return availability != 1 && availability != 4 ? 1 : 0;
}

int32_t CMap::IsOwnedOpenTile(int32_t column, int32_t row, uint16_t player) const
{
    if (!Opened || !IsTileOnMap(column, row))
        return 0;
    // The null out pointer makes FindDoorOnTile answer from the tile shape, so this test never
    // walks the thing list.
    return GetMapElement(uint32_t(column), uint32_t(row))->GetOwnerTag() == player &&
                   !(GetTileShape(uint32_t(column), uint32_t(row)) & kShapeBlockedBit) &&
                   !FindDoorOnTile(column, row, nullptr)
               ? 1
               : 0;
}

// Traps and doors block whoever owns them. A creature blocks unless it is of type 1, belongs to
// the player or is dying; an ally's creature does block, since only PlayerId is compared. A null
// element reads as having no blocker.
int32_t CMap::HasRoomBlocker(uint16_t player, const MapElement* element) const
{
    if (!element)
        return 0;
    return FindThing(*element, [player](CThing* t) {
               if (t->Type == kThingTrap || t->Type == kThingDoor)
                   return true;
               if (t->Type != kThingCreature)
                   return false;
               const CCreature* creature = static_cast<const CCreature*>(t);
               return !(creature->TypeId == 1 || creature->PlayerId == player ||
                        creature->CreatureDying);
           })
               ? 1
               : 0;
}

int32_t CMap::CanBuildRoomOnTile(int32_t column, int32_t row, uint16_t player, uint8_t roomType) const
{
    if (!Opened || !World || !IsTileOnMap(column, row) || !World->HasRoomType(roomType))
        return 0;
    // A type whose floor terrain the level lacked is never built.
    const RoomDefinition* type = World->GetRoomType(roomType);
    if (!type || !type->IsBuildable())
        return 0;
    const MapElement* element = GetMapElement(uint32_t(column), uint32_t(row));
    // These terrain ids refuse every room type, even on the player's own open floor.
    switch (element->TerrainType) {
    case 31:
    case 32:
    case 33:
    case 34:
    case 37:
        return 0;
    default:
        break;
    }
    if (element->GetRoomTag() != 0)
        return 0;
    const TerrainDefinition& terrain = element->GetTerrain();
    // On water or lava that the type can be built on, the tile need not be owned: it must lie
    // beside the player's floor and hold no blocker. If the type lacks the matching flag, control
    // falls through to the own-floor rule below.
    if ((IsWaterTerrain(terrain) && (type->Flags & kRoomOnWater)) ||
        (IsLavaTerrain(terrain) && (type->Flags & kRoomOnLava)))
        return element->IsBesideOwnedFloor(player) && !HasRoomBlocker(player, element) ? 1 : 0;
    // The ordinary case: the player's own unblocked tile, a type that may stand on owned floor,
    // and no blocker.
    return element->GetOwnerTag() == player && !IsTileBlocked(column, row) && (type->Flags & kRoomOnOwnFloor) &&
                   !HasRoomBlocker(player, element)
               ? 1
               : 0;
}

int32_t CMap::CanPlaceDoorOnTile(int32_t column, int32_t row, uint16_t player, int32_t anyOrientation) const
{
    if (!Opened || !IsTileOnMap(column, row))
        return 0;
    const MapElement* element = GetMapElement(uint32_t(column), uint32_t(row));
    if (element->GetOwnerTag() != player || IsTileBlocked(column, row) || element->GetRoomTag() != 0)
        return 0;
    // A tile holds at most one door or trap, so one of either kind refuses the new door, whoever
    // owns it.
    if (FindThing(*element, [](CThing* t) { return t->Type == kThingDoor || t->Type == kThingTrap; }))
        return 0;
    // A caller that passes a nonzero anyOrientation gets the tile's own tests only and skips the
    // walls on either side.
    if (anyOrientation)
        return 1;
    // Between two walls; the map's edge counts as a wall.
    auto wall = [this](int32_t x, int32_t y) { return !IsTileOnMap(x, y) || IsTileBlocked(x, y); };
    // The walls must face each other: above and below, or right and left. Walls above and to the
    // right alone do not hold a door, while a tile in column 0 with a wall on its right does.
    return (wall(column, row - 1) && wall(column, row + 1)) || (wall(column + 1, row) && wall(column - 1, row)) ? 1
                                                                                                                  : 0;
}

// Same ownership, room and one-per-tile rules as for a door, but no walls are needed beside the
// tile.
int32_t CMap::CanPlaceTrapOnTile(int32_t column, int32_t row, uint16_t player) const
{
    if (!Opened || !IsTileOnMap(column, row))
        return 0;
    const MapElement* element = GetMapElement(uint32_t(column), uint32_t(row));
    if (element->GetOwnerTag() != player || IsTileBlocked(column, row) || element->GetRoomTag() != 0)
        return 0;
    return FindThing(*element, [](CThing* t) { return t->Type == kThingDoor || t->Type == kThingTrap; }) ? 0 : 1;
}

// Two rule sets follow the common tests. Types with kDropOnFloor may land on allied ground and on
// dry neutral floor without a room; the others need allied ground. Each set then has its own
// forbidden room tiles.
int32_t CMap::CanDropCreatureOnTile(int32_t column, int32_t row, uint16_t player, uint8_t creatureType) const
{
    if (!Opened || !World || !IsTileOnMap(column, row) || IsTileBlocked(column, row) ||
        FindDoorOnTile(column, row, nullptr))
        return 0;
    const CreatureTypeData* type = World->GetCreatureType(creatureType);
    if (!type)
        return 0;
    const uint8_t flags = type->DropFlags;
    const MapElement* element = GetMapElement(uint32_t(column), uint32_t(row));
    CRoom* room = element->GetRoom();
    const uint8_t roomType = room ? room->TypeId : 0;
    const uint16_t ownerTag = element->GetOwnerTag();
    CPlayer* owner = element->GetOwner();
    // Neutral ground is never allied here. The player's own tiles have no test of their own: they
    // too are accepted through IsAlliedWith.
    const bool allied = owner && owner->IsAlliedWith(player) && ownerTag != NeutralPlayerId;
    // False without a room as well, so the tests below read it only once a room type has matched.
    const bool outsideInner = room && room->IsOutsideInnerSquare(column, row);
    if (flags & kDropOnFloor) {
        if (room) {
            if (roomType == 16 && element->IsRoomPlacementTile())
                return 0;
            // The inner square of another player's heart is refused even when that player is an
            // ally. On the player's own heart the answer depends on bit 7: with it the inner
            // square stays open, without it the test further down refuses it.
            if (roomType == kRoomTypeDungeonHeart && ownerTag != player && !outsideInner)
                return 0;
            if (flags & kDropBit7) {
                // A mask of 4 has only bit 2 set, the bit of the right-hand neighbour in
                // kNeighbourOffsets. Here the tile is refused to its owner too, unlike in the
                // second rule set.
                if (roomType == kRoomTypeEntrance && element->NeighbourMask == 4)
                    return 0;
            } else if (roomType == kRoomTypeDungeonHeart && !outsideInner) {
                return 0;
            }
            if (roomType == 11 && (flags & kDropBit7) && element->IsRoomPlacementTile())
                return 0;
        }
        if (allied)
            return 1;
        // Neutral ground takes the creature only where there is no room, water or lava. Ground of
        // a player who is not an ally falls through to the refusal.
        if (ownerTag == NeutralPlayerId) {
            const TerrainDefinition& terrain = element->GetTerrain();
            return !(IsWaterTerrain(terrain) || IsLavaTerrain(terrain) || room) ? 1 : 0;
        }
        return 0;
    }
    if (!allied)
        return 0;
    if (room) {
        // Here a type 16 room is open as long as it reports a free placement tile, whereas the
        // rule set above refuses its placement tiles outright.
        if (roomType == 16 && !room->HasFreePlacementTile(column, row))
            return 0;
        if (roomType == kRoomTypeDungeonHeart && !outsideInner)
            return 0;
        // Only a player who does not own the tile is kept off this entrance tile.
        if (roomType == kRoomTypeEntrance && element->NeighbourMask == 4 && ownerTag != player)
            return 0;
    }
    return 1;
}

int32_t CMap::CanDropObjectOnTile(int32_t column, int32_t row, uint16_t player, uint8_t objectType) const
{
    if (!Opened || !World || !IsTileOnMap(column, row) || IsTileBlocked(column, row) ||
        FindDoorOnTile(column, row, nullptr) || !World->HasObjectType(objectType))
        return 0;
    const ObjectTypeData* type = World->GetObjectType(objectType);
    if (!type)
        return 0;
    const MapElement* element = GetMapElement(uint32_t(column), uint32_t(row));
    CPlayer* owner = element->GetOwner();
    bool result = (type->Flags & kObjectDropAnywhere) ||
                  (owner && owner->IsAlliedWith(player) && element->GetOwnerTag() != NeutralPlayerId);
    // For these two types the room tests can only narrow the result, and they hold even for a type
    // that may be dropped anywhere.
    if (objectType == 9 || objectType == 10) {
        if (CRoom* room = element->GetRoom()) {
            if (room->TypeId == kRoomTypeEntrance)
                result = result && element->NeighbourMask != 4;
            else if (room->TypeId == kRoomTypeDungeonHeart)
                result = result && room->IsOutsideInnerSquare(column, row);
        }
    }
    return result ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Searches.

int32_t CMap::FindThingInArea(CThing* searcher, MapThingFilter filter, int32_t user, CThing** out) const
{
    if (out)
        *out = nullptr;
    if (!Opened || !searcher)
        return 0;
    // The searched square reaches half the searcher's width each way. At x = 9000 with width 3000
    // it spans 7500 to 10500, columns 1 to 2. The sums are 64-bit so that a position near the
    // integer limit cannot overflow.
    const int64_t reach = int64_t(uint32_t(searcher->GetWidth()) / 2u);
    const int64_t left = int64_t(searcher->Position.x) - reach;
    const int64_t top = int64_t(searcher->Position.y) - reach;
    // Anything below 4096 gives column 0, which also catches a negative left edge; the far edge is
    // cut to the last column below.
    const int32_t x0 = left < 4096 ? 0 : int32_t(left >> 12);
    const int32_t y0 = top < 4096 ? 0 : int32_t(top >> 12);
    const int32_t x1 = int32_t(std::min<int64_t>((int64_t(searcher->Position.x) + reach) >> 12, int64_t(Width) - 1));
    const int32_t y1 = int32_t(std::min<int64_t>((int64_t(searcher->Position.y) + reach) >> 12, int64_t(Height) - 1));
    // A shot leaves out its caster, or hits only its own target.
    const bool shot = searcher->Type == kThingShot;
    const uint16_t caster = shot ? static_cast<const CShot*>(searcher)->CastByThingId : 0;
    const uint16_t target = shot ? static_cast<const CShot*>(searcher)->TargetThing : 0;
    // Only things listed on these tiles are tested, in row order, and the first match is returned
    // rather than the nearest.
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            CThing* found = FindThing(*GetMapElement(uint32_t(x), uint32_t(y)), [&](CThing* thing) {
                // With caster 40 and target 55 only thing 40 is left out. With both 40, the shot
                // is meant for its own caster, and everything except thing 40 is left out.
                if (shot && (caster != target ? thing->TagId == caster : thing->TagId != caster))
                    return false;
                // The filter runs only on things that already touch the searcher; a null filter
                // accepts them all.
                return CThing::IsTouching(searcher, thing) && (!filter || filter(searcher, thing, user));
            });
            if (found) {
                if (out)
                    *out = found;
                return 1;
            }
        }
    }
    return 0;
}

// Scans the square of tiles round the start for the farthest open one with a clear line to its
// centre. *out keeps the start point when no tile qualifies, so there is no separate sign of
// failure.
CFixedVector* CMap::FindFarthestClearPoint(CFixedVector* out, const CFixedVector& from, int32_t radius) const
{
    if (!out)
        return out;
    *out = from;
    if (!Opened)
        return out;
    // No tile farther than the map is wide can be a candidate.
    radius = std::clamp(radius, 0, int32_t(kMapMaxSize));
    const int32_t column = from.x >> 12;
    const int32_t row = from.y >> 12;
    // Starting at 0 excludes the start tile itself, whose squared distance is 0.
    int32_t best = 0;
    for (int32_t dy = radius; dy >= -radius; --dy) {
        for (int32_t dx = radius; dx >= -radius; --dx) {
            const int32_t x = column + dx;
            const int32_t y = row + dy;
            if (!IsTileOnMap(x, y) || IsTileBlocked(x, y))
                continue;
            const int32_t squared = dx * dx + dy * dy;
            // Distance is compared before the line is traced, so tiles that cannot win cost no
            // trace. Equal distances keep the first found, and the scan runs from high to low:
            // with radius 3, offset (3, 3) at 18 is not replaced by (3, -3).
            if (squared <= best)
                continue;
            const CFixedVector centre = TileCentre(x, y, 0);
            if (!IsLineClear(from, centre, 0, 1))
                continue;
            best = squared;
            *out = centre;
        }
    }
    return out;
}

// Gold joins a pile already lying close by, so repeated drops at one spot do not pile up objects.
// The result is that of AddGoldHeld, or 0 when the position is off the map or no pile could be
// created.
int32_t CMap::AddToPileAt(const CFixedVector& position, int32_t amount)
{
    const int32_t column = position.x >> 12;
    const int32_t row = position.y >> 12;
    if (!Opened || !World || !IsTileOnMap(column, row))
        return 0;
    // Only this tile's list is searched, so a pile just across the tile's edge is not joined even
    // if it lies within reach.
    CThing* pile = FindThing(*GetMapElement(uint32_t(column), uint32_t(row)), [&position](CThing* t) {
        return t->Type == kThingObject && ObjectTypeId(t) == kObjectGoldPile &&
               std::max(std::abs(int64_t(t->Position.x) - position.x), std::abs(int64_t(t->Position.y) - position.y)) <
                   kGoldPileReach;
    });
    if (pile)
        return CObject::AddGoldHeld(static_cast<CObject*>(pile), amount);
    CObject* created = nullptr;
    // The new pile belongs to the neutral player. Both the result and the pointer are checked
    // before gold is added to it.
    if (!World->Things.CreateObject(kObjectGoldPile, NeutralPlayerId, position, &created) || !created)
        return 0;
    return CObject::AddGoldHeld(created, amount);
}

int32_t CMap::IsRouteAvailable(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, uint16_t player,
                               int32_t ignoringDoors, int32_t ignoringLockedRegion, int32_t mayEnterClass3,
                               int32_t checkingAllDoors) const
{
    // Without a navigation system no route exists.
    if (!Navigation)
        return 0;
    return Navigation->IsRouteAvailable(fromX, fromY, toX, toY, player, ignoringDoors, ignoringLockedRegion,
                                        mayEnterClass3, checkingAllDoors);
}

// With objectsOnly the nearest pickable object wins. Otherwise the first suitable creature in scan
// order is taken at once, ahead of any object, and the nearest object counts only when no creature
// was found.
int32_t PickThingNearPoint(CWorldInterface* world, int32_t x, int32_t y, CThing** out, int32_t objectsOnly)
{
    if (out)
        *out = nullptr;
    if (!world)
        return 0;
    const int32_t width = int32_t(world->GetMapWidth());
    const int32_t height = int32_t(world->GetMapHeight());
    const int32_t column = x >> 12;
    const int32_t row = y >> 12;
    // One tile each way is enough: the widest reach is under 2048 units, half a tile, so nothing
    // in range can stand farther off than a neighbouring tile.
    const int32_t x0 = std::max(column - 1, 0);
    const int32_t y0 = std::max(row - 1, 0);
    const int32_t x1 = std::min(column + 1, width - 1);
    const int32_t y1 = std::min(row + 1, height - 1);
    auto pickableObject = [](const CThing* thing) {
        return thing->Type == kThingObject &&
               ((ObjectTypeFlags(thing) & kObjectPickable) || ObjectTypeId(thing) == kObjectDungeonHeart);
    };
    // The limit shrinks only in the objectsOnly search. In the other mode it stays at 2048 for
    // creatures, while objects have their own tighter limit of 1024.
    int64_t best = 2048;
    int64_t bestObjectDistance = 1024;
    CThing* result = nullptr;
    CThing* nearestObject = nullptr;
    for (int32_t ty = y0; ty <= y1; ++ty) {
        for (int32_t tx = x0; tx <= x1; ++tx) {
            const MapElement* element = world->GetMapElement(tx, ty);
            if (!element)
                continue;
            CThing* creature = FindThing(*element, [&](CThing* thing) {
                const int64_t ax = std::abs(int64_t(x) - thing->Position.x);
                const int64_t ay = std::abs(int64_t(y) - thing->Position.y);
                // An estimate of the straight distance without a square root: the longer axis plus
                // half the shorter. Offsets of 1200 and 800 give 1600, where the true distance is
                // about 1442.
                const int64_t distance = std::max(ax, ay) + std::min(ax, ay) / 2;
                if (distance >= best)
                    return false;
                if (objectsOnly) {
                    if (pickableObject(thing)) {
                        result = thing;
                        best = distance;
                    }
                    // Returning false keeps the walk going, so every thing in range is compared
                    // and the nearest remains in result.
                    return false;
                }
                if (thing->Type == kThingCreature) {
                    const CCreature* c = static_cast<const CCreature*>(thing);
                    const int32_t state = c->State.CurrentState;
                    const bool skipped = std::find(std::begin(kPickSkippedStates), std::end(kPickSkippedStates),
                                                   state) != std::end(kPickSkippedStates);
                    // Returning true ends the whole search with this creature. A dying one, or one
                    // in a skipped state, is passed over and the walk goes on.
                    return !IsDyingCreature(thing) && !skipped;
                }
                // Objects are only remembered here, because a creature on a later tile still takes
                // precedence.
                if (pickableObject(thing) && distance < bestObjectDistance) {
                    nearestObject = thing;
                    bestObjectDistance = distance;
                }
                return false;
            });
            if (creature) {
                if (out)
                    *out = creature;
                return 1;
            }
        }
    }
    // Reached only when no creature was picked, so the nearest object, or null, becomes the
    // answer.
    if (!objectsOnly)
        result = nearestObject;
    if (out)
        *out = result;
    return result ? 1 : 0;
}
