#pragma once
// The sample set's camera path archive "data/Paths.wad": a flight over the
// sample level, member "EnginePath1.xcs", made with the camera path
// writer. Its 90 key frames (three seconds) circle the level's view point
// at 4 tiles, 2 tiles up, looking at it, seeing 12 tiles around. The same bytes on every run.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tools {

inline constexpr int32_t kSampleCameraPathNumber = 1;

// The path file's bytes.
std::vector<uint8_t> MakeSampleCameraPath();

// Writes installFolder/data/Paths.wad; 0, or -1 with the reason in why.
int WriteSampleCameraPaths(const std::filesystem::path& installFolder, std::string* why);

} // namespace tools
