#pragma once
// The navigation system of a tile map: created and owned by the map, it
// keeps one shape byte per tile, which the map writes when a tile's terrain
// changes and reads directly (index row x width + column):
//   bit 3 (8)   movers cannot enter the tile (8 for solid terrain);
//   1           water, 3 lava, 0 open floor;
//   above 15    a door stands on the tile (its owner in the high bits).
//
// This is the shape-byte store the map needs; the triangle mesh built from
// the bytes, the route search and the navigation map's checksum come with
// the navigation subsystem, which replaces this class. Until then a route
// is never available and the checksum is 0.
#include <cstdint>
#include <memory>

class CWorld;

class NavigationSystem {
public:
    NavigationSystem() = default;
    ~NavigationSystem();
    NavigationSystem(const NavigationSystem&) = delete;
    NavigationSystem& operator=(const NavigationSystem&) = delete;

    // Opens for 1..256 x 1..256 tiles with every byte 0; 1, or 0 (closed)
    // for another size or when memory runs out.
    int32_t Open(int32_t width, int32_t height, CWorld* world);
    // Frees the bytes; nothing when closed.
    void Close();
    int32_t IsOpened() const { return m_opened; }

    // The bytes, row by row; null while closed.
    const uint8_t* GetTileShapes() const { return m_shapes.get(); }
    // The tile's byte; 8 (never passable) off the map.
    uint8_t GetTileShape(int32_t column, int32_t row) const
    {
        return IsOnMap(column, row) ? m_shapes[size_t(row) * size_t(m_width) + size_t(column)] : uint8_t(8);
    }
    // Stores the byte without re-triangulating. A tile off the map changes
    // nothing.
    void SetTileShape(int32_t column, int32_t row, uint8_t shape);
    // Stores the byte and, when it changed, re-triangulates that tile.
    void SetTileShapeAndUpdate(int32_t column, int32_t row, uint8_t shape);
    // 1 when the tile's byte is above 15 (a door tile); 0 off the map.
    int32_t IsTileShapeBlocked(int32_t column, int32_t row) const;
    // Rebuilds the navigation of the whole map from the current bytes.
    void RetriangulateWholeMap();

    // 1 when a mover of the player can get from one position (world units)
    // to the other with the given permissions. Always 0 until the route
    // search exists.
    int32_t IsRouteAvailable(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, uint16_t playerTag,
                             int32_t ignoringDoors, int32_t ignoringLockedRegion, int32_t mayEnterClass3,
                             int32_t checkingAllDoors);

    // The navigation's part of the map checksum: 0 until the navigation
    // map and its checksum exist.
    uint32_t GetChecksum() const { return 0; }
    // The system's lines in the world log.
    void Dump() const;

    CWorld* GetWorld() const { return m_world; }

private:
    bool IsOnMap(int32_t column, int32_t row) const
    {
        return m_shapes && uint32_t(column) < uint32_t(m_width) && uint32_t(row) < uint32_t(m_height);
    }

    int32_t m_opened = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::unique_ptr<uint8_t[]> m_shapes;
    CWorld* m_world = nullptr;
};
