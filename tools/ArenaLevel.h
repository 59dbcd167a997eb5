#pragma once
// The fight level "Arena1": the project's own 64 x 64 arena for fighting
// scenarios and benchmarks, written beside "Sample1" below the install
// folder's editor folder ("data/editor/Maps/Arena1.vwd" with its players,
// map, things, triggers and variables files). It shares Sample1's terrain,
// global values and creature types ("Terrain.vwd", "GlobalVariables.vwd",
// "Creatures.vwd"), which the sample level writes.
//
// A ring of rock round open floor; a ridge of earth down the middle of the
// northern part, crossed by two corridors; two Umbrex players (3 west, 4
// east), each with forty fighters (eight of each fight category 0 to 4)
// and four workers, facing each other four tiles apart on the open ground
// south of the ridge; a hero group of six by the south wall. Before each
// army a rank of the arena's own seven types: three spell casters (ranged
// bolts and fireballs, a support spell that mends, a spell that raises
// dead bodies, a stunning bolt) and four fighters, which between them strike with every
// weapon and are struck as every material kind 1 to 7; their creature
// types, creature spells and three shot types are the level's own files
// ("Maps/Arena1Creatures.vwd", "Arena1Spells.vwd", "Arena1Shots.vwd"),
// besides Sample1's "Shots.vwd". The same bytes on every run.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/WorldDataWriter.h"

namespace tools {

inline constexpr const char* kArenaLevelName = "Arena1";
inline constexpr int32_t kArenaLevelSize = 64;         // tiles each way
inline constexpr int32_t kArenaFightersPerPlayer = 40;
inline constexpr int32_t kArenaWorkersPerPlayer = 4;
inline constexpr int32_t kArenaHeroes = 6;
inline constexpr int32_t kArenaCastersPerPlayer = 7;   // one of each arena type
// A creature type of the level's own that no thing places, defined only
// by MakeArenaLevelFilesWithTimidType; it cowers before a reaper of its
// own side.
inline constexpr uint8_t kArenaTimidType = 23;

// The level's files by path relative to the install folder.
fixtures::LevelFileSet MakeArenaLevelFiles();
// The same with level-value records (stored form) after the fight's own,
// for a scenario of its own; none gives the bytes above.
fixtures::LevelFileSet MakeArenaLevelFiles(const std::vector<std::vector<uint8_t>>& extraVariables);
// The same with a world trigger tree of its own (the triggers file's chunk
// and the id of the tree's root node).
fixtures::LevelFileSet MakeArenaLevelFiles(const std::vector<std::vector<uint8_t>>& extraVariables,
                                           const fixtures::TriggersChunk& triggers, uint16_t triggerRoot);
// The plain level's files with the timid type defined besides the seven.
fixtures::LevelFileSet MakeArenaLevelFilesWithTimidType();

// Writes the level below installFolder; 0, or 1 with the reason in why.
int WriteArenaLevel(const std::filesystem::path& installFolder, std::string* why);

} // namespace tools
