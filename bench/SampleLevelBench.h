// Whole-turn benchmarks on levels of their own built with the sample
// definitions: the level's files (Sample1's definitions, with this level's
// players, map, things and empty triggers in place of Sample1's), loading
// through the scenario driver, one world turn from a packet, and the
// thread's CPU clock. A benchmark including this also builds the scenario
// driver's sources into itself (see bench_needs.cpp).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "fixtures/WorldDataWriter.h"
#include "game/nav/NavigationSystem.h"
#include "game/nav/NavigationSystemMap.h"
#include "game/support/ScenarioDriver.h"
#include "game/world/Map.h"
#include "game/world/World.h"
#include "tools/SampleLevel.h"

namespace samplebench {

// The level's files: every file of the sample set, the level's main file
// listing the same definitions, and its own players, map and things.
inline fixtures::LevelFileSet LevelFiles(const std::string& name, const std::vector<std::vector<uint8_t>>& players,
                                         const fixtures::MapChunk& map, const fixtures::ThingsChunk& things)
{
    namespace wd = fixtures::worlddata;
    fixtures::LevelFileSet files = tools::MakeSampleLevelFiles();
    const tools::SampleLevelContent sample = tools::MakeSampleLevelContent();
    const std::string maps = std::string("data/editor/Maps/") + name;
    const std::string listed = std::string("data\\editor\\Maps\\") + name;
    fixtures::LevelChunk level = sample.level;
    fixtures::RecordBytes information(wd::kLevelInformationSize);
    const std::u16string wide(name.begin(), name.end());
    information.WideText(wd::kInfoNameAt, wide, 64);
    information.U16(wd::kInfoTicksPerSecondAt, 4);
    information.WideText(wd::kInfoTitleAt, wide, 32);
    level.information = information.Bytes();
    // The sample's own files of the map give way to this level's.
    const std::string own = std::string("Maps\\") + tools::kSampleLevelName;
    for (fixtures::FileEntry& entry : level.files) {
        const size_t at = entry.name.find(own);
        if (at != std::string::npos) {
            const std::string rest = entry.name.substr(at + own.size());
            if (rest == "Players.vld" || rest == "Map.vld" || rest == "Things.vld" || rest == "Triggers.vld")
                entry.name = listed + rest;
        }
    }
    files.Add(maps + ".vwd", fixtures::WorldDataWriter().AddLevel(level).Build());
    files.Add(maps + "Players.vld", fixtures::WorldDataWriter().AddRecords(wd::kPlayer, players).Build());
    files.Add(maps + "Map.vld", fixtures::WorldDataWriter().AddMap(map).Build());
    files.Add(maps + "Things.vld", fixtures::WorldDataWriter().AddThings(things).Build());
    files.Add(maps + "Triggers.vld", fixtures::WorldDataWriter().AddTriggers(fixtures::TriggersChunk{}).Build());
    return files;
}

// The hero and neutral players' records, then one with 20,000 gold for each
// Umbrex player given (number, heart column, heart row).
struct UmbrexPlayer {
    int32_t number, heartX, heartY;
};
inline std::vector<std::vector<uint8_t>> PlayerRecords(const std::vector<UmbrexPlayer>& umbrex)
{
    std::vector<std::vector<uint8_t>> players;
    players.push_back(fixtures::PlayerRecord(1, 0, 0, 0, 0, "").Bytes());
    players.push_back(fixtures::PlayerRecord(2, 0, 0, 0, 0, "").Bytes());
    for (const UmbrexPlayer& p : umbrex)
        players.push_back(fixtures::PlayerRecord(p.number, 20000, 0, p.heartX, p.heartY, "").Bytes());
    return players;
}

// A square map of side tiles: terrainAt(x, y, &owner) gives each tile's
// terrain and owner's player number.
template <class TerrainAt>
fixtures::MapChunk SquareMap(int32_t side, TerrainAt terrainAt)
{
    fixtures::MapChunk map;
    map.width = side;
    map.height = side;
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            uint8_t owner = 2;
            const uint8_t terrain = terrainAt(x, y, &owner);
            fixtures::AppendMapTile(map.tiles, terrain, owner);
        }
    return map;
}

inline void AddThing(fixtures::ThingsChunk& things, int32_t kind, const fixtures::RecordBytes& record)
{
    fixtures::ThingEntry entry;
    entry.kind = kind;
    entry.bytes = record.Bytes();
    things.things.push_back(entry);
}

// Thread CPU time in microseconds.
inline double ThreadUs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// One game turn from a packet carrying the world's seed and checksum, as
// the turn source gives it.
inline void RunTurn(gametest::ScenarioDriver& driver)
{
    CWorld& world = driver.World();
    TurnPacket packet;
    packet.GameTurn = driver.Manager().GameTurn;
    packet.RandomSeed = world.GetGameSeed();
    packet.SeedPresent = 1;
    packet.Checksum = world.ComputeChecksum();
    packet.ChecksumPresent = 1;
    world.ProcessGameTurn(packet);
    ++driver.Manager().GameTurn;
}

inline uint64_t RouteSearches(CWorld& world)
{
    NavigationSystemMap* nav = world.Map.Navigation ? &world.Map.Navigation->GetMap() : nullptr;
    return nav ? nav->Stats().RouteSearches : 0;
}

// No world-log hashing: it is the test harness's, not the game's, work.
inline gametest::ScenarioDriver::Options QuietOptions()
{
    gametest::ScenarioDriver::Options options;
    options.HashWorldLog = false;
    return options;
}

} // namespace samplebench
