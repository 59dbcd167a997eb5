#pragma once
// The world of the room benches of captivity and leisure: the creature
// benches' world (bench/CreatureBenchWorld.h) with claimed floor and room
// floor, the bench's room types and object types, and one room of a type
// built over an 8 x 8 square of player 3's claimed floor.
#include <cstdint>
#include <functional>
#include <initializer_list>

#include "bench/CreatureBenchWorld.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/things/ObjectTypeData.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"

namespace roombench {

inline constexpr uint8_t kClaimed = 3;
inline constexpr uint8_t kRoomFloor = 8;
inline constexpr int32_t kX0 = 10;          // the room's first column and row
inline constexpr int32_t kY0 = 10;
inline constexpr int32_t kSideTiles = 8;

inline int32_t Centre(int32_t tile)
{
    return tile * 4096 + 2048;
}

// Adds the room types' definitions (their work objects from setUp) and the
// object types to the world before its creatures are made.
using AddDefinitions = std::function<void(creaturebench::CreatureBenchWorld&)>;

struct RoomBenchWorld {
    creaturebench::CreatureBenchWorld world;
    CRoom* room = nullptr;

    RoomBenchWorld(const char* name, std::initializer_list<uint8_t> roomTypes, uint8_t roomType,
                   const AddDefinitions& add)
        : world(name, true, [&](creaturebench::CreatureBenchWorld& w, CreatureTypeData& type) {
              type.RoomValue = 1;
              w.TerrainTypes.Allocate(256);
              w.RoomTypes.Allocate(32);
              w.ObjectTypes.Allocate(16);
              benchworld::DefineTerrain(w, kClaimed, kTerrainOwnable | kTerrainClaimable, 100, 100);
              benchworld::DefineTerrain(w, kRoomFloor, kTerrainRoomFloor | kTerrainOwnable, 50, 50)
                  .TerrainAtFullHealth = kClaimed;
              TerrainTypeTable[kClaimed] = &w.TerrainTypes.Records[kClaimed];
              TerrainTypeTable[kRoomFloor] = &w.TerrainTypes.Records[kRoomFloor];
              for (uint8_t id : roomTypes) {
                  RoomDefinition& definition = w.RoomTypes.Records[w.RoomTypes.Used++];
                  definition = RoomDefinition{};
                  definition.TypeId = id;
                  definition.FloorTerrainId = kRoomFloor;
              }
              if (add)
                  add(w);
              return true;
          })
    {
        if (!world.Ok())
            return;
        const uint16_t owner = world.PlayerTag(3);
        for (int32_t y = kY0; y < kY0 + kSideTiles; ++y)
            for (int32_t x = kX0; x < kX0 + kSideTiles; ++x) {
                world.Map.ChangeTerrain(x, y, kClaimed, owner, 0, 0);
                int32_t change = 0;
                if (world.Rooms.AddRoomTile(x, y, roomType, owner, 255, &change, 8) != 1)
                    return;
            }
        room = world.Map.GetMapElement(kX0, kY0)->GetRoom();
        if (room)
            room->TotalCapacity = 1000;
    }
};

// The definition of a room type the world holds, or null.
inline RoomDefinition* RoomType(creaturebench::CreatureBenchWorld& w, uint8_t id)
{
    for (uint32_t i = 0; i < w.RoomTypes.Used; ++i)
        if (w.RoomTypes.Records[i].TypeId == id)
            return &w.RoomTypes.Records[i];
    return nullptr;
}

// Adds an object type of the width to the world.
inline void AddObjectType(creaturebench::CreatureBenchWorld& w, uint8_t id, int32_t width)
{
    ObjectTypeData& object = w.ObjectTypes.Records[w.ObjectTypes.Used++];
    object.TypeId = id;
    object.Width = width;
    object.Health = 100;
}

} // namespace roombench
