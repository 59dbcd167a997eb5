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
        // Facing the centre, pitched 0.4 radians down: the matrix's
        // columns are the view's right, down and forward axes (z down).
        const double heading = angle + 3.14159265358979;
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
        // The renderer draws v x 0.002 tiles around the eye and a path
        // that ends in place keeps min(v x 500, 8) tiles: 6,000 sees the
        // whole 12-tile sweep of the circle and keeps the full 8 at its end.
        key.viewValue = 6000.0f;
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
