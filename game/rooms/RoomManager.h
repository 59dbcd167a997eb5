#pragma once
// CRoomManager: the owner of every room of a game, a member of the world.
// Declared here with the operations the world core calls; the rooms issue
// completes it (the room pool of 672 records, building, merging, splitting,
// the per-type behaviour, saving, checksums).
#include <cstdint>

class CWorld;
class CRoom;

namespace FileSystem {
class QvFile;
}

inline constexpr int32_t kRoomPoolSize = 672;

class CRoomManager {
public:
    // Prepares the manager for a game (the pool and the tile tables); 0
    // when an allocation fails.
    int32_t Init(CWorld* world);
    // Destroys every room and releases the manager's map references.
    void DestroyAllRooms();
    void ProcessTurn();
    int32_t Save(FileSystem::QvFile* file);
    int32_t Load(FileSystem::QvFile* file);
    // Destroys every room and clears the tile tables; before a saved game
    // is read.
    int32_t Reset();
    void ClearAllRoomContents();
    int32_t SetUpAllRooms();
    // The rooms' part of the synchronisation checksum.
    uint32_t GetChecksum();
    void Dump();

    // Operations the world core calls at level load and around tile
    // changes; their behaviour comes with the rooms issue (until then they
    // change nothing).
    void AddLoadedRoomTile(CRoom* room, int32_t column, int32_t row);
    void SetTileParity(CRoom* room);
    void MeasureRoom(CRoom* room);
    void SetUpRoomType(CRoom* room);
    void FlagRoomTiles(CRoom* room, int32_t flag);
    void RefreshRoomTiles(CRoom* room);
    void FindRoomsAroundArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void UpdateRoomsInArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void FindRoomsOfTypeInArea(uint8_t roomType, uint16_t player, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void UpdateRoomsOfTypeInArea(uint8_t roomType, uint16_t player, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void FindAdjacentRoom(int32_t column, int32_t row);
    // The neighbour mask of a room tile (tile kind 1: 0).
    uint8_t ComputeTileMask(int32_t column, int32_t row);

    // The load mode: the owner that MapElement::Load forces on the next
    // room tile, and the flag that it is being loaded.
    uint16_t LoadOwner = 0;
    int32_t LoadFlag = 0;

    uint16_t RoomList = 0;       // head of the live rooms
    int32_t NumberOfRooms = 0;
    int32_t Opened = 0;
    CWorld* World = nullptr;
};
