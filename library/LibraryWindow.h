#pragma once
// CWindowTest: the windowed form of the display. An ordinary window with an
// off-screen surface of its client size that the program draws into and
// that is stretched onto the desktop at each present.
#include <cstdint>

#include "library/gfx/ScreenSurface.h"
#include "library/gfx/Surface.h"
#include "platform/Window.h"

class CWindowTest {
public:
    CWindowTest() = default;
    virtual ~CWindowTest();
    CWindowTest(const CWindowTest&) = delete;
    CWindowTest& operator=(const CWindowTest&) = delete;

    // Opens the window with its client area at rect (desktop coordinates);
    // 0, or -1.
    int32_t Open(int32_t* result, const QvRect& rect);
    // When open: releases the surface, closes the windowed screen, destroys
    // the window and reopens the full-screen screen on the chosen device.
    void Close();
    bool IsOpen() const { return m_open != 0; }
    // The off-screen surface, made (or remade at a new client size) on
    // demand; null when it cannot be made.
    QvScreenSurface* GetSurface();
    void GetClientRect(QvRect& rect) const;
    // Fills rect (clipped; null: the whole surface) with a 0xAARRGGBB colour;
    // 0 also when there is no surface.
    int32_t Fill(int32_t* result, const QvRect* rect, uint32_t colour);
    // Stretches the surface onto the window; the present's result.
    int32_t Present();
    static bool IsActive();
    platform::WindowHandle Window() const { return m_window; }

private:
    platform::WindowHandle m_window = nullptr;
    int32_t m_open = 0;
    QvScreenSurface m_surface;
    QvScreenSurface* m_surfacePointer = nullptr;
};

// The window procedure of the library window: activation, the swallowed
// system-menu commands and the mouse position; the rest goes to the
// library's window-procedure hook or the default procedure.
intptr_t LibWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Where the library window hands the mouse position (client coordinates):
// the input layer's SetMousePosition unless a test installs another sink;
// null restores it.
using MousePositionSink = void (*)(int32_t x, int32_t y);
void SetLibraryWindowMouseSink(MousePositionSink sink);
