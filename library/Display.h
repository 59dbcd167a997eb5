#pragma once
// CDisplay: the library's one object between the program and the screen.
// It picks the display device, opens the full-screen screen or the windowed
// library window, switches modes, locks the surface 2-D drawing goes to,
// presents and clears frames, keeps the standard colours, forwards window
// events to up to eight handlers, lists the current device's 3-D devices,
// takes screenshots, and holds the processor information and moon phase.
// The logs and the error-screen state are the library's log holder
// (g_LibraryLogs), which the display object takes over when it opens.
#include <cstdint>

#include "library/ErrorReport.h"
#include "library/LibraryWindow.h"
#include "library/RegistryKey.h"
#include "library/SystemInfo.h"
#include "library/gfx/PixelConverter.h"
#include "library/gfx/ScreenSurface.h"
#include "library/gfx/Surface.h"
#include "platform/Window.h"

// One standard colour: its channels and, with a palette, the nearest entry.
struct QvStandardColour {
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    uint8_t alpha = 255;
    uint8_t index = 0;
    uint32_t Value() const { return uint32_t(alpha) << 24 | uint32_t(red) << 16 | uint32_t(green) << 8 | blue; }
};

enum StandardColour : int32_t { kColourRed, kColourGreen, kColourBlue, kColourBlack, kColourWhite, kStandardColours };

// Red, green, blue, black and white with alpha 255 and, with a palette, the
// index of each one's nearest palette colour (0 without one).
void SetStandardColours(QvStandardColour colours[kStandardColours], const QvPaletteEntry* palette);
// The index of the palette entry nearest to (red, green, blue) by squared
// distance; ties go to the least sum of absolute differences, then to the
// entry with the least 2R^2 + 2G^2 + B^2, then to the lowest index.
uint8_t FindNearestPaletteColour(const QvPaletteEntry* palette, uint8_t red, uint8_t green, uint8_t blue);
// The colour of entry index of the current palette (the screen's library
// palette), alpha 255, with index as its palette index.
QvStandardColour ColourFromPaletteIndex(uint8_t index);

struct QvDisplayMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    int32_t windowed = 0;
    int32_t swap = 0;
    int32_t hardware3D = 0;
};

// One 3-D device of the current card.
struct QvD3DDeviceInfo {
    QvGuid guid;
    char description[64] = "";
    char name[64] = "";
    uint32_t hardwareFlags = 0;
    uint32_t softwareFlags = 0;
};

// What the display needs of the input layer. The input system's facade is
// the default (DefaultDisplayInputHooks); a test may install its own, and a
// null entry then does nothing (the mouse reads as (0, 0)).
struct DisplayInputHooks {
    int32_t (*openKeyboard)() = nullptr;   // 0 or negative
    int32_t (*openMouse)() = nullptr;
    void (*closeKeyboard)() = nullptr;
    void (*closeMouse)() = nullptr;
    void (*getMousePosition)(int32_t& x, int32_t& y) = nullptr;
    void (*setMousePosition)(int32_t x, int32_t y) = nullptr;
    void (*setMouseLimits)(const QvRect& limits) = nullptr;
    // Takes the accumulated movement (and clears it).
    void (*takeMouseMovement)(float& x, float& y) = nullptr;
    void (*freezeCursorAnimation)(int32_t freeze) = nullptr;
    // Sees every window message first; true when it was the input layer's
    // own event and needs nothing more.
    bool (*windowMessage)(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) = nullptr;
};
void SetDisplayInputHooks(const DisplayInputHooks& hooks);
// The input system's operations: the keyboard and mouse devices, the mouse
// stage's position, bounds and movement, the cursor and the devices' window
// messages.
DisplayInputHooks DefaultDisplayInputHooks();

// A display message handler: (event, 0, 0, user); events 0 window
// activated, 1 deactivated, 2 before and 3 after a mode change.
using DisplayMessageHandler = void (*)(int32_t event, int32_t, int32_t, void* user);
inline constexpr int32_t kDisplayHandlerSlots = 8;

// Attaches a z-buffer of the given bits to the draw surface; 1 when
// attached. The 3-D device layer installs it; without it none attaches.
using ZBufferAttacher = int32_t (*)(int32_t width, int32_t height, int32_t bits);
void SetZBufferAttacher(ZBufferAttacher attacher);
// Clears the attached z-buffer to the farthest depth; installed beside the
// attacher. ClearScreen calls it when a z-buffer is attached and the engine
// draws through the hardware device (engine id 2).
using ZBufferClearHook = void (*)();
void SetZBufferClearHook(ZBufferClearHook hook);

class CDisplay {
public:
    CDisplay();
    ~CDisplay();
    CDisplay(const CDisplay&) = delete;
    CDisplay& operator=(const CDisplay&) = delete;

    // 1 on success, 0 on failure.
    int32_t Open();
    void Close();
    bool IsOpen() const { return m_open != 0; }

    int32_t SetScreenMode(const QvDisplayMode& mode);
    int32_t ResetScreenMode();
    int32_t SwapScreen();
    int32_t LockScreen();
    void UnlockScreen();
    bool IsLocked() const { return m_locked != 0; }
    QvScreenSurface* GetDrawSurface();
    QvScreenSurface* GetPrimarySurface();
    const QvSurface& DrawSurfaceDesc() const { return m_drawDesc; }
    void ClearScreen();

    void GetMousePosition(int32_t& x, int32_t& y) const;
    void SetMousePosition(int32_t x, int32_t y);
    void GetMouseMovement(int32_t& x, int32_t& y);

    void AddMessageHandler(DisplayMessageHandler handler, void* user);
    // Removes the handler added with this callback and this user (several
    // engines or worlds may share one callback): the slot it was in,
    // kDisplayHandlerSlots when absent.
    int32_t RemoveMessageHandler(DisplayMessageHandler handler, void* user);
    void CallMessageHandlers(int32_t event);

    bool IsAppActive() const;
    // The chosen device's GUID, or null for the primary driver.
    const QvGuid* GetChosenDeviceGuid() const;
    // 1 and the record, or 0 when index is not below the count.
    int32_t GetD3DDeviceInfo(int32_t index, QvD3DDeviceInfo& out) const;   // the game component calls it GetDeviceEntry
    int32_t GetD3DDeviceCount() const { return m_d3dCount; }
    // 1, or 0 when the folder cannot be made.
    int32_t SaveScreenshot();

    // The library's one processor-speed measurement, the same value the
    // settings choose their defaults by (GetSettingsProcessorSpeed), in MHz.
    float GetProcessorSpeed();
    const QvProcessorInfo& GetProcessorInfo() const { return m_systemInfo.processor; }
    float MoonPhase() const { return m_moonPhase; }
    bool IsNearNewMoon() const;

    const QvDisplayMode& CurrentMode() const { return m_mode; }
    uint64_t VideoMemory() const { return m_videoMemory; }
    bool HasZBuffer() const { return m_zBufferBits != 0; }
    int32_t ZBufferBits() const { return m_zBufferBits; }
    const QvStandardColour& Colour(StandardColour which) const { return m_colours[which]; }
    uint32_t TextColour() const { return m_colours[kColourWhite].Value(); }
    uint8_t TextColourIndex() const { return m_colours[kColourWhite].index; }
    uint32_t HighlightColour() const { return m_colours[kColourRed].Value(); }
    CWindowTest& LibraryWindow() { return m_window; }

    // The logs and error-screen state (the library's log holder).
    QvLogHolder& Logs() { return g_LibraryLogs; }

    // Activity, for the window hook and for code that watches mode resets.
    void OnActivate(bool active);
    int32_t ModeResetRequested() const { return m_resetRequested; }
    int32_t ModeResetDone() const { return m_resetDone; }
    void SetModeResetAllowed(int32_t allowed) { m_resetAllowed = allowed; }

private:
    int32_t OpenScreenForDevice();
    void TearDownScreen();
    void ListD3DDevicesAndVideoMemory();
    void AttachZBuffer();

    int32_t m_open = 0;
    QvDisplayMode m_mode;
    QvSurface m_drawDesc;
    int32_t m_locked = 0;
    QvScreenSurface* m_lockedSurface = nullptr;
    QvStandardColour m_colours[kStandardColours];
    QvD3DDeviceInfo m_d3d[16];
    int32_t m_d3dCount = 0;
    int32_t m_zBufferBits = 0;   // 0: none attached
    int32_t m_chosenDevice = 0;
    int32_t m_openedDevice = -1;
    int32_t m_active = 0;
    int32_t m_deactivated = 0;
    int32_t m_resetRequested = 0;
    int32_t m_resetDone = 0;
    int32_t m_resetAllowed = 1;
    uint64_t m_videoMemory = 0;  // bytes
    struct Handler {
        DisplayMessageHandler callback = nullptr;
        void* user = nullptr;
    } m_handlers[kDisplayHandlerSlots];
    CWindowTest m_window;
    QvSystemInfo m_systemInfo;
    float m_moonPhase = 0.0f;    // -1..+1
    uint16_t m_fpuControlWord = 0;
};

// The program's display object.
CDisplay& GetDisplay();

// The window-procedure hook the display installs, and its channel-0 event
// callback (0 for the event kinds 4, 6 and 7, else nonzero).
intptr_t DisplayWindowHook(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
int32_t DisplayEventHandler(int channel, void* data, void* user);

// The device the screen layer works on; the display remembers it when the
// screen opens.
void SetScreenDeviceGuid(const QvGuid* guid);

// Where characters from the window go (message 258, a wide character): the
// input queue (PostInputMessage) unless a test installs another sink; null
// restores the input queue.
using CharEventSink = void (*)(char16_t character);
void SetDisplayCharSink(CharEventSink sink);

// Test hook: the option -DDD's forced device (-1: none) and whether sound
// is off (the mode change's sound steps run only with sound on; the sound
// system is not part of this build yet, so they do nothing either way).
void SetForcedDisplayDevice(int32_t index);
