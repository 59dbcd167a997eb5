// The target checks of the Umbrex spells (the spells a player casts): each
// spell type names, by two selector bytes of its record, one check for the
// point it is cast at (table A) and one for the thing it is cast on (table
// B). The player's spell operations ask them before casting and the player
// interface asks them for the cursor. Each check answers 1 (allowed) or 0.
//
// A point off the map, a tag that names no live object of the class asked
// for and a player tag that names no live player all answer 0.
#include "game/world/World.h"

#include "game/creatures/CreatureTypeData.h"
#include "game/world/UmbrexSpellType.h"
#include "game/world/WorldCommandSupport.h"

using namespace worldcommand;

namespace {

// Room types whose tiles the point checks treat apart.
constexpr uint8_t kRoomTypePortal = 3;
constexpr uint8_t kRoomTypeHeart = 5;
constexpr uint8_t kRoomTypePrison = 11;
constexpr uint8_t kRoomTypeThirteen = 13;
constexpr uint8_t kRoomTypeSixteen = 16;
// The neighbour mask of a portal's centre tile.
constexpr uint8_t kPortalCentreMask = 4;
// A bit of the creature type's TypeFlags (0x4000), not of the creature's own Flags. It is tested
// only at the end of CheckOwnCreature, so the room and combat pit answers given earlier do not
// depend on it.
constexpr uint32_t kCreatureTypeNotPlayable = 1u << 14;
constexpr uint8_t kObjectTypeSlappable = 9;

// A row of table B keeps the check and its category together, so both are chosen by the same
// HandlerIndexB and cannot drift apart.
struct CheckB {
    UmbrexSpellCheck Check;
    int32_t Category;   // read by GetUmbrexSpellCategoryValue
};

// Indexed by the spell record's HandlerIndexA, so the order is part of the data format: 4 selects
// CheckOpenPoint, for example. Moving a row changes the rule of every spell that names it. Slot 0
// has no check, which the dispatcher turns into a refusal.
const UmbrexSpellCheck kTableA[kUmbrexSpellCheckCountA] = {
    nullptr,
    &CWorld::CheckOwnOrAlliedPoint,
    &CWorld::CheckAlliedPoint,
    &CWorld::CheckEnemyPoint,
    &CWorld::CheckOpenPoint,
    &CWorld::CheckAlways,
};

// Indexed by HandlerIndexB, and again the order must match the spell records: 6 selects
// CheckSlappable with category 1. Row 4 tests target.Point although the other checks of this table
// that look at the target use target.Thing; its category is 0, as is that of CheckAlways.
const CheckB kTableB[kUmbrexSpellCheckCountB] = {
    {nullptr, 0},
    {&CWorld::CheckOwnCreature, 1},
    {&CWorld::CheckOtherCreature, 1},
    {&CWorld::CheckNonNeutralCreature, 1},
    {&CWorld::CheckPointOutsideOwnRoomParts, 0},
    {&CWorld::CheckAlways, 0},
    {&CWorld::CheckSlappable, 1},
};

// A creature without type data counts as not having the flag.
bool HasCreatureTypeFlag(const CCreature& creature, uint32_t flag)
{
    return creature.TypeData && (creature.TypeData->TypeFlags & flag) != 0;
}

} // namespace

// ---- Dispatch -----------------------------------------------------------------

int32_t CWorld::CallUmbrexSpellHandlerA(uint8_t spell, uint16_t player, int32_t flags, const UmbrexSpellTarget& target)
{
    const UmbrexSpellType* type = GetUmbrexSpellType(spell);
    // The order matters: the record must exist before its index is read, and the index must be in
    // range before the table is. An unknown spell, an index past the table and an empty slot all
    // refuse the cast.
    if (!type || type->HandlerIndexA >= kUmbrexSpellCheckCountA || !kTableA[type->HandlerIndexA])
        return 0;
    return (this->*kTableA[type->HandlerIndexA])(player, flags, target);
}

int32_t CWorld::CallUmbrexSpellHandlerB(uint8_t spell, uint16_t player, int32_t flags, const UmbrexSpellTarget& target)
{
    const UmbrexSpellType* type = GetUmbrexSpellType(spell);
    if (!type || type->HandlerIndexB >= kUmbrexSpellCheckCountB || !kTableB[type->HandlerIndexB].Check)
        return 0;
    return (this->*kTableB[type->HandlerIndexB].Check)(player, flags, target);
}

int32_t CWorld::GetUmbrexSpellCategoryValue(uint8_t spell)
{
    const UmbrexSpellType* type = GetUmbrexSpellType(spell);
    // An empty check slot is no obstacle here, unlike in the dispatcher: row 0 simply answers its
    // category, 0.
    if (!type || type->HandlerIndexB >= kUmbrexSpellCheckCountB)
        return 0;
    return kTableB[type->HandlerIndexB].Category;
}

int32_t CWorld::CanCastUmbrexSpellAtPoint(uint8_t spell, uint16_t player, int32_t value1, int32_t value2)
{
    CPlayer* caster = LivePlayerTag(player);
    // The player's own operation decides; the two values become the point's x and y, with height
    // 0.
    return caster ? caster->CanCastUmbrexSpellAtPoint(spell, CFixedVector{value1, value2, 0}, 0) : 0;
}

int32_t CWorld::CanCastUmbrexSpellOnCreature(uint8_t spell, uint16_t player, int32_t value1, int32_t)
{
    CPlayer* caster = LivePlayerTag(player);
    // Here value1 carries the target's tag, not a coordinate, and the second value is ignored.
    return caster ? caster->CanCastUmbrexSpellOnCreature(spell, TagOf(value1), 0) : 0;
}

int32_t CWorld::CanCastUmbrexSpellOnObject(uint8_t spell, uint16_t player, int32_t value1, int32_t)
{
    CPlayer* caster = LivePlayerTag(player);
    return caster ? caster->CanCastUmbrexSpellOnObject(spell, TagOf(value1), 0) : 0;
}

// ---- The room rule ------------------------------------------------------------

int32_t CWorld::CheckRoomRule(const MapElement& element, int32_t x, int32_t y, uint16_t)
{
    // A tile without a room has nothing to protect, so the rule lets it pass.
    const CRoom* room = element.GetRoom();
    if (!room)
        return 1;
    switch (room->TypeId) {
    case kRoomTypePortal:
        // Only the centre tile is refused; the portal's other tiles stay open to the cast.
        return element.NeighbourMask == kPortalCentreMask ? 0 : 1;
    case kRoomTypeHeart:
        return room->IsOutsideInnerSquare(x, y);
    case kRoomTypePrison:
    case kRoomTypeThirteen:
    case kRoomTypeSixteen:
        // For these rooms the tiles with the full interior mask are refused and the tiles along
        // the edge pass.
        return element.NeighbourMask == kInteriorMask ? 0 : 1;
    default:
        return 1;
    }
}

// ---- Table A: points --------------------------------------------------------------

namespace {

// The tile of a point check, or null off the map.
const MapElement* PointTile(const CMap& map, const CFixedVector& point, Tile& tile)
{
    // The tile is filled in before the map test, so callers may use it only when the returned
    // element is not null.
    tile = TileOfPoint(point);
    if (!IsTileOnOpenMap(map, tile.X, tile.Y))
        return nullptr;
    return map.GetMapElement(uint32_t(tile.X), uint32_t(tile.Y));
}

// The reveal mark counts only when the caller passes kSpellCheckRevealed; without that flag an
// unrevealed tile passes.
bool LacksRevealMark(int32_t flags, const MapElement& element)
{
    return (flags & kSpellCheckRevealed) && !element.IsRevealed();
}

} // namespace

int32_t CWorld::CheckOwnOrAlliedPoint(uint16_t player, int32_t, const UmbrexSpellTarget& target)
{
    CPlayer* caster = LivePlayerTag(player);
    Tile tile;
    const MapElement* element = PointTile(Map, target.Point, tile);
    if (!caster || !element)
        return 0;
    const uint16_t owner = element->GetOwnerTag();
    // Neutral ground is excluded by name here, whatever the alliance test answers for it. Unlike
    // the other point checks that look at the tile, this one does not use the reveal flag.
    if (!caster->IsAlliedWith(owner) || owner == NeutralPlayerId || IsPointBlocked(target.Point))
        return 0;
    return CheckRoomRule(*element, tile.X, tile.Y, player);
}

int32_t CWorld::CheckAlliedPoint(uint16_t player, int32_t flags, const UmbrexSpellTarget& target)
{
    CPlayer* caster = LivePlayerTag(player);
    Tile tile;
    const MapElement* element = PointTile(Map, target.Point, tile);
    if (!caster || !element)
        return 0;
    if (!caster->IsAlliedWith(element->GetOwnerTag()) || IsPointBlocked(target.Point) ||
        LacksRevealMark(flags, *element))
        return 0;
    return CheckRoomRule(*element, tile.X, tile.Y, player);
}

int32_t CWorld::CheckEnemyPoint(uint16_t player, int32_t flags, const UmbrexSpellTarget& target)
{
    CPlayer* caster = LivePlayerTag(player);
    Tile tile;
    const MapElement* element = PointTile(Map, target.Point, tile);
    if (!caster || !element)
        return 0;
    if (!caster->IsEnemyOf(element->GetOwnerTag()) || IsPointBlocked(target.Point) ||
        LacksRevealMark(flags, *element))
        return 0;
    return CheckRoomRule(*element, tile.X, tile.Y, player);
}

int32_t CWorld::CheckOpenPoint(uint16_t, int32_t flags, const UmbrexSpellTarget& target)
{
    Tile tile;
    const MapElement* element = PointTile(Map, target.Point, tile);
    if (!element)
        return 0;
    // Neither the tile's owner nor the room rule plays a part: an unblocked point passes even on a
    // portal's centre.
    return !IsPointBlocked(target.Point) && !LacksRevealMark(flags, *element) ? 1 : 0;
}

int32_t CWorld::CheckAlways(uint16_t, int32_t, const UmbrexSpellTarget&)
{
    return 1;
}

// ---- Table B: things ----------------------------------------------------------------

int32_t CWorld::CheckOwnCreature(uint16_t player, int32_t flags, const UmbrexSpellTarget& target)
{
    CCreature* creature = LiveCreature(target.Thing);
    if (!creature)
        return 0;
    // With the swap flag the check turns round and accepts another player's creature, never a
    // neutral one. It returns before the room and combat pit rules, so those apply to the
    // unswapped question only.
    if (flags & kSpellCheckSwap)
        return creature->PlayerId != player && creature->PlayerId != NeutralPlayerId ? 1 : 0;
    // For a creature with a room, the room's owner decides and the creature's own player does not.
    // A creature of player A in a room of player B passes for B and fails for A. A room id that
    // names no live room refuses.
    if (creature->RoomId != 0) {
        const CRoom* room = LiveRoom(creature->RoomId);
        return room && room->Owner == player ? 1 : 0;
    }
    // A pit fighter reaching this point has no RoomId, so the room is found from the tile it
    // stands on. A match allows the cast at once; anything else falls through to the ordinary
    // ownership test instead of refusing.
    if (creature->Flags & kCreatureCombatPitFighter) {
        const Tile tile = TileOfPoint(creature->Position);
        if (IsTileOnOpenMap(Map, tile.X, tile.Y)) {
            const CRoom* room = Map.GetMapElement(uint32_t(tile.X), uint32_t(tile.Y))->GetRoom();
            if (room && room->Owner == player)
                return 1;
        }
    }
    return !HasCreatureTypeFlag(*creature, kCreatureTypeNotPlayable) && creature->PlayerId == player ? 1 : 0;
}

int32_t CWorld::CheckOtherCreature(uint16_t player, int32_t flags, const UmbrexSpellTarget& target)
{
    // The flag is cleared before handing over; left set, CheckOwnCreature would take its own
    // swapped branch and again accept other players' creatures instead of the caster's.
    if (flags & kSpellCheckSwap)
        return CheckOwnCreature(player, flags & ~kSpellCheckSwap, target);
    CCreature* creature = LiveCreature(target.Thing);
    return creature && creature->PlayerId != player && creature->PlayerId != NeutralPlayerId ? 1 : 0;
}

int32_t CWorld::CheckNonNeutralCreature(uint16_t, int32_t, const UmbrexSpellTarget& target)
{
    CCreature* creature = LiveCreature(target.Thing);
    return creature && creature->PlayerId != NeutralPlayerId ? 1 : 0;
}

int32_t CWorld::CheckPointOutsideOwnRoomParts(uint16_t player, int32_t, const UmbrexSpellTarget& target)
{
    Tile tile;
    const MapElement* element = PointTile(Map, target.Point, tile);
    if (!element)
        return 0;
    // Tiles without a room and tiles of other owners pass at once, without a blocked-point test.
    // The room rule is therefore asked only for the caster's own rooms, where it refuses the
    // portal centre, the heart's inner square and the interior of the listed room types.
    if (!element->GetRoom() || element->GetOwnerTag() != player)
        return 1;
    return CheckRoomRule(*element, tile.X, tile.Y, player);
}

int32_t CWorld::CheckSlappable(uint16_t player, int32_t, const UmbrexSpellTarget& target)
{
    // A tag that names a live object is settled here; only when there is none is it tried as a
    // creature, which decides for itself through CanBeSlappedBy.
    if (CObject* object = LiveObject(target.Thing))
        return object->TypeId == kObjectTypeSlappable && object->PlayerId == player ? 1 : 0;
    const CCreature* creature = LiveCreature(target.Thing);
    return creature ? creature->CanBeSlappedBy(player) : 0;
}
