#pragma once
// Small helpers that the room types' own files share: the world of the open
// room manager, its seeded draws, the map's tiles, the nearest-room choice
// that prefers rooms without incompatible occupants, and the warning a
// player gets when no room of a type would take a creature.
#include <cstdint>

#include "game/players/PlayerMessageQueue.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomManager.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/Random.h"

namespace roomtype {

inline CWorld* World()
{
    return OpenRoomManager ? OpenRoomManager->World : nullptr;
}

// A draw of the world's seed (none, 0, without a world).
inline uint32_t Draw(uint32_t range, const char* source, int line)
{
    CWorld* world = World();
    return world ? Random(range, &world->GameSeed, source, line) : 0;
}

inline uint32_t Now()
{
    const CWorld* world = World();
    return world ? world->GetGameTurn() : 0;
}

// The open map's tile, or null off the map.
inline const MapElement* TileAt(int32_t column, int32_t row)
{
    if (!OpenMap || !OpenMap->Opened || !OpenMap->IsTileOnMap(uint32_t(column), uint32_t(row)))
        return nullptr;
    return OpenMap->GetMapElement(uint32_t(column), uint32_t(row));
}

// The nearest of two kinds of candidates: kind 0 (rooms without occupants
// the creature cannot share with) wins over kind 1.
struct NearestRoom {
    CRoom* Best[2] = {nullptr, nullptr};
    uint64_t Measure[2] = {UINT64_MAX, UINT64_MAX};

    void Offer(CRoom* room, int32_t kind, uint64_t measure)
    {
        if (measure < Measure[kind]) {
            Measure[kind] = measure;
            Best[kind] = room;
        }
    }
    CRoom* Result() const { return Best[0] ? Best[0] : Best[1]; }
};

// Messages 43 (a room that cannot be reached), 42 (full) or 44 (unusable,
// with its tag) for the player and room type, in that order of preference.
inline void WarnNoRoomForCreature(uint16_t player, uint8_t roomType, bool unreachable, const CRoom* full,
                                  const CRoom* unusable)
{
    CWorld* world = World();
    if (!world)
        return;
    if (unreachable)
        world->MessageQueue.AddMessage(43, player, roomType, 0, 1);
    else if (full)
        world->MessageQueue.AddMessage(42, player, roomType, 0, 1);
    else if (unusable)
        world->MessageQueue.AddMessage(44, player, roomType, unusable->TagId, 1);
}

} // namespace roomtype
