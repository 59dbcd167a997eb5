#pragma once
// The tile map: CMap, the width x height grid of MapElement tiles on which
// the game is played, owned by the world.
//
// The map changes only inside a game turn, so every machine computes the
// same grid. The one operation through which a tile's terrain and owner
// change is ChangeTerrain, with everything that hangs on it (navigation
// shapes, rooms, lights, objects, player messages, engine notices); the map
// keeps each tile's derived values up to date (neighbour masks, settled
// flags, block distances). The reveal and seen flags and the minimap colour
// codes are the only per-machine data and stay out of the checksum.
//
// Geometry: tile (column, row) covers world x column x 4096 .. column x 4096
// + 4095 (likewise y); a world position's tile is (x >> 12, y >> 12). Side
// neighbours are visited in the order (0, -1), (1, 0), (0, 1), (-1, 0); the
// eight neighbours of a neighbour mask, bit 0 first, are (0, -1), (1, -1),
// (1, 0), (1, 1), (0, 1), (-1, 1), (-1, 0), (-1, -1).
//
// The operations are spread over files: Map.cpp (opening, the terrain
// change, masks, settled flags, block distances, saving, checksum),
// MapAmbience.cpp (the map's turn), MapSight.cpp (the line test, the area
// scan, reveal flags and colour codes) and MapQueries.cpp (placement tests
// and searches); MapElement.cpp holds the element operations, and
// TileWorkSummary.cpp the per-block summary of where the workers may find
// work (derived state: never saved or summed, rebuilt after an open or a
// load; whatever writes a tile behind the map's back calls NoteWorkTile).
#include <cstdint>

#include "game/world/MapElement.h"
#include "game/world/TileWorkSummary.h"
#include "library/Vector.h"

class CWorld;
class CWorldInterface;
class NavigationSystem;
class CDoor;
class CObject;
class CThing;

namespace FileSystem {
class QvFile;
}

// Map sizes: 1 to 256 tiles each way (room chains keep a column and a row
// in a byte each, the navigation covers 256 x 256).
inline constexpr uint32_t kMapMaxSize = 256;
// The saved map block's version word and the size of its header.
inline constexpr uint32_t kMapBlockVersion = 100;
inline constexpr int32_t kMapBlockHeaderSize = 8;

// Navigation shape bytes as the map writes them.
inline constexpr uint8_t kShapeFloor = 0;
inline constexpr uint8_t kShapeWater = 1;
inline constexpr uint8_t kShapeLava = 3;
inline constexpr uint8_t kShapeSolid = 8;
inline constexpr uint8_t kShapeBlockedBit = 0x08;  // movers cannot enter
inline constexpr uint8_t kShapeDoorAbove = 15;     // a byte above 15 marks a door tile

// The area scan: offsets -7..7 each way; 78 cells scanned.
inline constexpr int32_t kScanRadius = 7;
inline constexpr int32_t kScanSide = 2 * kScanRadius + 1;           // 15
inline constexpr int32_t kScanCellCount = kScanSide * kScanSide;    // 225
inline constexpr int32_t kScanCellsUsed = 78;
inline constexpr int32_t kScanSectorCount = 256;   // 8 angle units of the 2048 a turn

// Minimap colour codes.
inline constexpr uint16_t kColourNeutralFloor = 0;
inline constexpr uint16_t kColourUnknown = 1;
inline constexpr uint16_t kColourClaimableFloor = 2;
inline constexpr uint16_t kColourDestructibleRock = 4;
inline constexpr uint16_t kColourIndestructibleSpecial = 5;
inline constexpr uint16_t kColourDestructibleSpecial = 7;
inline constexpr uint16_t kColourWater = 9;
inline constexpr uint16_t kColourLava = 11;
inline constexpr uint16_t kColourHighlighted = 13;
inline constexpr uint16_t kColourOwnedSolid = 17;  // + player number
inline constexpr uint16_t kColourOwnedOpen = 26;   // + player number
inline constexpr uint16_t kColourHeart = 35;       // + player number

// One cell of the area scan: an offset from the origin and the sectors it
// covers as seen from the origin's centre (start .. end, counting up and
// wrapping after 255), with the same sectors as a 256-bit mask.
struct AreaScanCell {
    uint8_t StartSector = 0;
    uint8_t EndSector = 0;
    int32_t Dx = 0;
    int32_t Dy = 0;
    uint64_t SectorMask[4] = {};
};

// Called by FindThingInArea for each thing that touches the searcher;
// nonzero accepts it.
using MapThingFilter = int32_t (*)(CThing* searcher, CThing* candidate, int32_t user);

class CMap final {
public:
    CMap();
    ~CMap();
    CMap(const CMap&) = delete;
    CMap& operator=(const CMap&) = delete;

    // --- The saved game's operations, in order ---
    // Reads the saved block and rebuilds the map; 1, or 0 (one log line)
    // for a short block, a size outside 1..256, a terrain the level does
    // not define or an owner that is neither 0 nor a live player. The block
    // is read and checked whole before the map is touched.
    virtual int32_t Load(FileSystem::QvFile* file);
    // Writes the saved block; 1, or 0 at the first short write.
    virtual int32_t Save(FileSystem::QvFile* file);
    // Closes the map; 1.
    virtual int32_t CloseMap();
    // The check after a saved game was read; 1.
    virtual int32_t PostLoadCheck();

    // Closes the map, then opens a width x height grid (1..256 each) with
    // every tile terrain 1, settled and solid for the navigation, every tile
    // hidden; 1 when open. Any failure leaves the map closed with nothing
    // allocated (0).
    int32_t Open(CWorld* world, uint32_t width, uint32_t height);
    // Releases everything; the map-closed notice when it was open.
    void Close();

    // The element at column + row x width; no bounds check (callers test
    // IsTileOnMap first).
    MapElement* GetMapElement(uint32_t column, uint32_t row) { return &MapElements[column + row * Width]; }
    const MapElement* GetMapElement(uint32_t column, uint32_t row) const { return &MapElements[column + row * Width]; }
    bool IsTileOnMap(uint32_t column, uint32_t row) const { return column < Width && row < Height; }
    bool IsTileOnMap(int32_t column, int32_t row) const { return IsTileOnMap(uint32_t(column), uint32_t(row)); }
    // The navigation shape byte of a tile on the map.
    uint8_t GetTileShape(uint32_t column, uint32_t row) const { return m_shapes[column + row * Width]; }
    // 1 when the tile is on the map and its shape has bit 3.
    bool IsTileBlocked(int32_t column, int32_t row) const
    {
        return IsTileOnMap(column, row) && (GetTileShape(uint32_t(column), uint32_t(row)) & kShapeBlockedBit) != 0;
    }

    // --- Terrain and the tile's derived values (Map.cpp) ---
    // The one change of a tile's terrain and owner (the owner stays only on
    // ownable terrain), with its navigation shape, lights, the objects of
    // terrains 31 and 32, player messages, block distances, settled flags,
    // the rooms beside it and, with notify, its look. Nothing for a tile
    // off the map or a terrain the level does not define. While the world
    // loads a level the steps the loader redoes once are left out.
    void ChangeTerrain(int32_t column, int32_t row, uint8_t terrain, uint16_t owner, int32_t notify,
                       int32_t blockDistances);
    // Makes the tile part of a room: the room type's floor, the room's tag,
    // and which liquid lies under it.
    void SetTileRoom(int32_t column, int32_t row, uint16_t roomTag, uint16_t owner, int32_t blockDistances);
    // MapElement::ChangeHealth of the tile; 0 off the map.
    int32_t ChangeTileHealth(int32_t column, int32_t row, const int32_t* amount, uint16_t player);
    // The masks of the (2 x radius + 1) square round the tile.
    void UpdateNeighbourMasks(int32_t column, int32_t row, int32_t radius);
    // The tile's settled flag (workers look no further for work there); may
    // clear its side neighbours' flags, never sets them.
    void UpdateSettledFlags(int32_t column, int32_t row);
    // The block distances of the tiles within 5 of the tile (both forms
    // store the same values).
    void UpdateBlockDistances(int32_t column, int32_t row, int32_t shortRange);
    // Stores min(value, 15) and refreshes the tile when it changed.
    void SetBlockDistance(MapElement* element, int32_t column, int32_t row, int32_t value);
    // Squared distances measured from the tile's corner of smallest x and
    // y to the nearest blocking tile (near: -4..3, at most 15; far: -5..4,
    // at most 16) or, for the open form, to the nearest tile not blocking.
    int32_t GetNearBlockDistanceSquared(int32_t column, int32_t row) const;
    int32_t GetFarBlockDistanceSquared(int32_t column, int32_t row) const;
    int32_t GetOpenDistanceSquared(int32_t column, int32_t row) const;
    // The far form by the square search alone (the ring search's check).
    int32_t GetFarBlockDistanceSquaredBySquare(int32_t column, int32_t row) const;
    int32_t AddTerrainLight(int32_t column, int32_t row, const TerrainDefinition& terrain);
    // The world's IsMapElementSolid: solid terrain or the obstruction flag.
    static bool IsElementBlocking(const MapElement& element);

    // The map's turn: the terrain ambience round the listener for the sound
    // system (MapAmbience.cpp). Answers 1.
    int32_t UpdateAmbience();

    // GameTickLastUpdated + height + Opened + width + every element's
    // checksum + the navigation's, 32-bit wrapping.
    uint32_t GetChecksum() const;
    uint32_t GetElementsChecksum() const;
    void Dump() const;

    // --- Sight, reveal and colour codes (MapSight.cpp) ---
    int32_t IsTileSightBlocked(int32_t column, int32_t row, int32_t doorMode, int32_t lowDoors) const;
    int32_t IsLineClear(const CFixedVector& from, const CFixedVector& to, int32_t doorMode, int32_t lowDoors) const;
    void BeginAreaScan(int32_t column, int32_t row);
    void ScanAreaCell(int32_t entry);
    // After a scan: 1 when the tile at offset (dx, dy), each -7..7, is in
    // sight of the scan origin.
    int32_t IsInSight(int32_t dx, int32_t dy) const
    {
        return (dx < -kScanRadius || dx > kScanRadius || dy < -kScanRadius || dy > kScanRadius)
                   ? 0
                   : m_sightTable[(dy + kScanRadius) * kScanSide + dx + kScanRadius];
    }
    const AreaScanCell& GetScanCell(int32_t entry) const { return m_cells[entry]; }
    int32_t ComputeTileColourCode(int32_t column, int32_t row) const;
    int32_t UpdateTileColourCode(int32_t column, int32_t row);   // the rooms call it UpdateTileValue
    void UpdateColourCodesInRect(int32_t column, int32_t row, int32_t width, int32_t height);
    void RefreshTileColourCode(int32_t column, int32_t row, int32_t highlight);
    void RefreshColourCodesInRect(int32_t column, int32_t row, int32_t width, int32_t height, int32_t highlight);
    void RefreshTile(int32_t column, int32_t row);
    void HideAll();
    void RefreshAll();
    void RevealOwnedArea();

    // --- Placement tests and searches (MapQueries.cpp) ---
    int32_t FindDoorOnTile(int32_t column, int32_t row, CDoor** door) const;
    int32_t FindDoorAtPoint(const CFixedVector& position, CDoor** door) const;
    int32_t HasDoorFlag(int32_t column, int32_t row) const;
    void SetDoorFlag(int32_t column, int32_t row, int32_t on);
    int32_t HasDoorOfTypeOnTile(int32_t column, int32_t row, uint16_t player) const;
    int32_t IsDoorOnTileStill(int32_t column, int32_t row) const;
    int32_t HasTrapOfTypeOnTile(int32_t column, int32_t row, uint16_t player) const;
    int32_t IsPointInDoorFrame(const CFixedVector& position, CDoor** door) const;
    int32_t IsPlayersRoomTile(int32_t column, int32_t row, uint16_t player) const;
    int32_t IsOwnedRoomTileOfType(int32_t column, int32_t row, uint8_t roomType, uint16_t player) const;
    int32_t HasNeighbourRoomTile(int32_t column, int32_t row, uint8_t roomType, uint16_t player) const;
    int32_t IsTileOwnedRoomOfKind(int32_t column, int32_t row, uint16_t player) const;
    int32_t IsOwnedOpenTile(int32_t column, int32_t row, uint16_t player) const;
    int32_t HasRoomBlocker(uint16_t player, const MapElement* element) const;
    int32_t CanBuildRoomOnTile(int32_t column, int32_t row, uint16_t player, uint8_t roomType) const;
    int32_t CanPlaceDoorOnTile(int32_t column, int32_t row, uint16_t player, int32_t anyOrientation) const;
    int32_t CanPlaceTrapOnTile(int32_t column, int32_t row, uint16_t player) const;
    int32_t CanDropCreatureOnTile(int32_t column, int32_t row, uint16_t player, uint8_t creatureType) const;
    int32_t CanDropObjectOnTile(int32_t column, int32_t row, uint16_t player, uint8_t objectType) const;
    int32_t FindThingInArea(CThing* searcher, MapThingFilter filter, int32_t user, CThing** out) const;
    CFixedVector* FindFarthestClearPoint(CFixedVector* out, const CFixedVector& from, int32_t radius) const;
    int32_t AddToPileAt(const CFixedVector& position, int32_t amount);
    int32_t IsRouteAvailable(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, uint16_t player,
                             int32_t ignoringDoors, int32_t ignoringLockedRegion, int32_t mayEnterClass3,
                             int32_t checkingAllDoors) const;

    // The block summary of where workers may find work, brought up to date
    // first when it was out of date.
    const TileWorkSummary& GetWorkSummary()
    {
        m_workSummary.Update(*this);
        return m_workSummary;
    }
    TileWorkSummary& WorkSummary() { return m_workSummary; }
    // A tile's objects or health changed (withSides false), or its owner or
    // terrain (withSides true); the element form finds the tile by its place
    // in this map and does nothing for an element of no open map.
    void NoteWorkTile(int32_t column, int32_t row, bool withSides)
    {
        m_workSummary.NoteTile(*this, column, row, withSides);
    }
    void NoteWorkTile(const MapElement* element, bool withSides);

    // --- Fields ---
    int32_t Opened = 0;                    // 1 while open
    CWorld* World = nullptr;
    uint32_t Width = 0;                    // tiles
    uint32_t Height = 0;
    MapElement* MapElements = nullptr;     // width x height, index column + row x width
    NavigationSystem* Navigation = nullptr;
    uint32_t GameTickLastUpdated = 0;      // game turn of the last terrain change
    uint16_t* ColourCodes = nullptr;       // minimap colour codes, same index
    int32_t AmbiencePathFlag = 0;          // 1 after a turn on a scripted camera path

private:
    // Frees everything without a notice and clears the published values.
    void Release();
    void InitialiseTiles();
    void BuildAreaScanTables();
    void SendTileNotice(int32_t id, int32_t column, int32_t row, int32_t param2);
    void TouchGameTick();
    bool IsLoadingLevel() const;
    // A colour pass looks each owner's player number up once.
    struct OwnerNumberCache {
        bool valid = false;
        uint16_t tag = 0;
        int32_t number = 0;
    };
    int32_t ComputeColourCode(int32_t column, int32_t row, OwnerNumberCache& cache) const;
    // The corner-metric search of the near (-4..3) or far (-5..4) square.
    int32_t SquareBlockDistance(int32_t column, int32_t row, int32_t low, int32_t high, int32_t limit,
                                bool toBlocking) const;
    // Writes a tile's neighbour mask (on the map); a room tile's change
    // between interior and not is told to the room manager.
    void WriteNeighbourMask(int32_t x, int32_t y, uint8_t mask);
    // The neighbour mask of a tile on the map; delta from MakeNeighbourDeltas.
    uint8_t ComputeNeighbourMask(int32_t x, int32_t y, const int32_t delta[8]) const;
    void MakeNeighbourDeltas(int32_t delta[8]) const;
    // A closed door tile for the neighbour masks.
    bool IsClosedDoorTile(int32_t column, int32_t row) const;

    const uint8_t* m_shapes = nullptr;     // the navigation's shape bytes
    TileWorkSummary m_workSummary;          // derived: not saved, not checksummed
    // The area scan: the cells (sorted nearest first once the map opens),
    // the sight table of the last scan, its origin, the cells scanned and
    // the 256 sectors as a bit set (1 = open).
    AreaScanCell m_cells[kScanCellCount];
    uint8_t m_sightTable[kScanCellCount] = {};
    int16_t m_scanColumn = 0;
    int16_t m_scanRow = 0;
    int32_t m_scanCellCount = kScanCellsUsed;
    uint64_t m_openMask[kScanSectorCount / 64] = {};
};

// The open map, its elements, width, height and world: published while a
// map is open, cleared (width and height 0) when it closes.
extern CMap* OpenMap;
extern MapElement* OpenMapElements;
extern uint32_t OpenMapWidth;
extern uint32_t OpenMapHeight;
extern CWorld* OpenMapWorld;

// The open map's navigation shape of a tile (8 with no map or off it), and
// its setter with re-triangulation.
uint8_t GetNavigationTileShape(int32_t column, int32_t row);
void SetNavigationTileShape(int32_t column, int32_t row, uint8_t shape);

// The thing nearest a point (world units) within the tiles round it, for
// the engine's cursor pick: with objectsOnly, pickable objects; else the
// first live creature, or the nearest pickable object within 1024 units.
// Reads the map only through the world's interface. 1 and the thing, else 0.
int32_t PickThingNearPoint(CWorldInterface* world, int32_t x, int32_t y, CThing** out, int32_t objectsOnly);
