#pragma once
// The level "FrontEnd3DLevel": the front end's own small scene, written
// beside "Sample1" below the install folder's editor folder
// ("data/editor/Maps/FrontEnd3DLevel.vwd" with its own terrain, room type,
// object types, players, map, things and triggers files). It shares
// Sample1's terrain, global values and creature types.
//
// A 16 x 16 cavern ringed by indestructible rock, plain floor inside, and a
// 4 x 4 front-end hero gate of player 3 whose tiles run from (1, 8) to
// (4, 11), so that the gate's creature tile (2, 9) lies on it. The same
// bytes on every run.
#include <cstdint>
#include <filesystem>
#include <string>

#include "fixtures/WorldDataWriter.h"

namespace tools {

inline constexpr const char* kFrontEndLevelName = "FrontEnd3DLevel";
inline constexpr int32_t kFrontEndLevelSize = 16;       // tiles each way
inline constexpr int32_t kFrontEndGateColumn = 1;       // the gate's first tile
inline constexpr int32_t kFrontEndGateRow = 8;
inline constexpr int32_t kFrontEndGateSide = 4;         // tiles each way
inline constexpr int32_t kFrontEndGateOwner = 3;        // player number

// The level's files by path relative to the install folder (Sample1's
// shared definition files not included).
fixtures::LevelFileSet MakeFrontEndLevelFiles();

// Writes the level below installFolder; 0, or 1 with the reason in why.
int WriteFrontEndLevel(const std::filesystem::path& installFolder, std::string* why);

} // namespace tools
