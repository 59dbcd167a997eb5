#pragma once
// The world that fuzz_room_block reads rooms blocks into, and that its seeds
// are written for: a 12 x 10 map of player 3's claimed floor, ten room
// types (treasury 1, lair 2, guard post 9, torture room 12, temple 13,
// graveyard 14, casino 15, combat pit 16, front-end gate 21, whose first
// data bytes are presentation, crypt 26) on one room floor, one object type
// (10) for furniture, and the rooms built on it as a map load rebuilds them:
// a two-tile treasury and a lair of player 3, a guard post and a temple of
// player 4, a front-end gate of player 3, and a graveyard, casino, combat
// pit, crypt and torture room of player 3. The rooms' tags come
// from the pool's free list, the same on every run.
#include <cstdint>
#include <memory>
#include <vector>

#include "game/loop/GameManager.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/things/ObjectTypeData.h"
#include "game/world/Map.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"

namespace fuzzing {

class RoomFuzzWorld {
public:
    static constexpr uint8_t kFloorTerrain = 2;
    static constexpr uint8_t kClaimedTerrain = 3;
    static constexpr uint8_t kRoomFloorTerrain = 8;
    static constexpr uint8_t kFurnitureType = 10;

    RoomFuzzWorld()
    {
        ResetTagHint();
        world = std::make_unique<CWorld>();
        if (m_manager.AttachWorld(world.get()) != 1)
            return;
        uint16_t hero = 0;
        if (!world->Players.CreatePlayer(1, &hero) || !world->Players.CreatePlayer(2, &NeutralPlayerId) ||
            !world->Players.CreatePlayer(3, &local) || !world->Players.CreatePlayer(4, &enemy))
            return;
        world->LocalPlayerId = local;
        world->TerrainTypes.Allocate(256);
        world->RoomTypes.Allocate(32);
        world->ObjectTypes.Allocate(16);
        Terrain(kFloorTerrain, kTerrainOwnable, 0, 100);
        Terrain(kClaimedTerrain, kTerrainOwnable | kTerrainClaimable, 100, 100);
        Terrain(kRoomFloorTerrain, kTerrainRoomFloor | kTerrainOwnable, 50, 50).TerrainAtFullHealth = kClaimedTerrain;
        for (uint8_t type : {uint8_t(1), uint8_t(2), uint8_t(9), uint8_t(12), uint8_t(13), uint8_t(14), uint8_t(15),
                             uint8_t(16), uint8_t(21), uint8_t(26)}) {
            RoomDefinition& room = world->RoomTypes.Records[world->RoomTypes.Used++];
            room = RoomDefinition{};
            room.TypeId = type;
            room.FloorTerrainId = kRoomFloorTerrain;
        }
        ObjectTypeData& furniture = world->ObjectTypes.Records[world->ObjectTypes.Used++];
        furniture = ObjectTypeData{};
        furniture.TypeId = kFurnitureType;
        if (world->Map.Open(world.get(), 12, 10) != 1)
            return;
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 12; ++x)
                world->Map.ChangeTerrain(x, y, kClaimedTerrain, local, 0, 0);
        ok = Build(2, 2, 1, local) && Build(3, 2, 1, local) && Build(6, 2, 2, local) && Build(8, 6, 9, enemy) &&
             Build(2, 7, 21, local) && Build(5, 5, 14, local) && Build(10, 2, 15, local) &&
             Build(5, 8, 16, local) && Build(10, 8, 26, local) && Build(0, 4, 12, local) && Build(2, 4, 13, enemy);
    }
    ~RoomFuzzWorld()
    {
        if (m_manager.World)
            m_manager.DetachWorld();
        world.reset();
        NeutralPlayerId = 0;
    }
    RoomFuzzWorld(const RoomFuzzWorld&) = delete;
    RoomFuzzWorld& operator=(const RoomFuzzWorld&) = delete;

    // The rooms' tags in the order the manager saves them (the last of its
    // list first).
    std::vector<uint16_t> SavedOrder() const
    {
        std::vector<uint16_t> tags;
        for (uint16_t tag = world->Rooms.RoomList; tag != 0 && tags.size() < size_t(kRoomPoolSize);) {
            tags.insert(tags.begin(), tag);
            const CRoom* room = world->Rooms.GetRoom(tag);
            tag = room ? room->ManagerNode.Next : 0;
        }
        return tags;
    }

    uint8_t TypeOf(uint16_t tag) const
    {
        const CRoom* room = world->Rooms.GetRoom(tag);
        return room ? room->TypeId : 0;
    }

    std::unique_ptr<CWorld> world;
    uint16_t local = 0;
    uint16_t enemy = 0;
    bool ok = false;

private:
    TerrainDefinition& Terrain(uint8_t id, uint32_t flags, uint16_t initial, uint16_t full)
    {
        TerrainDefinition& terrain = world->TerrainTypes.Records[id];
        terrain.Id = id;
        terrain.Flags = flags;
        terrain.InitialHealth = initial;
        terrain.FullHealth = full;
        terrain.TerrainAtFullHealth = id;
        terrain.TerrainAtZeroHealth = id;
        ++world->TerrainTypes.Used;
        return terrain;
    }
    bool Build(int32_t x, int32_t y, uint8_t type, uint16_t owner)
    {
        int32_t change = 0;
        return world->Rooms.AddRoomTile(x, y, type, owner, 255, &change, 8) == 1;
    }

    CGameManager m_manager;
};

} // namespace fuzzing
