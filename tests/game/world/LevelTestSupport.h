#pragma once
// Fixture levels for the level-load tests: a small level built from the
// world data writer (the sample level's terrains, players 1, 2 and 3, a
// map of earth with player 3's floor, no things or triggers), which a test
// changes record by record before writing it below a scenario driver's
// install folder and loading it.
#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/WorldDataWriter.h"
#include "game/support/ScenarioDriver.h"
#include "tools/SampleLevel.h"

namespace leveltest {

// A little-endian 32-bit 1: the present flag of every callback record.
inline void AppendFlags(std::vector<uint8_t>& out, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        out.push_back(1);
        out.push_back(0);
        out.push_back(0);
        out.push_back(0);
    }
}

// The level checksum's rule: every byte taken as a signed 8-bit value.
inline uint32_t SignedByteSum(const std::vector<uint8_t>& bytes)
{
    uint32_t sum = 0;
    for (uint8_t b : bytes)
        sum += uint32_t(int32_t(int8_t(b)));
    return sum;
}

struct TestLevel {
    std::string name = "Test";
    int32_t width = 16;
    int32_t height = 16;
    std::vector<std::vector<uint8_t>> terrains;   // chunk 110, listed first
    std::vector<std::vector<uint8_t>> variables;  // chunk 230 of "<name>Variables.vld"
    std::vector<std::vector<uint8_t>> players;    // chunk 180
    fixtures::MapChunk map;
    fixtures::ThingsChunk things;
    fixtures::TriggersChunk triggers;
    fixtures::LevelChunk level;                   // the files are listed by Files()
    // Further definition files (listed after the terrain file) and their
    // chunks, as whole file bytes.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> definitionFiles;

    TestLevel()
    {
        const tools::SampleLevelContent sample = tools::MakeSampleLevelContent();
        terrains = sample.terrains;
        variables.push_back(fixtures::VariableRecord(19, 4));
        players.push_back(fixtures::PlayerRecord(1, 0, 0, 0, 0, ""));
        players.push_back(fixtures::PlayerRecord(2, 0, 0, 0, 0, ""));
        players.push_back(fixtures::PlayerRecord(3, 2500, 0, 4, 5, "Keeper"));
        map.width = width;
        map.height = height;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const bool ring = x == 0 || y == 0 || x == width - 1 || y == height - 1;
                const bool owned = x >= 3 && x <= 6 && y >= 3 && y <= 6;
                fixtures::AppendMapTile(map.tiles, ring ? 1 : owned ? 8 : 2, owned ? 3 : 2);
            }
        fixtures::RecordBytes information(fixtures::worlddata::kLevelInformationSize);
        information.U16(fixtures::worlddata::kInfoTicksPerSecondAt, 4);
        level.information = information.Bytes();
    }

    // Sets a tile of the map (terrain, owner number, flags).
    void SetTile(int32_t x, int32_t y, uint8_t terrain, uint8_t owner, uint8_t flags = 0)
    {
        const size_t at = size_t(4 * (y * width + x));
        map.tiles[at] = terrain;
        map.tiles[at + 1] = owner;
        map.tiles[at + 2] = flags;
    }
    void AddThing(int32_t kind, const std::vector<uint8_t>& bytes) { things.things.push_back({kind, bytes, {}}); }

    std::string Listed(const std::string& file) const { return "data\\editor\\Maps\\" + name + file; }
    std::string OnDisc(const std::string& file) const { return "data/editor/Maps/" + name + file; }

    // The files, with the main file listing (in this order) the terrain
    // file, the further definition files, the variables, players, map,
    // things and triggers files.
    fixtures::LevelFileSet Files() const
    {
        fixtures::LevelFileSet files;
        fixtures::LevelChunk main = level;
        std::vector<fixtures::FileEntry> listed;
        listed.push_back({0, Listed("Terrain.vwd")});
        files.Add(OnDisc("Terrain.vwd"),
                  fixtures::WorldDataWriter().AddRecords(fixtures::worlddata::kTerrain, terrains).Build());
        for (const auto& [file, bytes] : definitionFiles) {
            listed.push_back({0, Listed(file)});
            files.Add(OnDisc(file), bytes);
        }
        listed.push_back({0, Listed("Variables.vld")});
        listed.push_back({0, Listed("Players.vld")});
        listed.push_back({0, Listed("Map.vld")});
        listed.push_back({0, Listed("Things.vld")});
        listed.push_back({0, Listed("Triggers.vld")});
        if (main.files.empty())
            main.files = listed;
        files.Add(OnDisc(".vwd"), fixtures::WorldDataWriter().AddLevel(main).Build());
        files.Add(OnDisc("Variables.vld"),
                  fixtures::WorldDataWriter().AddRecords(fixtures::worlddata::kVariables, variables).Build());
        files.Add(OnDisc("Players.vld"),
                  fixtures::WorldDataWriter().AddRecords(fixtures::worlddata::kPlayer, players).Build());
        files.Add(OnDisc("Map.vld"), fixtures::WorldDataWriter().AddMap(map).Build());
        files.Add(OnDisc("Things.vld"), fixtures::WorldDataWriter().AddThings(things).Build());
        files.Add(OnDisc("Triggers.vld"), fixtures::WorldDataWriter().AddTriggers(triggers).Build());
        return files;
    }

    bool Write(gametest::ScenarioDriver& driver) const { return Files().WriteAll(driver.Environment().Folder()); }
    // Writes and loads the level; LoadLevel's answer.
    bool Load(gametest::ScenarioDriver& driver) const { return Write(driver) && driver.Load(name.c_str()); }
};

} // namespace leveltest
