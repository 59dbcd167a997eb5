#pragma once
// The display device: display modes, cooperative levels, surfaces, flip
// chains, palettes and clippers, with the result codes and flags of the
// DirectDraw interface that the library screen was written against.
//
// Surfaces are memory buffers in both back ends. Whatever reaches the
// primary surface (a flip, a blit onto it) is presented: the SDL back end
// uploads it to the window's streaming texture, the headless back end keeps
// a copy that a test can read or write to a PNG. The present converts, so
// every depth can be shown on any desktop.
//
// Objects are reference counted (AddRef / Release, starting at 1). Releasing
// the device releases every surface, palette and clipper made from it: they
// lose their pixels and answer DDERR_SURFACELOST / DDERR_GENERIC from then
// on, but the handles stay safe to Release.
#include <cstdint>
#include <vector>

#include "platform/Window.h"

namespace platform {

using HRESULT = int32_t;

constexpr HRESULT DD_OK = 0;
constexpr HRESULT DDERR_GENERIC = static_cast<HRESULT>(0x80004005);
constexpr HRESULT DDERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001);
constexpr HRESULT DD_E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT DDERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT DDERR_INVALIDPARAMS = static_cast<HRESULT>(0x80070057);
constexpr HRESULT DDERR_INVALIDMODE = static_cast<HRESULT>(0x88760078);
constexpr HRESULT DDERR_INVALIDRECT = static_cast<HRESULT>(0x88760096);
constexpr HRESULT DDERR_NOEXCLUSIVEMODE = static_cast<HRESULT>(0x887600E1);
constexpr HRESULT DDERR_NOTFOUND = static_cast<HRESULT>(0x887600FF);
constexpr HRESULT DDERR_SURFACEBUSY = static_cast<HRESULT>(0x887601AE);
constexpr HRESULT DDERR_SURFACELOST = static_cast<HRESULT>(0x887601C2);
constexpr HRESULT DDERR_WASSTILLDRAWING = static_cast<HRESULT>(0x8876021C);
constexpr HRESULT DDERR_NOTFLIPPABLE = static_cast<HRESULT>(0x88760246);
constexpr HRESULT DDERR_NOTLOCKED = static_cast<HRESULT>(0x88760248);

// Cooperative levels.
constexpr uint32_t DDSCL_FULLSCREEN = 0x1;
constexpr uint32_t DDSCL_ALLOWMODEX = 0x40;
constexpr uint32_t DDSCL_NORMAL = 0x8;
constexpr uint32_t DDSCL_EXCLUSIVE = 0x10;
constexpr uint32_t DDSCL_NOWINDOWCHANGES = 0x4;
constexpr uint32_t DDSCL_FPUSETUP = 0x800;

// Surface capabilities.
constexpr uint32_t DDSCAPS_BACKBUFFER = 0x4;
constexpr uint32_t DDSCAPS_COMPLEX = 0x8;
constexpr uint32_t DDSCAPS_FLIP = 0x10;
constexpr uint32_t DDSCAPS_FRONTBUFFER = 0x20;
constexpr uint32_t DDSCAPS_OFFSCREENPLAIN = 0x40;
constexpr uint32_t DDSCAPS_PRIMARYSURFACE = 0x200;
constexpr uint32_t DDSCAPS_SYSTEMMEMORY = 0x800;
constexpr uint32_t DDSCAPS_3DDEVICE = 0x2000;
constexpr uint32_t DDSCAPS_VIDEOMEMORY = 0x4000;
constexpr uint32_t DDSCAPS_MODEX = 0x200000;

// Surface-description fields.
constexpr uint32_t DDSD_CAPS = 0x1;
constexpr uint32_t DDSD_HEIGHT = 0x2;
constexpr uint32_t DDSD_WIDTH = 0x4;
constexpr uint32_t DDSD_PITCH = 0x8;
constexpr uint32_t DDSD_BACKBUFFERCOUNT = 0x20;
constexpr uint32_t DDSD_PIXELFORMAT = 0x1000;

// Blit, fast-blit, flip and lock flags.
constexpr uint32_t DDBLT_COLORFILL = 0x400;
constexpr uint32_t DDBLT_DDFX = 0x800;
constexpr uint32_t DDBLT_KEYSRC = 0x8000;
constexpr uint32_t DDBLT_WAIT = 0x1000000;
constexpr uint32_t DDBLTFAST_SRCCOLORKEY = 0x1;
constexpr uint32_t DDBLTFAST_WAIT = 0x10;
constexpr uint32_t DDBLTFX_NOTEARING = 0x8;
constexpr uint32_t DDFLIP_WAIT = 0x1;
constexpr uint32_t DDLOCK_WAIT = 0x1;
constexpr uint32_t DDCKEY_SRCBLT = 0x8;

// Driver capabilities (the second word): the primary surface has a gamma
// control.
constexpr uint32_t DDCAPS2_PRIMARYGAMMA = 0x00020000;

// Palette capabilities.
constexpr uint32_t DDPCAPS_8BIT = 0x4;
constexpr uint32_t DDPCAPS_ALLOW256 = 0x40;

struct DisplayPixelFormat {
    uint32_t bitsPerPixel = 0; // 8, 16, 24 or 32
    uint32_t palettised = 0;   // 1 for 8-bit surfaces (indices into a palette)
    uint32_t redMask = 0;
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;
    uint32_t alphaMask = 0;
};

// The display's pixel format at a depth: 8 palettised, 16 as 565 (or 555
// after SetDisplay16BitLayout555), 24 as 0xRRGGBB, 32 as 0x00RRGGBB.
DisplayPixelFormat DisplayFormatForDepth(uint32_t bitsPerPixel);

struct DisplaySurfaceDesc {
    uint32_t flags = 0;          // DDSD_* fields that are valid
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t pitch = 0;           // bytes per row
    uint32_t backBufferCount = 0;
    void* surface = nullptr;     // locked pixels, else null
    DisplayPixelFormat format;
    uint32_t caps = 0;           // DDSCAPS_*
};

struct DisplayRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0; // right and bottom exclusive
};

struct DisplayBltFx {
    uint32_t effects = 0;     // DDBLTFX_*
    uint32_t fillColour = 0;  // pixel value for DDBLT_COLORFILL
};

struct DisplayModeDesc {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerPixel = 0;
};

// 4-byte palette entry as the library keeps it.
struct DisplayPaletteEntry {
    uint8_t red = 0, green = 0, blue = 0, flags = 0;
};

// The driver's capabilities as GetCaps reports them (the stand-in fills
// only the two words the library reads).
struct DisplayCaps {
    uint32_t caps = 0;   // DDCAPS_*
    uint32_t caps2 = 0;  // DDCAPS2_*
};

// A gamma ramp in the DirectDraw layout: 256 entries for red, then green,
// then blue; 0..65535, the top byte is the output level.
struct DisplayGammaRamp {
    uint16_t red[256] = {};
    uint16_t green[256] = {};
    uint16_t blue[256] = {};
};

class DisplayDevice;
class DisplaySurface;

class DisplayObject {
public:
    uint32_t AddRef();
    uint32_t Release();
    uint32_t RefCount() const;

protected:
    DisplayObject() = default;
    virtual ~DisplayObject() = default;
    virtual void Detach() {}
    friend class DisplayDevice;
    friend struct DisplayRegistry;
    uint32_t m_refs = 1;
    DisplayDevice* m_device = nullptr; // null once the device is gone
};

class DisplayPalette : public DisplayObject {
public:
    HRESULT SetEntries(uint32_t first, uint32_t count, const DisplayPaletteEntry* entries);
    HRESULT GetEntries(uint32_t first, uint32_t count, DisplayPaletteEntry* entries) const;
    // Test hook: the next reads fail with DDERR_GENERIC.
    void SimulateReadFailure(bool fail) { m_failReads = fail; }
    const DisplayPaletteEntry* Entries() const { return m_entries; }

private:
    friend class DisplayDevice;
    DisplayPalette() = default;
    DisplayPaletteEntry m_entries[256]{};
    bool m_failReads = false;
};

class DisplayClipper : public DisplayObject {
public:
    HRESULT SetWindow(WindowHandle window);
    WindowHandle Window() const { return m_window; }

private:
    friend class DisplayDevice;
    DisplayClipper() = default;
    WindowHandle m_window = nullptr;
};

// The primary surface's gamma control. Every present of the primary maps
// its pixels' channels through the ramp (a lookup table on the top bytes);
// the identity ramp (entry i = i x 256) changes nothing. The control holds
// a reference to its surface; after the device is gone it answers
// DDERR_SURFACELOST.
class DisplayGammaControl : public DisplayObject {
public:
    HRESULT GetGammaRamp(uint32_t flags, DisplayGammaRamp& ramp) const;
    HRESULT SetGammaRamp(uint32_t flags, const DisplayGammaRamp& ramp);

private:
    friend class DisplaySurface;
    DisplayGammaControl() = default;
    void Detach() override;
    DisplaySurface* m_surface = nullptr;
};

class DisplaySurface : public DisplayObject {
public:
    HRESULT GetSurfaceDesc(DisplaySurfaceDesc& desc) const;
    HRESULT Lock(const DisplayRect* rect, DisplaySurfaceDesc& desc, uint32_t flags);
    HRESULT Unlock(const void* pointer);
    // Stretching blit; colour fill with DDBLT_COLORFILL (source null).
    HRESULT Blt(const DisplayRect* destRect, DisplaySurface* source, const DisplayRect* sourceRect, uint32_t flags,
                const DisplayBltFx* fx);
    HRESULT BltFast(int32_t x, int32_t y, DisplaySurface* source, const DisplayRect* sourceRect, uint32_t flags);
    // Shows target (null: the next buffer of the chain); buffers really swap.
    HRESULT Flip(DisplaySurface* target, uint32_t flags);
    HRESULT GetAttachedSurface(uint32_t caps, DisplaySurface** out);
    HRESULT SetColorKey(uint32_t flags, uint32_t low, uint32_t high);
    HRESULT SetPalette(DisplayPalette* palette);
    HRESULT SetClipper(DisplayClipper* clipper);
    HRESULT IsLost() const;
    HRESULT Restore();
    // The gamma control of a primary surface (QueryInterface for
    // IDirectDrawGammaControl); DD_E_NOINTERFACE for any other surface
    // and when the driver reports no DDCAPS2_PRIMARYGAMMA.
    HRESULT QueryGammaControl(DisplayGammaControl** out);

    // Test hooks.
    void SimulateLoss() { m_lost = true; }
    bool IsLocked() const { return m_lockCount > 0; }
    // The next count flips answer result (e.g. DDERR_WASSTILLDRAWING).
    void SimulateFlipResults(HRESULT result, uint32_t count)
    {
        m_flipResult = result;
        m_flipResultCount = count;
    }
    uint32_t FlipCalls() const { return m_flipCalls; }
    uint32_t LastBltFlags() const { return m_lastBltFlags; }
    uint32_t LastFillValue() const { return m_lastFillValue; }
    uint32_t LastFlipFlags() const { return m_lastFlipFlags; }
    const uint8_t* Pixels() const { return m_pixels.empty() ? nullptr : m_pixels.data(); }
    // Counts the calls that may have changed the pixels (locks, blits onto
    // the surface, flips of its chain), so that a device drawing into a copy
    // of them knows when to take them again.
    uint64_t ChangeCount() const { return m_changes; }

private:
    friend class DisplayDevice;
    DisplaySurface() = default;
    void Detach() override;
    bool Contains(int32_t x, int32_t y) const;
    void PresentIfPrimary();

    friend class DisplayGammaControl;
    DisplaySurfaceDesc m_desc;
    std::vector<uint8_t> m_pixels;
    uint32_t m_lockCount = 0;
    bool m_lost = false;
    bool m_hasKey = false;
    uint32_t m_keyLow = 0, m_keyHigh = 0;
    DisplayPalette* m_palette = nullptr;
    DisplayClipper* m_clipper = nullptr;
    // Flip chain: the primary owns the list (front first), back buffers
    // point at the primary.
    std::vector<DisplaySurface*> m_chain;
    DisplaySurface* m_chainOwner = nullptr;
    HRESULT m_flipResult = DD_OK;
    uint32_t m_flipResultCount = 0;
    uint32_t m_flipCalls = 0;
    uint32_t m_lastBltFlags = 0;
    uint32_t m_lastFillValue = 0;
    uint32_t m_lastFlipFlags = 0;
    uint64_t m_changes = 0;
    // The gamma ramp's lookup table (R, G, B: 256 output levels each) and
    // whether it differs from the identity.
    uint8_t m_gammaTable[3 * 256] = {};
    bool m_gammaActive = false;
    bool m_gammaSet = false;     // m_gammaRamp holds a ramp (else the identity)
    DisplayGammaRamp m_gammaRamp;
};

class DisplayDevice : public DisplayObject {
public:
    using EnumModesCallback = bool (*)(const DisplayModeDesc& mode, void* context); // false stops

    HRESULT EnumDisplayModes(EnumModesCallback callback, void* context);
    HRESULT SetCooperativeLevel(WindowHandle window, uint32_t flags);
    HRESULT SetDisplayMode(uint32_t width, uint32_t height, uint32_t bitsPerPixel);
    HRESULT RestoreDisplayMode();
    HRESULT GetDisplayMode(DisplayModeDesc& mode) const;
    HRESULT CreateSurface(const DisplaySurfaceDesc& desc, DisplaySurface** out);
    HRESULT CreatePalette(uint32_t caps, const DisplayPaletteEntry* entries, DisplayPalette** out);
    HRESULT CreateClipper(DisplayClipper** out);
    // The driver's and the emulation layer's capabilities (either may be
    // null). The driver reports DDCAPS2_PRIMARYGAMMA unless a test took it.
    HRESULT GetCaps(DisplayCaps* driver, DisplayCaps* emulation) const;

    uint32_t CooperativeLevel() const { return m_coopFlags; }
    WindowHandle CooperativeWindow() const { return m_coopWindow; }
    // Test hook: every surface made by this device reports itself lost, as
    // after another program took the display.
    void SimulateLoseAllSurfaces();

private:
    friend HRESULT CreateDisplayDevice(const void* deviceGuid, DisplayDevice** out);
    friend class DisplaySurface;
    DisplayDevice() = default;
    ~DisplayDevice() override;
    void Own(DisplayObject* child);
    void Disown(DisplayObject* child);
    friend class DisplayObject;

    std::vector<DisplayObject*> m_children;
    WindowHandle m_coopWindow = nullptr;
    uint32_t m_coopFlags = 0;
    DisplayModeDesc m_mode;
    bool m_modeSet = false;
};

// DirectDrawCreate: the device for a GUID (null = the primary display).
HRESULT CreateDisplayDevice(const void* deviceGuid, DisplayDevice** out);
// Test hook: the next count creations fail with DDERR_GENERIC.
void SimulateDisplayDeviceCreateFailures(uint32_t count);
// Test hook: full-screen primaries report the Mode X capability, as the
// low-resolution modes of old display cards did.
void SimulateModeXPrimaries(bool modeX);
// Test hook: the driver reports no gamma control on the primary surface.
void SimulateNoPrimaryGamma(bool none);

// The desktop's mode. The stand-in reports 16 bits per pixel (presents
// convert, so every depth shows), at the SDL desktop's size or 1280x1024.
bool GetDesktopDisplayMode(DisplayModeDesc& mode);
// Test hooks: a different desktop (0 width restores the default), and the
// 16-bit layout that the display reports.
void SetDesktopDisplayModeOverride(uint32_t width, uint32_t height, uint32_t bitsPerPixel);
void SetDisplay16BitLayout555(bool use555);

// The desktop's system palette, which a windowed 8-bit mode adopts. The
// stand-in's is a grey ramp: entry i = {i, i, i}.
void GetSystemPaletteEntries(uint32_t first, uint32_t count, DisplayPaletteEntry* entries);

// The last frame presented into a window, as 0x00RRGGBB pixels.
struct PresentedFrame {
    uint64_t count = 0; // frames presented into the window so far
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels; // width x height, rows top to bottom
};
bool GetPresentedFrame(WindowHandle window, PresentedFrame& frame);
uint64_t GetPresentCount(WindowHandle window);
// Writes the last presented frame as an 8-bit RGB PNG. False on any error.
bool WritePresentedFramePng(WindowHandle window, const char* path);

// Expands width pixels of a row of the given format to 0x00RRGGBB (8-bit
// rows through the palette). Used by every present.
void ExpandRowToXrgb(const uint8_t* source, const DisplayPixelFormat& format, const DisplayPaletteEntry* palette,
                     int32_t width, uint32_t* destination);

} // namespace platform
