/*
 * Keeps one screen in the global g_screen: its window, display device, primary and back surfaces,
 * palette, clipper and list of display modes. OpenScreen picks or creates the window and lists the
 * modes; SetScreenMode then creates the device if there is none, tears down the previous mode's
 * surfaces and builds new ones. PresentScreen brings the current draw surface to the display by
 * flip or by blit, depending on the flags the mode was set with. ReleaseScreenMode drops the mode
 * and the device but leaves the screen open, while CloseScreen also gives up the window and the
 * mode list. Other parts of the library follow these changes through events on the display and
 * present channels.
 */
#include "library/gfx/Screen.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "library/EventDispatcher.h"
#include "library/LibraryCore.h"
#include "library/Log.h"
#include "library/gfx/InputSystem.h"

using namespace platform;

namespace {

constexpr size_t kMessageBufferSize = 2048; // characters of ShowFormattedMessage, terminator included

// The temporary window that an exclusive enumeration uses without one of
// its own.
constexpr int32_t kModeListWindowWidth = 1280;
constexpr int32_t kModeListWindowHeight = 1024;

// The screen owns createdWindow, directDraw, the palette, the clipper and the nodes of modes.
// screenWindow may be a window of the caller's, and offscreenDevice is a second pointer to
// directDraw without a reference of its own, so neither is released through that field.
struct ScreenState {
    bool opened = false;
    bool classRegistered = false;
    WindowHandle createdWindow = nullptr;
    WindowHandle screenWindow = nullptr;
    DisplayDevice* directDraw = nullptr;
    DisplayDevice* offscreenDevice = nullptr; // the device the current mode remembered
    // Only the pointer is kept. SetScreenMode passes it on whenever it has to create a device, so
    // what it points at must stay valid after OpenScreen returns.
    const void* deviceGuid = nullptr;
    QvScreenSurface primary;
    QvScreenSurface backBuffer;
    QvScreenSurface modeXBackBuffer;
    QvScreenSurface* currentDraw = nullptr;
    DisplayPalette* palette = nullptr;
    DisplayClipper* clipper = nullptr;
    QvPaletteEntry libraryPalette[256];
    bool active = false;
    bool modeX = false;
    bool fpuFlag = false;
    FpuControlWord fpu;
    QvNodeList modes; // of DisplayMode

    // FreeModeList walks this list before the first mode is ever added, so it must be a proper
    // empty list from the start.
    ScreenState() { InitNodeList(&modes); }
};

ScreenState g_screen;

// The control word is kept in this variable alone: Current and Load read and write it and touch no
// processor register. Each thread has its own, so a Set on one thread cannot be undone by a
// Restore on another.
thread_local uint16_t t_fpuControlWord = 0x037F; // the x87 power-on default

void DispatchScreenEvent(const ScreenEvent& event)
{
    // Handlers receive the address of this copy, so nothing they write there reaches the caller's
    // const event.
    ScreenEvent copy = event;
    EventDispatcher::Dispatch(kEventChannelDisplay, &copy);
}

void DispatchPresentEvent(int32_t kind, QvScreenSurface* surface)
{
    PresentEvent event;
    event.kind = kind;
    event.surface = surface;
    EventDispatcher::Dispatch(kEventChannelPresent, &event);
}

void FreeModeList()
{
    QvListNode* node = FirstNode(&g_screen.modes);
    while (node) {
        // The link lives inside the node, so it has to be read before the node is deleted.
        QvListNode* next = NextNode(node);
        delete static_cast<DisplayMode*>(node);
        node = next;
    }
    InitNodeList(&g_screen.modes);
}

bool AddDisplayMode(const DisplayModeDesc& mode, void*)
{
    auto* node = new (std::nothrow) DisplayMode();
    if (!node)
        return false; // modes listed so far stay
    node->width = mode.width;
    node->height = mode.height;
    node->bitsPerPixel = mode.bitsPerPixel;
    // Inserting after the last node keeps the modes in the order the device reports them. The list
    // owns the node from here on, and FreeModeList deletes it.
    InsertNodeAfter(node, g_screen.modes.last);
    return true;
}

void RegisterScreenWindowClass()
{
    // The class ("_MarlpikeLibScreen": icon, black background) has nothing
    // to register on this platform beyond its procedure, which each window
    // of the class carries.
    g_screen.classRegistered = true;
}

WindowHandle CreateScreenClassWindow(const char* title, int32_t width, int32_t height, bool topmost)
{
    if (!g_screen.classRegistered)
        RegisterScreenWindowClass();
    WindowDesc desc;
    desc.title = title;
    desc.x = 0;
    desc.y = 0;
    desc.width = width;
    desc.height = height;
    desc.topmost = topmost;
    // The window starts hidden; SetScreenMode shows it once a mode is really being set.
    desc.visible = false;
    desc.proc = &ScreenWindowProc;
    return CreateAppWindow(desc);
}

int CreateDirectDraw(const void* guid, DisplayDevice** out)
{
    if (CreateDisplayDevice(guid, out) != DD_OK || !*out)
        return -1;
    // When the screen has a window of its own, creating a device makes that the main window again,
    // even if another was set in the meantime.
    if (g_screen.createdWindow)
        SetMainWindow(g_screen.createdWindow);
    return 0;
}

// Works on a short-lived device of its own, released on every path, so g_screen.directDraw is
// never touched here.
int EnumerateDisplayModes(int exclusive, WindowHandle window, const void* guid)
{
    DisplayDevice* device = nullptr;
    if (CreateDirectDraw(guid, &device) != 0)
        return -1;
    // The old list goes only once a device exists: a failed creation above leaves it as it was,
    // while a failure further down leaves it empty.
    FreeModeList();
    if (exclusive) {
        WindowHandle temporary = nullptr;
        if (!window) {
            // temporary stays null when the caller supplied a window, so the caller's own window
            // is never the one handed to DestroyAppWindow.
            temporary = CreateScreenClassWindow("ModeList", kModeListWindowWidth, kModeListWindowHeight, false);
            if (!temporary) {
                device->Release();
                return -1;
            }
            window = temporary;
        }
        if (device->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_NOWINDOWCHANGES | DDSCL_EXCLUSIVE |
                                                    DDSCL_ALLOWMODEX) != DD_OK) {
            device->Release();
            DestroyAppWindow(temporary);
            return -1;
        }
        device->EnumDisplayModes(&AddDisplayMode, nullptr);
        // Exclusive mode is given up while the window still exists, before a temporary one is
        // destroyed.
        device->SetCooperativeLevel(window, DDSCL_NORMAL);
        DestroyAppWindow(temporary);
    } else {
        device->EnumDisplayModes(&AddDisplayMode, nullptr);
    }
    device->Release();
    return 0;
}

void SetScreenActive(int active)
{
    // The system cursor is hidden over the screen window in either state;
    // the library draws its own.
    g_screen.active = active != 0;
    SetSystemCursorVisible(false);
}

void ReleaseRecord(QvScreenSurface& record)
{
    // The check lets teardown run after a mode change that failed halfway, when some records were
    // never given a surface.
    if (record.surface)
        ReleaseScreenSurface(record);
}

// The surfaces first, then the screen's own reference to the palette: the
// primary that also held one is gone by then. Then the clipper.
void ReleaseScreenObjects()
{
    // With page flipping the back buffer, and in the Mode X case modeXBackBuffer, were obtained
    // from the primary's chain, so they are let go before the primary.
    ReleaseRecord(g_screen.backBuffer);
    ReleaseRecord(g_screen.modeXBackBuffer);
    ReleaseRecord(g_screen.primary);
    if (g_screen.palette)
        g_screen.palette->Release();
    // Cleared so that a second call finds nothing to release: CloseScreen and ReleaseScreenMode
    // reach this function through ReleaseScreenSurfaces and then again through ReleaseDirectDraw.
    g_screen.palette = nullptr;
    if (g_screen.clipper)
        g_screen.clipper->Release();
    g_screen.clipper = nullptr;
}

} // namespace

// ---- FPU control word -------------------------------------------------------

FpuControlWord::~FpuControlWord()
{
    Restore();
}

uint16_t FpuControlWord::Current()
{
    return t_fpuControlWord;
}

void FpuControlWord::Load(uint16_t word)
{
    t_fpuControlWord = word;
}

void FpuControlWord::Set(uint16_t set, uint16_t cleared)
{
    // An earlier Set of this object is taken back first, so savedBits records the surrounding
    // program's bits and not our own. From 0x037F, Set(0, 0x0300) saves 0x0300 and loads 0x007F; a
    // following Set(0x0C00, 0) starts from 0x037F again, saves 0 and loads 0x0F7F.
    const uint16_t base = Undo(Current());
    savedBits = uint16_t(base & (set | cleared));
    // Set bits are applied after the cleared ones, so a bit named in both arguments ends up set.
    Load(uint16_t((base & ~cleared) | set));
    setBits = set;
    clearedBits = cleared;
}

uint16_t FpuControlWord::Undo(uint16_t word) const
{
    // While a Set is in effect, only the bits it named are replaced by the saved ones; whatever
    // other code has changed in the remaining bits survives.
    return uint16_t((word & ~(setBits | clearedBits)) | savedBits);
}

void FpuControlWord::Restore()
{
    // Zero masks mean no Set is in effect, so repeated calls, such as those of
    // ReleaseScreenSurfaces followed by the destructor, load nothing.
    if (setBits != 0 || clearedBits != 0)
        Load(Undo(Current()));
    setBits = 0;
    clearedBits = 0;
}

// Puts the bits of the last Set back if other code has changed them, answering 1 when it loaded
// the word and 0 when it did not. savedBits is left alone, so a later Restore still returns to the
// bits from before the Set.
int FpuControlWord::Reapply()
{
    const uint16_t word = Current();
    if ((word & setBits) != setBits || (word & clearedBits) != 0) {
        Load(uint16_t((word & ~clearedBits) | setBits));
        return 1;
    }
    return 0;
}

// ---- opening and closing ------------------------------------------------------

int OpenScreen(const void* deviceGuid, int exclusiveEnumeration, WindowHandle window, WindowHandle enumerationWindow)
{
    // A second open succeeds without looking at its arguments: the window and device of the first
    // stay in force until CloseScreen.
    if (g_screen.opened)
        return 0;
    SetMainWindow(window);
    if (!window) {
        DisplayModeDesc desktop;
        GetDesktopDisplayMode(desktop);
        // Without a window from the caller, the screen makes its own topmost one at the size of
        // the desktop.
        g_screen.createdWindow =
            CreateScreenClassWindow(GetAppName(), int32_t(desktop.width), int32_t(desktop.height), true);
        if (!g_screen.createdWindow)
            return -1;
        SetMainWindow(g_screen.createdWindow);
    }
    if (EnumerateDisplayModes(exclusiveEnumeration, enumerationWindow, deviceGuid) != 0) {
        // A screen that did not open keeps no window of its own.
        if (g_screen.createdWindow) {
            // The main window is cleared before the window is destroyed, so that it never names a
            // window that is gone.
            SetMainWindow(nullptr);
            DestroyAppWindow(g_screen.createdWindow);
            g_screen.createdWindow = nullptr;
        }
        return -1;
    }
    g_screen.deviceGuid = deviceGuid;
    // The back buffer has no surface yet, so PresentScreen answers -1 until SetScreenMode has
    // built one.
    g_screen.currentDraw = &g_screen.backBuffer;
    g_screen.opened = true;
    return 0;
}

void CloseScreen()
{
    if (g_screen.opened) {
        // Surfaces, device and window go in this order: ReleaseScreenSurfaces needs the device to
        // leave exclusive mode, and that call needs the window.
        ReleaseScreenSurfaces();
        ReleaseDirectDraw();
        if (g_screen.createdWindow) {
            // The main window is cleared only if it is still ours; one that someone else has set
            // since is left in place.
            if (GetMainWindow() == g_screen.createdWindow)
                SetMainWindow(nullptr);
            DestroyAppWindow(g_screen.createdWindow);
            g_screen.createdWindow = nullptr;
        }
        g_screen.screenWindow = nullptr;
        g_screen.opened = false;
    }
    // Runs even when the screen is not open, because a failed open can leave nodes in the list.
    // Pointers obtained from GetFirstDisplayMode are invalid afterwards.
    FreeModeList();
}

bool IsScreenOpen()
{
    return g_screen.opened;
}

void ReleaseDirectDraw()
{
    if (!g_screen.directDraw)
        return;
    // The device takes everything it made with it; the screen's own
    // records let go of theirs first, so that no handle outlives it.
    ReleaseScreenObjects();
    g_screen.directDraw->RestoreDisplayMode();
    g_screen.directDraw->Release();
    g_screen.directDraw = nullptr;
    // This pointed at the device just released and held no reference to it.
    g_screen.offscreenDevice = nullptr;
}

void ReleaseScreenSurfaces()
{
    // These resets happen even without a primary; the release event and the rest follow only when
    // a mode had one. The device itself is kept, so that SetScreenMode can build the next mode on
    // it.
    g_screen.fpuFlag = false;
    g_screen.fpu.Restore();
    g_screen.active = false;
    if (!g_screen.primary.surface)
        return;
    ScreenEvent event;
    event.kind = kScreenEventRelease;
    // Sent while the surfaces still exist, so that listeners can let go of what depends on them.
    DispatchScreenEvent(event);
    if (g_screen.directDraw)
        g_screen.directDraw->SetCooperativeLevel(g_screen.screenWindow, DDSCL_NORMAL);
    ReleaseScreenObjects();
}

int ReleaseScreenMode()
{
    // The surfaces go first because the release event and the return to the normal cooperative
    // level belong to a living device. The window, the mode list and the opened state stay, so
    // SetScreenMode may follow without another OpenScreen.
    ReleaseScreenSurfaces();
    ReleaseDirectDraw();
    return 0;
}

// ---- setting a mode -----------------------------------------------------------

int32_t SetScreenMode(int32_t width, int32_t height, int32_t bits, uint32_t flags, const QvPaletteEntry* palette)
{
    if (g_screen.fpuFlag)
        g_screen.fpu.Reapply();
    // This must come before the windowed check: the alternative flag implies page flipping, so
    // combined with a window it is refused as well.
    if (flags & kScreenPageFlipAlt)
        flags |= kScreenPageFlip;
    // A window cannot flip, so it is always presented by blitting. The refusal returns before any
    // event is sent or surface released, leaving the previous mode running.
    if (flags & kScreenWindowed) {
        if (flags & kScreenPageFlip)
            return -1;
        flags |= kScreenBlitPresent;
    }
    const bool windowed = (flags & kScreenWindowed) != 0;

    // Listeners hear of the change first, then of the release if a mode was set, and of the new
    // mode only at the very end. A change that fails sends no mode-set event.
    ScreenEvent setting;
    setting.kind = kScreenEventSetting;
    DispatchScreenEvent(setting);
    ReleaseScreenSurfaces();

    if (!g_screen.directDraw && CreateDirectDraw(g_screen.deviceGuid, &g_screen.directDraw) != 0) {
        ReleaseDirectDraw();
        ShowFormattedMessage("Failed to create Direct Draw object");
        return -1;
    }
    DisplayDevice* dd = g_screen.directDraw;

    if (windowed) {
        DisplayModeDesc desktop;
        HRESULT hr = dd->GetDisplayMode(desktop);
        if (hr != DD_OK)
            return hr;
        // A windowed mode does not switch the display, so its depth must be the desktop's: asking
        // for 8 bits on a 32-bit desktop gives -1. The previous mode's surfaces are already gone
        // by then.
        if (int32_t(desktop.bitsPerPixel) != bits)
            return -1;
    }

    g_screen.offscreenDevice = dd;
    // A window the screen created takes precedence over the main window.
    g_screen.screenWindow = g_screen.createdWindow ? g_screen.createdWindow : GetMainWindow();
    ShowAppWindow(g_screen.screenWindow, true);
    // Window messages already waiting are handled by default, not by their
    // windows' procedures, so that nothing reacts to them mid-change. Input
    // is not discarded with them: the back end's device events go to the
    // input layer at once (a key released now must not stay down), and
    // typed characters and pointer moves are queued again behind the flush
    // for the next pump.
    WindowMessage waiting;
    // Held back until the queue is empty: posting them again inside the loop would feed it its own
    // messages, and it would never end.
    std::vector<WindowMessage> input;
    while (PeekWindowMessage(waiting, true)) {
        if (waiting.message == WM_PLATFORMEVENT &&
            HandleInputWindowMessage(waiting.window, waiting.message, waiting.wParam,
                                     reinterpret_cast<intptr_t>(&waiting.event)))
            continue;
        if (waiting.message == WM_CHAR || waiting.message == WM_MOUSEMOVE) {
            input.push_back(waiting);
            continue;
        }
        DefaultWindowProc(waiting.window, waiting.message, waiting.wParam, waiting.lParam);
    }
    for (const WindowMessage& message : input)
        PostWindowMessage(message);
    YieldThread();

    g_screen.active = true;

    uint32_t level = windowed ? DDSCL_NORMAL : (DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DDSCL_ALLOWMODEX);
    // fpuFlag makes the next SetScreenMode reapply these bits before it starts;
    // ReleaseScreenSurfaces clears the flag and restores the word.
    if (flags & kScreenFpuSetup) {
        level |= DDSCL_FPUSETUP;
        g_screen.fpuFlag = true;
        g_screen.fpu.Set(0x3F, 0x01);
    }
    HRESULT hr = dd->SetCooperativeLevel(g_screen.screenWindow, level);
    if (hr != DD_OK) {
        ReleaseDirectDraw();
        return hr;
    }

    if (windowed) {
        // Made here but attached to the primary further down, because no primary exists yet.
        hr = dd->CreateClipper(&g_screen.clipper);
        if (hr == DD_OK)
            hr = g_screen.clipper->SetWindow(g_screen.screenWindow);
        if (hr != DD_OK) {
            ReleaseDirectDraw();
            return hr;
        }
    } else {
        hr = dd->SetDisplayMode(uint32_t(width), uint32_t(height), uint32_t(bits));
        if (hr != DD_OK) {
            ReleaseDirectDraw();
            return hr;
        }
    }

    if (palette) {
        std::memcpy(g_screen.libraryPalette, palette, sizeof(g_screen.libraryPalette));
    } else {
        // Without a caller's palette the library gets a ramp of equal red and blue: entry 200
        // becomes red 200, green 0, blue 200. The flags fields keep what they held.
        for (int i = 0; i < 256; ++i) {
            g_screen.libraryPalette[i].red = uint8_t(i);
            g_screen.libraryPalette[i].green = 0;
            g_screen.libraryPalette[i].blue = uint8_t(i);
        }
    }

    // Only 8-bit modes get a palette object. At other depths g_screen.palette stays null, and the
    // palette functions work on libraryPalette alone.
    if (bits == 8) {
        DisplayPaletteEntry entries[256];
        const QvPaletteEntry* from = palette ? palette : g_screen.libraryPalette;
        for (int i = 0; i < 256; ++i)
            entries[i] = DisplayPaletteEntry{from[i].red, from[i].green, from[i].blue, from[i].flags};
        hr = dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &g_screen.palette);
        if (hr != DD_OK) {
            ReleaseDirectDraw();
            return hr;
        }
    }

    DisplaySurfaceDesc primaryDesc;
    primaryDesc.flags = DDSD_CAPS;
    primaryDesc.caps = DDSCAPS_PRIMARYSURFACE;
    if (flags & kScreenPageFlip) {
        primaryDesc.flags |= DDSD_BACKBUFFERCOUNT;
        primaryDesc.caps |= DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        primaryDesc.backBufferCount = (flags & kScreenTwoBackBuffers) ? 2 : 1;
    }
    if (flags & kScreen3D)
        primaryDesc.caps |= DDSCAPS_3DDEVICE;
    hr = dd->CreateSurface(primaryDesc, &g_screen.primary.surface);
    if (hr != DD_OK) {
        dd->SetCooperativeLevel(g_screen.screenWindow, DDSCL_NORMAL);
        ReleaseDirectDraw();
        return hr;
    }

    DisplaySurfaceDesc described;
    // The surface is asked what it really is, because Mode X is a property of the display mode
    // that was obtained and not one of the flags passed in.
    hr = g_screen.primary.surface->GetSurfaceDesc(described);
    if (hr != DD_OK) {
        ReleaseRecord(g_screen.primary);
        ReleaseDirectDraw();
        return hr;
    }
    g_screen.modeX = (described.caps & DDSCAPS_MODEX) != 0;
    // For blitted presenting in Mode X, the plain primary is replaced by a flip chain with one
    // back buffer. PresentScreen then blits into modeXBackBuffer and flips it, while drawing still
    // goes to the separate backBuffer made below.
    if (g_screen.modeX && (flags & kScreenBlitPresent)) {
        ReleaseRecord(g_screen.primary);
        DisplaySurfaceDesc chainDesc;
        chainDesc.flags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        chainDesc.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        chainDesc.backBufferCount = 1;
        hr = dd->CreateSurface(chainDesc, &g_screen.primary.surface);
        if (hr != DD_OK) {
            ReleaseDirectDraw();
            return hr;
        }
        hr = g_screen.primary.surface->GetAttachedSurface(DDSCAPS_BACKBUFFER, &g_screen.modeXBackBuffer.surface);
        if (hr != DD_OK)
            return hr;
    }

    if (flags & kScreenPageFlip) {
        // The back buffer belongs to the primary's chain, so kScreenVideoMemory, which only
        // applies to a separate surface, has no effect here.
        hr = g_screen.primary.surface->GetAttachedSurface(DDSCAPS_BACKBUFFER, &g_screen.backBuffer.surface);
        if (hr != DD_OK)
            return hr;
    } else {
        DisplaySurfaceDesc backDesc;
        backDesc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        backDesc.width = uint32_t(width);
        backDesc.height = uint32_t(height);
        // A separate back buffer lives in system memory unless video memory was asked for.
        backDesc.caps = DDSCAPS_OFFSCREENPLAIN |
                        ((flags & kScreenVideoMemory) ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
        if (flags & kScreen3D)
            backDesc.caps |= DDSCAPS_3DDEVICE;
        if (!windowed) {
            // In the display's own format, which in a full-screen mode is
            // the mode's.
            backDesc.flags |= DDSD_PIXELFORMAT;
            backDesc.format = DisplayFormatForDepth(uint32_t(bits));
        }
        hr = dd->CreateSurface(backDesc, &g_screen.backBuffer.surface);
        if (hr != DD_OK) {
            ReleaseRecord(g_screen.primary);
            if (g_screen.palette)
                g_screen.palette->Release();
            // Must be null before ReleaseDirectDraw, which would otherwise release the same
            // reference a second time.
            g_screen.palette = nullptr;
            ReleaseDirectDraw();
            return hr;
        }
    }

    if (windowed) {
        g_screen.primary.surface->SetClipper(g_screen.clipper);
        // In an 8-bit window, libraryPalette takes on the system's colours in place of those
        // stored above, while the palette object keeps the entries it was created with.
        if (bits == 8) {
            DisplayPaletteEntry system[256];
            GetSystemPaletteEntries(0, 256, system);
            for (int i = 0; i < 256; ++i) {
                g_screen.libraryPalette[i].red = system[i].red;
                g_screen.libraryPalette[i].green = system[i].green;
                g_screen.libraryPalette[i].blue = system[i].blue;
                g_screen.libraryPalette[i].flags = system[i].flags;
            }
        }
    }
    if (bits == 8)
        g_screen.primary.surface->SetPalette(g_screen.palette);

    // flags now carries the bits implied above, such as blitted presenting for a window.
    // PresentScreen later chooses its path from the primary's creationFlags.
    InitScreenSurface(g_screen.primary, width, height, uint32_t(bits), flags);
    InitScreenSurface(g_screen.backBuffer, width, height, uint32_t(bits), flags);
    // A surface chosen earlier through SetCurrentDrawSurface does not carry over into the new
    // mode.
    g_screen.currentDraw = &g_screen.backBuffer;

    ScreenEvent set;
    set.kind = kScreenEventModeSet;
    set.width = width;
    set.height = height;
    set.bitsPerPixel = uint8_t(bits);
    set.windowed = 0;
    DispatchScreenEvent(set);
    return 0;
}

// ---- presenting -----------------------------------------------------------------

int32_t PresentScreen(int noWait)
{
    QvScreenSurface* current = g_screen.currentDraw ? g_screen.currentDraw : &g_screen.backBuffer;
    // Nothing to present: -1, and no present event is sent.
    if (!g_screen.primary.surface || !current->surface)
        return -1;
    HRESULT hr = DD_OK;
    if (g_screen.primary.creationFlags & kScreenPageFlip) {
        DispatchPresentEvent(kPresentBeforeFlip, current);
        const uint32_t flipFlags = noWait ? 0 : DDFLIP_WAIT;
        // A display that stays busy must not hang the frame: the flip is
        // tried a bounded number of times, yielding between tries, and the
        // busy result is returned when it never goes through.
        int attempts = 0;
        // Tries at least once. Only the two busy results lead to another try; success or a
        // different error ends the loop at once.
        do {
            if (attempts > 0)
                YieldThread();
            hr = g_screen.primary.surface->Flip(current->surface, flipFlags);
            ++attempts;
        } while ((hr == DDERR_SURFACEBUSY || hr == DDERR_WASSTILLDRAWING) && attempts < kMaxFlipAttempts);
        if (hr == DDERR_SURFACEBUSY || hr == DDERR_WASSTILLDRAWING)
            LogMessage("Screen: flip still busy after %d attempts (0x%08X)\n", attempts, uint32_t(hr));
        // Sent whether or not the flip succeeded, so that every before event has its after event.
        DispatchPresentEvent(kPresentAfterFlip, current);
    } else {
        DispatchPresentEvent(kPresentBeforeBlit, current);
        if (g_screen.primary.creationFlags & kScreenWindowed) {
            // The client area's origin (0, 0) is converted to screen coordinates: a 640 x 480
            // client area at (100, 50) gives the target 100, 50, 740, 530. The whole source is
            // blitted into it, so it is stretched when the client area's size differs from the
            // surface's.
            int32_t x = 0, y = 0, w = 0, h = 0;
            GetAppWindowClientRect(GetMainWindow(), w, h);
            AppWindowClientToScreen(GetMainWindow(), x, y);
            DisplayRect target{x, y, x + w, y + h};
            hr = g_screen.primary.surface->Blt(&target, current->surface, nullptr, DDBLT_WAIT, nullptr);
        } else if (g_screen.modeX && g_screen.modeXBackBuffer.surface) {
            // Two steps: the frame is copied into the chain's back buffer, which is flipped to the
            // front only if the copy succeeded, so that a failed copy does not bring an old frame
            // forward.
            hr = g_screen.modeXBackBuffer.surface->BltFast(0, 0, current->surface, nullptr,
                                                           noWait ? 0 : DDBLTFAST_WAIT);
            if (hr == DD_OK)
                hr = g_screen.primary.surface->Flip(g_screen.modeXBackBuffer.surface, noWait ? 0 : DDFLIP_WAIT);
        } else {
            hr = g_screen.primary.surface->BltFast(0, 0, current->surface, nullptr, noWait ? 0 : DDBLTFAST_WAIT);
        }
        DispatchPresentEvent(kPresentAfterBlit, current);
    }
    // Both surfaces are restored, but the frame is not presented again and the lost result is
    // still returned. Restoring brings back the memory and not the picture, so the caller has to
    // draw it anew.
    if (hr == DDERR_SURFACELOST) {
        RestoreScreenSurface(g_screen.primary);
        RestoreScreenSurface(*current);
    }
    return hr;
}

int32_t PresentAndClearScreen(uint32_t colour, uint8_t paletteIndex)
{
    int32_t hr = PresentScreen(0);
    // Clears after presenting, even if that failed. The answer is the result of presenting; that
    // of the fill is dropped.
    if (g_screen.currentDraw)
        FillScreenSurface(*g_screen.currentDraw, nullptr, colour, paletteIndex, 0);
    return hr;
}

void SetCurrentDrawSurface(QvScreenSurface* surface)
{
    // Null selects the back buffer. Only the pointer is kept, so a surface of the caller's must
    // outlive its time as the current one.
    g_screen.currentDraw = surface ? surface : &g_screen.backBuffer;
}

int IsScreenActive()
{
    return g_screen.active ? 1 : 0;
}

DisplayDevice* GetDirectDraw(int addReference)
{
    // With addReference the caller must release the device itself; without it the pointer is only
    // good until ReleaseDirectDraw. It is null while no device exists.
    if (addReference && g_screen.directDraw)
        g_screen.directDraw->AddRef();
    return g_screen.directDraw;
}

// ---- palette ----------------------------------------------------------------------

QvPaletteEntry* GetLibraryPalette()
{
    // This is the live array. Writing to it directly does not change the display's palette;
    // SetPaletteEntries updates both.
    return g_screen.libraryPalette;
}

void SetPaletteEntries(const QvPaletteEntry* entries, uint32_t first, uint32_t count)
{
    // A range past the 256 entries is cut at the end of the palette.
    if (!entries || first >= 256)
        return;
    // Comparing with 256 - first cannot overflow, as first + count could. With first 250 and count
    // 20, six entries are taken. entries[0] goes to index first.
    if (count > 256 - first)
        count = 256 - first;
    std::memcpy(g_screen.libraryPalette + first, entries, count * sizeof(QvPaletteEntry));
    if (g_screen.palette && g_screen.primary.surface) {
        DisplayPaletteEntry converted[256];
        for (uint32_t i = 0; i < count; ++i)
            converted[i] = DisplayPaletteEntry{entries[i].red, entries[i].green, entries[i].blue, entries[i].flags};
        g_screen.palette->SetEntries(first, count, converted);
    }
}

// Reads through the palette object when there is one and refreshes libraryPalette on the way. The
// buffer is returned in every case, even when it was not filled: with first past the end or a
// failed read its contents are unchanged.
QvPaletteEntry* GetPaletteEntries(QvPaletteEntry* buffer, uint32_t first, uint32_t count)
{
    if (!buffer || first >= 256)
        return buffer;
    if (count > 256 - first)
        count = 256 - first;
    if (g_screen.palette) {
        DisplayPaletteEntry read[256];
        if (g_screen.palette->GetEntries(first, count, read) == DD_OK) {
            for (uint32_t i = 0; i < count; ++i)
                g_screen.libraryPalette[first + i] = QvPaletteEntry{read[i].red, read[i].green, read[i].blue,
                                                                    read[i].flags};
            std::memcpy(buffer, g_screen.libraryPalette + first, count * sizeof(QvPaletteEntry));
        }
    } else {
        std::memcpy(buffer, g_screen.libraryPalette + first, count * sizeof(QvPaletteEntry));
    }
    return buffer;
}

// ---- message boxes ------------------------------------------------------------------

int ScreenMessageBox(WindowHandle owner, const char* text, const char* caption, uint32_t type)
{
    // With a display object the box would first flip to the desktop's
    // surface; the stand-in's desktop is always visible beside the window.
    WindowHandle window = g_screen.screenWindow ? g_screen.screenWindow : g_screen.createdWindow;
    // A topmost window could cover the box, so it gives up that state until the box is answered.
    // It gets it back only if it had it before.
    const bool wasTopmost = IsAppWindowTopmost(window);
    if (wasTopmost)
        SetAppWindowTopmost(window, false);
    int answer = ShowMessageBox(owner, text, caption, type);
    if (wasTopmost)
        SetAppWindowTopmost(window, true);
    return answer;
}

int ShowFormattedMessage(const char* format, ...)
{
    char text[kMessageBufferSize];
    text[0] = '\0';
    if (format) {
        va_list args;
        va_start(args, format);
        // Longer text is cut to 2047 characters and the terminator.
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
    }
    WindowHandle owner = g_screen.screenWindow ? g_screen.screenWindow : GetMainWindow();
    return ScreenMessageBox(owner, text, "TO DO", MB_OK | MB_TASKMODAL);
}

// ---- window procedure ------------------------------------------------------------------

intptr_t ScreenWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case WM_ACTIVATE:
        // Only the main window's activation counts for the screen. The message then goes on to the
        // hook or the default procedure like any other.
        if (window == GetMainWindow()) {
            // The low 16 bits hold the activation state and the high ones whether the window is
            // minimised: 0x00010001 gives 1, WA_ACTIVE.
            const uintptr_t state = wParam & 0xFFFF;
            const int active = (state == WA_ACTIVE || state == WA_CLICKACTIVE) ? 1 : 0;
            SetScreenActive(active);
            ScreenEvent event;
            event.kind = kScreenEventActivate;
            event.active = active;
            DispatchScreenEvent(event);
        }
        break;
    case WM_CLOSE:
        // Closing is only recorded as a request. Returning 0 keeps the default procedure from
        // destroying the window, and the hook does not see the message.
        SetCloseRequested(1);
        return 0;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of the command itself, so they are masked off before
        // comparing. Swallowing the command keeps Alt or F10 from opening the window menu.
        if ((wParam & 0xFFF0) == SC_KEYMENU)
            return 0;
        break;
    default:
        break;
    }
    // An installed hook takes the place of the default procedure, so it must pass on what it does
    // not handle.
    if (WindowProc hook = GetWindowProcHook())
        return hook(window, message, wParam, lParam);
    return DefaultWindowProc(window, message, wParam, lParam);
}

// ---- accessors -----------------------------------------------------------------------

const DisplayMode* GetFirstDisplayMode()
{
    // The nodes belong to the screen and are valid until the modes are listed again or CloseScreen
    // frees them.
    return static_cast<const DisplayMode*>(FirstNode(&g_screen.modes));
}

const DisplayMode* GetNextDisplayMode(const DisplayMode* mode)
{
    return mode ? static_cast<const DisplayMode*>(NextNode(mode)) : nullptr;
}

QvScreenSurface& GetPrimarySurface()
{
    return g_screen.primary;
}

QvScreenSurface& GetBackBufferSurface()
{
    return g_screen.backBuffer;
}

QvScreenSurface* GetCurrentDrawSurface()
{
    return g_screen.currentDraw ? g_screen.currentDraw : &g_screen.backBuffer;
}

WindowHandle GetScreenWindow()
{
    return g_screen.screenWindow;
}

DisplayPalette* GetScreenPalette()
{
    // No reference is added, and the pointer is null unless an 8-bit mode is set. It must not be
    // used after the mode is released.
    return g_screen.palette;
}

DisplayDevice* GetOffscreenSurfaceDevice()
{
    return g_screen.offscreenDevice;
}
