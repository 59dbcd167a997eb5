#pragma once
// Generated tile geometry: the surfaces of liquid tiles and the ceilings of
// open tiles (height fields the bridge asks for while it builds a tile), and
// the two warp lattices of a tile (its first vertex block, shaken while a
// tremor is near, and its second, which gives walls an irregular shape after
// the neighbouring tiles and their terrain).
//
// Units: engine units (tiles in x and y, z down: a wall top lies near -2.5
// above the floor at 0). Every value is computed in double and stored as
// float, so a surface is the same at every optimisation level.
#include <cstdint>
#include <vector>

#include "engine/Matrix3.h"
#include "engine/WarpGrid.h"

class CBridgeInterface;
class CPCEngineInterface;
class CEngineWorldView;

// What the bridge hands for a water surface: n subdivisions per tile side
// ((n + 1)^2 points), a Width x Height table of 16-bit heights and one of
// three 16.16 values per entry (the normals; null reads as flat).
struct TileHeightRecord {
    int32_t Subdivisions = 0;      // n, 1..181
    const int16_t* Heights = nullptr;
    const int32_t* Normals = nullptr;
    int32_t Width = 0;             // cells, a power of two
    int32_t Height = 0;            // cells, a power of two
};

// The largest n of a height record (the height fields' own limit).
inline constexpr int32_t kMaxTileSubdivisions = 181;

// One generated surface: what the height-field primitive is made from.
struct TileHeightFieldDesc {
    int32_t TileX = 0;             // origin (TileX, TileY, 0)
    int32_t TileY = 0;
    int32_t Subdivisions = 0;      // n
    std::vector<float> Heights;    // (n + 1)^2, row by row (r major)
    std::vector<Vector3> Normals;  // unit length, same order
    uint32_t Texture = 0;          // engine texture indices; 0 none
    uint32_t BumpTexture = 0;
    uint32_t EnvironmentTexture = 0;
    uint32_t Flags = 0;            // primitive flags
    float Alpha = 1.0f;
    Vector3 Colour;                // 0..1 a channel
    float AnimationPhase = 0.0f;   // 0..1
    bool Static = false;           // a static height field (the ceiling)
    bool Reversed = false;         // faces reversed (seen from below)
};

// Where a generated surface goes: the height-field primitives make the
// primitive and register it with the tile being built. Without a sink the
// surfaces are computed and dropped.
class CTileSurfaceSink {
public:
    virtual ~CTileSurfaceSink() = default;
    virtual void AddTileHeightField(const TileHeightFieldDesc& surface) = 0;
};
void SetTileSurfaceSink(CTileSurfaceSink* sink);
CTileSurfaceSink* GetTileSurfaceSink();

// What the generators read of the engine, the settings and the world.
struct TileMeshInputs {
    CEngineWorldView* World = nullptr;   // null: an empty world off the map
    CBridgeInterface* Bridge = nullptr;  // the tremor lookup; null: none
    int32_t FrameCounter = 0;            // the engine interface's frame counter
    float AnimationPhase = 0.0f;
    bool Started = false;                // the engine interface's started flag
    bool FrontEndScene = false;          // game mode 5
    bool TallLattice = false;            // ground view, "HighWalls" or game start
    bool SineWaveWater = false;
    bool TranslucentWater = false;
    bool Bumped = false;                 // engine flags bit 4
    // The engine interface's surface textures by kind (A, B): replacement,
    // bump and environment. Nothing fills them; 0 is none.
    uint32_t SurfaceTexture[2] = {};
    uint32_t SurfaceBump[2] = {};
    uint32_t SurfaceEnvironment[2] = {};
};
// The inputs of the program's engine (its engine interface, the settings).
TileMeshInputs GetEngineTileMeshInputs();
// The same of one engine object (the surfaces it is asked for read its own
// world, bridge and frame counter).
TileMeshInputs GetTileMeshInputs(const CPCEngineInterface& engine);

// The engine mesh seed, advanced by one for every shaken lattice.
uint32_t& EngineMeshSeed();

// Colour word to channels: bytes R, G, B from the low byte up, each / 255.
Vector3 TileColourToEngine(uint32_t colour);

// The surfaces. Each fills out and answers true, or false when nothing is
// built (a height record that is missing or out of its limits).
bool MakeTileMeshA(const TileMeshInputs& in, int32_t tileX, int32_t tileY, uint32_t texture,
                   const TileHeightRecord* record, uint32_t colour, uint32_t flags, TileHeightFieldDesc& out);
bool MakeTileMeshB(const TileMeshInputs& in, int32_t tileX, int32_t tileY, uint32_t texture, uint32_t colour,
                   uint32_t flags, TileHeightFieldDesc& out);
bool MakeTileMeshC(const TileMeshInputs& in, int32_t tileX, int32_t tileY, uint32_t texture, uint32_t colour,
                   uint32_t flags, TileHeightFieldDesc& out);
// The ceiling of an open tile: a 3 x 3 static height field shaped by the
// room words' top four bits of the 4 x 4 tiles round it. Its normals are
// interpolated over the tile from four corner vectors; the corner (a, b)
// (a, b 0 or 1) takes, with h(i, j) the unclamped height of tile value
// V(x + i, y + j), (h(a - 1, b) - h(a + 1, b), h(a, b - 1) - h(a, b + 1), 4),
// normalised; each of the 3 x 3 points takes the bilinear blend of the four
// at (c / 2, r / 2), normalised again.
bool MakeTileHeightMesh(const TileMeshInputs& in, int32_t tileX, int32_t tileY, uint32_t texture,
                        uint32_t colour, TileHeightFieldDesc& out);

// The tile's undisplaced wall lattice: point (i, j, k) at (x + i / 2,
// y + j / 2, k / d + e - 2.5), d = 2 and e = 0 with a tall lattice, else
// d = 4 and e = 0.75.
void FillWallLattice(const TileMeshInputs& in, int32_t tileX, int32_t tileY, Vector3 out[kWarpLatticePoints]);
// The first vertex block: false (nothing built) unless a tremor reaches the
// tile; then the wall lattice shaken with the engine mesh seed.
bool BuildWallBlock(const TileMeshInputs& in, int32_t tileX, int32_t tileY, Vector3 out[kWarpLatticePoints]);
// The second vertex block: always built. Before the engine has started, and
// in the front end's scene, the undisplaced lattice; otherwise the shaped
// lattice, the same every time for the same tile and world.
void BuildShapedWallBlock(const TileMeshInputs& in, int32_t tileX, int32_t tileY,
                          Vector3 out[kWarpLatticePoints]);

// The shaped displacement of the 3 x 3 grid points (X, Y) at (x + X / 2,
// y + Y / 2) of a tile, layer by layer (0..2; the wall lattice's levels 1
// to 3): the shape after the closed tiles round each point, the ripple in
// layer 0, the random part from the point's own seed and the half-range
// push toward closed tiles (the corner rule at a corner, the edge rule at
// an edge point, none at the centre). out[layer][Y][X] for X and Y below
// points (2: the tile's own columns; 3: the whole grid); in engine units,
// kept in double so that a lattice adds them exactly.
struct WallGridOffset {
    double X = 0.0;
    double Y = 0.0;
    double Z = 0.0;
};
void ShapeWallGrid(const TileMeshInputs& in, int32_t tileX, int32_t tileY, int32_t points,
                   WallGridOffset out[3][3][3]);
