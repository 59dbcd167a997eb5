#pragma once
// The engine's device state and set-up: which path draws (the software
// rasteriser or the Direct3D-shaped hardware device), what the device
// offers (EngineFlags), the software path's buffers, the hardware gamma
// ramp, and the engine's initialisation and shutdown around them.
#include <cstdint>

#include <vector>

#include "engine/RenderQueue.h"
#include "platform/Device3D.h"

struct QvSurface;
namespace platform {
class DisplaySurface;
}

// What device set-up asks of the display: the draw surface's size, the
// back surface (the software path picks its 16-bit layout from it), the
// driver's capabilities, the primary surface's gamma control and the
// hardware 3-D driver (none: no hardware 3-D).
class CEngineDisplay {
public:
    virtual ~CEngineDisplay() = default;
    virtual bool GetDrawSurfaceSize(int32_t& width, int32_t& height) = 0;
    virtual platform::DisplaySurface* GetBackSurface() { return nullptr; }
    // DDCAPS2 bits of the driver.
    virtual uint32_t GetDriverCaps2() { return 0; }
    // Hands a 3 x 256 ramp (R, G, B) to the primary's gamma control (taken
    // from the primary surface at the first call).
    virtual void SetGammaRamp(const uint16_t* ramp) { (void)ramp; }
    // Releases the gamma control (device release).
    virtual void ReleaseGammaControl() {}
    virtual platform::Device3DDriver* GetDevice3DDriver() { return nullptr; }
    // The bits of the z-buffer the display attached to the draw surface (0:
    // none); the hardware device's depth buffer has them.
    virtual int32_t GetZBufferBits() { return 24; }
};

inline constexpr int32_t kGammaRampEntries = 3 * 256;

struct EngineDeviceState {
    uint16_t Flags = 0;             // EngineFlags
    int32_t SetUp = 0;
    int32_t DeviceLost = 0;
    int32_t ScreenWidth = 0;
    int32_t ScreenHeight = 0;
    int32_t ReducedTextures = 0;
    CEngineDisplay* Display = nullptr;
    // Software path.
    uint32_t* ColourBuffer = nullptr;
    uint16_t* DepthBuffer = nullptr;
    int32_t ColourPitch = 0;        // bytes
    int32_t DepthPitch = 0;
    int32_t BuffersAllocated = 0;
    // Direct3D path.
    platform::Device3DDriver* Driver = nullptr;
    platform::Device3D* Device = nullptr;
    int32_t Direct3DOpen = 0;
    int32_t GammaControl = 0;
    uint16_t GammaRamp[kGammaRampEntries] = {};
    uint32_t TestTextures[3] = {};  // "EngineTestLight", "EngineTestCross", "EngineTextureWhite"
    // The hardware present: whether the device's framebuffer holds the draw
    // surface's pixels, and the surface's change count when it last did.
    int32_t DeviceHasSurface = 0;
    uint64_t SurfaceChanges = 0;
    std::vector<uint32_t> TransferPixels;  // ARGB, ScreenWidth x ScreenHeight
    // Engine life.
    int32_t Initialised = 0;
    int32_t SavedRounding = 0;
    float FootprintHeights[2] = {};
    int32_t ShadowLevel = 0;
};
EngineDeviceState& GetEngineDeviceState();

// Sets the device up on the display with the flags (bit 0: software);
// false, with everything made so far released, when a step fails.
bool SetUpDevice(CEngineDisplay& display, uint16_t flags, int32_t reducedTextures);
// Releases every device object (nothing when none is set up).
void ReleaseDeviceObjects();
// The capability check of a set-up; corrects flags, false when the device
// lacks what the engine needs.
bool CheckDeviceCapabilities(uint16_t& flags, uint32_t driverCaps2, platform::Device3D* device);

void EngineInit(float firstHeight, float secondHeight, const char* textureCacheFolder, uint64_t heapBytes);
void EngineShutdown();
bool IsEngineInitialised();

// Copies a 1,536-byte ramp in; hands it to the gamma control when a device
// with gamma is set up.
void ApplyGammaRamp(const uint16_t* ramp);
void ReapplyGammaRamp();

// The texture-operation value of the video settings (0, 1 or 2; no
// registry name).
extern int32_t g_TextureOperationValue;

// The program's hardware 3-D driver (InstallProgramDevice3D installs the
// OpenGL one; none in tests and headless runs unless they install one).
void SetDevice3DDriver(platform::Device3DDriver* driver);
platform::Device3DDriver* GetDevice3DDriver();

// The program's hardware 3-D device over OpenGL, installed at start-up: the
// device table's 3-D device source (which probes for an OpenGL 3.3 context
// and reports one hardware device with perspective-correct texturing,
// bilinear filtering and a z-buffer), the device driver, the display's
// z-buffer attacher and its clear hook. With openGLAsked false a software
// renderer (llvmpipe, softpipe) counts as no hardware, and a headless run
// installs nothing; with it, a headless run takes EGL's surfaceless
// context. Every probe's answer goes to the message log.
void InstallProgramDevice3D(bool headless, bool openGLAsked);
void RemoveProgramDevice3D();
// The display's z-buffer attacher and clear hook while a device is
// installed: 1 for 16, 24 or 32 bits when the device table has a usable
// device (device set-up gives the device's depth buffer the attached bits);
// the clear sets the hardware device's depth buffer to the farthest depth.
int32_t AttachDeviceZBuffer(int32_t width, int32_t height, int32_t bits);
void ClearDeviceDepth();

// The hardware present around the device's drawing: BeginDeviceFrame hands
// the draw surface (locked) to the device when the processor changed it
// (changeCount differs from the last read-back's, or the device never had
// it); EndDeviceFrame reads the device's frame back into the surface. Only
// 16- and 32-bit surfaces take part; false for others or without a device.
bool BeginDeviceFrame(const QvSurface& surface, uint64_t changeCount, bool countKnown);
bool EndDeviceFrame(QvSurface& surface);
// Records the surface's change count after the read-back's unlock.
void NoteDeviceSurfaceChanges(uint64_t changeCount);

// The dynamic shadow textures (with the shadows, engine/Shadows.h).
void MakeDynamicShadowTextures();
// The tile records' part of start-up and shut-down (engine/VisibleTiles.h).
void ClearVisibleTileList();
void FreeAllTileRecords();
