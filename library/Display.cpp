/*
 * Runs the program's one display, from choosing a device to presenting frames. Open picks a
 * device, opens the input devices and the screen layer, sets a mode and then installs the window
 * and error hooks; Close undoes this. SetScreenMode rebuilds whatever depends on the mode, either
 * in a window or full screen. Window messages arrive through DisplayWindowHook. When the program
 * becomes active again after losing activation, they only request a reset, which the next
 * SwapScreen carries out. Input is reached through a replaceable table of hooks, and drawing takes
 * place between LockScreen and UnlockScreen.
 */
#include "library/Display.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "library/CodePage.h"
#include "library/DisplayDevice.h"
#include "library/ErrorScreen.h"
#include "library/EventDispatcher.h"
#include "library/LibraryCore.h"
#include "library/Log.h"
#include "library/MoonPhase.h"
#include "library/Screenshot.h"
#include "library/Settings.h"
#include "library/gfx/Draw.h"
#include "library/gfx/InputSystem.h"
#include "library/gfx/Screen.h"

namespace {

using namespace platform;

// ---- the input system's operations, in the shape the display calls them ----

// A device that is already there is what the display needs, so a second
// open (the display reopened without a close between) counts as success.
int32_t OpenInputKeyboard()
{
    int32_t result = 0;
    InitKeyboard(&result);
    return result == kInputAlreadyExists ? 0 : result;
}

int32_t OpenInputMouse()
{
    int32_t result = 0;
    InitMouse(&result);
    return result == kInputAlreadyExists ? 0 : result;
}

void CloseInputKeyboard()
{
    int32_t result = 0;
    ReleaseKeyboard(&result);
}

void CloseInputMouse()
{
    int32_t result = 0;
    ReleaseMouse(&result);
}

void GetInputMousePosition(int32_t& x, int32_t& y)
{
    const QvSharedPoint* position = ::GetMousePosition();
    x = position->x;
    y = position->y;
}

void SetInputMousePosition(int32_t x, int32_t y)
{
    const QvPoint position{x, y};
    ::SetMousePosition(&position);
}

void SetInputMouseLimits(const QvRect& limits)
{
    const int32_t rect[4] = {limits.left, limits.top, limits.right, limits.bottom};
    SetMouseBounds(rect);
}

// The facade truncates the accumulated movement toward zero and clears it.
void TakeInputMouseMovement(float& x, float& y)
{
    const QvPoint* movement = ::GetMouseMovement();
    x = float(movement->x);
    y = float(movement->y);
}

void FreezeInputCursor(int32_t freeze)
{
    FreezeCursorAnimation(freeze);
}

// The default character sink: a character the display received goes back to the input system as a
// WM_CHAR message.
void PostCharacterToInput(char16_t character)
{
    PostInputMessage(WM_CHAR, character);
}

// Being constexpr, it lets g_input be filled at compile time.
constexpr DisplayInputHooks MakeInputHooks()
{
    DisplayInputHooks hooks;
    hooks.openKeyboard = &OpenInputKeyboard;
    hooks.openMouse = &OpenInputMouse;
    hooks.closeKeyboard = &CloseInputKeyboard;
    hooks.closeMouse = &CloseInputMouse;
    hooks.getMousePosition = &GetInputMousePosition;
    hooks.setMousePosition = &SetInputMousePosition;
    hooks.setMouseLimits = &SetInputMouseLimits;
    hooks.takeMouseMovement = &TakeInputMouseMovement;
    hooks.freezeCursorAnimation = &FreezeInputCursor;
    hooks.windowMessage = &HandleInputWindowMessage;
    return hooks;
}

// constinit guarantees the table is complete before static constructors run, so hooks set by one
// of them are not overwritten later. The same holds for g_charSink.
constinit DisplayInputHooks g_input = MakeInputHooks();
ZBufferAttacher g_zBufferAttacher = nullptr;
ZBufferClearHook g_zBufferClear = nullptr;
constinit CharEventSink g_charSink = &PostCharacterToInput;
// A negative value means that no device is forced.
int32_t g_forcedDevice = -1;
QvGuid g_screenDevice;
bool g_screenDeviceIsPrimary = true;

constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
constexpr uint32_t WM_NCACTIVATE = 0x0086;
constexpr uint32_t WM_IME_SETCONTEXT = 0x0281;
constexpr uint32_t WM_WIDECHAR = 1040;  // a private message carrying a wide character

// The flags of the screen layer's mode for a display mode.
uint32_t ScreenFlagsFor(const QvDisplayMode& mode)
{
    // In a window swap is tested first, so hardware3D makes no difference once swap is set. Full
    // screen looks at both: swap with hardware3D gives 73, swap alone 1, hardware3D alone 74,
    // neither 2.
    if (mode.windowed)
        return mode.swap ? 17 : (mode.hardware3D ? 88 : 16);
    if (mode.swap)
        return mode.hardware3D ? 73 : 1;
    return mode.hardware3D ? 74 : 2;
}

// The hook has no display parameter, so this adapter supplies the program's one display.
int32_t ErrorScreenThroughDisplay(const char* kind, const char* fileName, int32_t line, const char* text)
{
    return ShowErrorScreen(GetDisplay(), kind, fileName, line, text);
}

void CloseDisplayForFatalExit()
{
    CDisplay& display = GetDisplay();
    // A fatal exit may come before Open has finished or after Close; nothing is torn down then.
    if (display.IsOpen())
        display.Close();
}

} // namespace

// The table is copied. An entry may be null, since each use tests it first. Change the table
// before Open or after Close; otherwise the devices opened by one set of hooks are closed by
// another.
void SetDisplayInputHooks(const DisplayInputHooks& hooks)
{
    g_input = hooks;
}

DisplayInputHooks DefaultDisplayInputHooks()
{
    return MakeInputHooks();
}

// Takes effect at the next mode change, when AttachZBuffer runs. With null no z-buffer is
// attached.
void SetZBufferAttacher(ZBufferAttacher attacher)
{
    g_zBufferAttacher = attacher;
}

void SetZBufferClearHook(ZBufferClearHook hook)
{
    g_zBufferClear = hook;
}

void SetDisplayCharSink(CharEventSink sink)
{
    // Null brings back the default sink, so g_charSink is never empty.
    g_charSink = sink ? sink : &PostCharacterToInput;
}

// Open uses the index without a range check, and only when software rendering is off. It goes
// ahead of the device remembered in the settings.
void SetForcedDisplayDevice(int32_t index)
{
    g_forcedDevice = index;
}

void SetScreenDeviceGuid(const QvGuid* guid)
{
    g_screenDeviceIsPrimary = guid == nullptr;
    g_screenDevice = guid ? *guid : QvGuid{};
}

uint8_t FindNearestPaletteColour(const QvPaletteEntry* palette, uint8_t red, uint8_t green, uint8_t blue)
{
    if (!palette)
        return 0;
    // Nearest by squared distance; the first exact match wins at once.
    int32_t squared[256];
    // Larger than the greatest possible distance, 3 * 255 * 255 = 195075, so the first entry
    // always lowers it.
    int32_t least = 0x1000000;
    for (int32_t i = 0; i < 256; ++i) {
        const int32_t dr = int32_t(palette[i].red) - red;
        const int32_t dg = int32_t(palette[i].green) - green;
        const int32_t db = int32_t(palette[i].blue) - blue;
        squared[i] = dr * dr + dg * dg + db * db;
        if (squared[i] == 0)
            return uint8_t(i);
        least = std::min(least, squared[i]);
    }
    // Equally near entries: the least sum of absolute differences, then the
    // least weighted brightness 2R^2 + 2G^2 + B^2 of the entry itself, then
    // the lowest index.
    int32_t best = -1;
    int32_t bestAbsolute = INT32_MAX;
    int32_t bestBrightness = INT32_MAX;
    // The second pass looks only at entries that share the least distance. Differences of (3,0,0)
    // and (2,2,1) both square to 9, but their absolute sums are 3 and 5, so the first wins.
    for (int32_t i = 0; i < 256; ++i) {
        if (squared[i] != least)
            continue;
        const QvPaletteEntry& entry = palette[i];
        const int32_t absolute = std::abs(int32_t(entry.red) - red) + std::abs(int32_t(entry.green) - green) +
                                 std::abs(int32_t(entry.blue) - blue);
        const int32_t brightness = 2 * entry.red * entry.red + 2 * entry.green * entry.green + entry.blue * entry.blue;
        // Strict comparisons keep the lowest index on a full tie. For the target (10,10,10), the
        // entries (13,10,10) and (10,10,13) tie on both distances; their brightness is 638 and
        // 569, so the second is taken.
        if (absolute < bestAbsolute || (absolute == bestAbsolute && brightness < bestBrightness)) {
            best = i;
            bestAbsolute = absolute;
            bestBrightness = brightness;
        }
    }
    return uint8_t(best < 0 ? 0 : best);
}

// The order is fixed: red, green, blue, black, white. The palette affects only the index, which is
// 0 for each colour when palette is null.
void SetStandardColours(QvStandardColour colours[kStandardColours], const QvPaletteEntry* palette)
{
    static const uint8_t kRgb[kStandardColours][3] = {
        {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}, {255, 255, 255},
    };
    for (int32_t i = 0; i < kStandardColours; ++i) {
        QvStandardColour& colour = colours[i];
        colour.red = kRgb[i][0];
        colour.green = kRgb[i][1];
        colour.blue = kRgb[i][2];
        colour.alpha = 255;
        colour.index = FindNearestPaletteColour(palette, colour.red, colour.green, colour.blue);
    }
}

// Reads the library's palette at the moment of the call; a later palette change does not update
// the returned colour.
QvStandardColour ColourFromPaletteIndex(uint8_t index)
{
    const QvPaletteEntry& entry = GetLibraryPalette()[index];
    QvStandardColour colour;
    colour.red = entry.red;
    colour.green = entry.green;
    colour.blue = entry.blue;
    colour.alpha = 255;
    colour.index = index;
    return colour;
}

CDisplay& GetDisplay()
{
    // Never destroyed: the screen layer and the platform's windows may be
    // gone by the time static objects are torn down at exit.
    static CDisplay* display = new CDisplay;
    return *display;
}

CDisplay::CDisplay()
{
    // There is no palette yet, so the colours start with index 0.
    SetStandardColours(m_colours, nullptr);
    IdentifyProcessor(m_systemInfo.processor);
}

CDisplay::~CDisplay()
{
    m_window.Close();
}

// Answers 1 on success and 0 on failure. The steps build on each other: the device lists come
// before the choice, the choice before the screen, and the screen before the mode.
int32_t CDisplay::Open()
{
    CVideoSettings& video = GetSettings().Video;

    EnumerateDisplayDevices();
    EnumerateDisplayModes();

    // Choose the device.
    m_chosenDevice = -1;
    // A forced device comes first, then the remembered one if it is marked as working, then a
    // search. Software rendering skips all three and takes the fallback below.
    if (!video.SoftwareRendering) {
        if (g_forcedDevice >= 0) {
            m_chosenDevice = g_forcedDevice;
        } else if (video.GuidIndexVerifiedWorking == 1) {
            m_chosenDevice = video.GuidIndex;
        } else {
            // Counts down, so the usable device with the highest index wins. With three devices
            // where 2 is unusable and 1 is usable, 1 is taken and written to the settings, and
            // device 0 is not asked.
            for (int32_t index = GetDisplayDeviceCount() - 1; index >= 0; --index) {
                if (IsDisplayDeviceUsable(index)) {
                    m_chosenDevice = index;
                    video.SetEngineId(kEngineDirect3D);
                    video.SetGuidIndex(index);
                    break;
                }
            }
        }
    }
    // Reached for software rendering, when no device is usable, or when the remembered index is
    // negative. The software engine then runs on device 0.
    if (m_chosenDevice < 0) {
        video.SetEngineId(kEngineSoftware3DMmx);
        video.SetGuidIndex(0);
        m_chosenDevice = 0;
    }
    SetChosenDisplayDevice(m_chosenDevice);

    // Only negative results are failures; a missing hook counts as success.
    if (g_input.openKeyboard && g_input.openKeyboard() < 0)
        return 0;
    if (g_input.openMouse && g_input.openMouse() < 0)
        return 0;

    if (!OpenScreenForDevice())
        return 0;

    QvDisplayMode mode{video.ScreenWidth, video.ScreenHeight, video.ScreenDepth, video.ScreenWindowed,
                       video.ScreenSwap, video.ScreenHardware3D};
    if (!SetScreenMode(mode)) {
        // If the configured mode fails, 640 by 480 is tried with the same depth and flags. The
        // settings keep the configured size.
        mode.width = 640;
        mode.height = 480;
        if (!SetScreenMode(mode))
            return 0;
    }

    // On a first open the hook goes in only after a mode is up, so messages dispatched during the
    // set-up do not reach OnActivate.
    SetWindowProcHook(&DisplayWindowHook);
    EventDispatcher::Add(kEventChannelDisplay, &DisplayEventHandler, this);

    // The movement is taken and thrown away, so what piled up during the set-up does not show up
    // in the first GetMouseMovement.
    if (g_input.takeMouseMovement) {
        float x = 0.0f, y = 0.0f;
        g_input.takeMouseMovement(x, y);
    }
    m_active = 0;
    m_deactivated = 0;
    m_resetRequested = 0;
    m_resetDone = 0;

    m_moonPhase = ComputeMoonPhase();
    m_fpuControlWord = FpuControlWord::Current();

    SetErrorScreenHook(&ErrorScreenThroughDisplay);
    SetFatalCloseHook(&CloseDisplayForFatalExit);
    // Set last, so the fatal-exit hook acts only on a display that opened completely.
    m_open = 1;
    return 1;
}

// A held lock is given up before the window and the mode go, because the locked surface belongs to
// them. The screen layer closes last. An m_openedDevice of -1 makes the next SetScreenMode open a
// screen again.
void CDisplay::TearDownScreen()
{
    SetAssertHandler(&LibraryAssertBox);
    m_zBufferBits = 0;
    if (m_locked)
        UnlockScreen();
    m_window.Close();
    m_d3dCount = 0;
    ReleaseScreenMode();
    CloseScreen();
    m_openedDevice = -1;
}

// Also works on a display that opened only in part, since the screen is torn down only if there is
// one and the input hooks are tested.
void CDisplay::Close()
{
    if (IsScreenOpen() || m_openedDevice >= 0)
        TearDownScreen();
    if (g_input.closeMouse)
        g_input.closeMouse();
    if (g_input.closeKeyboard)
        g_input.closeKeyboard();
    EventDispatcher::Remove(kEventChannelDisplay, &DisplayEventHandler, this);
    // The hook is removed only while it is still ours; one installed by other code since then
    // stays.
    if (GetWindowProcHook() == &DisplayWindowHook)
        SetWindowProcHook(nullptr);
    SetErrorScreenHook(nullptr);
    g_LibraryLogs.CloseLogs();
    m_open = 0;
}

int32_t CDisplay::OpenScreenForDevice()
{
    // The screen layer holds one device at a time, so an earlier one is torn down first.
    if (IsScreenOpen() || m_openedDevice >= 0)
        TearDownScreen();
    int32_t index = m_chosenDevice;
    const DisplayDeviceRecord* device = GetDisplayDevice(index);
    // An index without a record falls back to device 0. A device without a GUID is opened with a
    // null one.
    if (!device) {
        index = 0;
        device = GetDisplayDevice(0);
    }
    const QvGuid* guid = device && device->hasGuid ? &device->guid : nullptr;
    if (OpenScreen(guid, 0, nullptr, nullptr) != 0)
        return 0;
    SetScreenDeviceGuid(guid);
    m_openedDevice = index;
    CGameSettings& game = GetSettings().Game;
    // A voodoo device other than the first turns the input-thread mouse off whatever the user's
    // setting says; otherwise the setting decides.
    game.InputThreadMouseActive = index > 0 && device && device->voodoo ? 0 : game.UseInputThreadMouse;
    if (g_input.freezeCursorAnimation)
        g_input.freezeCursorAnimation(m_mode.windowed || !game.InputThreadMouseActive ? 1 : 0);
    return 1;
}

int32_t CDisplay::SetScreenMode(const QvDisplayMode& mode)
{
    CVideoSettings& video = GetSettings().Video;
    // A change of device marks the new one as unverified before it is tried; only the end of this
    // method marks it as working. If something fails in between, the next Open does not trust the
    // index and searches again.
    if (m_chosenDevice != m_openedDevice) {
        video.SetGuidIndex(m_chosenDevice);
        video.SetGuidIndexIsDefault(0);
        video.SetGuidIndexVerifiedWorking(0);
        if (!OpenScreenForDevice())
            return 0;
    }
    // Checked before the old mode is given up, so with an unchanged device a refused mode leaves
    // the current screen as it is.
    if (!IsModeAvailable(m_openedDevice, mode.width, mode.height, mode.bitsPerPixel)) {
        LogMessage("Screen Mode %d*%d (%d bpp) is not available\n", mode.width, mode.height, mode.bitsPerPixel);
        return 0;
    }
    // Handlers get event 2 while the old mode is still up and event 3 once the new one is
    // complete. A mode that cannot be opened sends no event 3.
    CallMessageHandlers(2);
    SetAssertHandler(&LibraryAssertBox);
    m_zBufferBits = 0;
    if (m_locked)
        UnlockScreen();

    const uint32_t flags = ScreenFlagsFor(mode);
    // The sound system's output is released and re-created round the mode
    // change when sound is on; this build runs with sound off.

    m_window.Close();
    if (mode.windowed) {
        QvRect client;
        // The client area starts at (50,50), so a 640 by 480 mode spans to (690,530).
        client.Set(50, 50, 50 + mode.width, 50 + mode.height);
        int32_t result = 0;
        if (m_window.Open(&result, client) != 0)
            return 0;
    } else {
        // The leading :: reaches the screen layer's function and not this method of the same name.
        // It answers 0 for success, the opposite of this method. A first failure is retried once
        // after waiting messages have been handled.
        if (::SetScreenMode(mode.width, mode.height, mode.bitsPerPixel, flags, nullptr) != 0) {
            PumpMessages();
            if (::SetScreenMode(mode.width, mode.height, mode.bitsPerPixel, flags, nullptr) != 0)
                return 0;
        }
    }

    // Stored only after the mode is up, so a failure keeps the old description. The device list
    // and the z-buffer below read m_mode and must come after it.
    m_mode = mode;
    ListD3DDevicesAndVideoMemory();
    SetStandardColours(m_colours, nullptr);
    SetAssertHandler(&ReportAssertion);
    AttachZBuffer();

    // Puts the pointer in the middle, at (320,240) for 640 by 480.
    if (g_input.setMousePosition)
        g_input.setMousePosition(mode.width / 2, mode.height / 2);
    if (g_input.setMouseLimits) {
        QvRect limits;
        limits.Set(0, 0, mode.width, mode.height);
        g_input.setMouseLimits(limits);
    }
    CallMessageHandlers(3);
    video.SetGuidIndexIsDefault(0);
    video.SetGuidIndexVerifiedWorking(1);
    return 1;
}

void CDisplay::ListD3DDevicesAndVideoMemory()
{
    m_d3dCount = 0;
    const DisplayDeviceRecord* device = GetDisplayDevice(m_openedDevice);
    if (!device)
        return;
    for (const Device3DRecord& record : device->devices3D) {
        // m_d3d has room for 16 records; further ones are ignored.
        if (m_d3dCount >= 16)
            break;
        QvD3DDeviceInfo& info = m_d3d[m_d3dCount++];
        info.guid = record.guid;
        std::snprintf(info.description, sizeof info.description, "%.63s", record.description);
        std::snprintf(info.name, sizeof info.name, "%.63s", record.name);
        // The capability flags go to one of the two fields, depending on whether the record is
        // hardware, and the other is 0.
        info.hardwareFlags = record.hardware ? record.caps.flags : 0;
        info.softwareFlags = record.hardware ? 0 : record.caps.flags;
    }
    if (device->videoMemory != 0) {
        // Adds width * height * 2 bytes for the screen whatever the depth. At 640 by 480 that is
        // 614400 bytes, or 600K in the log. A device that reports 0 leaves the earlier figure
        // alone.
        m_videoMemory = device->videoMemory + uint64_t(m_mode.width) * uint64_t(m_mode.height) * 2;
        LogMessage("Available Video Memory %dK\n", int32_t(m_videoMemory / 1024));
    }
}

void CDisplay::AttachZBuffer()
{
    m_zBufferBits = 0;
    const int32_t depth = GetSettings().Video.ZBufferDepth;
    static const int32_t kFrom16[] = {16, 32, 24};
    static const int32_t kFrom32[] = {32, 24, 16};
    // The setting gives the first depth to try and the others follow as substitutes: 16 tries 16,
    // 32, 24 and 32 tries 32, 24, 16. Other settings attach nothing. The first accepted depth is
    // kept in m_zBufferBits, which ClearScreen tests.
    const int32_t* order = depth == 16 ? kFrom16 : (depth == 32 ? kFrom32 : nullptr);
    if (!order || !g_zBufferAttacher)
        return;
    for (int i = 0; i < 3; ++i) {
        if (g_zBufferAttacher(m_mode.width, m_mode.height, order[i])) {
            m_zBufferBits = order[i];
            return;
        }
    }
}

int32_t CDisplay::ResetScreenMode()
{
    QvDisplayMode mode = m_mode;
    mode.hardware3D = 1;
    if (mode.bitsPerPixel != 8)
        return SetScreenMode(mode);
    // Only 8-bit modes depend on the palette. It is saved before the mode is set and written back
    // afterwards, and the standard colours are matched again because SetScreenMode resets their
    // indices to 0.
    QvPaletteEntry saved[256];
    GetPaletteEntries(saved, 0, 256);
    const int32_t result = SetScreenMode(mode);
    ::SetPaletteEntries(saved, 0, 256);
    SetStandardColours(m_colours, saved);
    return result;
}

// Performs a requested reset here, between frames, and then presents. m_resetDone is 1 only until
// the next swap. If setting the mode fails, the request stays and is tried again at the next swap.
// With resets not allowed, the request is reported as done without touching the mode.
int32_t CDisplay::SwapScreen()
{
    m_resetDone = 0;
    if (m_resetRequested) {
        if (m_resetAllowed) {
            if (SetScreenMode(m_mode)) {
                m_resetRequested = 0;
                m_resetDone = 1;
            }
        } else {
            m_resetRequested = 0;
            m_resetDone = 1;
        }
    }
    if (m_mode.windowed)
        return m_window.Present();
    return PresentScreen(0);
}

// The surface depends on the current mode, so a pointer kept across a mode change must not be
// used. Null means there is nothing to draw on.
QvScreenSurface* CDisplay::GetDrawSurface()
{
    if (m_mode.windowed)
        return m_window.GetSurface();
    QvScreenSurface& back = GetBackBufferSurface();
    return back.surface ? &back : nullptr;
}

QvScreenSurface* CDisplay::GetPrimarySurface()
{
    QvScreenSurface& primary = ::GetPrimarySurface();
    return primary.surface ? &primary : nullptr;
}

int32_t CDisplay::LockScreen()
{
    QvScreenSurface* surface = GetDrawSurface();
    if (!surface)
        return 0;
    // Locks are not counted: a second call succeeds at once, and a single UnlockScreen ends them
    // all.
    if (m_locked)
        return 1;
    uint8_t* pixels = nullptr;
    if (LockScreenSurface(*surface, &pixels) != 0)
        return 0;
    CopyScreenSurfaceDesc(m_drawDesc, *surface);
    SetDrawScreenSurface(surface);
    // Remembered so that UnlockScreen releases exactly this surface.
    m_lockedSurface = surface;
    m_locked = 1;
    return 1;
}

void CDisplay::UnlockScreen()
{
    if (!m_locked)
        return;
    if (m_lockedSurface)
        UnlockScreenSurface(*m_lockedSurface);
    m_lockedSurface = nullptr;
    m_locked = 0;
}

void CDisplay::ClearScreen()
{
    const QvPaletteEntry* palette = GetLibraryPalette();
    // Palette entry 0 as an opaque colour: red 16, green 32 and blue 48 give 0xFF102030.
    const uint32_t colour = 0xFF000000u | uint32_t(palette[0].red) << 16 | uint32_t(palette[0].green) << 8 |
        palette[0].blue;
    if (m_mode.windowed) {
        int32_t result = 0;
        m_window.Fill(&result, nullptr, colour);
    } else if (QvScreenSurface* surface = GetDrawSurface()) {
        FillScreenSurface(*surface, nullptr, colour, 0, 0);
    }
    // The z-buffer belongs to the hardware device, which attached it.
    if (m_zBufferBits != 0 && g_zBufferClear && GetSettings().Video.EngineId == kEngineDirect3D)
        g_zBufferClear();
}

void CDisplay::GetMousePosition(int32_t& x, int32_t& y) const
{
    x = 0;
    y = 0;
    if (g_input.getMousePosition)
        g_input.getMousePosition(x, y);
}

void CDisplay::SetMousePosition(int32_t x, int32_t y)
{
    if (g_input.setMousePosition)
        g_input.setMousePosition(x, y);
}

// Reading clears the movement, so two readers would each get only a part of it. The conversion
// cuts toward zero: -1.7 becomes -1.
void CDisplay::GetMouseMovement(int32_t& x, int32_t& y)
{
    float fx = 0.0f, fy = 0.0f;
    if (g_input.takeMouseMovement)
        g_input.takeMouseMovement(fx, fy);
    x = int32_t(fx);
    y = int32_t(fy);
}

// Takes the first free slot. Adding the same pair twice makes it run twice, and when the slots are
// full nothing is added.
void CDisplay::AddMessageHandler(DisplayMessageHandler handler, void* user)
{
    for (Handler& slot : m_handlers) {
        if (!slot.callback) {
            slot.callback = handler;
            slot.user = user;
            return;
        }
    }
}

int32_t CDisplay::RemoveMessageHandler(DisplayMessageHandler handler, void* user)
{
    for (int32_t i = 0; i < kDisplayHandlerSlots; ++i) {
        // Both handler and user must match. The last test keeps a null handler from matching an
        // empty slot. Slots are not moved up, so a handler may remove itself while it is being
        // called. The answer is the slot, or kDisplayHandlerSlots when none matched.
        if (m_handlers[i].callback == handler && m_handlers[i].user == user && handler) {
            m_handlers[i] = Handler{};
            return i;
        }
    }
    return kDisplayHandlerSlots;
}

// Events 0 and 1 come from OnActivate, for gaining and losing activation; 2 and 3 surround a mode
// change.
void CDisplay::CallMessageHandlers(int32_t event)
{
    for (const Handler& slot : m_handlers) {
        if (slot.callback)
            slot.callback(event, 0, 0, slot.user);
    }
}

void CDisplay::OnActivate(bool active)
{
    if (active) {
        CallMessageHandlers(0);
        m_active = 1;
        // Only an activation that follows a deactivation asks for a reset. Several window messages
        // can report the same switch; the flag is cleared by the first, though the handlers are
        // called for each.
        if (m_deactivated) {
            m_deactivated = 0;
            m_resetRequested = 1;
        }
    } else {
        CallMessageHandlers(1);
        m_deactivated = 1;
        m_active = 0;
    }
}

// Asks the window or the screen layer directly and does not use m_active.
bool CDisplay::IsAppActive() const
{
    if (m_mode.windowed)
        return CWindowTest::IsActive();
    return IsScreenActive() != 0;
}

const QvGuid* CDisplay::GetChosenDeviceGuid() const
{
    const DisplayDeviceRecord* device = GetDisplayDevice(m_chosenDevice);
    if (!device)
        device = GetDisplayDevice(0);
    return device && device->hasGuid ? &device->guid : nullptr;
}

int32_t CDisplay::GetD3DDeviceInfo(int32_t index, QvD3DDeviceInfo& out) const
{
    if (index < 0 || index >= m_d3dCount)
        return 0;
    out = m_d3d[index];
    return 1;
}

int32_t CDisplay::SaveScreenshot()
{
    QvScreenSurface* surface = GetDrawSurface();
    if (!surface)
        return 1;
    QvPaletteEntry palette[256];
    // Only a full-screen 8-bit mode has palette indices as pixels; otherwise the writer gets no
    // palette.
    const bool eightBit = m_mode.bitsPerPixel == 8 && !m_mode.windowed;
    if (eightBit)
        GetPaletteEntries(palette, 0, 256);
    char path[64];
    if (!ChooseScreenshotPath(path, sizeof path))
        return 0;
    // If LockScreen already holds this surface, its lock is used and left in place. Otherwise the
    // surface is locked for the copy and unlocked again.
    const bool wasLocked = m_locked && m_lockedSurface == surface;
    uint8_t* pixels = nullptr;
    if (!wasLocked && LockScreenSurface(*surface, &pixels) != 0)
        return 1;
    QvSurface desc;
    CopyScreenSurfaceDesc(desc, *surface);
    QvBmpWriter::WriteFile(path, desc, eightBit ? palette : nullptr);
    if (!wasLocked)
        UnlockScreenSurface(*surface);
    return 1;
}

float CDisplay::GetProcessorSpeed()
{
    return GetSettingsProcessorSpeed();
}

bool CDisplay::IsNearNewMoon() const
{
    // Uses the phase computed in Open, so the answer stays the same while the display is open.
    return ::IsNearNewMoon(m_moonPhase);
}

intptr_t DisplayWindowHook(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // The input system sees each message first; a nonzero answer means it has dealt with it, and
    // nothing below runs.
    if (g_input.windowMessage && g_input.windowMessage(window, message, wParam, lParam))
        return 0;
    switch (message) {
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
    case WM_NCACTIVATE:
        // Only the low word holds the activation state. With WM_ACTIVATE the high word tells
        // whether the window is minimised, so 0x00010000 is a deactivation although wParam is not
        // zero.
        GetDisplay().OnActivate((wParam & 0xFFFF) != 0);
        break;
    case WM_CHAR:
        if (g_charSink)
            g_charSink(CodePageToWide(uint8_t(wParam & 0xFF)));
        break;
    case WM_IME_SETCONTEXT:
        // Ends here, so DefaultWindowProc does not see this message.
        return 0;
    case WM_WIDECHAR:
        if (g_charSink)
            g_charSink(char16_t(wParam & 0xFFFF));
        break;
    default:
        break;
    }
    return DefaultWindowProc(window, message, wParam, lParam);
}

int32_t DisplayEventHandler(int /*channel*/, void* data, void* /*user*/)
{
    if (!data)
        return 1;
    int32_t kind = 0;
    // The event's kind is read from the first four bytes of data; memcpy needs no particular
    // alignment. Kinds 4, 6 and 7 answer 0, while other kinds and null data answer 1.
    std::memcpy(&kind, data, sizeof kind);
    return kind == 4 || kind == 6 || kind == 7 ? 0 : 1;
}
