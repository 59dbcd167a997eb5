// Seeds of fuzz_camera_path (path files made with the camera path writer:
// a straight path, a one-key path, an empty one, a count larger than the
// file, a key with a field of view of 0, the sample level's flight) and of
// fuzz_camera_block (blocks made with the camera block writer, three
// definitions, then a run of operation bytes).
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "SeedFormats.h"
#include "fixtures/CameraWriter.h"
#include "tools/SampleCameraPaths.h"

namespace fuzzing {

void AddCameraPathSeeds(std::vector<Seed>& seeds)
{
    seeds.push_back({"camera_path", "straight40", fixtures::StraightCameraPath(40)});
    seeds.push_back({"camera_path", "one_key", fixtures::StraightCameraPath(1)});
    seeds.push_back({"camera_path", "empty", fixtures::StraightCameraPath(0)});
    seeds.push_back({"camera_path", "count_too_large", fixtures::CameraPathBytes({{}, {}}, 3)});
    fixtures::CameraPathKeySpec flat;
    flat.fieldOfView = 0.0f;
    seeds.push_back({"camera_path", "fov_zero", fixtures::CameraPathBytes({flat, flat, flat})});
    seeds.push_back({"camera_path", "sample_flight", tools::MakeSampleCameraPath()});
}

void AddCameraBlockSeeds(std::vector<Seed>& seeds)
{
    namespace off = fixtures::cameraoffset;
    auto definitions = [] {
        std::vector<uint8_t> out;
        for (uint8_t mode : {3, 2, 11}) {
            fixtures::CameraModeDefinitionSpec d;
            d.mode = mode;
            d.defaultHeight = 4096;
            d.maxHeight = 12288;
            d.distance = 8192;
            d.minDistance = 1024;
            d.maxDistance = 20000;
            d.projection = 4096;
            d.minProjection = 1024;
            d.maxProjection = 8192;
            d.viewRadius = 8192;
            d.maxViewRadius = 40000;
            d.angle = 300;
            const std::vector<uint8_t> record = fixtures::CameraModeDefinitionBytes(d);
            out.insert(out.end(), record.begin(), record.end());
        }
        return out;
    };
    auto seed = [&](const std::string& name, const std::vector<fixtures::CameraBlockField>& fields,
                    const std::vector<uint8_t>& operations) {
        std::vector<uint8_t> bytes = fixtures::CameraBlockBytes(fields);
        const std::vector<uint8_t> defs = definitions();
        bytes.insert(bytes.end(), defs.begin(), defs.end());
        bytes.insert(bytes.end(), operations.begin(), operations.end());
        seeds.push_back({"camera_block", name, bytes});
    };
    // Operation bytes: low 5 bits the operation, high 3 bits a value.
    const std::vector<uint8_t> tour = {0x21, 0x02, 0x44, 0x05, 0x08, 0x69, 0x2A, 0x0E, 0x2E, 0x0E,
                                       0x2D, 0x0C, 0x60, 0x14, 0x11, 0x26, 0x07, 0x0F, 0x12, 0x32};
    seed("zero", {}, tour);
    seed("map_view", {{off::kMode, 4, 3}, {off::kMapMode, 4, 3}, {off::kMaxDistance, 4, 20000}}, tour);
    seed("blend_of_another_session",
         {{off::kMode, 4, 3}, {off::kToMode, 4, 4}, {off::kBlendEnd, 4, 0xFFFFFF00}, {off::kBlendLast, 4, 5}},
         tour);
    seed("on_a_path", {{off::kMode, 4, 18}, {off::kMapMode, 4, 4}, {off::kDeferredMode, 4, 2}}, tour);
    seed("bad_values",
         {{off::kMode, 4, 99}, {off::kYaw, 2, 0xFFFF}, {off::kFullScreenCount, 2, -7}, {off::kMapMode, 4, -1}},
         tour);
}

} // namespace fuzzing
