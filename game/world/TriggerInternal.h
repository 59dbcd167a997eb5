#pragma once
// Helpers shared by the trigger conditions, actions and invasions of the
// world and player scopes: walks of creature lists, positions made from
// tiles, and the checks that level data parameters pass before they select
// anything. Not part of the world's interface.
#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/world/InvasionParty.h"
#include "game/world/World.h"
#include "library/ByteStream.h"

namespace triggerdetail {

// The world-unit centre of a tile, at height z.
inline CFixedVector TileCentre(int32_t column, int32_t row, int32_t z = 0)
{
    CFixedVector point;
    point.x = column * 4096 + 2048;
    point.y = row * 4096 + 2048;
    point.z = z;
    return point;
}

// The map element of a tile, or null off the map (or without a map).
inline MapElement* ElementAt(CWorld& world, int32_t column, int32_t row)
{
    if (!world.Map.Opened || !world.Map.IsTileOnMap(column, row))
        return nullptr;
    return world.Map.GetMapElement(uint32_t(column), uint32_t(row));
}

// The centre of a tile with the tile's floor height as its height.
inline CFixedVector TileCentreOnFloor(const MapElement& element, int32_t column, int32_t row)
{
    CFixedVector point = TileCentre(column, row);
    point.z = element.GetFloorHeight(point);
    return point;
}

// The room of a tile's room word, or null.
inline CRoom* RoomOf(const MapElement& element)
{
    return element.GetRoomTag() != 0 ? element.GetRoom() : nullptr;
}

// Every creature of the thing manager's creature list.
template <class Visit>
void ForEachCreature(CWorld& world, Visit&& visit)
{
    WalkTagList<CThing>(world.Things.GetListHead(kThingCreature), &CThing::TypeNode, [&](CThing* thing) {
        if (thing->Type == kThingCreature)
            visit(static_cast<CCreature*>(thing));
    });
}

// Every creature a player owns.
template <class Visit>
void ForEachOwnedCreature(const CPlayer& player, Visit&& visit)
{
    WalkTagList<CThing>(player.ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        if (thing->Type == kThingCreature)
            visit(static_cast<CCreature*>(thing));
    });
}

// Every thing of one kind a player owns.
template <class Visit>
void ForEachOwnedThing(const CPlayer& player, int32_t kind, Visit&& visit)
{
    WalkTagList<CThing>(player.ThingsOwnedList[kind], &CThing::PlayerNode, [&](CThing* thing) {
        if (thing->Type == kind)
            visit(thing);
    });
}

// Every room of a player's room list.
template <class Visit>
void ForEachRoom(const CPlayer& player, Visit&& visit)
{
    WalkTagList<CRoom>(player.RoomList, &CRoom::PlayerNode, [&](CRoom* room) { visit(room); });
}

// Worker types carry type flag bit 0; most creature counts leave them out.
inline bool IsWorker(const CCreature& creature)
{
    return creature.TypeData && (creature.TypeData->TypeFlags & 1u);
}

// A creature counted as dying (its death has begun).
inline bool IsDying(const CCreature& creature)
{
    return creature.IsDying();
}

// The creature type record of an id, or null.
inline CreatureTypeData* CreatureTypeOf(CWorld& world, uint8_t id)
{
    return id != 0 ? world.GetCreatureTypeByBaseId(id) : nullptr;
}

// The action point's centre tile: the middle of its rectangle, halves
// truncated toward zero.
struct CentreTile {
    int32_t column;
    int32_t row;
};
template <class Point>
CentreTile CentreOf(const Point& point)
{
    return {(int32_t(point.X1) + int32_t(point.X2)) / 2, (int32_t(point.Y1) + int32_t(point.Y2)) / 2};
}

// A member record of a party (32 bytes, as the level stores it): its
// fields by offset.
class PartyMember {
public:
    explicit PartyMember(const uint8_t (&bytes)[kInvasionMemberBytes]) : m_bytes(bytes) {}
    uint16_t GoldPercent() const { return At(12).U16(); }   // of the type's maximum at the level
    uint8_t Level() const { return At(14).U8(); }
    uint8_t FlagsA() const { return At(15).U8(); }
    int32_t JobData() const { return At(16).I32(); }
    int32_t HealthPercent() const { return At(20).I32(); }  // of the type's maximum at the level
    int16_t TriggerRoot() const { return At(24).I16(); }
    uint8_t TargetPlayer() const { return At(26).U8(); }    // player number, 0 none
    uint8_t Job() const { return At(27).U8(); }
    uint8_t CreatureType() const { return At(28).U8(); }    // 0: no member
    uint8_t WanderRadius() const { return At(29).U8(); }
    uint8_t PartyId() const { return At(30).U8(); }
    uint8_t FlagsB() const { return At(31).U8(); }

private:
    ByteReader At(size_t offset) const
    {
        ByteReader reader(m_bytes, size_t(kInvasionMemberBytes));
        reader.Seek(offset);
        return reader;
    }
    const uint8_t (&m_bytes)[kInvasionMemberBytes];
};

} // namespace triggerdetail
