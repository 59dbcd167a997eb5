#pragma once
// Helpers shared by the world's command handlers: reading the packed
// parameters of a command and finding the objects its tags name.
//
// A command comes from outside (a peer's packet, a recording), so every
// tag is checked for the class of object the command expects, not only for
// its alive byte, and every tile and point is tested against the map.
#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/DeadBody.h"
#include "game/things/Door.h"
#include "game/things/Object.h"
#include "game/things/Trap.h"
#include "game/world/Map.h"
#include "game/world/Tag.h"
#include "library/Vector.h"

namespace worldcommand {

// A tag travels in the low 16 bits of a parameter.
inline uint16_t TagOf(int32_t parameter)
{
    return uint16_t(uint32_t(parameter));
}

// A type byte is the low 8 bits of a parameter.
inline uint8_t TypeByteOf(int32_t parameter)
{
    return uint8_t(uint32_t(parameter));
}

// Angles are 11-bit, 2048 units a turn.
inline int32_t MaskAngle(int32_t angle)
{
    return angle & 2047;
}

// A packed tile: x in the low 16 bits, y in the high 16 bits, both
// unsigned.
struct Tile {
    int32_t X = 0;
    int32_t Y = 0;
};
inline Tile UnpackTile(int32_t word)
{
    const uint32_t w = uint32_t(word);
    return Tile{int32_t(w & 0xFFFFu), int32_t(w >> 16)};
}
// A rectangle's corner: the same halves read as signed 16-bit values.
inline Tile UnpackCorner(int32_t word)
{
    const uint32_t w = uint32_t(word);
    return Tile{int32_t(int16_t(uint16_t(w & 0xFFFFu))), int32_t(int16_t(uint16_t(w >> 16)))};
}
inline int32_t PackCorner(const Tile& tile)
{
    return int32_t((uint32_t(uint16_t(tile.Y)) << 16) | uint16_t(tile.X));
}

// Clamps both corners of a rectangle into the open map, keeping which is
// first; false (nothing to do) when the map is closed or the rectangle lies
// wholly off it.
inline bool ClampRectangle(const CMap& map, Tile& first, Tile& second)
{
    if (!map.Opened || map.Width == 0 || map.Height == 0)
        return false;
    const int32_t width = int32_t(map.Width);
    const int32_t height = int32_t(map.Height);
    const int32_t minX = first.X < second.X ? first.X : second.X;
    const int32_t maxX = first.X < second.X ? second.X : first.X;
    const int32_t minY = first.Y < second.Y ? first.Y : second.Y;
    const int32_t maxY = first.Y < second.Y ? second.Y : first.Y;
    if (maxX < 0 || maxY < 0 || minX >= width || minY >= height)
        return false;
    auto clamp = [](int32_t value, int32_t limit) { return value < 0 ? 0 : value >= limit ? limit - 1 : value; };
    first = Tile{clamp(first.X, width), clamp(first.Y, height)};
    second = Tile{clamp(second.X, width), clamp(second.Y, height)};
    return true;
}

// The object a tag names when it is alive and of the expected class, else
// null.
template <class T>
T* LiveTagged(uint32_t tag)
{
    return IsTagAlive(tag) ? TagCast<T>(ThingTagTable[tag]) : nullptr;
}
template <class T>
T* LiveThingOfKind(uint32_t tag, int32_t kind)
{
    T* thing = LiveTagged<T>(tag);
    return thing && thing->Type == kind ? thing : nullptr;
}
inline CThing* LiveThing(uint32_t tag)
{
    CThing* thing = LiveTagged<CThing>(tag);
    return thing && thing->Type >= 0 && thing->Type < kThingKindCount ? thing : nullptr;
}
inline CCreature* LiveCreature(uint32_t tag)
{
    return LiveThingOfKind<CCreature>(tag, kThingCreature);
}
inline CObject* LiveObject(uint32_t tag)
{
    return LiveThingOfKind<CObject>(tag, kThingObject);
}
inline CTrap* LiveTrap(uint32_t tag)
{
    return LiveThingOfKind<CTrap>(tag, kThingTrap);
}
inline CDoor* LiveDoor(uint32_t tag)
{
    return LiveThingOfKind<CDoor>(tag, kThingDoor);
}
inline CDeadBody* LiveDeadBody(uint32_t tag)
{
    return LiveThingOfKind<CDeadBody>(tag, kThingDeadBody);
}
inline CRoom* LiveRoom(uint32_t tag)
{
    return LiveTagged<CRoom>(tag);
}
inline CPlayer* LivePlayerTag(uint32_t tag)
{
    return LiveTagged<CPlayer>(tag);
}

// The tile of a point (world units, 4096 a tile), and whether it is on the
// open map.
inline Tile TileOfPoint(const CFixedVector& point)
{
    return Tile{point.x >> 12, point.y >> 12};
}
inline bool IsTileOnOpenMap(const CMap& map, int32_t x, int32_t y)
{
    return map.Opened && map.IsTileOnMap(x, y);
}
inline bool IsPointOnOpenMap(const CMap& map, const CFixedVector& point)
{
    const Tile tile = TileOfPoint(point);
    return IsTileOnOpenMap(map, tile.X, tile.Y);
}

} // namespace worldcommand
