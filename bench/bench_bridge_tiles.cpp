// The bridge's tile builders over a 40 x 30 view of a 64 x 64 level made
// like the sample level: a rock border, damaged walls with faces, floor of
// random variants, a pool of water with a wooden bridge, a library with
// walls and a treasury, 500 lights spread over the floor (one a tile at
// most, a fifth of them wall torches), through an engine that counts the
// submissions. Goals, per tile on average: BuildTileBlockFull under 1.5
// microseconds, BuildTileBlock under 4 microseconds. The time a tile is
// the iteration time over the items (tiles) processed.
//
// The level holds no creatures and no effect elements: the world's things
// need a level load, and an element costs the builders what a light costs
// (one look at its draw flag and one submission).
//
// No reference: no library chooses these pieces.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "fuzz/TileMapDouble.h"
#include "game/bridge/Light.h"

namespace {

constexpr int32_t kSide = 64;
constexpr int32_t kViewWidth = 40;
constexpr int32_t kViewHeight = 30;
constexpr int32_t kViewLeft = 10;
constexpr int32_t kViewTop = 12;

constexpr uint8_t kRock = 1;
constexpr uint8_t kWall = 3;
constexpr uint8_t kFloor = 2;
constexpr uint8_t kPool = 4;
constexpr uint8_t kRoomFloor = 20;

class BenchLevel {
public:
    BenchLevel()
    {
        rig.Resize(kSide, kSide);
        tiledouble::TileMapWorld& world = rig.world;
        auto terrain = [&](uint8_t id, uint32_t flags, uint8_t variants) -> TerrainDefinition& {
            TerrainDefinition& t = world.terrains[id];
            t.Id = id;
            t.Flags = flags;
            t.DamageStages = variants;
            t.FullHealth = 400;
            tiledouble::FillTerrainGraphics(t);
            return t;
        };
        terrain(kRock, kTerrainSolid, 0);
        terrain(kWall, kTerrainSolid | kTerrainSideFaces | kTerrainTakesWallItems | kTerrainDamageStages, 4);
        terrain(kFloor, kTerrainRandomVariant, 4);
        terrain(kPool, kTerrainWater | kTerrainBlob, 0).Value548 = 1;
        terrain(kRoomFloor, kTerrainRoomFloor | kTerrainEmitsLight, 0);
        terrain(kTerrainUnseenRock, kTerrainSolid, 0);
        terrain(kTerrainDoorColour, kTerrainColoured, 0);
        world.WaterTerrainTypeId = kPool;
        for (int32_t p = 0; p < 5; ++p) {
            rig.bridge.WallSetPieces[0][p] = 7000u + uint32_t(p);
            rig.bridge.WallSetPieces[1][p] = 7100u + uint32_t(p);
        }
        auto roomType = [&](uint8_t type, uint8_t shape) -> CRoom& {
            RoomDefinition& def = world.roomTypes[type];
            def.TypeId = type;
            def.TileKind = shape;
            def.FloorTerrainId = kRoomFloor;
            tiledouble::FillRoomGraphics(def);
            rooms.push_back(std::make_unique<CRoom>());
            CRoom& room = *rooms.back();
            room.TypeId = type;
            room.TypeData = &def;
            room.WallItemPhase[0] = 0;
            room.WallItemPhase[1] = 1;
            return room;
        };
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                MapElement& e = *world.GetMapElement(x, y);
                const bool border = x < 2 || y < 2 || x >= kSide - 2 || y >= kSide - 2;
                const bool wall = !border && ((x % 12) == 0 || (y % 10) == 0) && ((x + y) % 5) != 0;
                e.TerrainType = border ? kRock : wall ? kWall : kFloor;
                e.OwnerWord = uint16_t(kOwnerRevealed | 3);
                e.Health = uint16_t(wall ? 100 + (x * 7 + y) % 300 : 200);
                world.blocked[size_t(y * kSide + x)] = border || wall;
            }
        // A pool crossed by a bridge.
        CRoom& bridgeRoom = roomType(8, 2);
        for (int32_t y = 33; y <= 38; ++y)
            for (int32_t x = 25; x <= 34; ++x) {
                MapElement& e = *world.GetMapElement(x, y);
                e.TerrainType = kPool;
                world.blocked[size_t(y * kSide + x)] = 0;
                if (y == 35) {
                    e.TerrainType = kRoomFloor;
                    e.RoomWord = bridgeRoom.TagId;
                    e.NeighbourMask = 0x44;
                }
            }
        // A library and a treasury.
        CRoom& library = roomType(6, 5);
        CRoom& treasury = roomType(1, 1);
        auto place = [&](CRoom& room, int32_t left, int32_t top, int32_t right, int32_t bottom) {
            room.FirstSlab[0] = uint8_t(left);
            room.FirstSlab[1] = uint8_t(top);
            for (int32_t y = top; y <= bottom; ++y)
                for (int32_t x = left; x <= right; ++x) {
                    MapElement& e = *world.GetMapElement(x, y);
                    e.TerrainType = kRoomFloor;
                    e.RoomWord = room.TagId;
                    world.blocked[size_t(y * kSide + x)] = 0;
                    const bool inside = x > left && x < right && y > top && y < bottom;
                    e.NeighbourMask = inside ? 255 : 0x1C;
                }
        };
        place(library, 13, 13, 21, 19);
        place(treasury, 37, 21, 45, 28);
        // 500 lights, a fifth of them wall torches.
        int32_t made = 0;
        for (int32_t y = kViewTop; y < kSide - 2 && made < 500; ++y)
            for (int32_t x = kViewLeft; x < kSide - 2 && made < 500; ++x) {
                if (((x * 31 + y * 17) % 3) != 0)
                    continue;
                CLight* light = rig.bridge.MakeLight(CFixedVector{x * 4096 + 1024, y * 4096 + 1024, 2048}, 255, 200,
                                                     150, 128, 3000, 0);
                if (!light)
                    break;
                if (made % 5 == 0)
                    light->DrawFlag = 0;
                ++made;
            }
        Lights = made;
    }
    ~BenchLevel() { rig.bridge.DestroyAllEffectsAndLights(); }

    template <class Build>
    void EachViewTile(Build&& build)
    {
        for (int32_t y = kViewTop; y < kViewTop + kViewHeight; ++y)
            for (int32_t x = kViewLeft; x < kViewLeft + kViewWidth; ++x) {
                rig.engine.expectX = x;
                rig.engine.expectY = y;
                build(x, y);
            }
    }

    tiledouble::TileMapRig rig;
    std::vector<std::unique_ptr<CRoom>> rooms;
    int32_t Lights = 0;
};

BenchLevel& Level()
{
    static BenchLevel* level = new BenchLevel;
    return *level;
}

void BuildTileBlockFull(benchmark::State& state)
{
    BenchLevel& level = Level();
    for (auto _ : state)
        level.EachViewTile([&](int32_t x, int32_t y) { benchmark::DoNotOptimize(level.rig.bridge.BuildTileBlockFull(x, y, 0)); });
    state.SetItemsProcessed(int64_t(state.iterations()) * kViewWidth * kViewHeight);
    state.counters["lights"] = level.Lights;
}
BENCHMARK(BuildTileBlockFull);

void BuildTileBlock(benchmark::State& state)
{
    BenchLevel& level = Level();
    for (auto _ : state)
        level.EachViewTile([&](int32_t x, int32_t y) { benchmark::DoNotOptimize(level.rig.bridge.BuildTileBlock(x, y, 0, nullptr)); });
    state.SetItemsProcessed(int64_t(state.iterations()) * kViewWidth * kViewHeight);
}
BENCHMARK(BuildTileBlock);

void GetTileGeometry(benchmark::State& state)
{
    BenchLevel& level = Level();
    for (auto _ : state)
        level.EachViewTile([&](int32_t x, int32_t y) { benchmark::DoNotOptimize(level.rig.bridge.GetTileGeometry(x, y)); });
    state.SetItemsProcessed(int64_t(state.iterations()) * kViewWidth * kViewHeight);
}
BENCHMARK(GetTileGeometry);

} // namespace
