#pragma once
// The bridge map's cells and the pieces of one tile's geometry.
//
// Each map tile has one 16-bit cell: the first bridge thing on the tile
// (bits 0-12), the tile mark (bit 13), the room-surface mark (bit 14) and
// the door flag (bit 15). A tile's geometry is two short lists of pieces,
// each naming one resource drawn in one of four quarter turns: surface
// pieces cover the whole tile, floor pieces one quarter of it.
//
// The look a tile takes is read from the world's terrain and room type
// definitions through the accessors below, so that the one place that knows
// which definition field carries which graphic is this header.
#include <cstdint>

#include "game/rooms/RoomDefinition.h"
#include "game/world/ResourceReference.h"
#include "game/world/TerrainDefinition.h"

struct MapElement;
class CWaterGrid;
class CRoom;

// Cell bits (the low 13 bits are kBridgeCellThingMask, BridgeThing.h).
inline constexpr uint16_t kBridgeCellTileMark = 0x2000;
inline constexpr uint16_t kBridgeCellRoomSurface = 0x4000;
inline constexpr uint16_t kBridgeCellDoor = 0x8000;

// The fixed terrains the tile pieces name.
inline constexpr uint8_t kTerrainDoorColour = 9;     // door and hero-wall colour, door faces
inline constexpr uint8_t kTerrainUnseenRock = 27;    // drawn for an unseen tile
inline constexpr uint8_t kTerrainRoomWall23 = 37;    // the walls of room type 23
inline constexpr uint8_t kTerrainSeenNotRevealed = 38;

// Draw styles (render flags handed to the engine).
inline constexpr uint32_t kPieceStylePlain = 0;
inline constexpr uint32_t kPieceStyleLit = 144;
inline constexpr uint32_t kPieceStyleUnseenOverlay = 8336;

// Terrain flag bits the tile pieces read beyond those of TerrainDefinition.h.
inline constexpr uint32_t kTerrainHighlightable = 0x8;         // marked inside the highlight rectangle
inline constexpr uint32_t kTerrainWallQuarters = 0x400;        // drawn as four wall quarters
inline constexpr uint32_t kTerrainSideFaces = 0x800;           // faces towards open neighbours
inline constexpr uint32_t kTerrainBlob = 0x1000;               // joins neighbours of the same terrain
inline constexpr uint32_t kTerrainRandomVariant = 0x40000;
inline constexpr uint32_t kTerrainEmitsLight = 0x10000000;
inline constexpr uint32_t kTerrainColoured = 0x20000000;

// Terrain draw flags.
inline constexpr uint32_t kTerrainDrawTop = 0x2;            // one lit top piece, and side faces
inline constexpr uint32_t kTerrainDrawInterior = 0x100;     // a blob interior is drawn even when opaque

// Texture phases (20.12).
inline constexpr int32_t kPhaseOne = 4096;
inline constexpr int32_t kPhaseHalf = 2048;

// The list sizes.
inline constexpr int32_t kTileFloorPieceLimit = 16;
inline constexpr int32_t kTileSurfacePieceLimit = 14;

// A whole-tile piece.
struct BridgeSurfacePiece {
    uint32_t Resource = 0;   // engine resource handle
    int32_t Rotation = 0;    // quarter turns, 0..3
    uint8_t Colour[3] = {};  // red, green, blue
    uint32_t Style = 0;      // render flags: 0, 144 or 8336
    int32_t Phase = 0;       // texture phase, 20.12 (4096 = the last frame)
    uint8_t Mark = 0;        // bit 0: drawn in the marked tint
};

// A quarter-tile piece.
struct BridgeFloorPiece {
    uint32_t Resource = 0;
    int32_t Rotation = 0;
    uint8_t Colour[3] = {};
    uint32_t Style = 0;
    int32_t Phase = 0;
    int32_t Quarter = 0;     // 0..3: north-west, north-east, south-east, south-west
    uint8_t Mark = 0;
};

// The pieces of one tile. The lists refuse a piece beyond their size; what
// they refused is counted (for tests), never logged, since rebuilding a
// tile happens every frame.
struct BridgeTilePieces {
    BridgeFloorPiece Floor[kTileFloorPieceLimit];
    int32_t FloorCount = 0;
    BridgeSurfacePiece Surface[kTileSurfacePieceLimit];
    int32_t SurfaceCount = 0;
    int32_t Marked = 0;      // every piece of the tile in the marked tint
    int32_t Refused = 0;     // pieces the full lists turned away

    void Clear() { *this = BridgeTilePieces{}; }
    // The new piece (colour, style, phase and mark 0), or null when the
    // list is full.
    BridgeFloorPiece* AddFloor(uint32_t resource, int32_t rotation, int32_t quarter);
    BridgeSurfacePiece* AddSurface(uint32_t resource, int32_t rotation);
};

// What GetTileGeometry describes of a tile.
struct TileGeometry {
    const TerrainDefinition* Terrain = nullptr;   // the terrain shown
    const MapElement* Element = nullptr;
    uint16_t FirstThing = 0;                      // first bridge thing of the tile
    BridgeTilePieces Pieces;
    const CWaterGrid* WaterGrid = nullptr;        // null when none is made
    int32_t WaterX = 0;                           // tile x, y times the grid's cells a tile
    int32_t WaterY = 0;
    const ResourceReference* WaterData = nullptr; // the terrain's water surface, or null
    uint8_t TileMark = 0;
    uint8_t SolidOrDoor = 0;  // 0 for a solid terrain or a tile without a ceiling; else 1
    uint8_t Seen = 0;
    uint8_t Blinking = 0;
};

// ---------------------------------------------------------------------------
// What the tile pieces read of a terrain definition.
namespace TerrainLook {
// The draw flags: the definition's 32-bit value stored at 396.
inline uint32_t DrawFlags(const TerrainDefinition& t) { return t.Value396; }
// Variants of a terrain with damage stages or random variants.
inline int32_t VariantCount(const TerrainDefinition& t) { return t.DamageStages; }
// The shape code: the terrain's own id (the definition's resources are
// loaded by id, shape 31 with its two alternate forms).
inline int32_t ShapeCode(const TerrainDefinition& t) { return t.Id; }
// The wave flag: bit 0 of the 32-bit value stored at 548.
inline bool HasWaves(const TerrainDefinition& t) { return (t.Value548 & 1) != 0; }
// The first resource, the side and top resources, the two alternate forms
// and the eight pieces of a blob terrain (resource 1 and its seven
// neighbour forms).
inline const ResourceReference& FirstResource(const TerrainDefinition& t) { return t.Resources[0]; }
inline const ResourceReference& SideResource(const TerrainDefinition& t) { return t.Resources[1]; }
inline const ResourceReference& TopResource(const TerrainDefinition& t) { return t.Resources[3]; }
inline const ResourceReference& AlternateResource(const TerrainDefinition& t, int32_t i) { return t.Variants[i & 1]; }
inline const ResourceReference& BlobResource(const TerrainDefinition& t, int32_t i) { return t.Variants[i & 7]; }
// Water and lava surfaces: the translucent one is resource 3, the opaque
// one its solid form.
inline const ResourceReference& TranslucentSurface(const TerrainDefinition& t) { return t.Resources[2]; }
inline const ResourceReference& OpaqueSurface(const TerrainDefinition& t) { return t.Solid; }
// The colour of a coloured terrain (low bytes of the three colour words).
inline void Colour(const TerrainDefinition& t, uint8_t out[3])
{
    for (int32_t c = 0; c < 3; ++c)
        out[c] = uint8_t(t.FirstColour[c]);
}
} // namespace TerrainLook

// What the room pieces read of a room type definition.
namespace RoomLook {
inline int32_t ShapeKind(const RoomDefinition& r) { return r.TileKind; }
// Reference i of the type's piece lists: the 32 tile pieces, and the three
// further graphics stored just before them as references -3 to -1. Null
// outside.
const ResourceReference* Reference(const RoomDefinition& r, int32_t i);
const ResourceReference* DestroyedReference(const RoomDefinition& r, int32_t i);
// The single resources of the shapes: the floor of shape 1 is the main
// graphic; the centre (also the large rooms' interior), decoration, extra
// and special pieces are the first four further graphics.
inline const ResourceReference& FloorResource(const RoomDefinition& r) { return r.MainGraphic; }
inline const ResourceReference& CentreResource(const RoomDefinition& r) { return r.FurtherGraphics[0]; }
inline const ResourceReference& DecorationResource(const RoomDefinition& r) { return r.FurtherGraphics[1]; }
inline const ResourceReference& ExtraResource(const RoomDefinition& r) { return r.FurtherGraphics[2]; }
inline const ResourceReference& SpecialResource(const RoomDefinition& r) { return r.FurtherGraphics[3]; }
// The surface of the room-surface tiles: translucent and opaque forms, and
// whether the type has one.
inline const ResourceReference& TranslucentSurface(const RoomDefinition& r) { return r.WaterSurface; }
inline const ResourceReference& OpaqueSurface(const RoomDefinition& r) { return r.WaterPiece; }
inline bool HasSurface(const RoomDefinition& r) { return (r.WaterSurface.Flags & 1) != 0; }
} // namespace RoomLook

// The two 32-bit values of a room's type-specific data that the room pieces
// read: the large-room value of shape 7 and the value that picks the
// destroyed piece 5 of shape 8.
int32_t RoomLargeValue(const CRoom& room);
int32_t RoomDestroyedPieceValue(const CRoom& room);
// The special tile of room types 11 and 16.
void RoomSpecialTile(const CRoom& room, int32_t* column, int32_t* row);

// The tile-coordinate seed of a tile's stable random choices: Random (8838)
// seeded with the row XOR Random (5874) seeded with the column.
uint32_t TileChoiceSeed(int32_t column, int32_t row);
// A stable choice in 0..range-1 for a tile (0 for a range below 1).
int32_t TileChoice(int32_t column, int32_t row, int32_t range);

// The damage phase of a tile: for a terrain with damage stages and n
// variants above 1, stage k = max(health - 2, 0) / (full / n), at most
// n - 1 (0 when full / n is 0), as k x 4096 / n; else 0.
int32_t TileDamagePhase(const TerrainDefinition& terrain, uint16_t health);
