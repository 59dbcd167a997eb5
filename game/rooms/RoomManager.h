#pragma once
// CRoomManager: the owner of every room of a game, a member of the world.
// It keeps a pool of 672 rooms that hold their tags for the whole game, the
// list of rooms in use and the free list, builds and sells room tiles so
// that every room is one side-connected group of tiles of one type and
// owner, runs the rooms' turns and saves, loads, sums and dumps them.
#include <cstdint>
#include <vector>

class CWorld;
class CRoom;
struct RoomDefinition;

namespace FileSystem {
class QvFile;
}

inline constexpr int32_t kRoomPoolSize = 672;
inline constexpr int32_t kRoomsBlockMarker = 120;
inline constexpr int32_t kRoomsBlockHeaderSize = 8;
// Rooms a player may own at once.
inline constexpr int32_t kMaxRoomsPerPlayer = 96;

class CRoomManager {
public:
    CRoomManager() = default;
    ~CRoomManager();
    CRoomManager(const CRoomManager&) = delete;
    CRoomManager& operator=(const CRoomManager&) = delete;

    // Builds the pool (each room takes its tag) and the free list, the last
    // pool room first; 0 when the pool cannot be allocated.
    int32_t Init(CWorld* world);
    // Releases every room in use and destroys the pool (its tags go back).
    void DestroyAllRooms();
    // Releases every room in use and rebuilds the free list as Init does;
    // 1. Before a saved game is read and when a level closes.
    int32_t ReleaseAllRooms();
    int32_t Reset() { return ReleaseAllRooms(); }
    // Takes a pool room into use (the pending load tag's room, else the
    // head of the free list); 0 when 672 rooms are in use.
    int32_t CreateRoom(uint8_t typeId, uint16_t owner, uint16_t* outTag);
    void ReleaseRoom(uint16_t tag);
    // Every room's turn. Returns 1.
    int32_t ProcessTurn();
    void RemoveAllAutoPlacedObjects();
    void ClearAllRoomContents() { RemoveAllAutoPlacedObjects(); }
    int32_t Save(FileSystem::QvFile* file);
    int32_t Load(FileSystem::QvFile* file);
    int32_t PostLoad();
    int32_t SetUpAllRooms() { return PostLoad(); }
    // The rooms' part of the synchronisation checksum.
    uint32_t GetChecksum();
    void Dump();

    // --- Building and selling ---
    // Builds one tile; budget = further rooms the owner may have (a byte:
    // below 0 counts as 0). change: +1 for a new room, minus the rooms
    // merged away. Orientation 8 leaves the room's orientation alone.
    int32_t AddRoomTile(int32_t column, int32_t row, uint8_t typeId, uint16_t owner, int32_t budget,
                        int32_t* change, int32_t orientation);
    // Removes one room tile and splits what is left into its side-connected
    // groups. change: rooms after minus rooms before.
    int32_t RemoveRoomTile(int32_t column, int32_t row, int32_t budget, int32_t* change);
    // Merges into the room every room of its type and owner beside it.
    int32_t MergeRoomWithNeighbours(uint16_t roomTag, int32_t* change);
    int32_t AddTile(int32_t column, int32_t row, uint8_t typeId, uint16_t owner, int32_t budget, int32_t* change,
                    uint16_t* outRoom, std::vector<uint16_t>& merged);
    int32_t CreateRoomAtTile(int32_t column, int32_t row, uint8_t typeId, uint16_t owner, uint16_t* outTag);
    int32_t JoinTile(int32_t column, int32_t row, uint8_t typeId, uint16_t owner, int32_t* change, uint16_t* outRoom,
                     std::vector<uint16_t>& merged);
    void MergeRooms(uint16_t keptTag, uint16_t mergedTag);
    int32_t SplitRoom(int32_t column, int32_t row, int32_t budget, int32_t* change, std::vector<uint16_t>& rooms);
    void UpdateWallAlignment(CRoom* room);
    // After a saved map rebuilt its rooms tile by tile (each room's chain
    // then runs in map order): gives every room the chain it was saved with,
    // from the saved next-tile bytes (two a tile, row by row). A room whose
    // saved links do not chain exactly its tiles keeps the rebuilt chain
    // (one log line).
    void RestoreSavedTileChains(const std::vector<uint8_t>& savedNext);

    // The room in use of a tag, or null.
    CRoom* GetRoom(uint16_t tag) const;
    // The pool room of a tag (in use or free), or null.
    CRoom* GetPoolRoom(uint16_t tag) const;

    // --- Tile layout and furnishing (RoomLayout.cpp) ---
    // The room-part byte of a room tile by its type's layout kind: a
    // neighbour mask, an edge class or a piece x 16 + quarter turn; the
    // tile's current byte where the kind leaves it unchanged.
    uint8_t ComputeTileMask(int32_t column, int32_t row);
    // Writes that byte (kind 7 also sets the navigation shape and tells the
    // engine about the 5 x 5 block around the tile).
    void UpdateTilePart(int32_t column, int32_t row);
    void UpdateRoomTiles(CRoom* room);
    void AddLoadedRoomTile(CRoom* room, int32_t column, int32_t row) { (void)room, UpdateTilePart(column, row); }
    void RefreshRoomTiles(CRoom* room) { UpdateRoomTiles(room); }
    // The checkerboard parity of the guard post, workshop and casino.
    void UpdateSpecialTileOffset(CRoom* room);
    void SetTileParity(CRoom* room) { UpdateSpecialTileOffset(room); }
    void MeasureRoom(CRoom* room);
    // The room's furniture (the caller removed the old one first).
    void FurnishRoom(CRoom* room);
    void SetUpRoomType(CRoom* room) { FurnishRoom(room); }
    void PlaceRoomPillars(CRoom* room);
    void RemoveRoomPillars(CRoom* room);
    void MarkRoomPillars(CRoom* room, int32_t flag);
    void FlagRoomTiles(CRoom* room, int32_t flag) { MarkRoomPillars(room, flag); }
    // After a tile changed: the rooms on its four sides are brought up to
    // date (walls, furniture, pillars, lights, capacity).
    void UpdateRoomsAroundTile(int32_t column, int32_t row);
    void FindAdjacentRoom(int32_t column, int32_t row) { UpdateRoomsAroundTile(column, row); }
    // Every creature, object and dead body on the tile is put on its floor.
    void SettleThingsOnTile(int32_t column, int32_t row);

    // --- Area brackets and lighting (RoomAreas.cpp) ---
    // Rectangles are first column, first row, last column, last row.
    void BeginAreaPlacement(uint8_t roomType, uint16_t player, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void EndAreaPlacement(uint8_t roomType, uint16_t player, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void FindRoomsOfTypeInArea(uint8_t roomType, uint16_t player, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        BeginAreaPlacement(roomType, player, x0, y0, x1, y1);
    }
    void UpdateRoomsOfTypeInArea(uint8_t roomType, uint16_t player, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        EndAreaPlacement(roomType, player, x0, y0, x1, y1);
    }
    void FindRoomsAroundArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void UpdateRoomsInArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void RemoveRoomLights(CRoom* room);
    void RestoreRoomLighting(CRoom* room);

    // --- Centres after interior changes (RoomCentres.cpp) ---
    // A room tile's room-part byte was written: when it went from interior
    // (255) to not, or back, the room's placement tiles changed and with
    // them the tile its creatures are sent to, which only a change of size
    // works out again. The room is noted for RefreshChangedCentres.
    void NoteTileMaskChange(int32_t column, int32_t row, uint8_t before);
    // Works out the centre and the way in of every noted room from its
    // tiles as they are now, and forgets the notes: at the end of every
    // turn and of a saved game's load, so that between turns the positions
    // are those a load works out from the saved tiles (no saved game holds
    // them).
    void RefreshChangedCentres();

    uint16_t ChangedAreaRoomList = 0;
    // The rooms noted by NoteTileMaskChange; empty between turns, so never
    // saved nor summed.
    std::vector<uint16_t> ChangedCentreRooms;
    int32_t Opened = 0;
    CWorld* World = nullptr;
    CRoom* Pool = nullptr;        // kRoomPoolSize rooms
    uint16_t RoomList = 0;        // head of the rooms in use
    uint16_t FreeRoomList = 0;    // head of the free pool rooms
    int32_t NumberOfRooms = 0;    // rooms in use
    // Set by the map's saved-game load before it rebuilds one room tile:
    // the saved room tag that tile belongs to.
    int32_t LoadRoomTagPending = 0;
    uint16_t LoadRoomTag = 0;

private:
    void BuildFreeList();
    // Each owner's room list again, in the order of the rooms in use.
    void RelinkOwnersRoomLists();
    // The changed-area list: emptied, then each room linked at its head once.
    void ClearChangedAreaList();
    void GatherRoom(CRoom* room);
    void ClearGatheredPillarsAndLights();
    void RestoreGatheredPillarsAndLights();
    int32_t TileRoomIsOf(int32_t column, int32_t row, uint8_t typeId, uint16_t owner) const;
    // Each room's furnishing after a change of its tiles.
    void Refurnish(CRoom* room);
    // The terrain a room tile takes when it leaves its room: the terrain's
    // own choice, or the water or lava under a bridge.
    uint8_t RemovedRoomTerrain(int32_t column, int32_t row, const RoomDefinition* definition) const;
};

// The rooms' manager of the running world (set by Init, cleared by
// DestroyAllRooms).
extern CRoomManager* OpenRoomManager;
