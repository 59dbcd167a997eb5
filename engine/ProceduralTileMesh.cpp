/*
 * Turns tile coordinates into tile geometry: liquid surfaces, ceilings that follow the room
 * values, and the jittered point lattices of the walls. The CPCEngineInterface methods at the end
 * snapshot the engine's state into a TileMeshInputs, have a Make function fill a
 * TileHeightFieldDesc and pass that to the registered sink; with no sink the surface is dropped.
 * The wall functions write points into the caller's array instead. Two pieces of state are shared,
 * the sink pointer and the mesh seed that BuildWallBlock advances. Much of the shape comes from
 * map-wide coordinates rather than tile-local ones, which lets neighbouring tiles meet at their
 * common edges.
 */
#include "engine/ProceduralTileMesh.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/EngineInterface.h"
#include "engine/EnginePrimitive.h"
#include "engine/EngineWorldView.h"
#include "engine/PCEngineInterface.h"
#include "engine/RenderQueue.h"
#include "library/GameSettings.h"
#include "library/Random.h"
#include "library/Settings.h"
#include "library/VideoSettings.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kSurfaceAlpha = 0.7f;
// Engine z of level 0 of the tall wall lattice, and also the height MakeTileHeightMesh raises
// ceiling points to, so changing it moves walls and ceilings together.
constexpr float kLatticeBase = -2.5f;
constexpr int32_t kWorldUnitsPerTile = 4096;
constexpr int32_t kGlobalWallRange = 45;   // x-y jitter range of the wall lattice
constexpr int32_t kGlobalWallZRange = 46;  // z jitter range
// Bit of a tile's owner word that makes ReadWallTile take the jitter ranges from the tile's own
// shape bytes instead of the global variables.
constexpr uint16_t kOwnerMarkBit = 0x2000;
constexpr uint8_t kTileOpenForWalls = 0x20;

// Not owned. While it is null, Hand drops finished surfaces.
CTileSurfaceSink* g_surfaceSink = nullptr;
uint32_t g_meshSeed = 1;

Vector3 Normalised(double x, double y, double z)
{
    const double length = std::sqrt(x * x + y * y + z * z);
    // Written as a negated comparison so that a NaN length gives the zero vector too, not just a
    // length of 0.
    if (!(length > 0.0))
        return Vector3{0.0f, 0.0f, 0.0f};
    return Vector3{float(x / length), float(y / length), float(z / length)};
}

bool IsPowerOfTwo(int32_t value)
{
    // value & (value - 1) clears the lowest set bit, so the result is 0 for a single-bit number.
    // Zero and negatives are refused first, since MakeTileMeshA turns the size into a wrap mask.
    return value > 0 && (value & (value - 1)) == 0;
}

// A surface's grid of (n + 1)^2 points; false when it cannot be held.
bool StartSurface(TileHeightFieldDesc& out, int32_t tileX, int32_t tileY, int32_t n)
{
    // Resets the whole descriptor, so flags or texture handles from an earlier use of the same
    // object cannot leak into the new surface.
    out = TileHeightFieldDesc{};
    out.TileX = tileX;
    out.TileY = tileY;
    out.Subdivisions = n;
    const size_t points = size_t(n + 1) * size_t(n + 1);
    try {
        out.Heights.assign(points, 0.0f);
        out.Normals.assign(points, Vector3{});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The wave phase of a moving liquid (B and C): (s k + t - m tile) modulo P
// (the non-negative one), times Q, as an angle.
double LiquidAngle(int32_t s, int32_t m, int32_t p, int32_t q, int32_t k, int32_t t, int32_t tile)
{
    // Unsigned arithmetic lets negative tiles and a wrapping frame counter pass through, and the
    // mask works as a modulo because p is a power of two. Both callers have p x q = 131072, one
    // full turn. With s = 32, m = 64 and p = 128, point 2 of tile 0 has phase 64 + t and point 0
    // of tile 1 has t - 64; they differ by 128, so the shared edge gets the same angle.
    const uint32_t raw = uint32_t(s) * uint32_t(k) + uint32_t(t) - uint32_t(m) * uint32_t(tile);
    const uint32_t phase = (raw & uint32_t(p - 1)) * uint32_t(q);
    return double(phase) * kPi / 65536.0;
}

void FillLiquid(TileHeightFieldDesc& out, int32_t tileX, int32_t tileY, int32_t t, int32_t s, int32_t m, int32_t p,
                int32_t q)
{
    const int32_t n = out.Subdivisions;
    for (int32_t r = 0; r <= n; ++r)
        for (int32_t c = 0; c <= n; ++c) {
            const double ax = LiquidAngle(s, m, p, q, c, t, tileX);
            const double ay = LiquidAngle(s, m, p, q, r, t, tileY);
            const size_t i = size_t(r) * size_t(n + 1) + size_t(c);
            // The two waves swing the surface between -0.93 and -0.77. With z pointing down, the
            // -3 in the normal keeps it facing up.
            out.Heights[i] = float(0.04 * std::sin(ax) + 0.04 * std::sin(ay) - 0.85);
            out.Normals[i] = Normalised(std::cos(ax), std::cos(ay), -3.0);
        }
}

// The ceiling height of a value m = v / 4 (v 0..15): from -2 towards -4.
double CeilingHeight(double m)
{
    // The curve flattens as m grows: v = 0 gives -2, v = 8 (m = 2) gives -2 - 12 / 8 = -3.5, and v
    // = 15 (m = 3.75) about -3.99.
    return -2.0 - (8.0 * m - m * m) / 8.0;
}

// The room value is the top four bits of the tile's room word, 0 to 15. With no world, or where
// the word cannot be read, it is 0, which CeilingHeight maps to the lowest ceiling, -2.
int32_t RoomValue(CEngineWorldView* world, int32_t column, int32_t row)
{
    uint16_t word = 0;
    if (!world || !world->GetTileRoomWord(column, row, word))
        return 0;
    return word >> 12;
}

// A wall-shape range: negative counts as 0, above 65535 as 65535.
int32_t ClampRange(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, 0, 65535));
}

// What the shaped lattice knows of one of the 3 x 3 tiles round the tile.
struct WallTile {
    // The defaults describe a tile that cannot be read: it counts as closed, so the edge of the
    // map behaves like a wall, and it adds no push or lift.
    bool Closed = true;
    int32_t Range = 0;   // x-y jitter range
    int32_t ZRange = 0;
    float Push[3] = {};  // per layer, tiles
    float Lift[3] = {};
};

// Collects what ShapeWallGrid needs of one tile. Of the shape bytes, 0 is the x-y range, 1 to 3
// the pushes of the layers, 4 the z range and 5 to 7 the lifts.
WallTile ReadWallTile(CEngineWorldView* world, int32_t column, int32_t row, int32_t globalRange,
                      int32_t globalZRange)
{
    WallTile tile;
    tile.Range = globalRange;
    tile.ZRange = globalZRange;
    uint8_t flagByte = 0;
    uint16_t ownerWord = 0;
    if (!world || !world->IsTileOnMap(column, row) || !world->GetTileFlags(column, row, flagByte, ownerWord))
        return tile;
    // Zeroed first, so that bytes the world does not write count as no range, push or lift.
    uint8_t shape[8] = {};
    world->GetTileWallShape(column, row, shape);
    const int32_t cornerX = column * kWorldUnitsPerTile;
    const int32_t cornerY = row * kWorldUnitsPerTile;
    // The blocked and door tests use the tile's corner in world units, not its centre as
    // MakeTileHeightMesh does. The flag bit is tested first, so a tile without it skips both
    // queries.
    tile.Closed = !(flagByte & kTileOpenForWalls) || world->IsPointBlocked(cornerX, cornerY, 0) ||
                  world->IsDoorAtPoint(cornerX, cornerY, 0);
    // A marked tile overrides both global ranges. With the word's top bit set they become 0, which
    // turns the random jitter off at every grid point touching the tile, because ShapeWallGrid
    // keeps the smallest range.
    if (ownerWord & kOwnerMarkBit) {
        const bool negative = (ownerWord & 0x8000) != 0;
        tile.Range = negative ? 0 : ClampRange(128 * int32_t(shape[0]));
        tile.ZRange = negative ? 0 : ClampRange(128 * int32_t(shape[4]));
    }
    // A byte of 128 is a quarter of a tile, and 255 stays just under half. A tile without the flag
    // keeps 0, and since the minimum is taken, it also zeroes the push and lift of the grid points
    // it touches.
    if (flagByte & kTileOpenForWalls)
        for (int32_t layer = 0; layer < 3; ++layer) {
            tile.Push[layer] = float(double(shape[1 + layer]) / 512.0);
            tile.Lift[layer] = float(double(shape[5 + layer]) / 512.0);
        }
    return tile;
}

struct Displacement {
    double X = 0.0;
    double Y = 0.0;
    double Z = 0.0;
};

} // namespace

// Keeps the bare pointer, so the sink must outlive its registration; pass null before destroying
// it.
void SetTileSurfaceSink(CTileSurfaceSink* sink)
{
    g_surfaceSink = sink;
}

CTileSurfaceSink* GetTileSurfaceSink()
{
    return g_surfaceSink;
}

// Hands out the seed by reference: BuildWallBlock advances it in place, so anything else that
// draws from it changes the walls built afterwards.
uint32_t& EngineMeshSeed()
{
    return g_meshSeed;
}

// Takes the lowest byte as x, the next as y and the third as z, and ignores the top byte: 0x804000
// becomes about (0, 0.251, 0.502).
Vector3 TileColourToEngine(uint32_t colour)
{
    return Vector3{float(double(colour & 0xFF) / 255.0), float(double((colour >> 8) & 0xFF) / 255.0),
                   float(double((colour >> 16) & 0xFF) / 255.0)};
}

TileMeshInputs GetEngineTileMeshInputs()
{
    return GetTileMeshInputs(GetPCEngineInterface());
}

// Copies flags and counters as they stand at the moment of the call, so a changed setting shows in
// the next mesh built. World and Bridge are borrowed pointers and may be null; the functions below
// test them.
TileMeshInputs GetTileMeshInputs(const CPCEngineInterface& engine)
{
    TileMeshInputs in;
    in.World = engine.WorldView;
    in.Bridge = engine.FrontInterface;
    in.FrameCounter = engine.FrameCounter;
    in.AnimationPhase = engine.AnimationPhase;
    in.Started = engine.Started != 0;
    CSettings& settings = GetSettings();
    in.FrontEndScene = settings.Game.GameMode == 5;
    in.TallLattice =
        settings.Video.GroundView != 0 || settings.Video.HighWalls != 0 || settings.Game.GameStartFlag != 0;
    in.SineWaveWater = settings.Video.SineWaveWater != 0;
    in.TranslucentWater = settings.Video.TranslucentWater != 0;
    in.Bumped = (g_EngineFlags & kEngineFlagTextureOp1) != 0;
    return in;
}

bool MakeTileMeshA(const TileMeshInputs& in, int32_t tileX, int32_t tileY, uint32_t texture,
                   const TileHeightRecord* record, uint32_t colour, uint32_t flags, TileHeightFieldDesc& out)
{
    // These refusals come before StartSurface, so out is left untouched by them. The subdivision
    // must be checked even for moving water, since it sizes the grid.
    if (!record)
        return false;
    const int32_t n = record->Subdivisions;
    if (n < 1 || n > kMaxTileSubdivisions)
        return false;
    if (in.SineWaveWater) {
        // Moving water: the record only gives the subdivision.
        if (!StartSurface(out, tileX, tileY, n))
            return false;
        const uint32_t t = uint32_t(in.FrameCounter);
        for (int32_t r = 0; r <= n; ++r)
            for (int32_t c = 0; c <= n; ++c) {
                // 0x1FFFF keeps 17 bits, one full turn. A tile is half a wave, a column step a
                // quarter wave, and a frame adds 4096, so the motion repeats every 32 frames.
                const uint32_t phaseX = (uint32_t(tileX) * 65536u + uint32_t(c) * 32768u + t * 4096u) & 0x1FFFFu;
                const uint32_t phaseY = (uint32_t(tileY) * 65536u + uint32_t(r) * 32768u + t * 4096u) & 0x1FFFFu;
                const double ax = double(phaseX) * kPi / 65536.0;
                const double ay = double(phaseY) * kPi / 65536.0;
                const size_t i = size_t(r) * size_t(n + 1) + size_t(c);
                // Swings between -0.96 and -0.84.
                out.Heights[i] = float(-0.9 - 0.03 * (std::sin(ax) + std::sin(ay)));
                out.Normals[i] = Normalised(std::cos(ax), std::cos(ay), -3.0);
            }
        out.Texture = texture;
        out.Flags = flags;
    } else {
        if (!record->Heights || !IsPowerOfTwo(record->Width) || !IsPowerOfTwo(record->Height))
            return false;
        if (!StartSurface(out, tileX, tileY, n))
            return false;
        const uint32_t widthMask = uint32_t(record->Width - 1);
        const uint32_t heightMask = uint32_t(record->Height - 1);
        for (int32_t r = 0; r <= n; ++r)
            for (int32_t c = 0; c <= n; ++c) {
                // The sample position is counted across the whole map and wrapped by the mask, so
                // the record repeats like a tiled image. With n = 4, point 4 of tile 0 and point 0
                // of tile 1 both read column 4, which keeps the seam closed. Negative tiles wrap
                // correctly because the sizes are powers of two.
                const uint32_t row = (uint32_t(tileY) * uint32_t(n) + uint32_t(r)) & heightMask;
                const uint32_t column = (uint32_t(tileX) * uint32_t(n) + uint32_t(c)) & widthMask;
                const size_t index = size_t(row) * size_t(record->Width) + column;
                const size_t i = size_t(r) * size_t(n + 1) + size_t(c);
                // Larger record values lift the surface, as z points down: 65536 raises it by half
                // a tile, from -0.9 to -1.4.
                out.Heights[i] = float(-0.9 - double(record->Heights[index]) / 131072.0);
                if (record->Normals) {
                    const int32_t* entry = record->Normals + index * 3;
                    // The record's second component is its vertical one: it goes to z with its
                    // sign turned, and its divisor is half that of the others, so it weighs double
                    // and flattens the slopes.
                    out.Normals[i] = Normalised(double(entry[0]) / 65536.0, double(entry[2]) / 65536.0,
                                                -double(entry[1]) / 32768.0);
                } else {
                    out.Normals[i] = Vector3{0.0f, 0.0f, -1.0f};
                }
            }
        out.Texture = texture;
        out.BumpTexture = in.SurfaceBump[0];
        out.EnvironmentTexture = in.SurfaceEnvironment[0];
        out.Flags = flags;
        // The bump and environment handles are filled in either way. Bumped mode adds the flag and
        // replaces the caller's texture with the shared surface texture.
        if (in.Bumped) {
            out.Texture = in.SurfaceTexture[0];
            out.Flags |= kPrimitiveBumped;
            if (in.TranslucentWater)
                out.Flags |= kPrimitiveTranslucent;
        }
    }
    // Bumped still water is given full alpha and relies on the translucent flag instead; moving
    // water stays at 0.7 even when bumped mode is on.
    out.Alpha = in.Bumped && !in.SineWaveWater ? 1.0f : kSurfaceAlpha;
    out.Colour = TileColourToEngine(colour);
    out.AnimationPhase = in.AnimationPhase;
    return true;
}

bool MakeTileMeshB(const TileMeshInputs& in, int32_t tileX, int32_t tileY, uint32_t texture, uint32_t colour,
                   uint32_t flags, TileHeightFieldDesc& out)
{
    constexpr int32_t n = 2;
    if (!StartSurface(out, tileX, tileY, n))
        return false;
    // The pattern spans two tiles and repeats every 128 frames; MakeTileMeshC's numbers give the
    // same wave length but repeat every 32 frames.
    FillLiquid(out, tileX, tileY, in.FrameCounter, 32, 64, 128, 1024);
    out.Texture = texture;
    out.BumpTexture = in.SurfaceBump[1];
    out.EnvironmentTexture = in.SurfaceEnvironment[1];
    out.Flags = flags | (in.Bumped ? kPrimitiveBumped : 0u);
    out.Alpha = kSurfaceAlpha;
    out.Colour = TileColourToEngine(colour);
    out.AnimationPhase = in.AnimationPhase;
    return true;
}

bool MakeTileMeshC(const TileMeshInputs& in, int32_t tileX, int32_t tileY, uint32_t texture, uint32_t colour,
                   uint32_t flags, TileHeightFieldDesc& out)
{
    constexpr int32_t n = 2;
    if (!StartSurface(out, tileX, tileY, n))
        return false;
    FillLiquid(out, tileX, tileY, in.FrameCounter, 8, 16, 32, 4096);
    out.Texture = texture;
    out.Flags = flags;
    out.Alpha = kSurfaceAlpha;
    out.Colour = TileColourToEngine(colour);
    out.AnimationPhase = in.AnimationPhase;
    return true;
}

// Builds a ceiling from room values in four steps: interpolate the values, turn them into heights,
// raise the points that must clear an opening, then derive normals from the neighbouring tiles.
// Fails just when the grid cannot be allocated; a missing world gives a flat value of 0
// everywhere.
bool MakeTileHeightMesh(const TileMeshInputs& in, int32_t tileX, int32_t tileY, uint32_t texture,
                        uint32_t colour, TileHeightFieldDesc& out)
{
    constexpr int32_t n = 2;
    if (!StartSurface(out, tileX, tileY, n))
        return false;
    // Values of the 4 x 4 tiles from (x - 1, y - 1); V[j + 1][i + 1] is the
    // tile (x + i, y + j).
    int32_t value[4][4];
    // Tile heights before any raising. The corner normals come from these, so the raised points do
    // not bend the shading.
    double cell[4][4];
    for (int32_t j = 0; j < 4; ++j)
        for (int32_t i = 0; i < 4; ++i) {
            value[j][i] = RoomValue(in.World, tileX - 1 + i, tileY - 1 + j);
            cell[j][i] = CeilingHeight(double(value[j][i]) / 4.0);
        }
    const double v00 = value[1][1], v10 = value[1][2], v01 = value[2][1], v11 = value[2][2];
    for (int32_t r = 0; r <= n; ++r)
        for (int32_t c = 0; c <= n; ++c) {
            // Bilinear weights that add up to 4. The values are blended before the curve is
            // applied: with v00 = 8 and the rest 0 the centre has v = 2, so CeilingHeight(0.5) =
            // -2.46875, which raise then lifts to -2.5.
            const double v = (double((2 - c) * (2 - r)) * v00 + double(c * (2 - r)) * v10 +
                              double((2 - c) * r) * v01 + double(c * r) * v11) /
                             4.0;
            out.Heights[size_t(r * 3 + c)] = float(CeilingHeight(v / 4.0));
        }
    // The centre, and the middle of each side that opens onto an
    // unobstructed neighbour, are raised to -2.5 where they hang lower.
    auto raise = [&](int32_t c, int32_t r) {
        float& h = out.Heights[size_t(r * 3 + c)];
        // Greater means lower here, so this lifts low points and leaves higher ones alone.
        if (h > kLatticeBase)
            h = kLatticeBase;
    };
    raise(1, 1);
    struct Side {
        int32_t dx, dy, c, r;
    };
    // Each entry is the neighbour's offset, then the grid point in the middle of the side facing
    // it.
    static constexpr Side kSides[4] = {{0, -1, 1, 0}, {-1, 0, 0, 1}, {1, 0, 2, 1}, {0, 1, 1, 2}};
    for (const Side& side : kSides) {
        const int32_t column = tileX + side.dx;
        const int32_t row = tileY + side.dy;
        if (!in.World || !in.World->IsTileOnMap(column, row))
            continue;
        // Tests the centre of the neighbouring tile, hence the added half tile.
        if (in.World->IsPointObstructed(column * kWorldUnitsPerTile + kWorldUnitsPerTile / 2,
                                        row * kWorldUnitsPerTile + kWorldUnitsPerTile / 2, 0))
            continue;
        raise(side.c, side.r);
    }
    // Corner normals from central differences of the block's heights.
    auto h = [&](int32_t i, int32_t j) { return cell[j + 1][i + 1]; };
    // Indexed by row, column, component. The block reaches one tile beyond these four corners on
    // each side, which is why 4 x 4 values are read above.
    double corner[2][2][3];
    for (int32_t b = 0; b < 2; ++b)
        for (int32_t a = 0; a < 2; ++a) {
            // The positive z makes the normal point down into the room. A true slope over two
            // tiles would pair with 2.0, so 4.0 halves the tilt.
            const Vector3 v = Normalised(h(a - 1, b) - h(a + 1, b), h(a, b - 1) - h(a, b + 1), 4.0);
            corner[b][a][0] = v.x;
            corner[b][a][1] = v.y;
            corner[b][a][2] = v.z;
        }
    for (int32_t r = 0; r <= n; ++r)
        for (int32_t c = 0; c <= n; ++c) {
            const double fx = double(c) / 2.0, fy = double(r) / 2.0;
            double v[3];
            for (int32_t k = 0; k < 3; ++k)
                v[k] = (1 - fx) * (1 - fy) * corner[0][0][k] + fx * (1 - fy) * corner[0][1][k] +
                       (1 - fx) * fy * corner[1][0][k] + fx * fy * corner[1][1][k];
            // Blending unit vectors shortens them, so the result is normalised again.
            out.Normals[size_t(r * 3 + c)] = Normalised(v[0], v[1], v[2]);
        }
    out.Texture = texture;
    out.Flags = kPrimitiveViewFlag1;  // flags 8
    out.Alpha = 1.0f;
    out.Colour = TileColourToEngine(colour);
    out.AnimationPhase = in.AnimationPhase;
    out.Static = true;
    out.Reversed = true;
    return true;
}

// Places four columns, at the tile's corner and half a tile along x and y. The points a full tile
// away belong to the next tile's lattice. Tall levels run from -2.5 at k = 0 to -1.0 at k = 3, the
// others from -1.75 to the same -1.0, so both kinds stand on the same height.
void FillWallLattice(const TileMeshInputs& in, int32_t tileX, int32_t tileY, Vector3 out[kWarpLatticePoints])
{
    const double d = in.TallLattice ? 2.0 : 4.0;
    const double e = in.TallLattice ? 0.0 : 0.75;
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t j = 0; j < 2; ++j)
            for (int32_t k = 0; k < kWarpLevels; ++k)
                out[WarpLatticeIndex(i, j, k)] =
                    Vector3{float(double(tileX) + double(i) / 2.0), float(double(tileY) + double(j) / 2.0),
                            float(double(k) / d + e + double(kLatticeBase))};
}

// Jitters the plain lattice with the shared mesh seed, so the result depends on how many draws
// came before. Returns false, with out and the seed untouched, when there is no bridge or no world
// point is found.
bool BuildWallBlock(const TileMeshInputs& in, int32_t tileX, int32_t tileY, Vector3 out[kWarpLatticePoints])
{
    int32_t entry = 0;
    if (!in.Bridge || !in.Bridge->FindNearestWorldPoint(tileX, tileY, &entry))
        return false;
    FillWallLattice(in, tileX, tileY, out);
    uint32_t& seed = EngineMeshSeed();
    ++seed;
    // The added 1 keeps the later ranges above zero even when the draw is 0.
    const uint32_t r1 = Random(0x4000, &seed, __FILE__, __LINE__) + 1;
    const uint32_t r2 = Random(0x4000, &seed, __FILE__, __LINE__) + 1;
    const int32_t half = int32_t(r1 / 2);
    static constexpr int32_t kColumns[4][2] = {{1, 1}, {1, 0}, {0, 1}, {0, 0}};
    // The order of columns, levels and z, y, x is part of the result: reordering the draws gives
    // other walls for the same seed. Level 0 is not moved.
    for (const auto& column : kColumns)
        for (int32_t k = 3; k >= 1; --k) {
            Vector3& p = out[WarpLatticeIndex(column[0], column[1], k)];
            p.z = float(double(p.z) + double(Random(r2, &seed, __FILE__, __LINE__)) / 131072.0);
            p.y = float(double(p.y) +
                        double(int32_t(Random(r1, &seed, __FILE__, __LINE__)) - half) / 131072.0);
            p.x = float(double(p.x) +
                        double(int32_t(Random(r1, &seed, __FILE__, __LINE__)) - half) / 131072.0);
        }
    return true;
}

// Computes the displacement of a 3 x 3 grid of points in each of three layers. Points between open
// and closed tiles move toward the closed side, then random jitter is added. Entries of out beyond
// the first points x points of a layer are not written.
void ShapeWallGrid(const TileMeshInputs& in, int32_t tileX, int32_t tileY, int32_t points,
                   WallGridOffset out[3][3][3])
{
    int32_t globalRange = 0, globalZRange = 0;
    if (in.World) {
        globalRange = ClampRange(in.World->GetGlobalVariable(kGlobalWallRange));
        globalZRange = ClampRange(in.World->GetGlobalVariable(kGlobalWallZRange));
    }
    // tiles[dy + 1][dx + 1] is the tile (x + dx, y + dy).
    WallTile tiles[3][3];
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
            tiles[dy + 1][dx + 1] = ReadWallTile(in.World, tileX + dx, tileY + dy, globalRange, globalZRange);
    auto closed = [&](int32_t dx, int32_t dy) { return tiles[dy + 1][dx + 1].Closed; };
    // The tiles a grid coordinate touches along one axis: 0 lies on the
    // boundary between -1 and 0, 1 inside 0, 2 on the boundary of 0 and 1.
    auto low = [](int32_t g) { return g == 2 ? 0 : (g == 0 ? -1 : 0); };
    auto high = [](int32_t g) { return g == 0 ? 0 : (g == 2 ? 1 : 0); };

    for (int32_t layer = 0; layer < 3; ++layer) {
        // The smallest values among the tiles round each grid point.
        int32_t range[3][3], zRange[3][3];
        double push[3][3], lift[3][3];
        for (int32_t gy = 0; gy < 3; ++gy)
            for (int32_t gx = 0; gx < 3; ++gx) {
                // Starting values above anything a tile can hold or at the range limit; every grid
                // point touches at least one tile, so 1e30 never survives the loop.
                range[gy][gx] = 65535;
                zRange[gy][gx] = 65535;
                push[gy][gx] = 1e30;
                lift[gy][gx] = 1e30;
                // Visits four tiles for a corner, two for the middle of a side and the tile itself
                // for the centre. At (2, 1) these are the tiles (0, 0) and (1, 0).
                for (int32_t dy = low(gy); dy <= high(gy); ++dy)
                    for (int32_t dx = low(gx); dx <= high(gx); ++dx) {
                        const WallTile& t = tiles[dy + 1][dx + 1];
                        range[gy][gx] = std::min(range[gy][gx], t.Range);
                        zRange[gy][gx] = std::min(zRange[gy][gx], t.ZRange);
                        push[gy][gx] = std::min(push[gy][gx], double(t.Push[layer]));
                        lift[gy][gx] = std::min(lift[gy][gx], double(t.Lift[layer]));
                    }
            }
        Displacement shaped[3][3];
        // Which way a corner moves: -1 toward the -x (or -y) side, +1
        // toward the other, 0 when both sides agree.
        auto cornerX = [&](int32_t gx, int32_t gy) {
            // If just the diagonal tile (-1, -1) is closed, corner (0, 0) gets -1 on both axes. If
            // (-1, 0) is closed as well, both y sides are closed, so y gives 0 and the corner
            // moves straight along x.
            const bool minus = closed(low(gx), low(gy)) || closed(low(gx), high(gy));
            const bool plus = closed(high(gx), low(gy)) || closed(high(gx), high(gy));
            return minus == plus ? 0 : (minus ? -1 : 1);
        };
        auto cornerY = [&](int32_t gx, int32_t gy) {
            const bool minus = closed(low(gx), low(gy)) || closed(high(gx), low(gy));
            const bool plus = closed(low(gx), high(gy)) || closed(high(gx), high(gy));
            return minus == plus ? 0 : (minus ? -1 : 1);
        };
        for (int32_t gy = 0; gy <= 2; gy += 2)
            for (int32_t gx = 0; gx <= 2; gx += 2) {
                const int32_t sx = cornerX(gx, gy);
                const int32_t sy = cornerY(gx, gy);
                const double p = push[gy][gx];
                Displacement& d = shaped[gy][gx];
                if (sx) {
                    // A diagonal move uses 1.4 times the push on each axis: a push of 0.25 gives
                    // -0.35 and -0.35 rather than a single -0.25.
                    d.X = double(sx) * (sy ? p * 1.4 : p);
                    d.Z = -lift[gy][gx];
                }
                if (sy) {
                    d.Y = double(sy) * (sx ? p * 1.4 : p);
                    // The lift was already set when x moved, so it is applied once per corner; its
                    // minus sign moves the point up.
                    if (!sx)
                        d.Z = -lift[gy][gx];
                }
            }
        // Edge points across y ((1, 0), (1, 2)) and across x ((0, 1), (2, 1)).
        auto edgeSign = [&](bool minusClosed, bool plusClosed) {
            return minusClosed == plusClosed ? 0 : (minusClosed ? -1 : 1);
        };
        for (int32_t gy = 0; gy <= 2; gy += 2) {
            Displacement& d = shaped[gy][1];
            const int32_t s = edgeSign(closed(0, low(gy)), closed(0, high(gy)));
            if (s) {
                d.Y = double(s) * push[gy][1];
                d.Z = -lift[gy][1];
            }
            // The middle follows the mean of its two corners along the side, so the corners must
            // be finished first; otherwise the side would bunch up.
            d.X += (shaped[gy][0].X + shaped[gy][2].X) / 2.0;
        }
        for (int32_t gx = 0; gx <= 2; gx += 2) {
            Displacement& d = shaped[1][gx];
            const int32_t s = edgeSign(closed(low(gx), 0), closed(high(gx), 0));
            if (s) {
                d.X = double(s) * push[1][gx];
                d.Z = -lift[1][gx];
            }
            d.Y += (shaped[0][gx].Y + shaped[2][gx].Y) / 2.0;
        }
        // Needs the four finished side points. Z is left at 0, so before the layer and jitter
        // terms the centre has no lift.
        shaped[1][1].X = (shaped[0][1].X + shaped[2][1].X + shaped[1][0].X + shaped[1][2].X) / 4.0;
        shaped[1][1].Y = (shaped[0][1].Y + shaped[2][1].Y + shaped[1][0].Y + shaped[1][2].Y) / 4.0;

        for (int32_t gy = 0; gy < points; ++gy)
            for (int32_t gx = 0; gx < points; ++gx) {
                Displacement total = shaped[gy][gx];
                // Layer 0 gets a slow wave that raises it by 0.025 to 0.275. The sine runs on
                // map-wide half-tile coordinates, so it carries on across tile borders.
                if (layer == 0)
                    total.Z += -0.15 - 0.125 * std::sin(double(2 * tileX + gx + 2 * tileY + gy) / 2.0);
                // The seed depends on the point and layer alone. Grid x 2 of tile 5 and grid x 0
                // of tile 6 both give 12, so two tiles jitter their shared point alike, and a
                // rebuild repeats the same shape.
                uint32_t seed = uint32_t(2 * tileX + gx) + 65536u * uint32_t(2 * tileY + gy) + 16u * uint32_t(layer);
                const int32_t r = range[gy][gx];
                const int32_t z = zRange[gy][gx];
                if (z > 0)
                    total.Z += double(Random(uint32_t(z), &seed, __FILE__, __LINE__)) / 131072.0;
                if (r > 0) {
                    total.Y += double(int32_t(Random(uint32_t(r), &seed, __FILE__, __LINE__)) - r / 2) / 131072.0;
                    total.X += double(int32_t(Random(uint32_t(r), &seed, __FILE__, __LINE__)) - r / 2) / 131072.0;
                }
                // A further push of half the range toward closed tiles: the
                // corner rule at a corner, the edge rule at an edge point,
                // none at the centre.
                const double p = double(r) / 262144.0;
                const bool onXEdge = gx != 1;
                const bool onYEdge = gy != 1;
                if (onXEdge && onYEdge) {
                    const int32_t sx = cornerX(gx, gy);
                    const int32_t sy = cornerY(gx, gy);
                    total.X += double(sx) * (sy ? p * 1.4 : p);
                    total.Y += double(sy) * (sx ? p * 1.4 : p);
                } else if (onYEdge) {
                    total.Y += double(edgeSign(closed(0, low(gy)), closed(0, high(gy)))) * p;
                } else if (onXEdge) {
                    total.X += double(edgeSign(closed(low(gx), 0), closed(high(gx), 0))) * p;
                }
                out[layer][gy][gx] = WallGridOffset{total.X, total.Y, total.Z};
            }
    }
}

// Gives the wall block its repeatable shape. Before the engine has started, or in the front-end
// scene, it settles for the undisplaced lattice and does not query the world for shapes.
void BuildShapedWallBlock(const TileMeshInputs& in, int32_t tileX, int32_t tileY, Vector3 out[kWarpLatticePoints])
{
    if (!in.Started || in.FrontEndScene) {
        InitWarpLattice(out, tileX, tileY);
        return;
    }
    FillWallLattice(in, tileX, tileY, out);
    // The tile's own four columns: lattice level L + 1 moves by layer L.
    WallGridOffset grid[3][3][3];
    // Two points per axis suffice, as the lattice holds just the columns at 0 and half a tile; the
    // neighbours produce the rest from the same seeds.
    ShapeWallGrid(in, tileX, tileY, 2, grid);
    for (int32_t layer = 0; layer < 3; ++layer)
        for (int32_t gy = 0; gy < 2; ++gy)
            for (int32_t gx = 0; gx < 2; ++gx) {
                const WallGridOffset& total = grid[layer][gy][gx];
                Vector3& point = out[WarpLatticeIndex(gx, gy, layer + 1)];
                point.x = float(double(point.x) + total.X);
                point.y = float(double(point.y) + total.Y);
                point.z = float(double(point.z) + total.Z);
            }
}

// ---- The engine interface's surface operations ----

namespace {
// Gives 0 as the handle when there is no world or no resource, and the mesh is still built.
uint32_t ResourceTexture(const TileMeshInputs& in, const ResourceReference* resource)
{
    return in.World && resource ? in.World->GetResourceHandle(resource) : 0;
}

// The surface is a local of the caller, so the sink has to copy what it wants to keep past this
// call.
void Hand(const TileHeightFieldDesc& surface)
{
    if (CTileSurfaceSink* sink = GetTileSurfaceSink())
        sink->AddTileHeightField(surface);
}
} // namespace

// Returns 1 whether or not a surface was made, so the result does not report a refused record.
// heightRecord must point to a TileHeightRecord or be null, which MakeTileMeshA refuses.
int32_t CPCEngineInterface::BuildTileMeshA(int32_t tileX, int32_t tileY, const ResourceReference* resource,
                                           const void* heightRecord, int32_t, int32_t, uint32_t colour,
                                           uint32_t flags)
{
    const TileMeshInputs in = GetTileMeshInputs(*this);
    TileHeightFieldDesc surface;
    if (MakeTileMeshA(in, tileX, tileY, ResourceTexture(in, resource),
                      static_cast<const TileHeightRecord*>(heightRecord), colour, flags, surface))
        Hand(surface);
    return 1;
}

int32_t CPCEngineInterface::BuildTileMeshB(int32_t tileX, int32_t tileY, const ResourceReference* resource,
                                           uint32_t colour, uint32_t flags)
{
    const TileMeshInputs in = GetTileMeshInputs(*this);
    TileHeightFieldDesc surface;
    if (MakeTileMeshB(in, tileX, tileY, ResourceTexture(in, resource), colour, flags, surface))
        Hand(surface);
    return 1;
}

int32_t CPCEngineInterface::BuildTileMeshC(int32_t tileX, int32_t tileY, const ResourceReference* resource,
                                           uint32_t colour, uint32_t flags)
{
    const TileMeshInputs in = GetTileMeshInputs(*this);
    TileHeightFieldDesc surface;
    if (MakeTileMeshC(in, tileX, tileY, ResourceTexture(in, resource), colour, flags, surface))
        Hand(surface);
    return 1;
}

// Takes no flags from the caller, unlike the liquid builders: MakeTileHeightMesh sets its own and
// marks the surface static and reversed.
int32_t CPCEngineInterface::BuildTileHeightMesh(int32_t tileX, int32_t tileY, const ResourceReference* resource,
                                                uint32_t colour)
{
    const TileMeshInputs in = GetTileMeshInputs(*this);
    TileHeightFieldDesc surface;
    if (MakeTileHeightMesh(in, tileX, tileY, ResourceTexture(in, resource), colour, surface))
        Hand(surface);
    return 1;
}
