/*
 * Keeps the list of live windows and one first-in, first-out message queue, and passes window
 * operations on to the display back end. A handle is a plain pointer, so functions look it up in
 * the list before reading through it. The recursive display mutex guards the list, the back-end
 * choice and the message-box records, while the queue has a mutex of its own; code that needs both
 * takes the display mutex first. Messages enter by posting or from SDL's events, leave through
 * PeekWindowMessage, and reach the window's procedure through DispatchWindowMessage.
 */
#include "platform/Window.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/WindowInternal.h"

namespace platform {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

bool g_backendChosen = false;
DisplayBackend g_backend = DisplayBackend::Headless;
// Owns its windows: being in this list is what makes a handle alive, and DestroyAppWindow deletes
// what it takes out.
std::vector<WindowObject*> g_windows;

std::mutex g_queueLock;
std::deque<WindowMessage> g_queue;

uint32_t g_boxCount = 0;
MessageBoxAnswerHook g_boxAnswerHook = nullptr;
std::string g_lastBoxText;
std::string g_lastBoxCaption;

// Unset, empty and "0" mean no; any other value counts as a request.
bool HeadlessRequested()
{
    const char* env = std::getenv("DEEPS_HEADLESS");
    return env && env[0] != '\0' && std::strcmp(env, "0") != 0;
}

// Decides once; the caller holds the display mutex. A headless request short-circuits the test, so
// SDL video is not started at all, and a failed start settles on Headless without another try.
void ChooseBackend()
{
    if (g_backendChosen)
        return;
    g_backendChosen = true;
    g_backend = (!HeadlessRequested() && detail::SdlStartVideo()) ? DisplayBackend::Sdl : DisplayBackend::Headless;
}

void PostFromBackend(const WindowMessage& message)
{
    std::lock_guard<std::mutex> lock(g_queueLock);
    g_queue.push_back(message);
}

} // namespace

DisplayBackend ActiveDisplayBackend()
{
    Guard guard(detail::DisplayMutex());
    ChooseBackend();
    return g_backend;
}

// Refused while a window exists, since windows are set up for the back end that was active when
// they were made. Marking the choice as made stops ChooseBackend from replacing it later.
bool SelectDisplayBackend(DisplayBackend backend)
{
    Guard guard(detail::DisplayMutex());
    if (!g_windows.empty())
        return false;
    if (backend == DisplayBackend::Sdl && !detail::SdlStartVideo())
        return false;
    g_backendChosen = true;
    g_backend = backend;
    return true;
}

// The window joins the list last, so a failed SDL creation leaves nothing behind. The calling
// thread becomes the owner, the only one for which UploadPendingFrames uploads this window's
// frames.
WindowHandle CreateAppWindow(const WindowDesc& desc)
{
    Guard guard(detail::DisplayMutex());
    ChooseBackend();
    if (desc.width <= 0 || desc.height <= 0)
        return nullptr;
    auto* window = new WindowObject();
    window->title = desc.title ? desc.title : "";
    window->x = desc.x;
    window->y = desc.y;
    window->width = desc.width;
    window->height = desc.height;
    window->topmost = desc.topmost;
    window->visible = desc.visible;
    window->proc = desc.proc;
    window->owner = std::this_thread::get_id();
    if (g_backend == DisplayBackend::Sdl && !detail::SdlCreateWindow(*window)) {
        delete window;
        return nullptr;
    }
    g_windows.push_back(window);
    return window;
}

// Compares the pointer without reading through it, so a handle to a deleted window may be passed.
// The answer holds only while the display mutex is held, which is why callers that go on to use
// the window lock it first; the mutex must be recursive for that.
bool IsWindowAlive(WindowHandle window)
{
    Guard guard(detail::DisplayMutex());
    return window && std::find(g_windows.begin(), g_windows.end(), window) != g_windows.end();
}

// Waiting messages are purged before the delete, so none is left in the queue with a dangling
// handle.
void DestroyAppWindow(WindowHandle window)
{
    Guard guard(detail::DisplayMutex());
    auto it = std::find(g_windows.begin(), g_windows.end(), window);
    if (it == g_windows.end())
        return;
    g_windows.erase(it);
    {
        std::lock_guard<std::mutex> lock(g_queueLock);
        g_queue.erase(std::remove_if(g_queue.begin(), g_queue.end(),
                                     [window](const WindowMessage& m) { return m.window == window; }),
                      g_queue.end());
    }
    detail::SdlDestroyWindow(*window);
    delete window;
}

void ShowAppWindow(WindowHandle window, bool visible)
{
    Guard guard(detail::DisplayMutex());
    if (!IsWindowAlive(window))
        return;
    window->visible = visible;
    detail::SdlShowWindow(*window, visible);
}

bool IsAppWindowVisible(WindowHandle window)
{
    Guard guard(detail::DisplayMutex());
    return IsWindowAlive(window) && window->visible;
}

void SetAppWindowTopmost(WindowHandle window, bool topmost)
{
    Guard guard(detail::DisplayMutex());
    if (!IsWindowAlive(window))
        return;
    window->topmost = topmost;
    detail::SdlSetWindowTopmost(*window);
}

bool IsAppWindowTopmost(WindowHandle window)
{
    Guard guard(detail::DisplayMutex());
    return IsWindowAlive(window) && window->topmost;
}

void SetAppWindowTitle(WindowHandle window, const char* title)
{
    Guard guard(detail::DisplayMutex());
    if (!IsWindowAlive(window))
        return;
    window->title = title ? title : "";
    detail::SdlSetWindowTitle(*window);
}

// The pointer refers to the window's own string, so it is good only until the title is changed or
// the window destroyed.
const char* GetAppWindowTitle(WindowHandle window)
{
    Guard guard(detail::DisplayMutex());
    return IsWindowAlive(window) ? window->title.c_str() : "";
}

bool GetAppWindowClientRect(WindowHandle window, int32_t& width, int32_t& height)
{
    Guard guard(detail::DisplayMutex());
    if (!IsWindowAlive(window))
        return false;
    width = window->width;
    height = window->height;
    return true;
}

// Shifts the caller's point in place: with the window at (100, 50), client point (10, 20) becomes
// (110, 70). The position is asked for before it is added.
bool AppWindowClientToScreen(WindowHandle window, int32_t& x, int32_t& y)
{
    Guard guard(detail::DisplayMutex());
    if (!IsWindowAlive(window))
        return false;
    detail::SdlGetWindowPosition(*window);
    x += window->x;
    y += window->y;
    return true;
}

// Null means either a dead window or one that relies on DefaultWindowProc.
WindowProc GetAppWindowProc(WindowHandle window)
{
    Guard guard(detail::DisplayMutex());
    return IsWindowAlive(window) ? window->proc : nullptr;
}

bool ReplaceAppWindowProc(WindowHandle window, WindowProc proc, WindowProc* previous)
{
    Guard guard(detail::DisplayMutex());
    if (!IsWindowAlive(window))
        return false;
    if (previous)
        *previous = window->proc;
    window->proc = proc;
    return true;
}

bool PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (!IsWindowAlive(window))
        return false;
    WindowMessage m;
    m.window = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    std::lock_guard<std::mutex> lock(g_queueLock);
    g_queue.push_back(m);
    return true;
}

bool PostWindowMessage(const WindowMessage& message)
{
    if (!IsWindowAlive(message.window))
        return false;
    std::lock_guard<std::mutex> lock(g_queueLock);
    g_queue.push_back(message);
    return true;
}

// The queue lock is released before SDL is pumped, because PostFromBackend takes the same
// non-recursive mutex and would deadlock. The queue is then tested afresh, since pumping may have
// added messages. The caller gets a copy; without remove, the next call sees the same message
// again, and on false message is unchanged.
bool PeekWindowMessage(WindowMessage& message, bool remove)
{
    bool empty;
    {
        std::lock_guard<std::mutex> lock(g_queueLock);
        empty = g_queue.empty();
    }
    // SDL is asked only when nothing is queued, so a long queue costs no
    // event-pump call per message.
    if (empty && ActiveDisplayBackend() == DisplayBackend::Sdl) {
        detail::UploadPendingFrames();
        detail::SdlPumpEvents(&PostFromBackend);
    }
    std::lock_guard<std::mutex> lock(g_queueLock);
    if (g_queue.empty())
        return false;
    message = g_queue.front();
    if (remove)
        g_queue.pop_front();
    return true;
}

namespace detail {
void UploadPendingFrames()
{
    Guard guard(DisplayMutex());
    for (WindowObject* window : g_windows) {
        if (window->uploadPending && window->sdlWindow && std::this_thread::get_id() == window->owner) {
            window->uploadPending = false;
            SdlUploadFrame(*window);
        }
    }
}
} // namespace detail

void TranslateWindowMessage(const WindowMessage&)
{
}

// The procedure is fetched under the lock but called after its release, so it can run long or
// destroy its own window without holding up other threads.
intptr_t DispatchWindowMessage(WindowMessage& message)
{
    WindowProc proc = nullptr;
    {
        Guard guard(detail::DisplayMutex());
        if (!IsWindowAlive(message.window))
            return 0;
        proc = message.window->proc;
    }
    intptr_t lParam = message.lParam;
    // Messages are copied on their way through the queue, so the event's address is taken only
    // now, from the caller's copy; it lasts no longer than that object.
    if (message.message == WM_PLATFORMEVENT)
        lParam = reinterpret_cast<intptr_t>(&message.event);
    if (!proc)
        return DefaultWindowProc(message.window, message.message, message.wParam, lParam);
    return proc(message.window, message.message, message.wParam, lParam);
}

intptr_t DefaultWindowProc(WindowHandle, uint32_t, uintptr_t, intptr_t)
{
    return 0;
}

size_t PendingWindowMessageCount()
{
    std::lock_guard<std::mutex> lock(g_queueLock);
    return g_queue.size();
}

void SimulateWindowCloseRequest(WindowHandle window)
{
    Guard guard(detail::DisplayMutex());
    if (!IsWindowAlive(window))
        return;
    if (window->sdlWindow)
        detail::SdlPushCloseRequest(*window);
    else
        PostWindowMessage(window, WM_CLOSE, 0, 0);
}

namespace {
std::atomic<bool> g_systemCursorVisible{true};
} // namespace

// The flag is stored whatever the back end, so a headless run still reports the last request.
void SetSystemCursorVisible(bool visible)
{
    g_systemCursorVisible = visible;
    if (ActiveDisplayBackend() == DisplayBackend::Sdl)
        detail::SdlShowCursor(visible);
}

bool IsSystemCursorVisible()
{
    return g_systemCursorVisible;
}

void YieldThread()
{
    std::this_thread::yield();
}

// The low four bits pick the button row and bits 8 to 11 the default button. For example, MB_YESNO
// | MB_ICONWARNING | MB_DEFBUTTON2 is 0x134: row 4, button 1, so IDNO. Shorter rows repeat their
// last button, so a default past the end still gives a valid answer; an unknown row gives IDOK,
// and a default above 2 the first button.
int DefaultMessageBoxAnswer(uint32_t type)
{
    static const int kButtons[6][3] = {
        {IDOK, IDOK, IDOK},         {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL},    {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
    };
    const uint32_t set = type & 0xF;
    const uint32_t def = (type >> 8) & 0xF;
    if (set > 5)
        return IDOK;
    return kButtons[set][def > 2 ? 0 : def];
}

// Every box is counted and recorded first, whichever way it is answered. The hook is copied under
// the lock and called outside it. An SDL answer of 0 or less counts as no box shown and falls
// through to standard error and the default answer.
int ShowMessageBox(WindowHandle owner, const char* text, const char* caption, uint32_t type)
{
    if (!text)
        text = "";
    if (!caption)
        caption = "";
    MessageBoxAnswerHook hook;
    {
        Guard guard(detail::DisplayMutex());
        ++g_boxCount;
        g_lastBoxText = text;
        g_lastBoxCaption = caption;
        hook = g_boxAnswerHook;
    }
    if (hook)
        return hook(text, caption, type);
    if (ActiveDisplayBackend() == DisplayBackend::Sdl) {
        int answer = detail::SdlMessageBox(IsWindowAlive(owner) ? owner : nullptr, text, caption, type);
        if (answer > 0)
            return answer;
    }
    std::fprintf(stderr, "%s: %s\n", caption, text);
    return DefaultMessageBoxAnswer(type);
}

void SetMessageBoxAnswerHook(MessageBoxAnswerHook hook)
{
    Guard guard(detail::DisplayMutex());
    g_boxAnswerHook = hook;
}

uint32_t MessageBoxCount()
{
    Guard guard(detail::DisplayMutex());
    return g_boxCount;
}

// Good only until the next ShowMessageBox replaces the stored text.
const char* LastMessageBoxText()
{
    Guard guard(detail::DisplayMutex());
    return g_lastBoxText.c_str();
}

const char* LastMessageBoxCaption()
{
    Guard guard(detail::DisplayMutex());
    return g_lastBoxCaption.c_str();
}

} // namespace platform
