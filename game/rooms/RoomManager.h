#pragma once
// CRoomManager: the owner of every room of a game, a member of the world.
// Declared here with the operations the world core calls; the rooms issue
// completes it (the room pool of 672 records, building, merging, splitting,
// the per-type behaviour, saving, checksums).
#include <cstdint>

class CWorld;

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

    // Operations the tile map calls.
    // The neighbour mask of a room tile by its room type's tile kind.
    uint8_t ComputeTileMask(int32_t column, int32_t row);
    // After a tile changed by its health: updates the rooms on its side
    // neighbours.
    void FindAdjacentRoom(int32_t column, int32_t row);

    // Load mode: while set, the next room tile built belongs to the forced
    // owner and is being re-created from a saved map.
    uint16_t ForcedOwnerId = 0;
    int32_t LoadingRoomTile = 0;

    uint16_t RoomList = 0;       // head of the live rooms
    int32_t NumberOfRooms = 0;
    int32_t Opened = 0;
    CWorld* World = nullptr;
};
