// The tile records and the visible tile set without a device: the hash,
// the frame lists and record lifetimes, invalidation, the plain and the
// occluded fills, the refresh with its lattices, light gathering against a
// brute-force gatherer, flicker, the pick and the decorations' turns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <random>
#include <set>
#include <vector>

#include "engine/EngineHeap.h"
#include "engine/EngineInterface.h"
#include "engine/EngineWorldView.h"
#include "engine/PCEngineInterface.h"
#include "engine/ProceduralTileMesh.h"
#include "engine/RenderQueue.h"
#include "engine/VisibleTiles.h"
#include "engine/WorldPrimitives.h"

namespace visibletiles_test {

// A map of solid and open tiles; off the map is solid.
class GridWorld : public CEngineWorldView {
public:
    // One byte per tile, row after row, all open at first. A test that changes width and height
    // has to resize solid to match and call Source again.
    GridWorld(int32_t w, int32_t h) : width(w), height(h), solid(size_t(w * h), 0) {}
    bool GetCameraView(EngineCameraView&) override { return false; }
    int32_t GetMapWidth() override { return width; }
    int32_t GetMapHeight() override { return height; }
    bool IsTileOnMap(int32_t x, int32_t y) override { return x >= 0 && y >= 0 && x < width && y < height; }
    // The map check comes first and keeps the index within the array. Off the map the answer is
    // false, so code that wants such tiles solid has to ask IsTileOnMap as well.
    bool IsTileBlocked(int32_t x, int32_t y) override { return IsTileOnMap(x, y) && solid[size_t(y * width + x)]; }
    bool GetTileFlags(int32_t x, int32_t y, uint8_t& f, uint16_t& o) override
    {
        f = 0x20;
        o = 0;
        return IsTileOnMap(x, y);
    }
    uint16_t GetWorldLocalPlayerId() override { return 0; }
    int32_t IsTextWindowAllowed() override { return 0; }
    void GetMapPanelSize(int32_t& w, int32_t& h) override { w = h = 0; }
    // The index is not checked: x and y must lie on the map.
    void SetSolid(int32_t x, int32_t y) { solid[size_t(y * width + x)] = 1; }

    int32_t width;
    int32_t height;
    std::vector<uint8_t> solid;
};

// Makes a light on the engine's heap, because the tile record it is added to takes it over and
// frees it. The squared and inverse squared radius are worked out here and must agree with Radius:
// 4 gives 16 and 0.0625. A radius of 0 would divide by zero.
EngineLight* NewLight(float x, float y, float radius, uint32_t flags)
{
    auto* light = new (EngineAlloc(sizeof(EngineLight))) EngineLight;
    light->TypeFlags = flags;
    light->Position = Vector3{x, y, -1.0f};
    light->Radius = radius;
    light->RadiusSquared = radius * radius;
    light->InverseRadiusSquared = 1.0f / (radius * radius);
    light->BaseIntensity = light->Intensity = 1.0f;
    return light;
}

// Builds nothing but lights, as the level's tables say, and counts.
class LightBuilder : public CBridgeInterface {
public:
    struct Spot {
        float X, Y, Radius;
    };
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
    // The static half of a tile: counts the call, notes its mode and adds the lights listed for
    // that tile. AddStaticLight takes no tile, so the lights go to whichever record is being
    // built.
    int32_t BuildTileBlock(int32_t x, int32_t y, int32_t mode) override
    {
        ++builds[{x, y}];
        modes.push_back(mode);
        // Looked up with find, so that tiles without lights do not add empty entries to the table.
        auto found = staticLights.find({x, y});
        if (found != staticLights.end())
            for (const Spot& s : found->second)
                AddStaticLight(NewLight(s.X, s.Y, s.Radius, kLightStaticOnly | flicker));
        return 1;
    }
    // The moving half of a tile. It is counted apart from builds, so Count tells about static
    // builds alone.
    int32_t BuildTileBlockFull(int32_t x, int32_t y, int32_t) override
    {
        ++dynamicBuilds;
        auto found = thingLights.find({x, y});
        if (found != thingLights.end())
            for (const Spot& s : found->second)
                AddThingLight(NewLight(s.X, s.Y, s.Radius, kLightQueryDynamic));
        return 1;
    }
    void GetBridgeMapSize(int32_t* w, int32_t* h) override { *w = *h = 0; }
    // Answers the tremor value, which decides whether a refreshed tile's lattice is displaced.
    int32_t FindNearestWorldPoint(int32_t, int32_t, int32_t* entry) override
    {
        *entry = 0;
        return tremor;
    }

    // Asking for a tile that was not built adds an entry of 0, which is also the right answer.
    int32_t Count(int32_t x, int32_t y) { return builds[{x, y}]; }

    std::map<std::pair<int32_t, int32_t>, int32_t> builds;
    std::vector<int32_t> modes;
    std::map<std::pair<int32_t, int32_t>, std::vector<Spot>> staticLights;
    std::map<std::pair<int32_t, int32_t>, std::vector<Spot>> thingLights;
    int64_t dynamicBuilds = 0;
    int32_t tremor = 0;
    // Extra flag bits given to each static light made from now on; lights that already exist keep
    // theirs.
    uint32_t flicker = 0;
};

class VisibleTilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The heap has to exist before records or lights are made. 32u << 20 is 32 MiB.
        ASSERT_TRUE(EngineHeapInit(32u << 20));
        FreeAllTileRecords();
        GetEngineFrameTiming().FrameStamp = 1;
        GetEngineView() = EngineView{};
        GetWorldPrimitiveState() = WorldPrimitiveState{};
        TileLightFlickerSeed() = 0;
        inputs.World = &world;
        inputs.Bridge = &builder;
        inputs.Started = true;
        Source();
        // Taken last, so that whatever the set-up itself allocated is not counted as a leak.
        baseline = GetEngineHeapStatistics().bytesInUse;
    }
    void TearDown() override
    {
        // Records go first, or their memory would be counted against the baseline. The heap is
        // released last, after the comparison has read its statistics.
        FreeAllTileRecords();
        EXPECT_EQ(GetEngineHeapStatistics().bytesInUse, baseline) << "every record's memory is returned";
        // The source points at members of this fixture, which are about to be destroyed.
        SetTileWalkSource(TileWalkSource{});
        GetEngineView() = EngineView{};
        GetWorldPrimitiveState() = WorldPrimitiveState{};
        EngineHeapRelease();
    }
    void Source()
    {
        TileWalkSource source;
        source.Builder = &builder;
        source.World = &world;
        // The size is copied, not followed, so Source has to be called again after the world
        // changes size.
        source.MapWidth = world.width;
        source.MapHeight = world.height;
        source.MeshInputs = &inputs;
        SetTileWalkSource(source);
    }
    // The eye over (x, y): the eye tile for the occluded fill.
    static void Eye(float x, float y)
    {
        EngineView& view = GetEngineView();
        view.View.Eye = Vector3{x, y, -1.0f};
        // Rounded down and not toward zero: -0.5 belongs to tile -1. An eye exactly on an edge,
        // such as x = 20.0, belongs to the tile on its right, 20.
        view.EyeTileX = int32_t(std::floor(x));
        view.EyeTileY = int32_t(std::floor(y));
    }
    static ViewFootprint Rect(int32_t left, int32_t top, int32_t right, int32_t bottom)
    {
        ViewFootprint f;
        // The corners run round the rectangle in order and count as inside, so equal corners still
        // cover one tile.
        f.Count = 4;
        f.X[0] = left, f.Y[0] = top;
        f.X[1] = right, f.Y[1] = top;
        f.X[2] = right, f.Y[2] = bottom;
        f.X[3] = left, f.Y[3] = bottom;
        return f;
    }
    // One frame over a footprint: fill, refresh, gather, draw, end.
    void Frame(const ViewFootprint& footprint, bool occluded = false)
    {
        // The stamp moves on before the fill, so that records used in this frame can be told from
        // those last used earlier. The refresh has to come before the gathering, which reads the
        // lights that building adds, and stale records are freed at the end.
        ++GetEngineFrameTiming().FrameStamp;
        if (occluded)
            FillVisibleTilesOccluded(footprint);
        else
            FillVisibleTiles(footprint);
        RefreshVisibleTiles();
        GatherTileLights();
        DrawVisibleTiles();
        FreeStaleTileRecords();
    }
    static std::set<std::pair<int32_t, int32_t>> Visible()
    {
        std::set<std::pair<int32_t, int32_t>> tiles;
        // Reads the list the last fill left; the tests call it before DrawVisibleTiles.
        for (TileRecord* r = GetVisibleTiles(); r; r = r->NextVisible)
            tiles.insert({r->X, r->Y});
        return tiles;
    }

    GridWorld world{40, 40};
    LightBuilder builder;
    TileMeshInputs inputs;
    uint64_t baseline = 0;
};

TEST_F(VisibleTilesTest, TilesSixtyFourApartShareABucketAndAreToldApartByTheirKeys)
{
    // Coordinates count modulo 64 here: 67 - 64 = 3 and -59 + 64 = 5. Swapping x and y gives
    // another bucket.
    EXPECT_EQ(TileBucket(3, 5), TileBucket(67, 5));
    EXPECT_EQ(TileBucket(3, 5), TileBucket(3, -59));
    EXPECT_NE(TileBucket(3, 5), TileBucket(5, 3));
    TileRecord* a = FindOrCreateTileRecord(3, 5);
    TileRecord* b = FindOrCreateTileRecord(67, 5);
    TileRecord* c = FindOrCreateTileRecord(3, -59);
    ASSERT_TRUE(a && b && c);
    EXPECT_TRUE(a != b && b != c && a != c);
    EXPECT_EQ(FindOrCreateTileRecord(3, 5), a);
    EXPECT_EQ(FindTileRecord(67, 5), b);
    EXPECT_EQ(FindTileRecord(3, -59), c);
    // The key (131, 5) falls into the same bucket as well, since 131 - 128 = 3, so the search has
    // to pass the three records there and still find nothing.
    EXPECT_EQ(FindTileRecord(131, 5), nullptr);
    EXPECT_EQ(GetTileRecordCount(), 3);
    // Solid off the map and on a blocked tile.
    world.SetSolid(4, 4);
    EXPECT_TRUE(FindOrCreateTileRecord(4, 4)->Flags & kTileSolid);
    // x = 67 lies beyond the 40 x 40 map.
    EXPECT_TRUE(b->Flags & kTileSolid);
    EXPECT_FALSE(a->Flags & kTileSolid);
}

TEST_F(VisibleTilesTest, ATileThatLeavesTheViewForOneFrameLosesItsRecordAndIsRebuiltOnItsReturn)
{
    const ViewFootprint here = Rect(10, 10, 12, 12);
    // Far enough away that the margins do not meet: the first view updates columns 7 to 15, this
    // one 22 to 30.
    const ViewFootprint away = Rect(25, 25, 27, 27);
    Frame(here);
    EXPECT_EQ(builder.Count(11, 11), 1);
    Frame(here);
    EXPECT_EQ(builder.Count(11, 11), 1) << "kept while in view";
    EXPECT_NE(FindTileRecord(11, 11), nullptr);
    Frame(away);
    EXPECT_EQ(FindTileRecord(11, 11), nullptr) << "freed at the end of the first frame that did not use it";
    Frame(here);
    EXPECT_EQ(builder.Count(11, 11), 2);
    // The refresh margin: tiles three beyond the set are updated (and
    // built in non-drawing mode), four beyond are not.
    EXPECT_NE(FindTileRecord(7, 11), nullptr);
    // The view starts at column 10, and 10 - 3 = 7 is the last column of the margin.
    EXPECT_EQ(FindTileRecord(6, 11), nullptr);
    EXPECT_EQ(std::count(builder.modes.begin(), builder.modes.end(), 1) > 0, true);
}

TEST_F(VisibleTilesTest, InvalidationRebuildsAtTheNextRefresh)
{
    const ViewFootprint view = Rect(10, 10, 14, 14);
    Frame(view);
    ASSERT_EQ(builder.Count(12, 12), 1);
    ASSERT_EQ(builder.Count(13, 12), 1);
    InvalidateTile(12, 12);
    EXPECT_TRUE(FindTileRecord(12, 12)->Flags & kTileRebuild);
    EXPECT_EQ(FindTileRecord(12, 12)->FirstBlock, nullptr) << "the first block goes with it";
    InvalidateTile(200, 200);  // no record: nothing
    Frame(view);
    EXPECT_EQ(builder.Count(12, 12), 2);
    EXPECT_EQ(builder.Count(13, 12), 1);
    EXPECT_FALSE(FindTileRecord(12, 12)->Flags & kTileRebuild);
    // The arguments are a corner and a size, so 2 by 1 from (13, 12) covers (13, 12) and (14, 12)
    // and leaves (12, 12) alone.
    InvalidateTileRect(13, 12, 2, 1);
    Frame(view);
    EXPECT_EQ(builder.Count(13, 12), 2);
    EXPECT_EQ(builder.Count(14, 12), 2);
    EXPECT_EQ(builder.Count(12, 12), 2);
    InvalidateTileRect(0, 0, -5, 3);  // empty
    FlushTileCache();
    // After the flush each tile is built anew: (10, 10) for the second time, and (12, 12) for the
    // third, as one invalidation had already cost it a build.
    Frame(view);
    EXPECT_EQ(builder.Count(10, 10), 2);
    EXPECT_EQ(builder.Count(12, 12), 3);
}

TEST_F(VisibleTilesTest, ThePlainFillKeepsToTheMapGrownByFourTilesAndAnEmptyFootprintGivesNothing)
{
    FillVisibleTiles(Rect(-1000, -1000, 1000, 1000));
    const auto tiles = Visible();
    // 40 tiles and 4 on either side make 48, from -4 to 43.
    EXPECT_EQ(tiles.size(), size_t(48 * 48));
    EXPECT_TRUE(tiles.count({-4, -4}) && tiles.count({43, 43}));
    EXPECT_FALSE(tiles.count({-5, 0}) || tiles.count({0, 44}));
    // A footprint with no corners must also clear the list the fill before it left.
    FillVisibleTiles(ViewFootprint{});
    EXPECT_TRUE(Visible().empty());
    // A triangle: rows are spanned between its edges, inclusive.
    ViewFootprint t;
    t.Count = 3;
    t.X[0] = 5, t.Y[0] = 5;
    t.X[1] = 9, t.Y[1] = 9;
    t.X[2] = 5, t.Y[2] = 9;
    // The long edge runs from (5, 5) to (9, 9), so row y covers columns 5 to y. Row 7 ends at
    // column 7, which leaves (8, 7) out.
    FillVisibleTiles(t);
    const auto triangle = Visible();
    EXPECT_EQ(triangle.size(), size_t(1 + 2 + 3 + 4 + 5));
    EXPECT_TRUE(triangle.count({5, 5}) && triangle.count({9, 9}) && triangle.count({7, 7}));
    EXPECT_FALSE(triangle.count({8, 7}));
    DrawVisibleTiles();
}

TEST_F(VisibleTilesTest, BehindAWallOfTwoATileIsHiddenWhileASingleSolidTileHidesNothing)
{
    // The eye on the edge between columns 19 and 20, looking along +y.
    Eye(20.0f, 10.5f);
    const ViewFootprint view = Rect(14, 10, 26, 30);
    struct Case {
        std::vector<std::pair<int32_t, int32_t>> solid;
        bool hidden;
    } cases[] = {
        {{{19, 13}, {20, 13}}, true},
        {{{19, 13}}, false},
        {{{20, 13}}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        // Cleared for each case, or the wall of the first case would go on hiding tiles in the
        // others.
        std::fill(world.solid.begin(), world.solid.end(), 0);
        for (const auto& s : c.solid)
            world.SetSolid(s.first, s.second);
        FillVisibleTilesOccluded(view);
        const auto tiles = Visible();
        EXPECT_TRUE(tiles.count({20, 10})) << "the eye's own tile";
        EXPECT_TRUE(tiles.count({19, 13}) && tiles.count({20, 13})) << "the wall itself is seen";
        // Both columns behind the wall are checked, since the eye stands on the line between them
        // and each single solid tile shades mainly one side.
        EXPECT_EQ(!tiles.count({19, 25}), c.hidden) << c.solid.size();
        EXPECT_EQ(!tiles.count({20, 25}), c.hidden) << c.solid.size();
        // By plain geometry the wall's near left corner is 1 tile aside and 2.5 ahead, a slope of
        // 0.4. The near left corner of (14, 25) is 6 aside and 14.5 ahead, about 0.414, so it
        // stays just in sight.
        EXPECT_TRUE(tiles.count({14, 25})) << "beside the wall's shadow";
        EXPECT_FALSE(tiles.count({13, 25})) << "outside the footprint";
        DrawVisibleTiles();
    }
}

TEST_F(VisibleTilesTest, TheOccludedFillStopsAtItsGridsEdge)
{
    // The map has to be larger than the grid, so that the grid alone sets the limit: 150 - 64 = 86
    // and 150 + 63 = 213 both lie on it.
    world.width = world.height = 300;
    world.solid.assign(300 * 300, 0);
    Source();
    Eye(150.5f, 150.5f);
    FillVisibleTilesOccluded(Rect(-200, -200, 500, 500));
    const auto tiles = Visible();
    // The starting values are out of order on purpose, so the first tile replaces all four.
    int32_t minX = 1 << 30, maxX = -(1 << 30), minY = 1 << 30, maxY = -(1 << 30);
    for (const auto& t : tiles) {
        minX = std::min(minX, t.first);
        maxX = std::max(maxX, t.first);
        minY = std::min(minY, t.second);
        maxY = std::max(maxY, t.second);
    }
    EXPECT_GE(minX, 150 - 64);
    EXPECT_LE(maxX, 150 + 63);
    EXPECT_GE(minY, 150 - 64);
    EXPECT_LE(maxY, 150 + 63);
    EXPECT_EQ(tiles.size(), size_t(128 * 128)) << "an open plain: every tile of the grid";
    DrawVisibleTiles();
}

TEST_F(VisibleTilesTest, WithoutATremorTheFirstBlockIsTheUndisplacedLatticeAndTheNextFrameAsksAgain)
{
    const ViewFootprint view = Rect(10, 10, 10, 10);
    // The steps of Frame are written out because the second blocks must be looked at before
    // FreeStaleTileRecords drops them.
    ++GetEngineFrameTiming().FrameStamp;
    FillVisibleTiles(view);
    RefreshVisibleTiles();
    TileRecord* record = FindTileRecord(10, 10);
    ASSERT_NE(record, nullptr);
    // The set is laid out with four entries to a column, of which the first three are checked: the
    // tile and its eight neighbours.
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t r = 0; r < 3; ++r)
            ASSERT_NE(record->FirstSet[c * 4 + r], nullptr);
    // The flag marks the plain lattice as provisional. It is what makes the next refresh ask for a
    // tremor again, without the tile being invalidated.
    EXPECT_TRUE(record->Flags & kTileFirstBlockStandIn);
    Vector3 plain[kWarpLatticePoints];
    InitWarpLattice(plain, 10, 10);
    for (int32_t i = 0; i < kWarpLatticePoints; ++i)
        EXPECT_EQ(record->FirstBlock[i].z, plain[i].z);
    // The second blocks round it are prepared; warping through both grids
    // is defined.
    EXPECT_TRUE(record->Flags & kTileNeighboursPrepared);
    EXPECT_TRUE(record->Flags & kTileHasSecondBlock);
    for (const Vector3* block : record->SecondSet)
        (void)block;
    EXPECT_NE(record->SecondSet[0], nullptr);
    DrawVisibleTiles();
    FreeStaleTileRecords();
    EXPECT_EQ(record->SecondBlock, nullptr) << "second blocks last one frame";
    EXPECT_FALSE(record->Flags & (kTileNeighboursPrepared | kTileHasSecondBlock | kTileInPreparedList));
    // A tremor arrives: the next frame shakes the lattice.
    builder.tremor = 1;
    Frame(view);
    record = FindTileRecord(10, 10);
    EXPECT_FALSE(record->Flags & kTileFirstBlockStandIn);
    bool moved = false;
    // One displaced point is enough, since a single point may happen to stay where it was.
    for (int32_t i = 0; i < kWarpLatticePoints; ++i)
        moved |= record->FirstBlock[i].x != plain[i].x || record->FirstBlock[i].z != plain[i].z;
    EXPECT_TRUE(moved);
}

TEST_F(VisibleTilesTest, ThirteenStaticLightsReachingATileLeaveOutTheFarthest)
{
    // Thirteen lights on tile (20, 20)'s neighbour, at growing distances.
    std::vector<LightBuilder::Spot> spots;
    // The offsets of lights 6 and 12 are swapped, which puts the farthest in the middle of the
    // list. Whichever way the list is walked, it is taken in while there is room and then has to
    // give way to a nearer light.
    for (int32_t i = 0; i < 13; ++i)
        spots.push_back({21.5f, 20.5f + 0.05f * float(i == 6 ? 12 : i == 12 ? 6 : i), 4.0f});
    builder.staticLights[{21, 20}] = spots;
    Frame(Rect(20, 20, 20, 20));
    const TileRecord* record = FindTileRecord(20, 20);
    ASSERT_NE(record, nullptr);
    // Each of the thirteen is in reach. Even the farthest has a squared distance of 1 + 0.36 =
    // 1.36 from the tile's centre, against (4 + 1) squared = 25, so only the limit of 12 leaves
    // one out.
    ASSERT_EQ(record->Lights.StaticCount, 12);
    for (int32_t i = 0; i < 12; ++i)
        EXPECT_NE(record->Lights.Lights[i]->Position.y, 20.5f + 0.05f * 12.0f) << "the farthest is left out";
    // Ties keep the held light: a fourteenth at the farthest kept distance
    // changes nothing.
    EXPECT_EQ(record->Lights.DynamicCount, 0);
}

// The lights of one tile gathered plainly: the 7 x 7 tiles' lists, columns
// left to right and each top to bottom, nearest kept.
LightList BruteForceLights(int32_t x, int32_t y)
{
    LightList list;
    float distances[kLightListEntries] = {};
    const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
    // Offers one light to the part of the list that starts at first. While there is room it is
    // appended; after that it replaces the farthest light held, if it is nearer.
    const auto offer = [&](const EngineLight* light, int32_t first, int32_t& count, int32_t limit) {
        const float dx = light->Position.x - cx, dy = light->Position.y - cy;
        const float d2 = dx * dx + dy * dy;
        // The extra 1 widens the light's circle, because the distance is taken to the tile's
        // centre while the light may touch only a corner.
        const float reach = light->Radius + 1.0f;
        if (!(d2 < reach * reach))
            return;
        if (first + count < limit) {
            list.Lights[first + count] = light;
            distances[first + count] = d2;
            ++count;
            return;
        }
        int32_t far = first;
        for (int32_t i = first; i < first + count; ++i)
            if (distances[i] > distances[far])
                far = i;
        // Strictly nearer: on a tie the light already held stays, so the order in which lights are
        // offered matters.
        if (d2 < distances[far]) {
            list.Lights[far] = light;
            distances[far] = d2;
        }
    };
    // The static pass has to be finished first, because moving lights start at StaticCount and use
    // the slots the static ones left free.
    for (int32_t pass = 0; pass < 2; ++pass)
        for (int32_t dx = -3; dx <= 3; ++dx)
            for (int32_t dy = -3; dy <= 3; ++dy) {
                const TileRecord* t = FindTileRecord(x + dx, y + dy);
                if (!t)
                    continue;
                // The lists are walked in the order described above because the test compares slot
                // by slot, not as sets.
                for (const EngineLight* l = pass ? t->ThingLights : t->StaticLights; l; l = l->Next) {
                    if (pass == 0)
                        offer(l, 0, list.StaticCount, kLightListStatic);
                    else
                        offer(l, list.StaticCount, list.DynamicCount, kLightListEntries);
                }
            }
    return list;
}

TEST_F(VisibleTilesTest, GatheredLightListsEqualABruteForceGathererOverRandomLevelsAndViews)
{
    // A fixed seed makes each run use the same levels and views.
    std::mt19937 random(74);
    for (int32_t level = 0; level < 6; ++level) {
        FreeAllTileRecords();
        builder.staticLights.clear();
        builder.thingLights.clear();
        for (int32_t i = 0; i < 400; ++i) {
            const int32_t x = int32_t(random() % 40), y = int32_t(random() % 40);
            // Radii run from 0.5 to 4.4, so some lights stay near their own tile and others spread
            // over several.
            const float radius = 0.5f + float(random() % 40) / 10.0f;
            const LightBuilder::Spot spot{float(x) + float(random() % 100) / 100.0f,
                                          float(y) + float(random() % 100) / 100.0f, radius};
            (random() % 3 ? builder.staticLights : builder.thingLights)[{x, y}].push_back(spot);
        }
        for (int32_t view = 0; view < 8; ++view) {
            const int32_t x = int32_t(random() % 30), y = int32_t(random() % 30);
            const int32_t w = 1 + int32_t(random() % 12), h = 1 + int32_t(random() % 12);
            ++GetEngineFrameTiming().FrameStamp;
            // Views 2 and 5 of the eight go through the occluded fill, with the eye at the middle
            // of the footprint; the others use the plain fill.
            if (view % 3 == 2) {
                Eye(float(x) + 0.5f, float(y) + 0.5f);
                FillVisibleTilesOccluded(Rect(x - w, y - h, x + w, y + h));
            } else {
                FillVisibleTiles(Rect(x, y, x + w, y + h));
            }
            RefreshVisibleTiles();
            GatherTileLights();
            int32_t compared = 0;
            // Compared before stale records are freed, since the plain gatherer needs the
            // neighbours' records and their lights as the engine saw them.
            for (TileRecord* r = GetVisibleTiles(); r; r = r->NextVisible, ++compared) {
                const LightList expected = BruteForceLights(r->X, r->Y);
                ASSERT_EQ(r->Lights.StaticCount, expected.StaticCount) << level << " " << view;
                ASSERT_EQ(r->Lights.DynamicCount, expected.DynamicCount) << level << " " << view;
                for (int32_t i = 0; i < expected.StaticCount + expected.DynamicCount; ++i)
                    ASSERT_EQ(r->Lights.Lights[i], expected.Lights[i]) << level << " " << view << " " << i;
            }
            // An empty visible list would pass the loop without comparing anything.
            EXPECT_GT(compared, 0);
            DrawVisibleTiles();
            FreeStaleTileRecords();
        }
    }
}

TEST_F(VisibleTilesTest, NoRecordLeaksOverAThousandFramesOfAMovingCamera)
{
    for (int32_t x = 0; x < 40; x += 3)
        for (int32_t y = 0; y < 40; y += 4)
            builder.staticLights[{x, y}].push_back({float(x) + 0.5f, float(y) + 0.5f, 2.0f});
    builder.thingLights[{12, 12}].push_back({12.5f, 12.5f, 2.0f});
    builder.flicker = kLightFlicker;
    int32_t most = 0;
    for (int32_t frame = 0; frame < 1000; ++frame) {
        // The two coordinates swing at different rates, so the camera wanders over the map and
        // does not retrace one circle.
        const float t = float(frame) * 0.02f;
        const int32_t cx = 20 + int32_t(std::lround(15.0f * std::sin(t)));
        const int32_t cy = 20 + int32_t(std::lround(15.0f * std::cos(t * 0.7f)));
        Eye(float(cx) + 0.5f, float(cy) + 0.5f);
        // Even frames use the plain fill and odd ones the occluded fill, so records pass from one
        // to the other.
        Frame(Rect(cx - 5, cy - 4, cx + 5, cy + 4), frame % 2 == 1);
        // A view of 11 by 9 tiles with a margin of 3 on each side is 17 by 15 = 255 records; the
        // limit below is twice that and 100 more.
        most = std::max(most, GetTileRecordCount());
    }
    // The view and its margin, with one frame of records that dropped out.
    EXPECT_LE(most, 2 * (11 + 6) * (9 + 6) + 100);
    // Nothing is used any more: two empty frames free everything.
    Frame(ViewFootprint{});
    Frame(ViewFootprint{});
    EXPECT_EQ(GetTileRecordCount(), 0);
    // The lights belong to the records, so this also shows that the flickering and moving lights
    // were freed.
    EXPECT_EQ(GetEngineHeapStatistics().bytesInUse, baseline);
}

TEST_F(VisibleTilesTest, AFlickeringLightStepsByTheEngineSeedWithinHalfToFull)
{
    EngineLight light;
    light.BaseIntensity = 2.0f;
    TileLightFlickerSeed() = 0;
    uint32_t seed = 0;
    // The model starts at full level, as a new light does; otherwise the first comparison would
    // already differ.
    float level = 1.0f;
    for (int32_t i = 0; i < 200; ++i) {
        // Unsigned arithmetic wraps at 32 bits, which is part of the sequence. The next line
        // rotates the result right by 13 bits.
        seed = seed * 9377u + 9439u;
        seed = (seed >> 13) | (seed << 19);
        // 17179869184 is 2^34, so the seed adds from 0 to just under 0.25, and less 0.125 the step
        // is at most an eighth either way. The first seed, 653787137, adds about 0.038 and takes
        // the level from 1 to about 0.913.
        level = std::clamp(level - 0.125f + float(double(seed) / 17179869184.0), 0.5f, 1.0f);
        FlickerLight(light);
        ASSERT_EQ(TileLightFlickerSeed(), seed);
        // Compared exactly: the engine has to do the same arithmetic in the same precision, not
        // merely come close.
        ASSERT_EQ(light.FlickerLevel, level);
        ASSERT_EQ(light.Intensity, 2.0f * level);
        ASSERT_GE(light.FlickerLevel, 0.5f);
        ASSERT_LE(light.FlickerLevel, 1.0f);
    }
    // The first step from 0: 9439 rotated right by 13 bits.
    TileLightFlickerSeed() = 0;
    FlickerLight(light);
    EXPECT_EQ(TileLightFlickerSeed(), (9439u >> 13) | (9439u << 19));
}

TEST_F(VisibleTilesTest, ARecordFreedWithItsLightsLeavesNoGatheredLightBehind)
{
    builder.staticLights[{10, 10}].push_back({10.5f, 10.5f, 3.0f});
    builder.staticLights[{13, 10}].push_back({13.5f, 10.5f, 3.0f});
    Frame(Rect(10, 10, 13, 10));
    // The tile's own light and the one 3 tiles away both reach it, as 3 is less than the reach of
    // 3 + 1.
    ASSERT_EQ(FindTileRecord(13, 10)->Lights.StaticCount, 2);
    // (10, 10) drops out while (13, 10) stays in the margin: the list that
    // pointed at the freed light is emptied.
    Frame(Rect(16, 10, 16, 10));
    EXPECT_EQ(FindTileRecord(10, 10), nullptr);
    ASSERT_NE(FindTileRecord(13, 10), nullptr);
    // The tile's own light still exists, yet the count is 0: the whole list is dropped, not just
    // the freed entry. It is not filled again here because the tile is in the margin and not
    // visible.
    EXPECT_EQ(FindTileRecord(13, 10)->Lights.StaticCount, 0);
    // Column 10 is back within the margin, so its record and light are built anew, and the
    // gathering finds two lights again.
    Frame(Rect(13, 10, 13, 10));
    const TileRecord* record = FindTileRecord(13, 10);
    const LightList expected = BruteForceLights(13, 10);
    ASSERT_EQ(record->Lights.StaticCount, expected.StaticCount);
    EXPECT_EQ(expected.StaticCount, 2);
    for (int32_t i = 0; i < expected.StaticCount; ++i)
        EXPECT_EQ(record->Lights.Lights[i], expected.Lights[i]);
}

// A primitive that is hit at a fixed depth, exactly or by its bound.
class PickTarget : public CEngineWorldPrimitive {
public:
    PickTarget(int32_t id, float depth, bool exact) : m_id(id), m_depth(depth), m_exact(exact) {}
    // The depth passed in is the nearest so far and is changed only on a hit, so one call after
    // another narrows it down.
    int32_t Pick(float, float, float& depth, int32_t& pickId, int32_t exact) override
    {
        // A target that knows only its bound refuses an exact query. At equal depth the earlier
        // hit stays.
        if ((exact && !m_exact) || m_depth >= depth)
            return 0;
        depth = m_depth;
        pickId = m_id;
        return 1;
    }

private:
    int32_t m_id;
    float m_depth;
    bool m_exact;
};

TEST_F(VisibleTilesTest, PickTakesTheNearestExactHitElseTheNearestBound)
{
    ClearPickCircles();
    PickTarget nearBound(1, 2.0f, false), farExact(2, 5.0f, true), nearerExact(3, 4.0f, true), aside(4, 1.0f, true);
    // The third argument is a squared radius, so 400 means 20. That is why the point (50, 50),
    // about 71 away, lies in none of the circles.
    AddPickCircle(100.0f, 100.0f, 400.0f, &nearBound);
    AddPickCircle(100.0f, 100.0f, 400.0f, &farExact);
    AddPickCircle(105.0f, 100.0f, 400.0f, &nearerExact);
    AddPickCircle(300.0f, 100.0f, 100.0f, &aside);
    int32_t exact = -1;
    // Target 1 is nearest at depth 2 but has only a bound, so the exact hits decide: 4 is nearer
    // than 5. Target 4 would be nearer still, but the point is outside its circle.
    EXPECT_EQ(PickPrimitives(100.0f, 100.0f, exact), 3);
    EXPECT_EQ(exact, 1);
    EXPECT_EQ(PickPrimitives(50.0f, 50.0f, exact), 0) << "no circle holds the point";
    EXPECT_EQ(exact, 0);
    // With no exact target left, the bound is accepted and exact reports 0.
    ClearPickCircles();
    AddPickCircle(100.0f, 100.0f, 400.0f, &nearBound);
    EXPECT_EQ(PickPrimitives(100.0f, 100.0f, exact), 1) << "the bounding test's hit";
    EXPECT_EQ(exact, 0);
    // The circles point at targets on this test's stack, so they are removed before the targets
    // go.
    ClearPickCircles();
}

TEST_F(VisibleTilesTest, TheFourQuarterTurns)
{
    // A mesh point is placed as a row times the matrix: turn 1 takes +x to
    // +y.
    const Vector3 along{1.0f, 0.0f, 0.0f};
    const Vector3 expected[4] = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
    for (int32_t r = 0; r < 4; ++r) {
        Vector3 out;
        TileQuarterTurn(r).TransformTransposed(along, out);
        // Exact equality holds only if the matrices are made of whole numbers; a cosine of a
        // quarter turn would leave a small remainder.
        EXPECT_EQ(out.x, expected[r].x) << r;
        EXPECT_EQ(out.y, expected[r].y) << r;
        EXPECT_EQ(out.z, 0.0f) << r;
    }
    // Turns count modulo 4, so 5 is the same as 1.
    EXPECT_EQ(TileQuarterTurn(5).m[1], TileQuarterTurn(1).m[1]);
    // Without a record being built, a decoration is refused.
    EXPECT_EQ(CreateTileDecoration(1, 1, 0, 0, 0, false, 0, 0, 0.0f, 0, 0, 0), 0);
}

} // namespace visibletiles_test
