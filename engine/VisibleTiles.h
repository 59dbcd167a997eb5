#pragma once
// The visible tile set and the tile records. The engine draws the map tile
// by tile: every tile on screen or near it has a record on the engine heap
// that caches its geometry (built by the bridge), the things and effects
// drawn on it this frame, the lights standing on it and the lights that
// reach it. Each frame finds the tiles in view (a footprint of the view on
// the ground, filled plainly or with occlusion by solid tiles), refreshes
// their records and those round them, gathers each visible tile's lights
// and submits its primitives. A record lives as long as some frame keeps
// using it.
//
// Units: tiles (engine units); z points down, the floor at 0.
#include <cstdint>

#include "engine/EnginePrimitive.h"
#include "engine/LightSet.h"
#include "engine/Matrix3.h"
#include "engine/WarpGrid.h"

class CBridgeInterface;
class CEngineWorldView;
struct TileMeshInputs;

// Record flags.
enum : uint32_t {
    kTileSolid = 0x1,               // the world's blocked test
    kTileBuiltForDrawing = 0x2,     // static content built in drawing mode
    kTileStaticBuilt = 0x4,         // static content built (either mode)
    kTileInVisibleSet = 0x8,
    kTileRebuild = 0x10,
    kTileInPreparedList = 0x20,
    kTileHasSecondBlock = 0x40,
    kTileNeighboursPrepared = 0x80,
    // The first vertex block is the undisplaced lattice standing in for
    // one the mesh code did not build; the next frame asks again.
    kTileFirstBlockStandIn = 0x100,
};

inline constexpr int32_t kTileBuckets = 4096;
inline constexpr int32_t kFootprintGrid = 128;   // tiles a side, the eye tile at 64
inline constexpr int32_t kTileRefreshMargin = 3; // tiles
inline constexpr int32_t kMaxFootprintPoints = 64;

struct TileRecord {
    int16_t X = 0;
    int16_t Y = 0;
    uint32_t UseStamp = 0;          // frame stamps
    uint32_t UpdateStamp = 0;
    uint32_t StaticBuildStamp = 0;
    uint32_t LightStamp = 0;
    uint32_t FirstBlockStamp = 0;   // the frame that last asked for the first block
    TileRecord* NextInBucket = nullptr;
    uint32_t Flags = 0;
    TileRecord* FrameNext = nullptr;
    TileRecord* FramePrevious = nullptr;
    TileRecord* NextVisible = nullptr;
    TileRecord* NextPrepared = nullptr;
    CEngineStaticPrimitive* StaticPrimitives = nullptr;
    CEngineWorldPrimitive* DynamicPrimitives = nullptr;
    EngineLight* StaticLights = nullptr;
    EngineLight* ThingLights = nullptr;
    Vector3* FirstBlock = nullptr;  // 20 lattice points each
    Vector3* SecondBlock = nullptr;
    // The first and second blocks of the tile and its eight neighbours,
    // column x 4 + row (columns and rows 0..2 from (x - 1, y - 1)).
    const Vector3* FirstSet[kWarpGridEntries] = {};
    const Vector3* SecondSet[kWarpGridEntries] = {};
    LightList Lights;
    float Transparency = 1.0f;      // alpha of the tile's translucent static meshes
};

// The bucket of a tile: the low six bits of x and of y.
constexpr int32_t TileBucket(int32_t x, int32_t y)
{
    return (x & 63) * 64 + (y & 63);
}

// What the tile walk asks of the game: who builds a tile's content (the
// bridge; null builds nothing), the world's solid test (null: the engine's
// world), the map's size in tiles, and the inputs of the wall lattices
// (null: the program's engine).
struct TileWalkSource {
    CBridgeInterface* Builder = nullptr;
    CEngineWorldView* World = nullptr;
    int32_t MapWidth = 0;
    int32_t MapHeight = 0;
    const TileMeshInputs* MeshInputs = nullptr;
};
void SetTileWalkSource(const TileWalkSource& source);
const TileWalkSource& GetTileWalkSource();

// Records.
TileRecord* FindOrCreateTileRecord(int32_t x, int32_t y);
TileRecord* FindTileRecord(int32_t x, int32_t y);
int32_t GetTileRecordCount();
void FlushTileCache();
void InvalidateTile(int32_t x, int32_t y);
void InvalidateTileRect(int32_t x, int32_t y, int32_t width, int32_t height);
// Frees every record with what it holds and empties the lists (shutdown).
void FreeAllTileRecords();
// Forgets the visible set and the current record (engine start).
void ClearVisibleTileList();

// The record being built; what the tile operations add to.
TileRecord* GetCurrentTileRecord();
void SetCurrentTileRecord(TileRecord* record);
// Push onto the current record's lists (the object is freed with the
// record when there is none).
void AddStaticPrimitive(CEngineStaticPrimitive* primitive);
void AddDynamicPrimitive(CEngineWorldPrimitive* primitive);
void AddStaticLight(EngineLight* light);
void AddThingLight(EngineLight* light);
void SetTileTransparency(float value);

// The view's footprint on the ground: a convex polygon of tile corners
// and the view depths it spans.
struct ViewFootprint {
    int32_t Count = 0;
    int32_t X[kMaxFootprintPoints] = {};
    int32_t Y[kMaxFootprintPoints] = {};
    float NearDepth = 0.0f;
    float FarDepth = 0.0f;
};
// From the engine view and the two horizontal planes of engine start;
// false (and no points) when nothing of the view lies between them.
bool BuildViewFootprint(ViewFootprint& out);
void FillVisibleTiles(const ViewFootprint& footprint);
void FillVisibleTilesOccluded(const ViewFootprint& footprint);
TileRecord* GetVisibleTiles();
void RefreshVisibleTiles();
void GatherTileLights();
void DrawVisibleTiles();
void FreeStaleTileRecords();

// The engine-wide flicker seed (starts at 0) and one step of a light.
uint32_t& TileLightFlickerSeed();
void FlickerLight(EngineLight& light);

// The nearest pick id of the frame's pick circles at a screen point, with
// exact the kind of hit; 0 when nothing is hit.
int32_t PickPrimitives(float screenX, float screenY, int32_t& exact);

// The tile decorations: a static mesh (mesh cache index) on the current
// record, at the tile's centre or at the centre of quarter q, turned by r
// quarter turns; the phase is 20.12 (4096 a whole phase). Kinds 1 and 2
// take the override textures as their layer. 1 when made, else 0.
int32_t CreateTileDecoration(int32_t tileX, int32_t tileY, int32_t meshIndex, int32_t turn, int32_t quarter,
                             bool marker, uint32_t colour, uint32_t renderFlags, float texturePhase, int32_t kind,
                             int32_t firstOverride, int32_t secondOverride);
// The rotation of r quarter turns about the vertical (r taken mod 4).
Matrix3 TileQuarterTurn(int32_t turn);

// Where a frame's time goes, for the benchmarks: while one is set, the frame
// body and the present add each stage's time (seconds, read from Now).
struct FrameStageProfile {
    double (*Now)() = nullptr;
    double WalkAndRefresh = 0.0;  // footprint, fill and refresh
    double Lights = 0.0;          // light gathering
    double Submits = 0.0;         // the tiles' primitives into batch entries
    double Batches = 0.0;         // batch building, drawing and the queue's flush
};
void SetFrameStageProfile(FrameStageProfile* profile);
FrameStageProfile* GetFrameStageProfile();
