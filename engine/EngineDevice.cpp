#include "engine/EngineDevice.h"

#include <cfenv>
#include <cstring>

#include "engine/EngineHeap.h"
#include "engine/EngineResources.h"
#include "engine/EngineTexture.h"
#include "engine/EnginePrimitive.h"
#include "engine/SoftwareRaster.h"
#include "engine/VertexPipeline.h"
#include "library/Log.h"

int32_t g_TextureOperationValue = 0;

namespace {

EngineDeviceState g_device;
platform::Device3DDriver* g_driver = nullptr;

constexpr int32_t kMaxScreenSide = 8192;

void ReleaseHardware()
{
    EngineDeviceState& d = g_device;
    if (d.Driver) {
        if (d.Device)
            d.Driver->ReleaseDevice(d.Device);
        if (d.Direct3DOpen)
            d.Driver->CloseDirect3D();
    }
    d.Device = nullptr;
    d.Direct3DOpen = 0;
    d.Driver = nullptr;
}

bool FailSetUp(const char* step)
{
    LogMessage("Engine: device set-up failed (%s)\n", step);
    ReleaseDeviceObjects();
    return false;
}

} // namespace

EngineDeviceState& GetEngineDeviceState()
{
    return g_device;
}

void SetDevice3DDriver(platform::Device3DDriver* driver)
{
    g_driver = driver;
}

platform::Device3DDriver* GetDevice3DDriver()
{
    return g_driver;
}

void MakeDynamicShadowTextures() {}
void BuildWarpCornerTable() {}
void ClearVisibleTileList() {}
void FreeAllTileRecords() {}

bool CheckDeviceCapabilities(uint16_t& flags, uint32_t driverCaps2, platform::Device3D* device)
{
    using namespace platform;
    if (!(driverCaps2 & kDDCaps2PrimaryGamma))
        flags &= uint16_t(~kEngineFlagGamma);
    if (flags & kEngineFlagSoftware) {
        flags &= uint16_t(~kEngineFlagTextureOp1);
        return true;
    }
    if (!device)
        return false;
    Device3DCaps caps;
    device->GetCaps(caps);
    if (!(caps.DeviceCaps & kD3DDevCapsDrawPrimTLVertex))
        return false;
    if ((caps.SrcBlendCaps & (kD3DBlendCapsSrcAlpha | kD3DBlendCapsOne)) != (kD3DBlendCapsSrcAlpha | kD3DBlendCapsOne))
        return false;
    if ((caps.DestBlendCaps & (kD3DBlendCapsInvSrcAlpha | kD3DBlendCapsOne)) !=
        (kD3DBlendCapsInvSrcAlpha | kD3DBlendCapsOne))
        return false;
    if (!(caps.ZCmpCaps & kD3DCmpCapsLessEqual))
        return false;
    if (!(caps.TextureBlendCaps & kD3DTBlendCapsModulateAlpha)) {
        if (!(caps.TextureBlendCaps & kD3DTBlendCapsModulate))
            return false;
        if ((caps.SrcBlendCaps & kD3DBlendCapsZero) && (caps.DestBlendCaps & kD3DBlendCapsInvSrcColor))
            flags |= kEngineFlagAlternativeBlend;
    }
    const uint16_t textureOps = kEngineFlagTextureOp1 | kEngineFlagTextureOp2;
    if (flags & kEngineFlagTextureOp2) {
        if (caps.TextureOpCaps & 0x17u)
            flags |= kEngineFlagTextureOp1;
        else
            flags &= uint16_t(~textureOps);
    } else if (flags & kEngineFlagTextureOp1) {
        if (!(caps.TextureOpCaps & 0x16u))
            flags &= uint16_t(~textureOps);
    }
    return true;
}

bool SetUpDevice(CEngineDisplay& display, uint16_t flags, int32_t reducedTextures)
{
    ReleaseDeviceObjects();
    EngineDeviceState& d = g_device;
    d.SetUp = 1;
    d.Display = &display;
    d.ReducedTextures = reducedTextures;
    d.Flags = flags;
    int32_t width = 0;
    int32_t height = 0;
    if (!display.GetDrawSurfaceSize(width, height) || width <= 0 || height <= 0 || width > kMaxScreenSide ||
        height > kMaxScreenSide)
        return FailSetUp("draw surface");
    d.ScreenWidth = width;
    d.ScreenHeight = height;

    if (flags & kEngineFlagSoftware) {
        d.ColourBuffer = InitSoftwareBuffers(display.GetBackSurface(), &d.DepthBuffer, width, height);
        if (!d.ColourBuffer)
            return FailSetUp("software buffers");
        d.ColourPitch = width * 4;
        d.DepthPitch = width * 2;
        d.BuffersAllocated = 1;
    } else {
        d.Driver = display.GetDevice3DDriver();
        if (!d.Driver || !d.Driver->OpenDirect3D())
            return FailSetUp("Direct3D");
        d.Direct3DOpen = 1;
        if (!d.Driver->CreateViewport())
            return FailSetUp("viewport");
        d.Device = d.Driver->CreateDevice(width, height);
        if (!d.Device)
            return FailSetUp("hardware device");
    }
    if (!CheckDeviceCapabilities(d.Flags, display.GetDriverCaps2(), d.Device))
        return FailSetUp("capabilities");
    if (!OpenTextureSystem(d.Device, 3, d.Flags, reducedTextures))
        return FailSetUp("texture system");
    if (d.Flags & kEngineFlagGamma) {
        d.GammaControl = 1;
        display.SetGammaRamp(d.GammaRamp);
    }
    EngineDeviceRecord record;
    record.Device = d.Device;
    record.StageCount = 3;
    record.EngineFlags = d.Flags;
    g_EngineFlags = d.Flags;
    InitRenderQueue(record);
    InitVertexPipeline(record);
    MakeDynamicShadowTextures();
    static const struct {
        const char* name;
        uint32_t flags;
    } kTestTextures[3] = {{"EngineTestLight", 16}, {"EngineTestCross", 16}, {"EngineTextureWhite", 0}};
    for (int i = 0; i < 3; ++i) {
        const char* frames[] = {kTestTextures[i].name};
        d.TestTextures[i] = FindOrCreateTexture(kTestTextures[i].name, frames, 1, 0, 0, kTestTextures[i].flags);
    }
    d.DeviceLost = 0;
    return true;
}

void ReleaseDeviceObjects()
{
    EngineDeviceState& d = g_device;
    if (!d.SetUp)
        return;
    ReleaseVertexPipeline();
    ReleaseRenderQueue();
    ResetTexturePages();
    if (d.BuffersAllocated)
        ReleaseSoftwareBuffers();
    d.ColourBuffer = nullptr;
    d.DepthBuffer = nullptr;
    d.BuffersAllocated = 0;
    ReleaseHardware();
    d.GammaControl = 0;
    d.Display = nullptr;
    d.SetUp = 0;
}

void ApplyGammaRamp(const uint16_t* ramp)
{
    EngineDeviceState& d = g_device;
    if (ramp)
        std::memcpy(d.GammaRamp, ramp, sizeof d.GammaRamp);
    ReapplyGammaRamp();
}

void ReapplyGammaRamp()
{
    EngineDeviceState& d = g_device;
    if (d.SetUp && (d.Flags & kEngineFlagGamma) && d.GammaControl && d.Display)
        d.Display->SetGammaRamp(d.GammaRamp);
}

bool IsEngineInitialised()
{
    return g_device.Initialised != 0;
}

void EngineInit(float firstHeight, float secondHeight, const char* textureCacheFolder, uint64_t heapBytes)
{
    EngineDeviceState& d = g_device;
    if (d.Initialised)
        EngineShutdown();
    EngineHeapInit(heapBytes);
    d.FootprintHeights[0] = firstHeight;
    d.FootprintHeights[1] = secondHeight;
    ClearVisibleTileList();
    // Every float-to-integer conversion of the engine rounds by adding
    // 1.5 x 2^23, which needs round-to-nearest.
    d.SavedRounding = std::fegetround();
    std::fesetround(FE_TONEAREST);
    uint16_t ramp[kGammaRampEntries];
    for (int32_t channel = 0; channel < 3; ++channel)
        for (int32_t i = 0; i < 256; ++i)
            ramp[channel * 256 + i] = uint16_t(i * 256);
    ApplyGammaRamp(ramp);
    BuildWarpCornerTable();
    ResetDepthBuckets();
    ResetVertexOutputIndices();
    SetDepthRange(1, 0.0f, 1.0f, 0.0f, 0.1f, false);
    InitBatchLists();
    SetTextureCacheFolder(textureCacheFolder);
    d.Initialised = 1;
}

void EngineShutdown()
{
    EngineDeviceState& d = g_device;
    if (!d.Initialised)
        return;
    d.Initialised = 0;
    ClearPickCircles();
    FreeAllTileRecords();
    FreeFramePrimitives();
    ReleaseDeviceObjects();
    ReleaseBatchLists();
    CloseTextureSystem();
    ReleaseEngineResources();
    EngineHeapRelease();
    std::fesetround(d.SavedRounding);
}
