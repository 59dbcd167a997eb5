#include "tools/SampleCameraPaths.h"

#include <cmath>

#include "fixtures/CameraWriter.h"
#include "fixtures/WadWriter.h"
#include "tools/FrontEndLevel.h"

namespace tools {

namespace {

constexpr double kPi = 3.14159265358979;

// One key at (x, y, z) tiles from the path's origin (z growing downwards)
// looking along heading (radians), pitched 0.4 radians down. Float maths of
// the writer's own; the values are rounded to float once, so every machine
// writes the same bytes.
fixtures::CameraPathKeySpec FacingKey(double x, double y, double z, double heading)
{
    fixtures::CameraPathKeySpec key;
    key.position[0] = float(x);
    key.position[1] = float(y);
    key.position[2] = float(z);
    // The matrix's columns are the view's right, down and forward axes.
    const double pitch = 0.4;
    const double forward[3] = {std::cos(heading) * std::cos(pitch), std::sin(heading) * std::cos(pitch),
                               std::sin(pitch)};
    const double right[3] = {-std::sin(heading), std::cos(heading), 0.0};
    const double down[3] = {forward[1] * right[2] - forward[2] * right[1],
                            forward[2] * right[0] - forward[0] * right[2],
                            forward[0] * right[1] - forward[1] * right[0]};
    const double* columns[3] = {right, down, forward};
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t r = 0; r < 3; ++r)
            key.matrix[3 * r + c] = float(columns[c][r]);
    key.fieldOfView = 1.2f;
    // The renderer draws v x 0.002 tiles around the eye and a path that
    // ends in place keeps min(v x 500, 8) tiles: 6,000 sees the whole
    // 12-tile sweep of the circle and keeps the full 8 at its end.
    key.viewValue = 6000.0f;
    return key;
}

} // namespace

std::vector<uint8_t> MakeSampleCameraPath()
{
    // Positions are tiles from the tile the path is started at (its
    // centre): z = -1 is 2 tiles above the floor.
    constexpr int32_t kKeys = 90;
    constexpr double kRadius = 4.0;
    std::vector<fixtures::CameraPathKeySpec> keys(kKeys);
    for (int32_t k = 0; k < kKeys; ++k) {
        const double angle = 2.0 * kPi * double(k) / double(kKeys);
        keys[size_t(k)] = FacingKey(kRadius * std::cos(angle), kRadius * std::sin(angle), -1.0, angle + kPi);
    }
    return fixtures::CameraPathBytes(keys);
}

std::vector<uint8_t> MakeFrontEndCameraPath(int32_t number)
{
    if (number < kFrontEndFirstCameraPath || number > kFrontEndLastCameraPath)
        return {};
    // The level's centre in tiles from the centre of the tile the front
    // end plays its paths from.
    const double centreX = double(kFrontEndLevelSize) / 2.0 - (double(kFrontEndPathTileX) + 0.5);
    const double centreY = double(kFrontEndLevelSize) / 2.0 - (double(kFrontEndPathTileY) + 0.5);
    constexpr double kRadius = 4.0;
    const int32_t paths = kFrontEndLastCameraPath - kFrontEndFirstCameraPath + 1;
    const double start = 2.0 * kPi * double(number - kFrontEndFirstCameraPath) / double(paths);
    const double sweep = 2.0 * kPi / 5.0;
    std::vector<fixtures::CameraPathKeySpec> keys(kFrontEndCameraPathKeys);
    for (int32_t k = 0; k < kFrontEndCameraPathKeys; ++k) {
        const double angle = start + sweep * double(k) / double(kFrontEndCameraPathKeys - 1);
        keys[size_t(k)] = FacingKey(centreX + kRadius * std::cos(angle), centreY + kRadius * std::sin(angle), -1.0,
                                    angle + kPi);
    }
    return fixtures::CameraPathBytes(keys);
}

int WriteSampleCameraPaths(const std::filesystem::path& installFolder, std::string* why)
{
    fixtures::WadWriter wad(2);
    wad.AddPlain("EnginePath" + std::to_string(kSampleCameraPathNumber) + ".xcs", MakeSampleCameraPath());
    for (int32_t number = kFrontEndFirstCameraPath; number <= kFrontEndLastCameraPath; ++number)
        wad.AddPlain("EnginePath" + std::to_string(number) + ".xcs", MakeFrontEndCameraPath(number));
    const std::filesystem::path path = installFolder / "data" / "Paths.wad";
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (!wad.WriteTo(path.string())) {
        if (why)
            *why = "cannot write " + path.string();
        return -1;
    }
    return 0;
}

} // namespace tools
