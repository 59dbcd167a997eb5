#pragma once
// The tile map: CMap, the width x height grid of MapElement tiles on which
// the game is played, owned by the world.
//
// Declared here with the fields, the element record and the operations the
// world core needs (open, close, element access, checksum, the map's turn);
// the tile-map issue completes it (terrain changes, neighbour masks, block
// distances, navigation, sight, colour codes, the placement queries, saving).
#include <cstdint>

class CWorld;
class NavigationSystem;

namespace FileSystem {
class QvFile;
}

// One tile, 16 bytes in the original layout.
struct MapElement {
    uint16_t MapWhoHead = 0;     // tag of the first thing on the tile, 0 = none
    uint16_t RoomWord = 0;       // bits 0-11 room tag; 12-15 block distance (quarter tiles)
    uint8_t NextRoomTile[2] = {};// column, row of the room's next tile; (0, 0) ends
    uint16_t Health = 0;         // 0..32000
    uint16_t OwnerWord = 0;      // bits 0-11 owner tag; 0x1000 lava under a room,
                                 // 0x2000 revealed (per machine), 0x4000 obstruction, 0x8000 door
    uint8_t TerrainType = 0;
    uint8_t FlagByte = 0;        // bit 0 door; 1-4 room counter; 5 settled; 6 seen (per machine)
    uint8_t NeighbourMask = 0;

    static constexpr uint16_t kRevealedBit = 0x2000;
    static constexpr uint16_t kObstructedBit = 0x4000;

    // Changes the health by *amount (a signed change; a tremor passes a
    // negative one), crediting the player; answers the new health. The
    // tile-map issue adds the terrain change at 0, the damage stages and
    // the sounds.
    int32_t ChangeHealth(int32_t* amount, uint16_t player);

    uint16_t GetOwnerTag() const { return uint16_t(OwnerWord & 0x0FFF); }
    uint16_t GetRoomTag() const { return uint16_t(RoomWord & 0x0FFF); }
    uint16_t GetBlockDistance() const { return uint16_t(RoomWord >> 12); }

    // The sum of the neighbour mask, terrain type, health, the two
    // next-room-tile bytes, room tag, owner tag, settled flag, room counter,
    // owner-word bits 12, 14 and 15 (each 0 or 1), door flag, block distance
    // and map-who head. The reveal and seen flags are left out.
    uint32_t GetChecksum() const;
};

class CMap {
public:
    CMap() = default;
    ~CMap();
    CMap(const CMap&) = delete;
    CMap& operator=(const CMap&) = delete;

    // Closes the map, then opens a width x height grid of cleared tiles;
    // 1 when open. Sends the map-opened notice through the world.
    int32_t Open(CWorld* world, uint32_t width, uint32_t height);
    // Releases the grid and sends the map-closed notice; only when open.
    void Close();

    // The element at column + row x width; no bounds check (callers test
    // IsTileOnMap first).
    MapElement* GetMapElement(uint32_t column, uint32_t row) { return &MapElements[column + row * Width]; }
    bool IsTileOnMap(uint32_t column, uint32_t row) const { return column < Width && row < Height; }

    // GameTickLastUpdated + height + Opened + width + every element's
    // checksum (+ the navigation's, with the navigation system), 32-bit
    // wrapping.
    uint32_t GetChecksum() const;
    // The sum of the element checksums.
    uint32_t GetElementsChecksum() const;
    // The map's turn: the terrain ambience around the camera for the sound
    // system. Answers 1.
    int32_t UpdateAmbience();
    void Dump() const;

    int32_t Opened = 0;
    CWorld* World = nullptr;
    uint32_t Width = 0;
    uint32_t Height = 0;
    MapElement* MapElements = nullptr;
    NavigationSystem* Navigation = nullptr;
    uint32_t GameTickLastUpdated = 0;
    uint16_t* ColourCodes = nullptr;   // minimap colour codes, one per tile
};
