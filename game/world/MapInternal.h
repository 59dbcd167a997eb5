#pragma once
// Helpers shared by the map's source files: neighbour orders, look-ups of
// live players and rooms by tag, walks of a tile's things, the engine of
// the map's world and the map's notices. Not part of the map's interface.
#include <cstdint>

#include "game/bridge/GameMessage.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/Thing.h"
#include "game/world/Map.h"

class CEngineInterface;

namespace mapdetail {

// The four side neighbours: up, right, down, left.
inline constexpr int32_t kSideOffsets[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
// The eight neighbours in the order of the neighbour-mask bits.
inline constexpr int32_t kNeighbourOffsets[8][2] = {{0, -1}, {1, -1}, {1, 0},  {1, 1},
                                                    {0, 1},  {-1, 1}, {-1, 0}, {-1, -1}};

// The world-unit centre of a tile.
inline CFixedVector TileCentre(int32_t column, int32_t row, int32_t z)
{
    CFixedVector point;
    point.x = column * 4096 + 2048;
    point.y = row * 4096 + 2048;
    point.z = z;
    return point;
}

// The live player or room of a tag, or null (a tag held by another kind of
// object gives null too).
inline CPlayer* LivePlayer(uint16_t tag)
{
    return tag != 0 && IsTagAlive(tag) ? TagCast<CPlayer>(ThingTagTable[tag]) : nullptr;
}
inline CRoom* LiveRoom(uint16_t tag)
{
    return tag != 0 && IsTagAlive(tag) ? TagCast<CRoom>(ThingTagTable[tag]) : nullptr;
}

// The first thing of a tile's list and the next one; the list is kept by
// the things and holds things only.
inline CThing* FirstThing(const MapElement& element)
{
    return static_cast<CThing*>(ThingTagTable[element.MapWhoHead]);
}
inline CThing* NextThing(const CThing* thing)
{
    return static_cast<CThing*>(ThingTagTable[thing->MapWhoNode.Next]);
}

// The first thing of the tile for which test holds, or null. A list never
// holds more things than there are tags, which bounds a damaged chain.
template <class Test>
CThing* FindThing(const MapElement& element, Test&& test)
{
    int32_t guard = kTagTableSize;
    for (CThing* thing = FirstThing(element); thing && guard-- > 0; thing = NextThing(thing)) {
        if (test(thing))
            return thing;
    }
    return nullptr;
}

// Flags of a thing's type record; 0 without one.
uint32_t ObjectTypeFlags(const CThing* thing);
uint32_t DoorTypeFlags(const CThing* thing);
uint8_t ObjectTypeId(const CThing* thing);

// The engine interface of the world's game manager, or null.
CEngineInterface* EngineOf(CWorld* world);
// Sends a notice through the world (nothing without a world).
void SendNotice(CWorld* world, int32_t param1, int32_t param2, int32_t param3, int32_t id);
// The local player's tag (0 without a world).
uint16_t LocalPlayerOf(const CWorld* world);

} // namespace mapdetail
