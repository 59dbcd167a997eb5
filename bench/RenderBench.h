/*
 * Brings up the engine's global drawing state for as long as an Engine object lives, and takes it
 * down again in its destructor. The constructor's flag chooses between the software path and the
 * NullDevice. As the state is global, only one Engine should exist at a time.
 */
#pragma once
// The engine's drawing state for the render benchmarks: a null
// Direct3D-shaped device (every call returns at once), a software table
// that draws nothing, and a 640 x 480 view from the origin down +z with
// focal 320 (the view pyramid is |x| <= z, |y| <= 0.75 z).
#include <cstdint>

#include "engine/EngineHeap.h"
#include "engine/EnginePrimitive.h"
#include "engine/PCEngineInterface.h"
#include "engine/RenderQueue.h"
#include "engine/VertexPipeline.h"
#include "platform/Device3D.h"

namespace renderbench {

class NullDevice : public platform::Device3D {
public:
    void GetCaps(platform::Device3DCaps&) override {}
    void SetRenderState(uint32_t, uint32_t) override {}
    void SetTextureStageState(uint32_t, uint32_t, uint32_t) override {}
    void SetTexture(uint32_t, platform::Device3DTexture) override {}
    void SetViewport(int32_t, int32_t, int32_t, int32_t, float, float) override {}
    void DrawIndexedPrimitive(uint32_t, uint32_t, const void*, uint32_t, const uint16_t*, uint32_t indexCount,
                              uint32_t) override
    {
        Indices += indexCount;
    }
    // Running total of the indices submitted, the one trace a draw leaves; nothing here resets it.
    uint64_t Indices = 0;
};

inline ViewRecord StandardView()
{
    // The half sizes 320 and 240 over the focal length 320 give the slopes 1 and 0.75.
    ViewRecord view;
    view.Orientation.SetIdentity(1);
    view.ProjectionScale = 320.0f;
    view.ViewportRight = 640.0f;
    view.ViewportBottom = 480.0f;
    view.Spare[0] = 320.0f;
    view.Spare[1] = 240.0f;
    view.ViewRange = 100.0f;
    return view;
}

class Engine {
public:
    explicit Engine(bool software)
    {
        EngineHeapInit(32u * 1024u * 1024u);
        const SoftwareDrawTable none{};
        SetSoftwareDrawTable(&none);
        EngineDeviceRecord record;
        // The device pointer and the software flag must agree: null with the flag set, or a device
        // without it.
        record.Device = software ? nullptr : &Device;
        record.StageCount = 1;
        record.EngineFlags = software ? kEngineFlagSoftware : 0;
        InitRenderQueue(record);
        InitVertexPipeline(record);
        InitBatchLists();
        ResetDepthBuckets();
        ResetVertexOutputIndices();
        // The two ranges meet without a gap: one ends at 1.0 and 0.1, where the other begins.
        SetDepthRange(1, 0.0f, 1.0f, 0.0f, 0.1f, false);
        SetDepthRange(0, 1.0f, 65.0f, 0.1f, 1.0f, true);
        SetViewTransform(StandardView());
        Set2DClipRect(0.0f, 640.0f, 0.0f, 480.0f);
    }
    ~Engine()
    {
        ReleaseVertexPipeline();
        ReleaseRenderQueue();
        ReleaseBatchLists();
        SetSoftwareDrawTable(nullptr);
        // The heap goes last, as it was opened first.
        EngineHeapRelease();
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine is given this member's address, so the object must stay put while it is in use.
    NullDevice Device;
};

} // namespace renderbench
