// The camera's saved block. Input: the 274-byte block, three 84-byte mode
// definitions, then one byte a frame (at most 100): its low 5 bits choose a
// camera operation (mode changes, moves, turns, zooms, full-screen
// requests, path ends), the high 3 bits a value; after each the clock runs
// 17 ms and the camera updates. A loaded block must leave a mode of 1..18
// and angles inside 0..2047.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fixtures/ThingBlockWriter.h"
#include "game/bridge/Bridge.h"
#include "game/bridge/Camera.h"
#include "library/gfx/SystemServices.h"
#include "platform/Clock.h"

namespace {

void CheckAngles(const CCamera& camera)
{
    for (int32_t i = 0; i < 3; ++i)
        if (camera.Angles[i] < 0 || camera.Angles[i] > 2047)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The clock is made once per process and is not wound back, so each input starts at the time
    // the last one left, while the bridge and its camera are new every time.
    static platform::ManualClock* clock = [] {
        auto* made = new platform::ManualClock(1000000000ull);
        InitTimer();
        return made;
    }();
    constexpr size_t kDefinitions = 3 * CameraModeDefinition::kRecordBytes;
    // The least input is 274 + 3 * 84 = 526 bytes, which loads the block and runs no frames. This
    // test also keeps the unsigned subtraction for the frame count from wrapping.
    if (size < size_t(CCamera::kCameraBlockBytes) + kDefinitions)
        return 0;
    auto bridge = std::make_unique<CBridge>();
    bridge->MapWidth = 32;
    bridge->MapHeight = 32;
    CCamera& camera = bridge->Camera;
    camera.Bridge = bridge.get();
    camera.Reset();
    // The definitions go in before the block is loaded, from offsets 274, 358 and 442 of the
    // input.
    for (int32_t i = 0; i < 3; ++i)
        camera.SetModeDefinition(data + CCamera::kCameraBlockBytes + i * CameraModeDefinition::kRecordBytes,
                                 CameraModeDefinition::kRecordBytes);
    // The file holds a copy of the block alone, so the definitions and commands behind it are not
    // part of what Load is given.
    fixtures::MemoryFile file(std::vector<uint8_t>(data, data + CCamera::kCameraBlockBytes));
    if (camera.Load(&file) != 1)
        std::abort();
    // Load has to accept any block content, so a bad mode or lock count must have been put right
    // by now. The mode is tested only here, the angles and lock count after each frame too.
    if (camera.Mode < 1 || camera.Mode > 18 || camera.LockCount < 0)
        std::abort();
    CheckAngles(camera);
    const uint8_t* commands = data + CCamera::kCameraBlockBytes + kDefinitions;
    const size_t count = std::min<size_t>(size - size_t(CCamera::kCameraBlockBytes) - kDefinitions, 100);
    for (size_t i = 0; i < count; ++i) {
        // Byte 104, for example, gives op 8 and v 3, so RotateBy(900, 500, -30). Ops 21 to 31
        // change nothing, but their frame still runs.
        const int32_t op = commands[i] & 31;
        const int32_t v = commands[i] >> 5;
        switch (op) {
        // For v 0 to 7 this asks for modes 0, 3, 6, 9, 12, 15, 18 and 2, so mode 0, below the
        // valid range, is tried as well.
        case 0: camera.SetMode(v * 3 % 19, 0); break;
        case 1: camera.SetModeImmediate(v * 2 + 1, 0); break;
        case 2: camera.SetPosition(CFixedVector{v * 20000, v * 9000, v * 3000}); break;
        case 3: camera.MoveBy(CFixedVector{(v - 4) * 4096, (3 - v) * 4096, v}); break;
        case 4: camera.SetMoveTarget(CFixedVector{v * 15000, v * 12000, 0}); break;
        case 5: camera.BeginTransition(uint32_t(v * 100)); break;
        // The distance is negative for v 0 and 1 (-9000 and -4000) and reaches 26000 at v 7.
        case 6: camera.SetDistance(v * 5000 - 9000, uint32_t(v * 200)); break;
        case 7: camera.ZoomBy(v * 700 - 2000); break;
        case 8: camera.RotateBy(v * 300, v * 500 - 1000, v * 90 - 300); break;
        case 9: camera.TurnYawTo(v * 290); break;
        case 10: camera.SetTurnDuration(uint32_t(v * 150)); break;
        case 11: camera.SnapYaw(v * 4); break;
        case 12: camera.LeanBy(v * 200 - 700); break;
        case 13: camera.StartBounce(v & 1, v >> 1); break;
        case 14: camera.RequestFullScreen(v & 1); break;
        case 15: camera.SetProjectionScaleTimed(v * 2000, uint32_t(v * 100)); break;
        case 16: camera.AdjustViewRadius(v * 3000 - 10000); break;
        case 17: camera.RestorePreviousMode(); break;
        case 18: camera.ResetSavedView(v & 1); break;
        case 19: camera.SetMoveFollowCreature(uint16_t(v)); break;
        // Up to 140,000 ms pass here in one jump, on top of the frame's own 17.
        case 20: clock->AdvanceMilliseconds(uint32_t(v) * 20000u); break;
        default: break;
        }
        clock->AdvanceMilliseconds(17);
        camera.Update(int32_t(i), int32_t(v * 32));
        CheckAngles(camera);
        if (camera.LockCount < 0)
            std::abort();
    }
    return 0;
}
