#include "tools/SampleCameraPaths.h"

#include <cmath>

#include "fixtures/CameraWriter.h"
#include "fixtures/WadWriter.h"

namespace tools {

std::vector<uint8_t> MakeSampleCameraPath()
{
    // Positions are tiles from the tile the path is started at (its
    // centre), z growing downwards: z = -1 is 2 tiles above the floor.
    constexpr int32_t kKeys = 90;
    constexpr double kRadius = 4.0;
    std::vector<fixtures::CameraPathKeySpec> keys(kKeys);
    for (int32_t k = 0; k < kKeys; ++k) {
        // Float maths of the writer's own; the values are rounded to float
        // once, so every machine writes the same bytes.
        const double angle = 2.0 * 3.14159265358979 * double(k) / double(kKeys);
        fixtures::CameraPathKeySpec& key = keys[size_t(k)];
        key.position[0] = float(kRadius * std::cos(angle));
        key.position[1] = float(kRadius * std::sin(angle));
        key.position[2] = -1.0f;
        // A turn about the vertical axis, facing the centre.
        const float c = float(std::cos(angle + 3.14159265358979 / 2.0));
        const float s = float(std::sin(angle + 3.14159265358979 / 2.0));
        const float m[9] = {c, -s, 0.0f, s, c, 0.0f, 0.0f, 0.0f, 1.0f};
        for (int32_t i = 0; i < 9; ++i)
            key.matrix[i] = m[i];
        key.fieldOfView = 1.2f;
        key.viewValue = 10.0f;
    }
    return fixtures::CameraPathBytes(keys);
}

int WriteSampleCameraPaths(const std::filesystem::path& installFolder, std::string* why)
{
    fixtures::WadWriter wad(2);
    wad.AddPlain("EnginePath" + std::to_string(kSampleCameraPathNumber) + ".xcs", MakeSampleCameraPath());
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
