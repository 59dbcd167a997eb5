/*
 * Runs the display in an ordinary desktop window. Open creates the window, puts the screen layer
 * into a windowed mode and announces the mode; drawing then goes to an off-screen surface, which
 * Present stretches onto the primary surface where the window lies. Fill and Present both reach
 * that surface through GetSurface, which makes it on demand and remakes it when the client size
 * changes. The activation flag, present guard, surface rectangle and mouse sink are shared by the
 * whole program, not kept per object.
 */
#include "library/LibraryWindow.h"

#include <cstdio>

#include "library/DisplayDevice.h"
#include "library/EventDispatcher.h"
#include "library/LibraryCore.h"
#include "library/gfx/InputSystem.h"
#include "library/gfx/Screen.h"

namespace {

using namespace platform;

bool g_windowActive = false;
bool g_presenting = false;
// The client rectangle the off-screen surface was made for (one for the
// program).
QvRect g_surfaceRect;

// The input layer's mouse position follows the window's pointer.
void SetInputMouseFromWindow(int32_t x, int32_t y)
{
    const QvPoint position{x, y};
    SetMousePosition(&position);
}

// constinit gives the sink its default before any dynamic initialiser runs, so a sink installed
// that early is not overwritten later.
constinit MousePositionSink g_mouseSink = &SetInputMouseFromWindow;

constexpr uint32_t kGrey = 0xFFC8C8C8;              // (200, 200, 200)
constexpr uint32_t kWindowedModeFlags = 88;         // windowed, hardware 3-D
constexpr uint32_t kSurfaceCaps = DDSCAPS_VIDEOMEMORY | DDSCAPS_3DDEVICE;

// A chosen index without a record falls back to device 0; null means no record or one without a
// guid. The pointer leads into the device record and is good only as long as that record.
const void* ChosenDeviceGuid()
{
    const DisplayDeviceRecord* device = GetDisplayDevice(GetChosenDisplayDevice());
    if (!device)
        device = GetDisplayDevice(0);
    return device && device->hasGuid ? &device->guid : nullptr;
}

bool SwallowedSystemCommand(uintptr_t command)
{
    // The low word must match exactly, low four bits included, so 0xF090 and 0xF093 need their own
    // entries and 0xF091 is not swallowed.
    switch (command & 0xFFFF) {
    case 0xF090: case 0xF093: case 0xF100: case 0xF160: case 0xF163:
        return true;
    default:
        return false;
    }
}

} // namespace

void SetLibraryWindowMouseSink(MousePositionSink sink)
{
    g_mouseSink = sink ? sink : &SetInputMouseFromWindow;
}

intptr_t LibWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case WM_ACTIVATE:
        // The low word is the activation state and the high word the minimised flag, so 0x00010000
        // must read as inactive.
        g_windowActive = (wParam & 0xFFFF) != 0;
        break;
    case WM_SYSCOMMAND:
        if (SwallowedSystemCommand(wParam))
            return 0;
        break;
    case WM_MOUSEMOVE:
        // The coordinates are signed 16-bit halves: 0xFFFF is -1, a pointer just left of or above
        // the client area, not 65535. The message still goes on to the hook.
        if (g_mouseSink)
            g_mouseSink(int32_t(int16_t(lParam & 0xFFFF)), int32_t(int16_t((lParam >> 16) & 0xFFFF)));
        break;
    default:
        break;
    }
    if (WindowProc hook = GetWindowProcHook())
        return hook(window, message, wParam, lParam);
    return DefaultWindowProc(window, message, wParam, lParam);
}

CWindowTest::~CWindowTest()
{
    if (m_surfacePointer)
        ReleaseScreenSurface(m_surface);
    if (m_window && IsWindowAlive(m_window))
        DestroyAppWindow(m_window);
}

int32_t CWindowTest::Open(int32_t* result, const QvRect& rect)
{
    auto answer = [result](int32_t value) {
        if (result)
            *result = value;
        return value;
    };
    if (m_open)
        Close();

    DesktopMode desktop;
    // This depth stands if GetDesktopMode leaves the field untouched.
    desktop.bitsPerPixel = 16;
    GetDesktopMode(desktop);
    char title[160];
    std::snprintf(title, sizeof title, "%s - LibraryWindow (%dx%dx%d)", GetAppName(), rect.Width(), rect.Height(),
                  desktop.bitsPerPixel);
    WindowDesc desc;
    desc.title = title;
    desc.x = rect.left;
    desc.y = rect.top;
    desc.width = rect.Width();
    desc.height = rect.Height();
    desc.visible = true;
    desc.proc = &LibWindowProc;
    m_window = CreateAppWindow(desc);
    if (!m_window)
        return answer(-1);
    // Set before the screen steps because Close does nothing while it is 0, and the failure paths
    // below rely on Close to destroy the window and reopen the screen.
    m_open = 1;

    // The screen layer works windowed in this window while the mode is set.
    CloseScreen();
    if (OpenScreen(ChosenDeviceGuid(), 0, m_window, nullptr) != 0) {
        Close();
        return answer(-1);
    }
    // The main window is swapped only for the mode call and put back before its result is tested,
    // so failure restores it too.
    const WindowHandle previousMain = GetMainWindow();
    SetMainWindow(m_window);
    const int32_t set = ::SetScreenMode(640, 480, desktop.bitsPerPixel, kWindowedModeFlags, nullptr);
    SetMainWindow(previousMain);
    if (set != 0) {
        Close();
        return answer(-1);
    }

    int32_t x = 0, y = 0;
    AppWindowClientToScreen(m_window, x, y);
    QvRect onDesktop;
    onDesktop.Set(x, y, x + rect.Width(), y + rect.Height());
    FillScreenSurface(::GetPrimarySurface(), &onDesktop, kGrey, 0, 0);
    int32_t filled = 0;
    // Goes through GetSurface, so the off-screen surface is made, if it can be, and set for
    // drawing before listeners hear of the mode.
    Fill(&filled, nullptr, kGrey);

    ScreenEvent event;
    event.kind = kScreenEventModeSet;
    // Listeners get the size asked for in rect, not the 640 by 480 passed to SetScreenMode.
    event.width = rect.Width();
    event.height = rect.Height();
    event.bitsPerPixel = uint8_t(desktop.bitsPerPixel);
    event.windowed = 1;
    EventDispatcher::Dispatch(kEventChannelDisplay, &event);
    return answer(0);
}

void CWindowTest::Close()
{
    if (!m_open)
        return;
    // The surface is released first, while the screen it was made on is still open.
    if (m_surfacePointer) {
        ReleaseScreenSurface(m_surface);
        m_surfacePointer = nullptr;
        SetCurrentDrawSurface(nullptr);
    }
    // Cleared before the teardown calls, so a Close reached from inside them returns at once and
    // GetSurface makes no new surface.
    m_open = 0;
    CloseScreen();
    if (m_window && IsWindowAlive(m_window))
        DestroyAppWindow(m_window);
    m_window = nullptr;
    OpenScreen(ChosenDeviceGuid(), 0, nullptr, nullptr);
}

QvScreenSurface* CWindowTest::GetSurface()
{
    if (!m_open)
        return m_surfacePointer;
    QvRect client;
    GetClientRect(client);
    // Both rectangles start at 0, 0, so this compares sizes. Going from 640x480 to 800x600 drops
    // the old surface and its pixels; an empty client area leaves none until the window has a size
    // again.
    if (client.left != g_surfaceRect.left || client.top != g_surfaceRect.top ||
        client.right != g_surfaceRect.right || client.bottom != g_surfaceRect.bottom) {
        g_surfaceRect = client;
        if (m_surfacePointer) {
            ReleaseScreenSurface(m_surface);
            m_surfacePointer = nullptr;
        }
    }
    if (!m_surfacePointer && !client.IsEmpty()) {
        if (CreateOffscreenSurface(client.Width(), client.Height(), kSurfaceCaps, m_surface) == 0) {
            // Set only on success, so a failed creation is tried again at the next call.
            m_surfacePointer = &m_surface;
            SetCurrentDrawSurface(m_surfacePointer);
        }
    }
    return m_surfacePointer;
}

void CWindowTest::GetClientRect(QvRect& rect) const
{
    int32_t width = 0, height = 0;
    if (m_window)
        GetAppWindowClientRect(m_window, width, height);
    rect.Set(0, 0, width, height);
}

int32_t CWindowTest::Fill(int32_t* result, const QvRect* rect, uint32_t colour)
{
    int32_t answer = 0;
    if (QvScreenSurface* surface = GetSurface()) {
        QvRect area;
        area.Set(0, 0, int32_t(surface->desc.width), int32_t(surface->desc.height));
        if (rect)
            QvRect::Intersect(area, *rect);
        // A rectangle wholly outside the surface is no error: nothing is drawn and the answer
        // stays 0.
        if (!area.IsEmpty())
            answer = FillScreenSurface(*surface, &area, colour, 0, 0);
    }
    if (result)
        *result = answer;
    return answer;
}

int32_t CWindowTest::Present()
{
    // A channel-1 callback must not present the window again.
    if (g_presenting)
        return -1;
    QvScreenSurface* surface = GetSurface();
    if (!surface)
        return -1;
    // Set after the last early return, so a refused present cannot leave the guard on.
    g_presenting = true;
    PresentEvent before{kPresentBeforeBlit, surface};
    EventDispatcher::Dispatch(kEventChannelPresent, &before);
    QvRect client;
    GetClientRect(client);
    int32_t x = 0, y = 0;
    AppWindowClientToScreen(m_window, x, y);
    QvRect target;
    target.Set(x, y, x + client.Width(), y + client.Height());
    BlitScreenSurfaceScaled(::GetPrimarySurface(), &target, *surface, nullptr, 0);
    PresentEvent after{kPresentAfterBlit, surface};
    // The answer comes from this dispatch; the blit's result plays no part in it.
    const int32_t answer = EventDispatcher::Dispatch(kEventChannelPresent, &after);
    g_presenting = false;
    return answer;
}

bool CWindowTest::IsActive()
{
    return g_windowActive;
}
