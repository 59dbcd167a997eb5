// Camera path files ".xcs". Input: the file's bytes. The path is loaded,
// played in camera mode 18 over a 32 x 32 map for up to 100 frames of 17 ms
// (the renderer's view of each frame taken as the bridge hands it out),
// and ended; a load that succeeds must keep every key finite with a field
// of view inside (0, pi).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/EngineWorldView.h"
#include "game/bridge/Bridge.h"
#include "game/bridge/Camera.h"
#include "library/gfx/SystemServices.h"
#include "platform/Clock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static platform::ManualClock* clock = [] {
        auto* made = new platform::ManualClock(1000000000ull);
        InitTimer();
        return made;
    }();
    auto bridge = std::make_unique<CBridge>();
    bridge->MapWidth = 32;
    bridge->MapHeight = 32;
    CCamera& camera = bridge->Camera;
    camera.Bridge = bridge.get();
    camera.Reset();
    if (!camera.LoadPathBytes(data, size)) {
        if (camera.PathPoints || camera.PathPointCount != 0)
            std::abort();
        return 0;
    }
    for (int32_t k = 0; k < camera.PathPointCount; ++k) {
        const float fov = camera.PathFieldsOfView[k];
        if (!(fov > 0.0f && fov < 3.1416f) || !std::isfinite(camera.PathPoints[k][0]) ||
            !std::isfinite(camera.PathViewValues[k]))
            std::abort();
    }
    camera.PathOffset[0] = 16.5f;
    camera.PathOffset[1] = 16.5f;
    camera.SetMode(18, 0);
    camera.PathIndex = 0;
    camera.PathFraction = 0.5f;
    camera.PathLastTime = GetTimerMilliseconds();
    for (int32_t frame = 0; frame < 100 && camera.Mode == 18; ++frame) {
        clock->AdvanceMilliseconds(17);
        camera.Update(1, 128);
        EngineCameraView view;
        bridge->GetCameraView(view);
        if (!std::isfinite(view.PathFraction))
            std::abort();
    }
    if (camera.Mode == 18)
        camera.RestorePreviousMode();
    if (camera.Mode == 18 || camera.PathPoints)
        std::abort();
    return 0;
}
