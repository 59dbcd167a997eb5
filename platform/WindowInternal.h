#pragma once
// Window and display internals shared by the platform files: the window
// record and the back ends' entry points. Not for use outside platform/.
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/Display.h"
#include "platform/Window.h"

namespace platform {

struct WindowObject {
    std::string title;
    int32_t x = 0, y = 0;          // client origin on the desktop
    int32_t width = 0, height = 0; // client size
    bool topmost = false;
    bool visible = false;
    WindowProc proc = nullptr;
    PresentedFrame frame;          // the last present, 0x00RRGGBB
    void* sdlWindow = nullptr;     // SDL_Window*
    void* sdlRenderer = nullptr;   // SDL_Renderer*
    void* sdlTexture = nullptr;    // SDL_Texture*
    int32_t textureWidth = 0, textureHeight = 0;
    // SDL renders only on the thread that made the window; a present from
    // another thread (the cursor's redraw) waits for that thread's next pump.
    std::thread::id owner;
    bool uploadPending = false;
};

namespace detail {

// One lock for the display objects and the window list: surfaces are locked
// from the input thread's cursor redraw as well as from the main thread.
std::recursive_mutex& DisplayMutex();

// Shows pixels (rows of the given format, cropped to rect) in the window:
// the headless back end keeps them, the SDL back end also uploads and
// presents them. gamma, when set, maps each channel's level (R, G, B: 256
// entries each) after the expansion.
void PresentPixels(WindowHandle window, const uint8_t* pixels, int32_t pitch, const DisplayPixelFormat& format,
                   const DisplayPaletteEntry* palette, const DisplayRect& rect, const uint8_t* gamma = nullptr);

// Uploads the frames that other threads presented (main thread).
void UploadPendingFrames();

// SDL back end (stubs without SDL2). Handles are the WindowObject's fields.
bool SdlStartVideo();
bool SdlCreateWindow(WindowObject& window);
void SdlDestroyWindow(WindowObject& window);
void SdlShowWindow(WindowObject& window, bool visible);
void SdlSetWindowTitle(WindowObject& window);
void SdlSetWindowTopmost(WindowObject& window);
void SdlSetWindowSize(WindowObject& window);
void SdlGetWindowPosition(WindowObject& window);
bool SdlUploadFrame(WindowObject& window);
bool SdlDesktopSize(uint32_t& width, uint32_t& height);
// Moves pending SDL events into the message queue through post.
void SdlPumpEvents(void (*post)(const WindowMessage& message));
void SdlPushCloseRequest(WindowObject& window);
int SdlMessageBox(WindowObject* owner, const char* text, const char* caption, uint32_t type);
void SdlShowCursor(bool visible);

} // namespace detail
} // namespace platform
