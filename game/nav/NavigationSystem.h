#pragma once
// The navigation system of a tile map: created and owned by the map, it keeps
// one shape byte per tile (see NavigationMover.h for the bits) and the
// triangle mesh built from them, and answers whether a player's movers can
// get from one point to another. One navigation map is open at a time in
// practice; the route functions (FindNavigationPath) answer from the one
// opened last.
#include <cstdint>

#include "game/nav/NavigationSystemMap.h"

class CWorld;

class NavigationSystem {
public:
    NavigationSystem() = default;
    ~NavigationSystem();
    NavigationSystem(const NavigationSystem&) = delete;
    NavigationSystem& operator=(const NavigationSystem&) = delete;

    // Builds the navigation map for 1..256 x 1..256 tiles, every byte 0 and
    // the whole map triangulated; 1, or 0 (closed) for another size or when
    // memory runs out.
    int32_t Open(int32_t width, int32_t height, CWorld* world);
    // Frees the navigation map; nothing when closed.
    void Close();
    int32_t IsOpened() const { return m_opened; }

    // Tile bytes, row by row (index = row x width + column), which the map
    // reads directly.
    const uint8_t* GetTileShapes() const { return m_map.TileShapes(); }
    // The tile's byte; 8 (never passable) off the map.
    uint8_t GetTileShape(int32_t column, int32_t row) const { return m_map.GetTileShape(column, row); }
    // Stores the byte without re-triangulating (the caller rebuilds later).
    // A tile off the map changes nothing.
    void SetTileShape(int32_t column, int32_t row, uint8_t shape) { m_map.SetTileShape(column, row, shape); }
    // Stores the byte and, when it changed, re-triangulates that tile.
    void SetTileShapeAndUpdate(int32_t column, int32_t row, uint8_t shape)
    {
        if (m_map.GetTileShape(column, row) != shape)
            m_editedSinceRebuild = 1;
        m_map.SetTileShapeAndUpdate(column, row, shape);
    }
    // 1 when the tile's byte is above 15 (it has an owner: a door tile).
    int32_t IsTileShapeBlocked(int32_t column, int32_t row) const;
    // Rebuilds the mesh of the whole map from the current bytes.
    void RetriangulateWholeMap()
    {
        m_editedSinceRebuild = 0;
        m_map.RetriangulateWholeMap();
    }
    // Rebuilds the whole mesh when a tile changed in play since the last
    // whole rebuild, and otherwise forgets what the queries left in it
    // (region labels, the corner rule's widths, the route cache). A tile
    // edit re-triangulates that tile only, so the mesh depends on the order
    // of the edits, and a region fill's widths on which query came first,
    // while a saved game read back builds its mesh from the tiles alone:
    // settled so at the end of every turn and at the end of a saved game's
    // read, the running mesh equals the one a reloaded game builds and both
    // plan the same paths.
    void RebuildIfEdited()
    {
        if (m_editedSinceRebuild)
            RetriangulateWholeMap();
        else
            m_map.ForgetQueries();
    }

    // 1 when a route exists between the two positions (world units, 4096 a
    // tile) for a mover of the player whose tag is given, with the given
    // permissions. The class 1 ability is not an argument: such a mover
    // cannot enter class 1 cells.
    int32_t IsRouteAvailable(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, uint16_t playerTag,
                             int32_t ignoringDoors, int32_t ignoringLockedRegion, int32_t mayEnterClass3,
                             int32_t checkingAllDoors);

    // Opened + the navigation map's checksum (width + height + its opened
    // flag + the sum of the tile bytes).
    uint32_t GetChecksum() const { return static_cast<uint32_t>(m_opened) + m_map.GetChecksum(); }
    // The system's lines in the world log.
    void Dump() const;

    NavigationSystemMap& GetMap() { return m_map; }
    const NavigationSystemMap& GetMap() const { return m_map; }
    CWorld* GetWorld() const { return m_world; }

private:
    int32_t m_opened = 0;
    // 1 when a tile changed since the last whole rebuild.
    int32_t m_editedSinceRebuild = 0;
    NavigationSystemMap m_map;
    CWorld* m_world = nullptr;
    NavigationPath m_path;
};
