#pragma once
// The library screen: the one display of the program, its window, the list
// of display modes, the current mode with its primary surface, back buffer,
// palette and clipper, and the presentation of each frame.
//
// Free functions over static state (there is one screen), on the main
// thread. Mode changes, activation and presents are announced through the
// event dispatcher: ScreenEvent on channel 0, PresentEvent on channel 1.
// Results are 0 for success and -1 or a display result code for failure.
#include <cstdint>

#include "library/NodeList.h"
#include "library/gfx/PixelConverter.h"
#include "library/gfx/ScreenSurface.h"
#include "platform/Display.h"
#include "platform/Window.h"

// Flags of SetScreenMode.
constexpr uint32_t kScreenBlitPresent = 0x01;  // present by blitting; always with windowed
constexpr uint32_t kScreenPageFlip = 0x02;     // the primary is a flip chain
constexpr uint32_t kScreenPageFlipAlt = 0x04;  // implies page flipping
constexpr uint32_t kScreen3D = 0x08;           // primary and back buffer are 3-D render targets
constexpr uint32_t kScreenWindowed = 0x10;     // desktop depth, clipper, blit into the client area
constexpr uint32_t kScreenVideoMemory = 0x20;  // an off-screen back buffer in video memory
constexpr uint32_t kScreenFpuSetup = 0x40;     // all six x87 exception bits masked
constexpr uint32_t kScreenTwoBackBuffers = 0x80; // with page flipping: two back buffers

// ScreenEvent kinds (channel 0).
constexpr int32_t kScreenEventActivate = 4;  // the window was activated or deactivated
constexpr int32_t kScreenEventRelease = 5;   // the mode's surfaces are about to be released
constexpr int32_t kScreenEventSetting = 6;   // a mode is about to be set
constexpr int32_t kScreenEventModeSet = 7;   // a mode has been set

struct ScreenEvent {
    int32_t kind = 0;
    int32_t active = 0;       // kind 4: 1 or 0
    int32_t width = 0;        // kind 7
    int32_t height = 0;       // kind 7
    uint8_t bitsPerPixel = 0; // kind 7
    int32_t windowed = 0;     // kind 7: 0 from SetScreenMode, whatever its flags
};

// PresentEvent kinds (channel 1).
constexpr int32_t kPresentBeforeBlit = 0;
constexpr int32_t kPresentAfterBlit = 1;
constexpr int32_t kPresentBeforeFlip = 2;
constexpr int32_t kPresentAfterFlip = 3;

struct PresentEvent {
    int32_t kind = 0;
    QvScreenSurface* surface = nullptr; // the current draw surface
};

// One entry of the display-mode list (a QvNodeList), in enumeration order:
// its links, then the mode.
struct DisplayMode : QvListNode {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerPixel = 0;
};

// Changes bits of the x87 control word and can undo exactly that change.
// On x86-64 the arithmetic runs on SSE, so the word is kept per thread here
// and never loaded into the processor; the calls stay where the screen
// makes them.
class FpuControlWord {
public:
    FpuControlWord() = default;
    virtual ~FpuControlWord();

    void Set(uint16_t setBits, uint16_t clearedBits);
    uint16_t Undo(uint16_t word) const;
    void Restore();
    // 1 when the word had lost the change and it was loaded again.
    int Reapply();

    static uint16_t Current();
    static void Load(uint16_t word);

    uint16_t savedBits = 0;
    uint16_t setBits = 0;
    uint16_t clearedBits = 0;
};

// Opens the screen once: window (or a new top-most screen window of the
// desktop's size when none is given) and the display-mode list. A second
// call returns 0 and changes nothing.
int OpenScreen(const void* deviceGuid, int exclusiveEnumeration, platform::WindowHandle window,
               platform::WindowHandle enumerationWindow);
// When open: releases the mode's surfaces, the display object and the
// created window; always frees the display-mode list.
void CloseScreen();
int32_t SetScreenMode(int32_t width, int32_t height, int32_t bitsPerPixel, uint32_t flags,
                      const QvPaletteEntry* palette);
int ReleaseScreenMode();
void ReleaseScreenSurfaces();
void ReleaseDirectDraw();

// Presents the current draw surface; noWait = 1 passes no wait flags.
int32_t PresentScreen(int noWait);
int32_t PresentAndClearScreen(uint32_t colour, uint8_t paletteIndex);
// Null selects the back buffer.
void SetCurrentDrawSurface(QvScreenSurface* surface);

int IsScreenActive();
platform::DisplayDevice* GetDirectDraw(int addReference);

void SetPaletteEntries(const QvPaletteEntry* entries, uint32_t first, uint32_t count);
QvPaletteEntry* GetPaletteEntries(QvPaletteEntry* buffer, uint32_t first, uint32_t count);
// The program's copy of the palette (256 entries).
QvPaletteEntry* GetLibraryPalette();

int ScreenMessageBox(platform::WindowHandle owner, const char* text, const char* caption, uint32_t type);
// Formats into 2048 characters (longer text is cut) and shows it over the
// screen window with caption "TO DO".
int ShowFormattedMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The screen window's procedure: activation, close and the Alt key; every
// other message goes to the application's window-procedure hook.
intptr_t ScreenWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Screen state for the display object, the drawing API and the cursor.
bool IsScreenOpen();
// The display-mode list in enumeration order: the first mode and the one
// after a mode, null at the end.
const DisplayMode* GetFirstDisplayMode();
const DisplayMode* GetNextDisplayMode(const DisplayMode* mode);
QvScreenSurface& GetPrimarySurface();
QvScreenSurface& GetBackBufferSurface();
QvScreenSurface* GetCurrentDrawSurface();
platform::WindowHandle GetScreenWindow();
// The display palette of an 8-bit mode, or null.
platform::DisplayPalette* GetScreenPalette();
// The display object that the current mode remembered for off-screen
// surfaces, or null.
platform::DisplayDevice* GetOffscreenSurfaceDevice();

// Most flip attempts one present makes while the display says busy.
constexpr int kMaxFlipAttempts = 1000;
