// The SDL2 back end of windows and presents. Without SDL2 every entry point
// reports failure, so the headless back end is used.
#include <cstring>

#include "platform/WindowInternal.h"

#ifdef DEEPS_HAVE_SDL2
#include <SDL.h>
#endif

namespace platform::detail {

#ifdef DEEPS_HAVE_SDL2

// SdlPumpEvents copies a whole SDL_Event into the message's byte buffer, so the buffer must be at
// least that large.
static_assert(sizeof(SDL_Event) <= sizeof(PlatformEventData), "SDL event does not fit a platform event");

namespace {

SDL_Window* Win(WindowObject& w)
{
    return static_cast<SDL_Window*>(w.sdlWindow);
}

// Maps an SDL window id back to our object through the pointer that SdlCreateWindow attached. The
// object is checked for being alive before it is returned; an unknown id gives null.
WindowObject* FromSdlId(uint32_t id)
{
    SDL_Window* sdl = SDL_GetWindowFromID(id);
    if (!sdl)
        return nullptr;
    auto* window = static_cast<WindowObject*>(SDL_GetWindowData(sdl, "deeps"));
    return IsWindowAlive(window) ? window : nullptr;
}

} // namespace

bool SdlStartVideo()
{
    // -1 means not tried yet. The first outcome is kept, so a failed start is not tried again
    // during the run.
    static int started = -1;
    if (started < 0)
        started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 ? 1 : 0;
    return started == 1;
}

bool SdlCreateWindow(WindowObject& window)
{
    Uint32 flags = window.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    SDL_Window* sdl = SDL_CreateWindow(window.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                       window.width, window.height, flags);
    if (!sdl)
        return false;
    // SDL stores the bare address, so the WindowObject must not move while its SDL window exists.
    // Event routing finds the object through this pointer.
    SDL_SetWindowData(sdl, "deeps", &window);
    window.sdlWindow = sdl;
    SDL_Renderer* renderer = SDL_CreateRenderer(sdl, -1, 0);
    // A window without a renderer could not show frames, so it is undone and the object returns to
    // having no SDL window.
    if (!renderer) {
        SDL_DestroyWindow(sdl);
        window.sdlWindow = nullptr;
        return false;
    }
    window.sdlRenderer = renderer;
    // The position was left to SDL, so the place it chose is read back into x and y.
    SdlGetWindowPosition(window);
    return true;
}

void SdlDestroyWindow(WindowObject& window)
{
    // The texture goes before its renderer, because destroying a renderer also frees its textures
    // and would leave this pointer dangling. The window goes last, as the renderer draws into it.
    if (window.sdlTexture)
        SDL_DestroyTexture(static_cast<SDL_Texture*>(window.sdlTexture));
    if (window.sdlRenderer)
        SDL_DestroyRenderer(static_cast<SDL_Renderer*>(window.sdlRenderer));
    if (window.sdlWindow)
        SDL_DestroyWindow(Win(window));
    // Cleared pointers make a second call do nothing, and the null checks in the other functions
    // then skip this window.
    window.sdlTexture = window.sdlRenderer = window.sdlWindow = nullptr;
}

void SdlShowWindow(WindowObject& window, bool visible)
{
    if (!window.sdlWindow)
        return;
    if (visible) {
        SDL_ShowWindow(Win(window));
        // Showing a window does not by itself bring it to the front.
        SDL_RaiseWindow(Win(window));
    } else {
        SDL_HideWindow(Win(window));
    }
}

void SdlSetWindowTitle(WindowObject& window)
{
    // Like the topmost and size functions below, this pushes the object's current field to SDL, so
    // the caller updates the field first.
    if (window.sdlWindow)
        SDL_SetWindowTitle(Win(window), window.title.c_str());
}

void SdlSetWindowTopmost(WindowObject& window)
{
    if (window.sdlWindow)
        SDL_SetWindowAlwaysOnTop(Win(window), window.topmost ? SDL_TRUE : SDL_FALSE);
}

void SdlSetWindowSize(WindowObject& window)
{
    if (window.sdlWindow)
        SDL_SetWindowSize(Win(window), window.width, window.height);
}

void SdlGetWindowPosition(WindowObject& window)
{
    if (window.sdlWindow)
        SDL_GetWindowPosition(Win(window), &window.x, &window.y);
}

bool SdlUploadFrame(WindowObject& window)
{
    auto* renderer = static_cast<SDL_Renderer*>(window.sdlRenderer);
    if (!renderer)
        return false;
    const PresentedFrame& frame = window.frame;
    // The texture is kept between frames and remade when the frame size changes, for example after
    // a display mode change.
    if (!window.sdlTexture || window.textureWidth != frame.width || window.textureHeight != frame.height) {
        if (window.sdlTexture)
            SDL_DestroyTexture(static_cast<SDL_Texture*>(window.sdlTexture));
        // This format is 32 bits laid out as 0x00RRGGBB, exactly what the frame holds, so no
        // further conversion is needed.
        window.sdlTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                              frame.width, frame.height);
        // The pointer is now null, so the next upload tries to create the texture again.
        if (!window.sdlTexture)
            return false;
        window.textureWidth = frame.width;
        window.textureHeight = frame.height;
        // SDL scales the frame to the window and keeps its aspect ratio, adding bars where the
        // shapes differ.
        SDL_RenderSetLogicalSize(renderer, frame.width, frame.height);
    }
    auto* texture = static_cast<SDL_Texture*>(window.sdlTexture);
    // Frame rows are packed, so the pitch is width x 4 bytes.
    if (SDL_UpdateTexture(texture, nullptr, frame.pixels.data(), frame.width * 4) != 0)
        return false;
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    return true;
}

bool SdlDesktopSize(uint32_t& width, uint32_t& height)
{
    SDL_DisplayMode mode;
    // Starts video if needed and asks for the first display. On failure the outputs are left
    // untouched.
    if (!SdlStartVideo() || SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return false;
    width = uint32_t(mode.w);
    height = uint32_t(mode.h);
    return true;
}

void SdlPumpEvents(void (*post)(const WindowMessage& message))
{
    SDL_Event event;
    // Drains the whole queue. Window events become window messages, and other events with a target
    // window are passed on raw. Each continue inside the switches goes on to the next event.
    while (SDL_PollEvent(&event)) {
        WindowMessage m;
        if (event.type == SDL_WINDOWEVENT) {
            m.window = FromSdlId(event.window.windowID);
            if (!m.window)
                continue;
            switch (event.window.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                m.message = WM_ACTIVATE;
                m.wParam = WA_ACTIVE;
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                m.message = WM_ACTIVATE;
                m.wParam = WA_INACTIVE;
                break;
            case SDL_WINDOWEVENT_CLOSE:
                m.message = WM_CLOSE;
                break;
            // A move updates the stored position directly and posts no message.
            case SDL_WINDOWEVENT_MOVED:
                m.window->x = event.window.data1;
                m.window->y = event.window.data2;
                continue;
            default:
                continue;
            }
            post(m);
            continue;
        }
        if (event.type == SDL_QUIT)
            continue; // each window's own close event has already been posted
        // Everything else (keys, mouse, text) goes as a raw event for the
        // input layer to its own window, else to the window with the focus.
        uint32_t windowId = 0;
        // Event types without a case keep id 0 and go to the focused window.
        switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: windowId = event.key.windowID; break;
        case SDL_TEXTINPUT: windowId = event.text.windowID; break;
        case SDL_TEXTEDITING: windowId = event.edit.windowID; break;
        case SDL_MOUSEMOTION: windowId = event.motion.windowID; break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: windowId = event.button.windowID; break;
        case SDL_MOUSEWHEEL: windowId = event.wheel.windowID; break;
        default: break;
        }
        m.window = windowId ? FromSdlId(windowId) : nullptr;
        if (!m.window) {
            // Also reached when the event names a window that is gone. Keyboard focus is tried
            // before mouse focus, and with neither the event is dropped.
            SDL_Window* focus = SDL_GetKeyboardFocus();
            if (!focus)
                focus = SDL_GetMouseFocus();
            if (!focus)
                continue;
            m.window = static_cast<WindowObject*>(SDL_GetWindowData(focus, "deeps"));
            if (!IsWindowAlive(m.window))
                continue;
        }
        m.message = WM_PLATFORMEVENT;
        // The SDL event type goes in wParam, so a receiver can tell events apart before unpacking
        // the bytes.
        m.wParam = event.type;
        std::memcpy(m.event.bytes, &event, sizeof(event));
        post(m);
    }
}

void SdlPushCloseRequest(WindowObject& window)
{
    SDL_Event event;
    // Zeroed so that the fields not set below hold no stray values.
    std::memset(&event, 0, sizeof(event));
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    event.window.windowID = SDL_GetWindowID(Win(window));
    // SDL copies the event into its queue, so the local may go out of scope. The next pump turns
    // it into WM_CLOSE, by the same path as a click on the close button.
    SDL_PushEvent(&event);
}

// The type word packs three choices: the button set in bits 0-3, the icon in bits 4-7 and the
// default button in bits 8-11. For 0x104 the set is 4 (Yes, No) and the default is button 1, so
// Return answers No, and so does Escape because the set has no Cancel.
int SdlMessageBox(WindowObject* owner, const char* text, const char* caption, uint32_t type)
{
    // The buttons of each box type, left to right, with their answers.
    struct Button {
        int id;
        const char* label;
    };
    // Indexed by the low four bits of the type; kCounts must stay in step with these rows, as
    // shorter ones are padded with empty entries.
    static const Button kSets[6][3] = {
        {{IDOK, "OK"}},
        {{IDOK, "OK"}, {IDCANCEL, "Cancel"}},
        {{IDABORT, "Abort"}, {IDRETRY, "Retry"}, {IDIGNORE, "Ignore"}},
        {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}},
        {{IDYES, "Yes"}, {IDNO, "No"}},
        {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}},
    };
    static const int kCounts[6] = {1, 2, 3, 3, 2, 2};
    const uint32_t set = type & 0xF;
    if (set > 5)
        return 0;
    const int count = kCounts[set];
    int chosen = int((type >> 8) & 0xF);
    // A default beyond the last button falls back to the first.
    if (chosen >= count)
        chosen = 0;
    SDL_MessageBoxButtonData buttons[3];
    for (int i = 0; i < count; ++i) {
        buttons[i].flags = 0;
        buttons[i].buttonid = kSets[set][i].id;
        buttons[i].text = kSets[set][i].label;
        // Return takes the default button; Escape takes Cancel where there
        // is one, else the default too.
        if (i == chosen)
            buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    }
    int escape = chosen;
    for (int i = 0; i < count; ++i)
        if (kSets[set][i].id == IDCANCEL)
            escape = i;
    // Added with OR because one button can answer to both keys.
    buttons[escape].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    const uint32_t icon = type & 0xF0;
    SDL_MessageBoxData box {};
    box.flags = icon == MB_ICONERROR     ? SDL_MESSAGEBOX_ERROR
                : icon == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                         : SDL_MESSAGEBOX_INFORMATION;
    box.window = owner ? Win(*owner) : nullptr;
    box.title = caption;
    box.message = text;
    box.numbuttons = count;
    box.buttons = buttons;
    // A box closed without choosing a button reports a negative id, which is returned as 0, like a
    // box that could not be shown.
    int answer = 0;
    if (SDL_ShowMessageBox(&box, &answer) != 0 || answer <= 0)
        return 0;
    return answer;
}

void SdlShowCursor(bool visible)
{
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

#else

bool SdlStartVideo() { return false; }
bool SdlCreateWindow(WindowObject&) { return false; }
void SdlDestroyWindow(WindowObject&) {}
void SdlShowWindow(WindowObject&, bool) {}
void SdlSetWindowTitle(WindowObject&) {}
void SdlSetWindowTopmost(WindowObject&) {}
void SdlSetWindowSize(WindowObject&) {}
void SdlGetWindowPosition(WindowObject&) {}
bool SdlUploadFrame(WindowObject&) { return false; }
bool SdlDesktopSize(uint32_t&, uint32_t&) { return false; }
void SdlPumpEvents(void (*)(const WindowMessage&)) {}
void SdlPushCloseRequest(WindowObject&) {}
int SdlMessageBox(WindowObject*, const char*, const char*, uint32_t) { return 0; }
void SdlShowCursor(bool) {}

#endif

} // namespace platform::detail
