// Rooms built and sold tile by tile on a 64 x 64 map of one player's claimed
// floor: a 20 x 20 room built tile by tile (budget 5 ms), two 10 x 20 rooms
// merged by the one tile between them (0.5 ms), the sale of the tile that
// joins two 20 x 10 halves, which splits the room (1 ms), and the rooms'
// saved block of a full pool of 672 one-tile rooms written (2 ms), read back
// (2 ms) and checksummed (20 us), and a 20 x 20 room's information text
// (5 us). What a timed step changes is undone with
// the timer stopped. No library does the same job, so there are no
// reference pairs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/CharMapWriter.h"
#include "fixtures/StringTableWriter.h"
#include "library/CharMap.h"
#include "library/StringTable.h"

#include "bench/BenchFolder.h"
#include "game/loop/GameManager.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/world/Map.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "game/world/WorldSave.h"

namespace {

constexpr int32_t kSide = 64;
constexpr uint8_t kClaimed = 3;
constexpr uint8_t kRoomFloor = 8;
constexpr uint8_t kLair = 2;
constexpr uint8_t kGuardPost = 9;

class RoomBench {
public:
    RoomBench() : m_folder("rooms")
    {
        ResetTagHint();
        world = std::make_unique<CWorld>();
        if (m_manager.AttachWorld(world.get()) != 1)
            return;
        uint16_t tag = 0;
        if (!world->Players.CreatePlayer(1, &tag) || !world->Players.CreatePlayer(2, &NeutralPlayerId) ||
            !world->Players.CreatePlayer(3, &owner))
            return;
        world->LocalPlayerId = owner;
        world->TerrainTypes.Allocate(256);
        world->RoomTypes.Allocate(32);
        benchworld::DefineTerrain(*world, kClaimed, kTerrainOwnable | kTerrainClaimable, 100, 100);
        benchworld::DefineTerrain(*world, kRoomFloor, kTerrainRoomFloor | kTerrainOwnable, 50, 50).TerrainAtFullHealth =
            kClaimed;
        for (uint8_t type : {kLair, kGuardPost}) {
            RoomDefinition& room = world->RoomTypes.Records[world->RoomTypes.Used++];
            room = RoomDefinition{};
            room.TypeId = type;
            room.FloorTerrainId = kRoomFloor;
        }
        if (world->Map.Open(world.get(), kSide, kSide) != 1)
            return;
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x)
                world->Map.ChangeTerrain(x, y, kClaimed, owner, 0, 0);
        ok = true;
    }
    ~RoomBench()
    {
        benchworld::CloseWorld(m_manager);
        world.reset();
        NeutralPlayerId = 0;
    }

    CRoomManager& Rooms() { return world->Rooms; }
    bool Build(int32_t x, int32_t y, uint8_t type = kLair)
    {
        int32_t change = 0;
        return Rooms().AddRoomTile(x, y, type, owner, 255, &change, 8) == 1;
    }
    bool Sell(int32_t x, int32_t y)
    {
        int32_t change = 0;
        return Rooms().RemoveRoomTile(x, y, 255, &change) == 1;
    }
    // Builds, or sells, every tile of a rectangle, row by row.
    bool BuildRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                if (!Build(x, y))
                    return false;
        return true;
    }
    bool SellRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                if (!Sell(x, y))
                    return false;
        return true;
    }

    std::unique_ptr<CWorld> world;
    uint16_t owner = 0;
    bool ok = false;

private:
    benchworld::BenchFolder m_folder;
    CGameManager m_manager;
};

void BM_BuildRoom20x20TileByTile(benchmark::State& state)
{
    RoomBench bench;
    if (!bench.ok) {
        state.SkipWithError("no world");
        return;
    }
    for (auto _ : state) {
        if (!bench.BuildRect(2, 2, 21, 21)) {
            state.SkipWithError("a tile was refused");
            return;
        }
        state.PauseTiming();
        const bool sold = bench.SellRect(2, 2, 21, 21);
        state.ResumeTiming();
        if (!sold) {
            state.SkipWithError("a tile could not be sold");
            return;
        }
    }
}
BENCHMARK(BM_BuildRoom20x20TileByTile)->Unit(benchmark::kMillisecond);

void BM_MergeTwo10x20RoomsByOneTile(benchmark::State& state)
{
    RoomBench bench;
    // Columns 2-11 and 13-22, rows 2-21; column 12 between them.
    if (!bench.ok || !bench.BuildRect(2, 2, 11, 21) || !bench.BuildRect(13, 2, 22, 21)) {
        state.SkipWithError("no rooms");
        return;
    }
    for (auto _ : state) {
        if (!bench.Build(12, 11)) {
            state.SkipWithError("the joining tile was refused");
            return;
        }
        state.PauseTiming();
        const bool sold = bench.Sell(12, 11);
        state.ResumeTiming();
        if (!sold || bench.Rooms().NumberOfRooms != 2) {
            state.SkipWithError("the rooms did not part again");
            return;
        }
    }
}
BENCHMARK(BM_MergeTwo10x20RoomsByOneTile)->Unit(benchmark::kMicrosecond);

void BM_SellTheTileJoiningTwo20x10Halves(benchmark::State& state)
{
    RoomBench bench;
    // Rows 2-11 and 13-22, columns 2-21, joined at (11, 12).
    if (!bench.ok || !bench.BuildRect(2, 2, 21, 11) || !bench.BuildRect(2, 13, 21, 22) || !bench.Build(11, 12)) {
        state.SkipWithError("no room");
        return;
    }
    for (auto _ : state) {
        if (!bench.Sell(11, 12)) {
            state.SkipWithError("the tile could not be sold");
            return;
        }
        state.PauseTiming();
        const bool joined = bench.Build(11, 12);
        state.ResumeTiming();
        if (!joined || bench.Rooms().NumberOfRooms != 1) {
            state.SkipWithError("the halves did not join again");
            return;
        }
    }
}
BENCHMARK(BM_SellTheTileJoiningTwo20x10Halves)->Unit(benchmark::kMicrosecond);

// The whole pool in use: 672 one-tile rooms, every other tile of every
// other row, the two types alternating.
bool FillPool(RoomBench& bench)
{
    int32_t made = 0;
    for (int32_t y = 1; y < kSide && made < kRoomPoolSize; y += 2)
        for (int32_t x = 1; x < kSide && made < kRoomPoolSize; x += 2, ++made)
            if (!bench.Build(x, y, made % 2 ? kGuardPost : kLair))
                return false;
    return bench.Rooms().NumberOfRooms == kRoomPoolSize;
}

void BM_SaveFullRoomPool(benchmark::State& state)
{
    RoomBench bench;
    if (!bench.ok || !FillPool(bench)) {
        state.SkipWithError("no full pool");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        SavedGameBuffer file;
        file.Bytes().reserve(8 + 124 * kRoomPoolSize);
        if (!bench.Rooms().Save(&file)) {
            state.SkipWithError("the save failed");
            return;
        }
        bytes = file.Bytes().size();
        benchmark::DoNotOptimize(file.Bytes().data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_SaveFullRoomPool)->Unit(benchmark::kMicrosecond);

void BM_LoadFullRoomPool(benchmark::State& state)
{
    RoomBench bench;
    SavedGameBuffer saved;
    if (!bench.ok || !FillPool(bench) || !bench.Rooms().Save(&saved)) {
        state.SkipWithError("no full pool");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        bench.Rooms().RemoveAllAutoPlacedObjects();
        SavedGameBuffer file(saved.Bytes());
        state.ResumeTiming();
        if (!bench.Rooms().Load(&file)) {
            state.SkipWithError("the load failed");
            return;
        }
    }
}
BENCHMARK(BM_LoadFullRoomPool)->Unit(benchmark::kMicrosecond);

void BM_ChecksumFullRoomPool(benchmark::State& state)
{
    RoomBench bench;
    if (!bench.ok || !FillPool(bench)) {
        state.SkipWithError("no full pool");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.Rooms().GetChecksum());
}
BENCHMARK(BM_ChecksumFullRoomPool)->Unit(benchmark::kMicrosecond);

// The interface's text of a 20 x 20 room of the local player (budget 5 us
// each), formatted from a main table whose rows carry the room texts'
// variables: a lair (the plain case) and a combat pit, whose text walks
// every tile for its fighters.
void BM_RoomInfoText(benchmark::State& state)
{
    RoomBench bench;
    const uint8_t type = uint8_t(state.range(0));
    if (!bench.ok) {
        state.SkipWithError("no world");
        return;
    }
    if (type != kLair) {
        RoomDefinition& room = bench.world->RoomTypes.Records[bench.world->RoomTypes.Used++];
        room = RoomDefinition{};
        room.TypeId = type;
        room.FloorTerrainId = kRoomFloor;
    }
    for (int32_t y = 2; y <= 21; ++y)
        for (int32_t x = 2; x <= 21; ++x)
            if (!bench.Build(x, y, type)) {
                state.SkipWithError("a tile was refused");
                return;
            }
    CRoom* room = bench.Rooms().GetRoom(bench.world->Map.GetMapElement(2, 2)->GetRoomTag());
    std::vector<fixtures::StringRow> rows;
    for (uint32_t row = 0; row < 2600; ++row) {
        fixtures::StringRow r;
        r.Literal("Room " + std::to_string(row));
        for (uint32_t key : {36u, 37u, 38u, 44u, 52u})
            r.Literal(" ").Tag(key);
        r.End();
        rows.push_back(r);
    }
    const std::vector<uint8_t> wideBytes = fixtures::WriteCodePageWideTable();
    QvWideTable* wide = nullptr;
    QvStringTable* table = nullptr;
    const std::vector<uint8_t> bytes = fixtures::WriteStringTable(1091, rows);
    if (!room || QvWideTable::FromBytes(wideBytes.data(), wideBytes.size(), &wide) != 0 ||
        QvStringTable::FromBytes(bytes.data(), bytes.size(), 1091, wide, nullptr, &table) != 0) {
        state.SkipWithError("no room or no table");
        return;
    }
    char16_t buffer[kRoomTextLength];
    for (auto _ : state)
        benchmark::DoNotOptimize(room->GetInfoText(buffer, table));
    table->Release();
    wide->Release();
}
BENCHMARK(BM_RoomInfoText)->Arg(kLair)->Arg(16)->Unit(benchmark::kMicrosecond);

} // namespace
