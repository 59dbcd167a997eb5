#pragma once
// The network level "Net4": the project's own 48 x 48 level for games of
// two to four machines, written beside "Sample1" below the install
// folder's editor folder ("data/editor/Maps/Net4.vwd" with its players,
// map, things and triggers files). It shares Sample1's terrain, global
// values and creature types ("Terrain.vwd", "GlobalVariables.vwd",
// "Creatures.vwd"), which the sample level writes.
//
// A ring of indestructible rock round diggable earth; in each quarter one
// Umbrex player (3 north-west, 4 north-east, 5 south-west, 6 south-east)
// with a 5 x 5 square of its own floor walled by its own walls, its view
// starting at the square's centre, two workers on it, and a gold seam
// three tiles towards the map's middle. The four domains mirror each
// other, so no player starts better placed. The same bytes on every run.
#include <cstdint>
#include <filesystem>
#include <string>

#include "fixtures/WorldDataWriter.h"

namespace tools {

inline constexpr const char* kNetLevelName = "Net4";
inline constexpr int32_t kNetLevelSize = 48;           // tiles each way
inline constexpr int32_t kNetFirstPlayer = 3;
inline constexpr int32_t kNetPlayers = 4;              // players 3 to 6
inline constexpr int32_t kNetWorkersPerPlayer = 2;

// The view start (the centre of its own floor) of player 3 + index.
struct NetDomain {
    int32_t column = 0;
    int32_t row = 0;
};
NetDomain NetDomainOf(int32_t index);

// The level's files by path relative to the install folder (Sample1's
// shared definition files not included).
fixtures::LevelFileSet MakeNetLevelFiles();

// Writes the level below installFolder; 0, or 1 with the reason in why.
int WriteNetLevel(const std::filesystem::path& installFolder, std::string* why);

} // namespace tools
