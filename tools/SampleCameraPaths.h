#pragma once
// The sample set's camera path archive "data/Paths.wad", made with the
// camera path writer. The same bytes on every run.
// - "EnginePath1.xcs": a flight over the sample level. Its 90 key frames
//   (three seconds) circle the level's view point at 4 tiles, 2 tiles up,
//   looking at it, seeing 12 tiles around.
// - "EnginePath250.xcs" to "EnginePath274.xcs": the front end's flights
//   over "FrontEnd3DLevel", played from its tile (3, 12). Each is one
//   second (30 key frames) along a fifth of a circle of 4 tiles about the
//   level's centre, 2 tiles up, looking at the centre; path n starts at
//   (n - 250) / 25 of a turn, so each screen change ends on its own view.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tools {

inline constexpr int32_t kSampleCameraPathNumber = 1;
// The front end's path numbers and the tile they are played from.
inline constexpr int32_t kFrontEndFirstCameraPath = 250;
inline constexpr int32_t kFrontEndLastCameraPath = 274;
inline constexpr int32_t kFrontEndCameraPathKeys = 30;
inline constexpr int32_t kFrontEndPathTileX = 3;
inline constexpr int32_t kFrontEndPathTileY = 12;

// The path file's bytes.
std::vector<uint8_t> MakeSampleCameraPath();
// The bytes of front-end path number (250-274); empty for another number.
std::vector<uint8_t> MakeFrontEndCameraPath(int32_t number);

// Writes installFolder/data/Paths.wad; 0, or -1 with the reason in why.
int WriteSampleCameraPaths(const std::filesystem::path& installFolder, std::string* why);

} // namespace tools
