#pragma once
// Windows and the thread's window-message queue.
//
// The library's window procedures see the message vocabulary of the
// desktop they were written for (activation, close, system command) and a
// window handle. Two back ends stand behind it: an SDL2 window (real) and a
// memory-only window (headless, chosen by DEEPS_HEADLESS=1 or when no
// display can be opened). Messages are queued per process and dispatched on
// the main thread only.
#include <cstddef>
#include <cstdint>

namespace platform {

struct WindowObject;
using WindowHandle = WindowObject*;

// (window, message, first parameter, second parameter) -> result.
using WindowProc = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Messages that the library handles by number.
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_USER = 0x0400;
// A back-end event that has no message of its own (SDL keyboard, mouse,
// text input...): lParam points at the back end's event record, valid only
// while the message is dispatched. The screen forwards it to the
// application's window-procedure hook, where the input layer maps it.
constexpr uint32_t WM_PLATFORMEVENT = 0x8001;

constexpr uintptr_t WA_INACTIVE = 0;
constexpr uintptr_t WA_ACTIVE = 1;
constexpr uintptr_t WA_CLICKACTIVE = 2;
constexpr uintptr_t SC_KEYMENU = 0xF100;

// Space for one back-end event record carried by WM_PLATFORMEVENT.
struct alignas(8) PlatformEventData {
    unsigned char bytes[64];
};

struct WindowMessage {
    WindowHandle window = nullptr;
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    PlatformEventData event{}; // only for WM_PLATFORMEVENT
};

enum class DisplayBackend { Headless, Sdl };

// The back end in use. Decided on first use: DEEPS_HEADLESS=1, a build
// without SDL2, or a failing SDL video start-up give Headless.
DisplayBackend ActiveDisplayBackend();
// Test hook: choose the back end while no window exists. Returns false
// (and changes nothing) when SDL is wanted and cannot start.
bool SelectDisplayBackend(DisplayBackend backend);

struct WindowDesc {
    const char* title = "";   // UTF-8
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 640;      // client size in pixels
    int32_t height = 480;
    bool topmost = false;
    bool visible = false;
    WindowProc proc = nullptr; // null: DefaultWindowProc
};

WindowHandle CreateAppWindow(const WindowDesc& desc);
// Destroys the window and drops its waiting messages. Null is ignored.
void DestroyAppWindow(WindowHandle window);
bool IsWindowAlive(WindowHandle window);
void ShowAppWindow(WindowHandle window, bool visible);
bool IsAppWindowVisible(WindowHandle window);
void SetAppWindowTopmost(WindowHandle window, bool topmost);
bool IsAppWindowTopmost(WindowHandle window);
void SetAppWindowTitle(WindowHandle window, const char* title);
const char* GetAppWindowTitle(WindowHandle window);
// Client area size; false for a dead window.
bool GetAppWindowClientRect(WindowHandle window, int32_t& width, int32_t& height);
// The client area's top-left corner in desktop coordinates.
bool AppWindowClientToScreen(WindowHandle window, int32_t& x, int32_t& y);
WindowProc GetAppWindowProc(WindowHandle window);
// Replaces the window's procedure (null: DefaultWindowProc) and gives the
// one it had through previous (SetWindowLong with GWL_WNDPROC). False, and
// nothing changed, for a dead window.
bool ReplaceAppWindowProc(WindowHandle window, WindowProc proc, WindowProc* previous);

// Queues a message for the window (any thread). False for a dead window.
bool PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Queues a whole message, a back-end event record included (a message taken
// from the queue and put back, or a test's back-end event).
bool PostWindowMessage(const WindowMessage& message);
// Takes (remove) or looks at the first waiting message. With the SDL back
// end, pending SDL events are turned into messages first.
bool PeekWindowMessage(WindowMessage& message, bool remove);
// Key messages need no translation here: text input arrives as its own
// back-end event. Kept so that the pump's order is translate, dispatch.
void TranslateWindowMessage(const WindowMessage& message);
// Calls the message's window procedure; 0 for a dead window.
intptr_t DispatchWindowMessage(WindowMessage& message);
// Default handling of every message: nothing, result 0.
intptr_t DefaultWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
size_t PendingWindowMessageCount();

// Test hook: what the user closing the window produces (an SDL close event
// for an SDL window, else a WM_CLOSE message).
void SimulateWindowCloseRequest(WindowHandle window);

// The desktop's own mouse pointer over the program's windows (SetCursor
// with or without a cursor). The library draws its own pointer, so the
// screen hides this one whenever its window is activated or deactivated.
void SetSystemCursorVisible(bool visible);
bool IsSystemCursorVisible();

// Gives the rest of the time slice away (Sleep(0)).
void YieldThread();

// Message boxes.
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
constexpr uint32_t MB_YESNOCANCEL = 0x3;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_RETRYCANCEL = 0x5;
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;
constexpr uint32_t MB_DEFBUTTON2 = 0x100;
constexpr uint32_t MB_DEFBUTTON3 = 0x200;
constexpr uint32_t MB_TASKMODAL = 0x2000;
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

// Shows a modal box with the type's buttons (SDL: Return takes the default
// button, Escape Cancel where there is one) and answers the button chosen;
// headless, or when no box can be shown, writes "caption: text" to standard
// error and gives the default button's answer.
int ShowMessageBox(WindowHandle owner, const char* text, const char* caption, uint32_t type);
// Test hook: while set, it stands for the user and answers every box (the
// box is counted and recorded, not shown). Null shows boxes again.
using MessageBoxAnswerHook = int (*)(const char* text, const char* caption, uint32_t type);
void SetMessageBoxAnswerHook(MessageBoxAnswerHook hook);
// The answer a box of this type gives without a user: its default button.
int DefaultMessageBoxAnswer(uint32_t type);
// Test hooks: how many boxes were shown and the last text and caption.
uint32_t MessageBoxCount();
const char* LastMessageBoxText();
const char* LastMessageBoxCaption();

} // namespace platform
