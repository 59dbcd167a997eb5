// Generated tile surfaces and wall lattices: exact heights of the edge
// cases, the wrap of the water record, seams between tiles, and the
// determinism of the shaken and shaped lattices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "engine/EnginePrimitive.h"
#include "engine/EngineWorldView.h"
#include "engine/PCEngineInterface.h"
#include "engine/ProceduralThing.h"
#include "engine/ProceduralTileMesh.h"

namespace ptm_test {

// A world of 16 x 16 tiles: room words, tile flags, wall shapes and the
// point tests set per tile.
class MeshWorld : public CEngineWorldView {
public:
    bool GetCameraView(EngineCameraView&) override { return false; }
    int32_t GetMapWidth() override { return size; }
    int32_t GetMapHeight() override { return size; }
    bool IsTileOnMap(int32_t x, int32_t y) override { return x >= 0 && y >= 0 && x < size && y < size; }
    bool IsTileBlocked(int32_t, int32_t) override { return false; }
    // An open tile carries flag 0x20; closed tiles and tiles off the map both read 0, and only the
    // return value tells those two apart. The owner word is the same for every tile.
    bool GetTileFlags(int32_t x, int32_t y, uint8_t& flags, uint16_t& owner) override
    {
        flags = IsTileOnMap(x, y) ? (closed.count({x, y}) ? 0 : 0x20) : 0;
        owner = ownerWord;
        return IsTileOnMap(x, y);
    }
    uint16_t GetWorldLocalPlayerId() override { return 1; }
    int32_t IsTextWindowAllowed() override { return 0; }
    void GetMapPanelSize(int32_t& w, int32_t& h) override { w = h = 0; }
    bool GetTileRoomWord(int32_t x, int32_t y, uint16_t& word) override
    {
        word = 0;
        if (!IsTileOnMap(x, y))
            return false;
        auto it = roomValue.find({x, y});
        // The room value sits in the top four bits, so 15 becomes 0xF000. Only 0 to 15 fit: a
        // larger value would lose its high bits in the cast.
        word = uint16_t((it == roomValue.end() ? defaultRoomValue : it->second) << 12);
        return true;
    }
    bool GetTileWallShape(int32_t x, int32_t y, uint8_t bytes[8]) override
    {
        std::memcpy(bytes, shape, 8);
        return IsTileOnMap(x, y);
    }
    bool IsPointObstructed(int32_t x, int32_t y, int32_t) override
    {
        // Points come in units of 4096 to a tile, so (22528, 18432) is tile (5, 4). The division
        // rounds toward zero, so points just below 0 would also count as tile 0; tests that use
        // this set stay on the positive side.
        return obstructed.count({x / 4096, y / 4096}) != 0;
    }
    int32_t GetGlobalVariable(int32_t id) override { return id == 45 ? range : (id == 46 ? zRange : 0); }

    int32_t size = 16;
    int32_t defaultRoomValue = 0;
    std::map<std::pair<int32_t, int32_t>, int32_t> roomValue;
    std::set<std::pair<int32_t, int32_t>> closed;
    std::set<std::pair<int32_t, int32_t>> obstructed;
    uint16_t ownerWord = 0;
    uint8_t shape[8] = {};
    int32_t range = 0;
    int32_t zRange = 0;
};

// A bridge whose tremor lookup answers a fixed value.
class TremorBridge : public CBridgeInterface {
public:
    int32_t Connect(CEngineInterface*) override { return 1; }
    void Disconnect() override {}
    const uint8_t* LoadMeshResource(const char*, size_t* size) override
    {
        *size = 0;
        return nullptr;
    }
    QvSurface* LoadBitmapResource(const char*) override { return nullptr; }
    int32_t GetTileGeometry(int32_t, int32_t) override { return 0; }
    const MapElement* GetMapTile(int32_t, int32_t) override { return nullptr; }
    uint16_t* GetBridgeCellAtPoint(const CFixedVector&) override { return nullptr; }
    uint16_t* GetBridgeCell(int32_t, int32_t) override { return nullptr; }
    int32_t BuildTileBlock(int32_t, int32_t, int32_t) override { return 0; }
    int32_t BuildTileBlockFull(int32_t, int32_t, int32_t) override { return 0; }
    void GetBridgeMapSize(int32_t* w, int32_t* h) override { *w = *h = 0; }
    int32_t FindNearestWorldPoint(int32_t, int32_t, int32_t* entry) override
    {
        *entry = 0;
        return tremor;
    }
    int32_t tremor = 0;
};

class RecordingSink : public CTileSurfaceSink {
public:
    void AddTileHeightField(const TileHeightFieldDesc& surface) override { surfaces.push_back(surface); }
    std::vector<TileHeightFieldDesc> surfaces;
};

// Mixes in the four bytes of each float, lowest first, by xor and multiply. It works on the bits
// and not the value, so a change in the last bit of one coordinate, or 0 turning into -0, gives
// another hash. A constant in the shaped lattice test is tied to this exact procedure and to the
// order of the values.
uint64_t HashFloats(const float* values, size_t count)
{
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < count; ++i) {
        uint32_t bits = 0;
        std::memcpy(&bits, &values[i], 4);
        for (int32_t b = 0; b < 4; ++b) {
            hash ^= (bits >> (8 * b)) & 0xFF;
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

uint64_t HashLattice(const Vector3* lattice)
{
    // Copying the coordinates to a plain array fixes their order as x, y, z and keeps any padding
    // in Vector3 out of the hash.
    float values[kWarpLatticePoints * 3];
    for (int32_t i = 0; i < kWarpLatticePoints; ++i) {
        values[3 * i] = lattice[i].x;
        values[3 * i + 1] = lattice[i].y;
        values[3 * i + 2] = lattice[i].z;
    }
    return HashFloats(values, kWarpLatticePoints * 3);
}

} // namespace ptm_test

using namespace ptm_test;

TEST(ProceduralTileMesh, WaterRecordWrapsAndSkipsBadRecords)
{
    int16_t heights[4 * 4];
    for (int32_t i = 0; i < 16; ++i)
        heights[i] = int16_t(i * 1000);
    TileHeightRecord record{2, heights, nullptr, 4, 4};
    TileMeshInputs in;
    TileHeightFieldDesc out;
    // Tile 3 with two steps a tile covers columns 6, 7 and 8, which wrap in a record 4 wide to
    // entries 2, 3 and 0. A height h becomes -0.9 - h / 131072, so 3000 lifts the point by about
    // 0.023, up being negative z.
    ASSERT_TRUE(MakeTileMeshA(in, 3, 0, 7, &record, 0, 0, out));
    ASSERT_EQ(out.Heights.size(), 9u);
    // Column 7 of tile 3 reads entry 3 of row 0; column 6 entry 2; row 0.
    EXPECT_EQ(out.Heights[1], float(-0.9 - 3000.0 / 131072.0));
    EXPECT_EQ(out.Heights[0], float(-0.9 - 2000.0 / 131072.0));
    EXPECT_EQ(out.Heights[2], float(-0.9 - 0.0));  // column 8 wraps to 0
    EXPECT_EQ(out.Heights[3], float(-0.9 - 6000.0 / 131072.0));  // row 1
    // A record without normals gives straight up at each point.
    EXPECT_EQ(out.Normals[4].z, -1.0f);
    EXPECT_EQ(out.Texture, 7u);
    EXPECT_EQ(out.Alpha, 0.7f);

    struct BadCase {
        int32_t n, width, height;
        bool heights;
    };
    // Each row breaks one thing: a size of 0, 3 or 6, none of them a power of two, a step count of
    // 0, 182 or -1, or missing heights.
    const BadCase bad[] = {{2, 0, 4, true}, {2, 3, 4, true}, {2, 4, 6, true},  {0, 4, 4, true},
                           {182, 4, 4, true}, {-1, 4, 4, true}, {2, 4, 4, false}};
    for (const BadCase& c : bad) {
        TileHeightRecord r{c.n, c.heights ? heights : nullptr, nullptr, c.width, c.height};
        EXPECT_FALSE(MakeTileMeshA(in, 1, 1, 0, &r, 0, 0, out)) << c.n << " " << c.width << "x" << c.height;
    }
    EXPECT_FALSE(MakeTileMeshA(in, 1, 1, 0, nullptr, 0, 0, out));
    TileHeightRecord big{181, heights, nullptr, 4, 4};
    // 181 steps is the largest count accepted, next to the refused 182. Steps have a point at both
    // ends, so a side has 182 points. The tile coordinates are negative, and the wrap still has to
    // find entries in the 4 x 4 record.
    ASSERT_TRUE(MakeTileMeshA(in, -5, -7, 0, &big, 0, 0, out));
    EXPECT_EQ(out.Heights.size(), size_t(182 * 182));
}

TEST(ProceduralTileMesh, WaterNormalsAndBumpedSurface)
{
    int16_t heights[2 * 2] = {};
    // One entry (N0, N1, N2) = (0, 65536, 0): flat, straight up.
    int32_t normals[2 * 2 * 3] = {0, 65536, 0, 65536, 0, 0, 0, 65536, 0, 0, 65536, 0};
    TileHeightRecord record{1, heights, normals, 2, 2};
    TileMeshInputs in;
    in.Bumped = true;
    in.TranslucentWater = true;
    in.AnimationPhase = 0.25f;
    TileHeightFieldDesc out;
    ASSERT_TRUE(MakeTileMeshA(in, 0, 0, 9, &record, 0x00FF8000u, 0x4, out));
    EXPECT_EQ(out.Normals[0].x, 0.0f);
    // In the record 65536 stands for 1.0 and the middle number is the upward part, so (0, 65536,
    // 0) turns into z = -1.
    EXPECT_EQ(out.Normals[0].z, -1.0f);
    EXPECT_EQ(out.Normals[1].x, 1.0f);  // (1, 0, 0)
    EXPECT_EQ(out.Alpha, 1.0f);
    EXPECT_EQ(out.Texture, 0u);  // the surface texture of the kind, which nothing fills
    EXPECT_EQ(out.Flags, 0x4u | kPrimitiveBumped | kPrimitiveTranslucent);
    // The colour is read from its lowest byte up: 0x00FF8000 gives 0x00 for x, 0x80 or 128 / 255
    // for y, and 0xFF or 1 for z.
    EXPECT_EQ(out.Colour.x, 0.0f);
    EXPECT_EQ(out.Colour.y, float(128.0 / 255.0));
    EXPECT_EQ(out.Colour.z, 1.0f);
    EXPECT_EQ(out.AnimationPhase, 0.25f);
}

TEST(ProceduralTileMesh, SineWaveWater)
{
    int16_t heights[4] = {};
    TileHeightRecord record{2, heights, nullptr, 2, 2};
    TileMeshInputs in;
    in.SineWaveWater = true;
    // Sine wave water pays no heed to Bumped: the flags come back as passed, and texture 5 is kept
    // where the bumped surface in the test above ends with 0.
    in.Bumped = true;
    TileHeightFieldDesc out;
    ASSERT_TRUE(MakeTileMeshA(in, 0, 0, 5, &record, 0, 0x10, out));
    EXPECT_EQ(out.Heights[0], -0.9f);
    // Column 1: phase 32768, a quarter wave.
    EXPECT_EQ(out.Heights[1], float(-0.9 - 0.03));
    EXPECT_EQ(out.Texture, 5u);
    EXPECT_EQ(out.Flags, 0x10u);
    EXPECT_EQ(out.Alpha, 0.7f);
    EXPECT_EQ(out.BumpTexture, 0u);
}

TEST(ProceduralTileMesh, MovingLiquidsJoinAcrossTiles)
{
    struct Case {
        bool b;
        int32_t frame;
    };
    for (const Case& c : {Case{true, 0}, Case{true, 77}, Case{false, 5}, Case{false, -3}})
        for (int32_t x = -3; x <= 3; ++x) {
            TileMeshInputs in;
            in.FrameCounter = c.frame;
            TileHeightFieldDesc left, right, below;
            if (c.b) {
                ASSERT_TRUE(MakeTileMeshB(in, x, 2, 0, 0, 0, left));
                ASSERT_TRUE(MakeTileMeshB(in, x + 1, 2, 0, 0, 0, right));
                ASSERT_TRUE(MakeTileMeshB(in, x, 3, 0, 0, 0, below));
            } else {
                ASSERT_TRUE(MakeTileMeshC(in, x, 2, 0, 0, 0, left));
                ASSERT_TRUE(MakeTileMeshC(in, x + 1, 2, 0, 0, 0, right));
                ASSERT_TRUE(MakeTileMeshC(in, x, 3, 0, 0, 0, below));
            }
            // The nine points lie in rows of three, so r * 3 + 2 is the right edge of one tile and
            // r * 3 the left edge of the next. Equality is exact because the smallest difference
            // would open a gap between the surfaces, and it has to hold for negative tiles and
            // frames too.
            for (int32_t r = 0; r <= 2; ++r) {
                EXPECT_EQ(left.Heights[size_t(r * 3 + 2)], right.Heights[size_t(r * 3)]) << x;
                EXPECT_EQ(left.Normals[size_t(r * 3 + 2)].x, right.Normals[size_t(r * 3)].x) << x;
            }
            for (int32_t col = 0; col <= 2; ++col)
                EXPECT_EQ(left.Heights[size_t(6 + col)], below.Heights[size_t(col)]) << x;
        }
    TileMeshInputs in;
    in.Bumped = true;
    TileHeightFieldDesc b, c;
    ASSERT_TRUE(MakeTileMeshB(in, 0, 0, 3, 0xFFFFFF, 1, b));
    ASSERT_TRUE(MakeTileMeshC(in, 0, 0, 4, 0, 1, c));
    EXPECT_EQ(b.Heights[0], -0.85f);  // phase 0 on both axes
    // The x and z parts stand as 1 to -3. With a y part as large as x, the length before scaling
    // is sqrt(1 + 1 + 9) = sqrt(11).
    const float third = float(1.0 / std::sqrt(11.0));
    EXPECT_FLOAT_EQ(b.Normals[0].x, third);
    EXPECT_FLOAT_EQ(b.Normals[0].z, -3.0f * third);
    EXPECT_EQ(b.Flags, 1u | kPrimitiveBumped);
    EXPECT_EQ(c.Flags, 1u);
    EXPECT_EQ(b.Alpha, 0.7f);
    EXPECT_EQ(b.Colour.x, 1.0f);
    // B's column 1 at tile 0, frame 0: phase 32 x 1024 = a quarter wave.
    EXPECT_EQ(b.Heights[1], float(0.04 * 1.0 + 0.04 * 0.0 - 0.85));
}

TEST(ProceduralTileMesh, CeilingHeights)
{
    struct Case {
        int32_t value;
        float corner;
        float centre;
        float side;  // the middle of a side whose neighbour is open
    };
    const Case cases[] = {{0, -2.0f, -2.5f, -2.5f}, {15, -3.9921875f, -3.9921875f, -3.9921875f},
                          {4, -2.875f, -2.875f, -2.875f}};
    for (const Case& c : cases) {
        MeshWorld world;
        world.defaultRoomValue = c.value;
        // Every neighbour is obstructed but the one at y - 1.
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
                world.obstructed.insert({5 + dx, 5 + dy});
        // Opening only this neighbour lets one side differ: its middle, index 1, takes the side
        // value, while indices 3 and 7 keep the corner height. For room value 0 that is -2.5
        // against -2.0; for the other two values both heights are the same.
        world.obstructed.erase({5, 4});
        TileMeshInputs in;
        in.World = &world;
        TileHeightFieldDesc out;
        ASSERT_TRUE(MakeTileHeightMesh(in, 5, 5, 2, 0, out));
        ASSERT_EQ(out.Heights.size(), 9u);
        for (int32_t i : {0, 2, 6, 8})
            EXPECT_EQ(out.Heights[size_t(i)], c.corner) << c.value;
        EXPECT_EQ(out.Heights[4], c.centre) << c.value;
        EXPECT_EQ(out.Heights[1], c.side) << c.value;  // (1, 0): y - 1 is open
        EXPECT_EQ(out.Heights[3], c.corner) << c.value;  // (0, 1): x - 1 obstructed
        EXPECT_EQ(out.Heights[7], c.corner) << c.value;  // (1, 2): y + 1 obstructed
        // A level ceiling: every normal points straight down (+z).
        for (const Vector3& n : out.Normals) {
            // This holds even for room value 0, where the centre is half a tile above the corners,
            // so that lift does not enter the normals.
            EXPECT_EQ(n.x, 0.0f);
            EXPECT_EQ(n.z, 1.0f);
        }
        EXPECT_TRUE(out.Static);
        EXPECT_TRUE(out.Reversed);
        EXPECT_EQ(out.Flags, 8u);
    }
    // A slope: values 0 up to x and 8 beyond make the ceiling rise toward
    // +x; the normals lean toward +x.
    MeshWorld world;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            world.roomValue[{x, y}] = x > 5 ? 8 : 0;
    TileMeshInputs in;
    in.World = &world;
    TileHeightFieldDesc out;
    ASSERT_TRUE(MakeTileHeightMesh(in, 5, 5, 0, 0, out));
    EXPECT_EQ(out.Heights[0], -2.0f);
    // This corner lies between tile columns 5 and 6, with values 0 and 8, and comes to -3.5.
    // Corner 0 lies between two columns of value 0 and stays at -2.
    EXPECT_EQ(out.Heights[2], float(-2.0 - (16.0 - 4.0) / 8.0));
    EXPECT_GT(out.Normals[2].x, 0.0f);
    EXPECT_EQ(out.Normals[2].y, 0.0f);
    // Off the map every value reads 0.
    ASSERT_TRUE(MakeTileHeightMesh(TileMeshInputs{}, -40, 3, 0, 0, out));
    EXPECT_EQ(out.Heights[0], -2.0f);
    EXPECT_EQ(out.Heights[4], -2.5f);
    // Without a world the middle of the side keeps the corner height, as it does beside an
    // obstructed neighbour.
    EXPECT_EQ(out.Heights[1], -2.0f);
}

TEST(ProceduralTileMesh, WallLatticeSpans)
{
    Vector3 lattice[kWarpLatticePoints];
    TileMeshInputs in;
    in.TallLattice = true;
    FillWallLattice(in, 3, 4, lattice);
    // The tall lattice runs over its five levels from -2.5 to -0.5, the other one below from -1.75
    // to -0.75. Within a level the points are half a tile apart in both.
    for (int32_t k = 0; k < 5; ++k)
        EXPECT_EQ(lattice[WarpLatticeIndex(1, 1, k)].z, -2.5f + 0.5f * float(k));
    EXPECT_EQ(lattice[WarpLatticeIndex(1, 0, 2)].x, 3.5f);
    EXPECT_EQ(lattice[WarpLatticeIndex(1, 0, 2)].y, 4.0f);
    in.TallLattice = false;
    FillWallLattice(in, 3, 4, lattice);
    for (int32_t k = 0; k < 5; ++k)
        EXPECT_EQ(lattice[WarpLatticeIndex(0, 1, k)].z, -1.75f + 0.25f * float(k));
}

TEST(ProceduralTileMesh, ShakenLatticeNeedsATremor)
{
    TremorBridge bridge;
    TileMeshInputs in;
    in.Bridge = &bridge;
    in.TallLattice = true;
    Vector3 lattice[kWarpLatticePoints];
    EngineMeshSeed() = 1;
    EXPECT_FALSE(BuildWallBlock(in, 2, 2, lattice));
    // A tile without a tremor must not advance the seed, or it would change how the next shaken
    // tile looks.
    EXPECT_EQ(EngineMeshSeed(), 1u);
    EXPECT_FALSE(BuildWallBlock(TileMeshInputs{}, 2, 2, lattice));

    bridge.tremor = 1;
    ASSERT_TRUE(BuildWallBlock(in, 2, 2, lattice));
    EXPECT_NE(EngineMeshSeed(), 1u);
    Vector3 plain[kWarpLatticePoints];
    FillWallLattice(in, 2, 2, plain);
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t j = 0; j < 2; ++j) {
            // The lowest and the highest point stay; the middle ones move
            // by less than 2^14 / 2^17 of a tile.
            EXPECT_EQ(lattice[WarpLatticeIndex(i, j, 0)].z, plain[WarpLatticeIndex(i, j, 0)].z);
            EXPECT_EQ(lattice[WarpLatticeIndex(i, j, 4)].z, plain[WarpLatticeIndex(i, j, 4)].z);
            for (int32_t k = 1; k <= 3; ++k) {
                const Vector3& p = lattice[WarpLatticeIndex(i, j, k)];
                const Vector3& q = plain[WarpLatticeIndex(i, j, k)];
                // The middle points move only toward +z, by less than 0.125, while x and y may go
                // either way by less than half of that.
                EXPECT_GE(p.z, q.z);
                EXPECT_LT(p.z - q.z, 0.125f);
                EXPECT_LT(std::fabs(p.x - q.x), 0.0625f);
                EXPECT_LT(std::fabs(p.y - q.y), 0.0625f);
            }
        }
    // The same seed shakes the same way; the next one differently.
    EngineMeshSeed() = 1;
    Vector3 again[kWarpLatticePoints];
    ASSERT_TRUE(BuildWallBlock(in, 2, 2, again));
    EXPECT_EQ(HashLattice(again), HashLattice(lattice));
    ASSERT_TRUE(BuildWallBlock(in, 2, 2, again));
    EXPECT_NE(HashLattice(again), HashLattice(lattice));
    // The seed is global and goes back to 1, so tests that run later do not depend on how many
    // blocks were shaken here.
    EngineMeshSeed() = 1;
}

TEST(ProceduralTileMesh, ShapedLatticeStillWorld)
{
    // No closed tile round the tile, every range 0: levels 1 to 3 keep the
    // filled lattice but for the ripple on level 1.
    MeshWorld world;
    TileMeshInputs in;
    in.World = &world;
    in.Started = true;
    Vector3 shaped[kWarpLatticePoints], plain[kWarpLatticePoints];
    BuildShapedWallBlock(in, 6, 7, shaped);
    FillWallLattice(in, 6, 7, plain);
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t j = 0; j < 2; ++j)
            for (int32_t k = 0; k < 5; ++k) {
                const Vector3& p = shaped[WarpLatticeIndex(i, j, k)];
                const Vector3& q = plain[WarpLatticeIndex(i, j, k)];
                EXPECT_EQ(p.x, q.x);
                EXPECT_EQ(p.y, q.y);
                // 2 * 6 + i counts half tiles across the map, so the ripple runs on into the next
                // tile without a step. For i = j = 0 the sine is sin(13), about 0.42, and the
                // point moves by -0.15 - 0.053, or about -0.203.
                if (k == 1)
                    EXPECT_EQ(p.z, float(double(q.z) - 0.15 -
                                         0.125 * std::sin(double(2 * 6 + i + 2 * 7 + j) / 2.0)));
                else
                    EXPECT_EQ(p.z, q.z) << i << j << k;
            }
    // Before the engine starts, and in the front end's scene: undisplaced.
    for (int32_t variant = 0; variant < 2; ++variant) {
        // Variant 0 is an engine that has not started, variant 1 a started one showing the front
        // end's scene. Either is enough to get the plain lattice, without even the ripple.
        TileMeshInputs early = in;
        early.Started = variant == 1;
        early.FrontEndScene = variant == 1;
        BuildShapedWallBlock(early, 6, 7, shaped);
        InitWarpLattice(plain, 6, 7);
        EXPECT_EQ(HashLattice(shaped), HashLattice(plain));
    }
}

TEST(ProceduralTileMesh, ShapedLatticeRepeatsAndLeansToClosedTiles)
{
    MeshWorld world;
    world.closed.insert({4, 5});  // the tile at x - 1
    world.ownerWord = 0x2000;     // the terrain's own ranges
    const uint8_t shape[8] = {40, 64, 32, 16, 20, 30, 20, 10};
    std::memcpy(world.shape, shape, 8);
    TileMeshInputs in;
    in.World = &world;
    in.Started = true;
    Vector3 first[kWarpLatticePoints], second[kWarpLatticePoints], plain[kWarpLatticePoints];
    BuildShapedWallBlock(in, 5, 5, first);
    BuildShapedWallBlock(in, 5, 5, second);
    // The shape depends on the tile and the world and not on a running seed, unlike the shaken
    // block, so a tile built again keeps its exact form.
    EXPECT_EQ(HashLattice(first), HashLattice(second));
    FillWallLattice(in, 5, 5, plain);
    // The column (0, 1) on the edge toward the closed tile moves toward it
    // (-x) on every layer; levels 0 and 4 stay.
    for (int32_t k = 1; k <= 3; ++k)
        EXPECT_LT(first[WarpLatticeIndex(0, 1, k)].x, plain[WarpLatticeIndex(0, 1, k)].x) << k;
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t j = 0; j < 2; ++j) {
            EXPECT_EQ(first[WarpLatticeIndex(i, j, 0)].z, plain[WarpLatticeIndex(i, j, 0)].z);
            EXPECT_EQ(first[WarpLatticeIndex(i, j, 4)].z, plain[WarpLatticeIndex(i, j, 4)].z);
        }
    // A negative owner word counts the ranges as 0; global ranges out of
    // 0..65535 are clamped, so negative ones move nothing.
    world.closed.clear();
    // 0xA000 is 0x2000 with the top bit set, which makes it negative as a signed 16 bit number.
    // The result must match owner word 0 with both global ranges clamped up to 0.
    world.ownerWord = 0xA000;
    BuildShapedWallBlock(in, 5, 5, first);
    world.ownerWord = 0;
    world.range = -5000;
    world.zRange = -1;
    BuildShapedWallBlock(in, 5, 5, second);
    EXPECT_EQ(HashLattice(first), HashLattice(second));
    // The pinned shape of one tile of a mixed neighbourhood: the same at
    // every optimisation level and with both compilers.
    world.range = 300000;
    world.zRange = 2000;
    world.ownerWord = 0;
    world.closed = {{9, 9}, {10, 11}, {11, 10}};
    BuildShapedWallBlock(in, 10, 10, first);
    // A failure means that at least one bit of one coordinate, or the hash itself, has changed.
    // Replace the value only when a new shape is intended.
    EXPECT_EQ(HashLattice(first), 0x45202ca6c24d04ebull);
}

TEST(ProceduralTileMesh, CursorLatticeMovesWithTheWallBlocksItsPointsBelongTo)
{
    MeshWorld world;
    world.range = 9000;
    world.zRange = 3000;
    const uint8_t shape[8] = {40, 64, 32, 16, 20, 30, 20, 10};
    std::memcpy(world.shape, shape, 8);
    world.closed = {{4, 5}, {6, 4}, {7, 6}, {5, 7}};
    TileMeshInputs in;
    in.World = &world;
    Vector3 cursor[27];
    EXPECT_FALSE(ShapeCursorLattice(in, 5, 5, cursor)) << "no shape before the engine has started";
    in.Started = true;
    ASSERT_TRUE(ShapeCursorLattice(in, 5, 5, cursor));
    // Point (c, r) of level l lies where column (c mod 2, r mod 2) of the
    // shaped wall block of tile (5 + c / 2, 5 + r / 2) lies at level l + 1:
    // the cursor frame follows the walls of the tile and of its east, south
    // and south-east neighbours, seamlessly.
    int32_t moved = 0;
    for (int32_t l = 0; l < 3; ++l)
        for (int32_t r = 0; r < 3; ++r)
            for (int32_t c = 0; c < 3; ++c) {
                // c = 1 is column 1 of tile 5, while c = 2 is already column 0 of tile 6. Cursor
                // levels 0 to 2 match wall levels 1 to 3, since wall levels 0 and 4 stay in place.
                const int32_t tileX = 5 + c / 2, tileY = 5 + r / 2;
                Vector3 block[kWarpLatticePoints], plain[kWarpLatticePoints];
                BuildShapedWallBlock(in, tileX, tileY, block);
                FillWallLattice(in, tileX, tileY, plain);
                const int32_t k = WarpLatticeIndex(c % 2, r % 2, l + 1);
                // The cursor array holds displacements and not positions, hence the comparison
                // with shaped minus filled. The tolerance covers the bits lost in subtracting two
                // nearly equal coordinates.
                const Vector3& d = cursor[9 * l + 3 * r + c];
                EXPECT_NEAR(d.x, block[k].x - plain[k].x, 1e-5f) << l << r << c;
                EXPECT_NEAR(d.y, block[k].y - plain[k].y, 1e-5f) << l << r << c;
                EXPECT_NEAR(d.z, block[k].z - plain[k].z, 1e-5f) << l << r << c;
                // A shift in z alone does not count, because the ripple moves level 1 even where
                // all ranges are 0.
                moved += (d.x != 0.0f || d.y != 0.0f) ? 1 : 0;
            }
    EXPECT_EQ(moved, 27) << "every point takes part, the centre and the far edges too";
    // The drawn frame: the bars run between the shaped points.
    class Bars : public ProceduralMeshSink {
    public:
        void AddMesh(const ProceduralMesh& mesh) override { first.push_back(mesh.Positions.at(0)); }
        std::vector<Vector3> first;
    } bars;
    ProceduralContext context;
    context.Sink = &bars;
    // With the tile inputs in the context, BuildProceduralThing works out the displacements
    // itself; the expected points below use the array computed above.
    context.Tiles = in;
    ProceduralThingInput thing;
    thing.Kind = kProceduralCursor;
    thing.Position = Vector3{5.5f, 5.5f, 0.0f};
    thing.SideByte = 0x01;  // the two bars of side 0, last first: 1 -> 2, then 0 -> 1
    BuildProceduralThing(context, thing);
    ASSERT_EQ(bars.first.size(), 4u);
    Vector3 points[27];
    CursorLatticePoints(thing.Position, false, cursor, points);
    // A box corner lies 0.03 x sqrt(2) from the bar's end at most.
    EXPECT_NEAR(bars.first[2].x, points[0].x, 0.05f);
    EXPECT_NEAR(bars.first[2].y, points[0].y, 0.05f);
    EXPECT_NEAR(bars.first[2].z, points[0].z, 0.05f);
}

TEST(ProceduralTileMesh, EngineOperationsHandSurfacesToTheSink)
{
    RecordingSink sink;
    SetTileSurfaceSink(&sink);
    CPCEngineInterface& engine = GetPCEngineInterface();
    EXPECT_EQ(engine.BuildTileMeshB(1, 2, nullptr, 0, 0), 1);
    EXPECT_EQ(engine.BuildTileMeshC(1, 2, nullptr, 0, 0), 1);
    EXPECT_EQ(engine.BuildTileHeightMesh(1, 2, nullptr, 0), 1);
    EXPECT_EQ(engine.BuildTileMeshA(1, 2, nullptr, nullptr, 0, 0, 0, 0), 1);  // no record: nothing
    // The registered pointer outlives this function while the sink does not, so it has to be
    // cleared before the sink goes out of scope.
    SetTileSurfaceSink(nullptr);
    // Four calls returned 1 but only three surfaces arrived: a missing water record is skipped and
    // not reported as a failure.
    ASSERT_EQ(sink.surfaces.size(), 3u);
    EXPECT_EQ(sink.surfaces[0].TileX, 1);
    EXPECT_EQ(sink.surfaces[0].TileY, 2);
    EXPECT_TRUE(sink.surfaces[2].Static);
    EXPECT_EQ(engine.BuildTileMeshB(1, 2, nullptr, 0, 0), 1);  // no sink: dropped
}
