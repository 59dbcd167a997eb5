/*
 * Brings the engine's drawing device up and down and carries frames between a surface in memory
 * and that device. SetUpDevice fills one shared state step by step, on a software or a hardware
 * path, and a failed step goes through ReleaseDeviceObjects, which undoes what was done so far.
 * BeginDeviceFrame uploads the surface before drawing and EndDeviceFrame reads the result back
 * into it, both through the same transfer buffer. Engine start and shutdown enclose all this, and
 * a further part installs an OpenGL driver with the hooks that lead to it.
 */
#include "engine/EngineDevice.h"

#include <algorithm>
#include <cfenv>
#include <cstring>
#include <memory>

#include "engine/EngineHeap.h"
#include "engine/EngineResources.h"
#include "engine/EngineTexture.h"
#include "engine/EnginePrimitive.h"
#include "engine/MeshResource.h"
#include "engine/SoftwareRaster.h"
#include "engine/VertexPipeline.h"
#include "engine/WarpGrid.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/Log.h"
#include "library/gfx/Surface.h"
#include "platform/Device3DOpenGL.h"

int32_t g_TextureOperationValue = 0;

namespace {

EngineDeviceState g_device;
// Borrowed, not owned: whoever sets it must keep the driver alive until it is replaced or cleared.
platform::Device3DDriver* g_driver = nullptr;

constexpr int32_t kMaxScreenSide = 8192;

// Undoes a set-up that stopped at any step: each one is checked before it is reversed, the device
// before the Direct3D it was created from. The driver is merely forgotten, since this state does
// not own it.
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

// Returns false so that a failing step can clean up and leave in one statement.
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

// flags goes in as the wish and comes out as what the device can do. A missing essential returns
// false, while a missing option just clears its bit; flags may already have changed when false is
// returned.
bool CheckDeviceCapabilities(uint16_t& flags, uint32_t driverCaps2, platform::Device3D* device)
{
    using namespace platform;
    // Tested before the software branch, since gamma depends on the display and not on a 3-D
    // device.
    if (!(driverCaps2 & kDDCaps2PrimaryGamma))
        flags &= uint16_t(~kEngineFlagGamma);
    if (flags & kEngineFlagSoftware) {
        flags &= uint16_t(~kEngineFlagTextureOp1);
        return true;
    }
    if (!device)
        return false;
    platform::Device3DCaps caps;
    device->GetCaps(caps);
    if (!(caps.DeviceCaps & kD3DDevCapsDrawPrimTLVertex))
        return false;
    // Comparing with the whole pair demands both factors; a plain non-zero test would accept
    // either one.
    if ((caps.SrcBlendCaps & (kD3DBlendCapsSrcAlpha | kD3DBlendCapsOne)) != (kD3DBlendCapsSrcAlpha | kD3DBlendCapsOne))
        return false;
    if ((caps.DestBlendCaps & (kD3DBlendCapsInvSrcAlpha | kD3DBlendCapsOne)) !=
        (kD3DBlendCapsInvSrcAlpha | kD3DBlendCapsOne))
        return false;
    if (!(caps.ZCmpCaps & kD3DCmpCapsLessEqual))
        return false;
    // Plain modulate is accepted in place of modulate-alpha, and the alternative blend is turned
    // on when both of its blend factors exist as well. Without them the device still passes.
    if (!(caps.TextureBlendCaps & kD3DTBlendCapsModulateAlpha)) {
        if (!(caps.TextureBlendCaps & kD3DTBlendCapsModulate))
            return false;
        if ((caps.SrcBlendCaps & kD3DBlendCapsZero) && (caps.DestBlendCaps & kD3DBlendCapsInvSrcColor))
            flags |= kEngineFlagAlternativeBlend;
    }
    const uint16_t textureOps = kEngineFlagTextureOp1 | kEngineFlagTextureOp2;
    if (flags & kEngineFlagTextureOp2) {
        // The two masks differ in bit 0 alone: a device reporting just that bit keeps both flags
        // when kEngineFlagTextureOp2 was asked for, but loses kEngineFlagTextureOp1 when that was
        // asked for alone.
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
    // Set before any step can fail, because ReleaseDeviceObjects returns at once while SetUp is 0
    // and a half-made device would stay behind.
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
        // Colour takes 4 bytes a pixel and depth 2, so a width of 640 gives pitches of 2560 and
        // 1280.
        d.ColourPitch = width * 4;
        d.DepthPitch = width * 2;
        d.BuffersAllocated = 1;
    } else {
        d.Driver = display.GetDevice3DDriver();
        if (!d.Driver || !d.Driver->OpenDirect3D())
            return FailSetUp("Direct3D");
        // Recorded once the open has succeeded, so the release path closes just what was opened.
        d.Direct3DOpen = 1;
        if (!d.Driver->CreateViewport())
            return FailSetUp("viewport");
        platform::SetOpenGLDepthBits(display.GetZBufferBits());
        d.Device = d.Driver->CreateDevice(width, height);
        if (!d.Device)
            return FailSetUp("hardware device");
    }
    // d.Flags is passed by reference and may come back with other bits, so from here on d.Flags
    // counts and the flags parameter is out of date.
    if (!CheckDeviceCapabilities(d.Flags, display.GetDriverCaps2(), d.Device))
        return FailSetUp("capabilities");
    if (!OpenTextureSystem(d.Device, 3, d.Flags, reducedTextures))
        return FailSetUp("texture system");
    // The ramp last stored by ApplyGammaRamp, perhaps before any device was set up, goes to the
    // display now.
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
    // A repeated call does nothing, which lets SetUpDevice, EngineShutdown and
    // RemoveProgramDevice3D call this without checking.
    if (!d.SetUp)
        return;
    // What was built on the device goes first, while it still exists, and the hardware follows.
    // Display is cleared near the end because releasing gamma control still needs it.
    ReleaseVertexPipeline();
    ReleaseRenderQueue();
    ResetTexturePages();
    if (d.BuffersAllocated)
        ReleaseSoftwareBuffers();
    d.ColourBuffer = nullptr;
    d.DepthBuffer = nullptr;
    d.BuffersAllocated = 0;
    ReleaseHardware();
    if (d.GammaControl && d.Display)
        d.Display->ReleaseGammaControl();
    d.GammaControl = 0;
    d.DeviceHasSurface = 0;
    d.TransferPixels.clear();
    d.TransferPixels.shrink_to_fit();
    d.Display = nullptr;
    d.SetUp = 0;
}

void ApplyGammaRamp(const uint16_t* ramp)
{
    EngineDeviceState& d = g_device;
    // A null ramp keeps the stored one. The copy is made even with no device set up, so that
    // SetUpDevice can apply it later.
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
    InitMeshCache();
    d.FootprintHeights[0] = firstHeight;
    d.FootprintHeights[1] = secondHeight;
    ClearVisibleTileList();
    // Every float-to-integer conversion of the engine rounds by adding
    // 1.5 x 2^23, which needs round-to-nearest.
    d.SavedRounding = std::fegetround();
    std::fesetround(FE_TONEAREST);
    uint16_t ramp[kGammaRampEntries];
    // A straight line: entry 128 is 32768 and the last is 255 * 256 = 65280.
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
    // The heap goes after the records, primitives and resources, mirroring EngineInit, which
    // creates it first.
    EngineHeapRelease();
    std::fesetround(d.SavedRounding);
}

// ---------------------------------------------------------------------------
// The program's OpenGL device.

namespace {

// Owns the driver. g_driver may point to the same object, so RemoveProgramDevice3D clears that
// pointer before the reset.
std::unique_ptr<platform::Device3DDriver> g_programDriver;

// DDBD_16, DDBD_24 and DDBD_32: the z-buffer depths the device takes.
constexpr uint32_t kZBufferDepths = 0x400 | 0x200 | 0x100;

// Probes by opening the driver and closing it again; an empty list means no usable 3-D device.
std::vector<Device3DReport> ReportProgramDevices(const DisplayDriverReport&)
{
    std::vector<Device3DReport> devices;
    if (!g_programDriver)
        return devices;
    char renderer[128] = "";
    bool software = false;
    if (!g_programDriver->OpenDirect3D()) {
        if (platform::GetOpenGLRendererInfo(g_programDriver.get(), renderer, int32_t(sizeof renderer), software) &&
            software)
            LogMessage("3-D device: OpenGL on %s is a software renderer, no 3-D hardware (DEEPS_OPENGL=1 takes it)\n",
                       renderer);
        else
            LogMessage("3-D device: no OpenGL 3.3 context\n");
        return devices;
    }
    platform::GetOpenGLRendererInfo(g_programDriver.get(), renderer, int32_t(sizeof renderer), software);
    g_programDriver->CloseDirect3D();
    Device3DReport report;
    report.description = "OpenGL 3.3 HAL";
    report.name = renderer;
    report.hardware.flags = 1;
    report.hardware.textureCaps = 1;        // perspective-correct
    report.hardware.textureFilterCaps = 2;  // bilinear
    report.hardware.zBufferBitDepths = kZBufferDepths;
    devices.push_back(report);
    LogMessage("3-D device: OpenGL 3.3 on %s%s\n", renderer, software ? " (software renderer, as asked)" : "");
    return devices;
}

// A channel of a surface pixel widened to 8 bits: (pixel & mask) >> shift
// indexes a table of the widened levels (value x 255 / largest value, so
// the largest becomes 255).
struct ChannelReader {
    uint32_t mask = 0;
    uint32_t shift = 0;
    uint8_t levels[256] = {};

    explicit ChannelReader(uint32_t channelMask)
    {
        // With no mask the scan below would have no set bit to stop at. The zeroed fields then
        // make Read return 0 for every pixel.
        if (!channelMask)
            return;
        while (!((channelMask >> shift) & 1u))
            ++shift;
        uint32_t bits = 0;
        while (shift + bits < 32 && ((channelMask >> (shift + bits)) & 1u))
            ++bits;
        // Wider channels keep their top 8 bits.
        if (bits > 8) {
            // A 10-bit mask of 0x3FF00000 has shift 20 and becomes shift 22 with 8 bits.
            shift += bits - 8;
            bits = 8;
        }
        mask = ((1u << bits) - 1u) << shift;
        const uint32_t top = (1u << bits) - 1u;
        // For the 5-bit mask 0xF800 the shift is 11 and top is 31, so level 16 becomes 16 * 255 /
        // 31 = 131.
        for (uint32_t v = 0; v <= top; ++v)
            levels[v] = uint8_t(v * 255u / top);
    }
    uint32_t Read(uint32_t pixel) const { return levels[(pixel & mask) >> shift]; }
};

bool IsXrgb8888(const QvPixelFormat& format)
{
    return format.bitsPerPixel == 32 && format.redMask == 0xFF0000u && format.greenMask == 0xFF00u &&
           format.blueMask == 0xFFu;
}

// The pixel loops handle 2 or 4 bytes a pixel through channel masks, so other depths and palettes
// are refused.
bool TransferableSurface(const QvSurface& surface)
{
    const uint32_t bits = surface.format.bitsPerPixel;
    return surface.data && (bits == 16 || bits == 32) && !surface.format.palettised;
}

} // namespace

void InstallProgramDevice3D(bool headless, bool openGLAsked)
{
    // An earlier driver and its hooks go first, so that installing can be repeated. After either
    // early return below no program driver is installed.
    RemoveProgramDevice3D();
    if (headless && !openGLAsked) {
        LogMessage("3-D device: none in a headless run\n");
        return;
    }
    platform::OpenGLDriverOptions options;
    options.AllowSoftwareRenderer = openGLAsked;
    options.Context = headless ? platform::OpenGLContextSource::Surfaceless
                               : platform::OpenGLContextSource::HiddenWindow;
    g_programDriver = platform::CreateOpenGLDriver(options);
    if (!g_programDriver) {
        LogMessage("3-D device: this build has no OpenGL back end\n");
        return;
    }
    SetDevice3DDriver(g_programDriver.get());
    SetDevice3DSource(&ReportProgramDevices);
    SetZBufferAttacher(&AttachDeviceZBuffer);
    SetZBufferClearHook(&ClearDeviceDepth);
}

void RemoveProgramDevice3D()
{
    if (!g_programDriver)
        return;
    // The engine's device may have been made by this driver and must go before it. The hooks are
    // cleared too, so that they do not reach a destroyed driver, while a different driver set in
    // g_driver is left in place.
    ReleaseDeviceObjects();
    SetZBufferClearHook(nullptr);
    SetZBufferAttacher(nullptr);
    SetDevice3DSource(nullptr);
    if (g_driver == g_programDriver.get())
        SetDevice3DDriver(nullptr);
    g_programDriver.reset();
}

int32_t AttachDeviceZBuffer(int32_t, int32_t, int32_t bits)
{
    return g_driver && (bits == 16 || bits == 24 || bits == 32) && FindUsable3DDevice() >= 0 ? 1 : 0;
}

void ClearDeviceDepth()
{
    EngineDeviceState& d = g_device;
    if (d.SetUp && d.Device)
        platform::ClearOpenGLDepth(d.Device);
}

bool BeginDeviceFrame(const QvSurface& surface, uint64_t changeCount, bool countKnown)
{
    EngineDeviceState& d = g_device;
    if (!d.SetUp || !d.Device || !TransferableSurface(surface))
        return false;
    // With count 12 noted after the last frame, a call with 12 keeps the device's picture and one
    // with 13 uploads again. An unknown count leads to an upload.
    if (countKnown && d.DeviceHasSurface && changeCount == d.SurfaceChanges)
        return true;
    const size_t width = size_t(d.ScreenWidth);
    const int32_t rows = std::min(d.ScreenHeight, surface.height);
    const int32_t columns = std::min(d.ScreenWidth, surface.width);
    // A smaller surface does not cover the frame, so the rest is filled with opaque black;
    // otherwise each pixel is overwritten below and filling would be wasted.
    if (rows < d.ScreenHeight || columns < d.ScreenWidth)
        d.TransferPixels.assign(width * size_t(d.ScreenHeight), 0xFF000000u);
    else
        d.TransferPixels.resize(width * size_t(d.ScreenHeight));
    if (IsXrgb8888(surface.format)) {
        for (int32_t y = 0; y < rows; ++y) {
            const uint8_t* row = surface.data + int64_t(y) * surface.pitch;
            uint32_t* out = d.TransferPixels.data() + size_t(y) * width;
            std::memcpy(out, row, size_t(columns) * 4);
            // The surface's top byte is not an alpha value, so it is forced to opaque.
            for (int32_t x = 0; x < columns; ++x)
                out[x] |= 0xFF000000u;
        }
    } else {
        const ChannelReader red(surface.format.redMask);
        const ChannelReader green(surface.format.greenMask);
        const ChannelReader blue(surface.format.blueMask);
        for (int32_t y = 0; y < rows; ++y) {
            const uint8_t* row = surface.data + int64_t(y) * surface.pitch;
            uint32_t* out = d.TransferPixels.data() + size_t(y) * width;
            for (int32_t x = 0; x < columns; ++x) {
                uint32_t pixel;
                if (surface.format.bitsPerPixel == 32) {
                    // Copying the bytes reads the pixel without asking for an aligned row.
                    std::memcpy(&pixel, row + size_t(x) * 4, 4);
                } else {
                    uint16_t half;
                    std::memcpy(&half, row + size_t(x) * 2, 2);
                    pixel = half;
                }
                out[x] = 0xFF000000u | red.Read(pixel) << 16 | green.Read(pixel) << 8 | blue.Read(pixel);
            }
        }
    }
    if (!platform::WriteOpenGLFrame(d.Device, d.TransferPixels))
        return false;
    // SurfaceChanges is left alone here; it is set through NoteDeviceSurfaceChanges.
    d.DeviceHasSurface = 1;
    return true;
}

bool EndDeviceFrame(QvSurface& surface)
{
    EngineDeviceState& d = g_device;
    if (!d.SetUp || !d.Device || !TransferableSurface(surface))
        return false;
    int32_t width = 0;
    int32_t height = 0;
    if (!platform::ReadOpenGLFrame(d.Device, d.TransferPixels, width, height))
        return false;
    ChannelShift shifts[4];
    SetChannelShifts(surface.format, shifts);
    // The frame and the surface may differ in size: the overlap from the first row and column is
    // copied, and the rest of the surface is left untouched.
    const int32_t rows = std::min(height, surface.height);
    const int32_t columns = std::min(width, surface.width);
    for (int32_t y = 0; y < rows; ++y) {
        const uint32_t* source = d.TransferPixels.data() + size_t(y) * size_t(width);
        uint8_t* row = surface.data + int64_t(y) * surface.pitch;
        if (IsXrgb8888(surface.format)) {
            uint32_t* out = reinterpret_cast<uint32_t*>(row);
            for (int32_t x = 0; x < columns; ++x)
                out[x] = source[x] & 0xFFFFFFu;
        } else if (surface.format.bitsPerPixel == 32) {
            for (int32_t x = 0; x < columns; ++x) {
                const uint32_t c = source[x];
                const uint32_t pixel = shifts[0].Apply(c) | shifts[1].Apply(c) | shifts[2].Apply(c);
                std::memcpy(row + size_t(x) * 4, &pixel, 4);
            }
        } else {
            for (int32_t x = 0; x < columns; ++x) {
                const uint32_t c = source[x];
                const uint16_t pixel = uint16_t(shifts[0].Apply(c) | shifts[1].Apply(c) | shifts[2].Apply(c));
                std::memcpy(row + size_t(x) * 2, &pixel, 2);
            }
        }
    }
    // The device holds the picture just written to the surface, so the next BeginDeviceFrame can
    // skip its upload if the noted count still matches.
    d.DeviceHasSurface = 1;
    return true;
}

void NoteDeviceSurfaceChanges(uint64_t changeCount)
{
    g_device.SurfaceChanges = changeCount;
}
